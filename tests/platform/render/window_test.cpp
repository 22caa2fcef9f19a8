/*
 * Checks the kit's window layer in three parts. The first is the arithmetic that fits a game frame
 * into an area between black bars and maps area points back to game points. The second is the
 * process-wide settings for graph mode, extend rate and full-screen scaling, and the store of the
 * last presented frame, which works even with no window. The third opens real windows in
 * death-test children, one process per case, on the SDL driver named by SDL_VIDEODRIVER. Each
 * child exits 0 only if every check held, and otherwise prints the failed check and exits 1.
 */
#include "platform/render/window.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/event_pump.h"
#include "platform/image/image_codec.h"
#include "platform/render/window_sdl.h"
#include "support/virtual_display.h"

namespace {

// ---- Where the picture lands, and back --------------------------------------------------

TEST(WindowFitFrame, KeepsTheAspectBetweenBlackBars) {
    // Each case gives an area, a frame and the rectangle FitFrame should return. The scale is the
    // smaller of the two area-to-frame rates: for 1920 x 1080 and 640 x 480 that is min(3, 2.25) =
    // 2.25. This gives a picture of 1440 x 1080 centred at x (1920 - 1440) / 2 = 240.
    struct Case {
        int areaW, areaH, frameW, frameH;
        kit::Rect expected;
    };
    // A zero side in either the area or the frame yields an all-zero rectangle. For 641 x 480, the
    // height rate of 1.0 is the smaller one, and the spare pixel is lost in integer centring: (641
    // - 640) / 2 = 0.
    const Case cases[] = {
        {640, 480, 320, 240, {0, 0, 640, 480}},      // a window at twice the size
        {1920, 1080, 640, 480, {240, 0, 1440, 1080}},  // wide full screen: bars left and right
        {800, 800, 640, 480, {0, 100, 800, 600}},      // tall area: bars above and below
        {641, 480, 640, 480, {0, 0, 640, 480}},        // a rate of 1.001: less than a pixel over
        {0, 480, 640, 480, {}},
        {640, 480, 0, 480, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaW << "x" << c.areaH);
        const kit::Rect r = kit::FitFrame(c.areaW, c.areaH, c.frameW, c.frameH);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

TEST(WindowAreaToGamePoint, UndoesScaleAndBars) {
    // Results round toward negative infinity, not toward zero, so points on a bar map outside the
    // game. For example, x 0 in the 1920 x 1080 area gives (0 - 240) / 2.25 = -106.7, which
    // becomes -107. Points past the picture are not clamped either: y 700 in 800 x 800 gives 600 /
    // 1.25 = 480, one past the last row.
    struct Case {
        int areaW, areaH;
        kit::ScreenSize game;
        int x, y, gameX, gameY;
    };
    const Case cases[] = {
        // A window of 320 x 240 at 2.0.
        {640, 480, {320, 240}, 0, 0, 0, 0},
        {640, 480, {320, 240}, 1, 1, 0, 0},
        {640, 480, {320, 240}, 2, 3, 1, 1},
        {640, 480, {320, 240}, 639, 479, 319, 239},
        // 640 x 480 at 1.5.
        {960, 720, {640, 480}, 3, 3, 2, 2},
        {960, 720, {640, 480}, 959, 719, 639, 479},
        // Full screen 1920 x 1080: the picture spans x 240 .. 1679 at 2.25.
        {1920, 1080, {640, 480}, 240, 0, 0, 0},
        {1920, 1080, {640, 480}, 1679, 1079, 639, 479},
        {1920, 1080, {640, 480}, 239, 540, -1, 240},    // on the left bar: just outside
        {1920, 1080, {640, 480}, 0, 0, -107, 0},        // far on the left bar
        {1920, 1080, {640, 480}, 1680, 540, 640, 240},  // on the right bar
        // Bars above and below.
        {800, 800, {640, 480}, 400, 99, 320, -1},
        {800, 800, {640, 480}, 400, 100, 320, 0},
        {800, 800, {640, 480}, 400, 700, 320, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaW << "x" << c.areaH << " at " << c.x << "," << c.y);
        // Both outputs start at a sentinel, so a case that reports success without writing shows
        // up as a mismatch.
        int gameX = 12345;
        int gameY = 12345;
        ASSERT_TRUE(kit::AreaToGamePoint(c.areaW, c.areaH, c.game, c.x, c.y, &gameX, &gameY));
        EXPECT_EQ(gameX, c.gameX);
        EXPECT_EQ(gameY, c.gameY);
    }
    int untouched = 7;
    // A zero-sized area makes the call fail and leaves the outputs unwritten. That is why one
    // variable can serve as both outputs here.
    EXPECT_FALSE(kit::AreaToGamePoint(0, 0, {640, 480}, 1, 1, &untouched, &untouched));
    EXPECT_EQ(untouched, 7);
}

// ---- Settings ---------------------------------------------------------------------------

TEST(WindowSettings, GraphModeAndExtendRate) {
    // Refused modes leave the stored mode unchanged: the 800 x 600 set here still reads back after
    // three rejected calls, one of them a single pixel over kMaxImageSide.
    ASSERT_EQ(kit::SetGraphMode(800, 600, 32), 0);
    for (const auto& bad : {std::pair{0, 480}, {640, -1}, {kit::kMaxImageSide + 1, 480}}) {
        EXPECT_EQ(kit::SetGraphMode(bad.first, bad.second, 32), -1);
    }
    EXPECT_EQ(kit::GetGraphModeSize().width, 800);
    EXPECT_EQ(kit::GetGraphModeSize().height, 600);

    // A height rate of -1 follows the width rate; rates stay within 0.01 .. 100.
    struct Case {
        // Each rate is clamped on its own: 0.0 rises to 0.01 and 1e9 falls to 100, while a height
        // of 0.5 set beside it stays 0.5. A height of -1 copies the width rate.
        double width, height, expectedWidth, expectedHeight;
    };
    for (const Case& c : {Case{1.5, -1.0, 1.5, 1.5}, Case{2.0, 3.0, 2.0, 3.0},
                          Case{0.0, -1.0, 0.01, 0.01}, Case{1e9, 0.5, 100.0, 0.5}}) {
        ASSERT_EQ(kit::SetWindowSizeExtendRate(c.width, c.height), 0);
        double width = 0;
        double height = 0;
        // Besides filling both pointers, GetWindowSizeExtendRate returns the width rate.
        EXPECT_EQ(kit::GetWindowSizeExtendRate(&width, &height), c.expectedWidth);
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
    }
    // A scaling mode of 2 is refused with -1.
    EXPECT_EQ(kit::SetFullScreenScalingMode(2), -1);
    // These settings stay in the process, so the rate and mode that other cases expect are put
    // back here.
    kit::SetWindowSizeExtendRate(1.0);
    kit::SetGraphMode(640, 480, 32);
}

TEST(WindowSettings, PresentedFrameIsKeptEvenWithoutAWindow) {
    // The buffer holds two rows with a pitch of 4, so elements 3 and 7 are padding after the three
    // visible pixels. Every element gets a distinct value, so a copy taken from the wrong index
    // would not compare equal.
    std::vector<uint32_t> buffer(4 * 2);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = 0x01000000u * static_cast<uint32_t>(i) + 0x10203u * i;
    // The count is compared relative to its value here because earlier cases in this process may
    // already have presented frames.
    const int presentedBefore = kit::GetPresentedFrameCount();
    kit::PresentFrame(kit::Surface{buffer.data(), 3, 2, 4});  // a 3 x 2 view, pitch 4
    EXPECT_EQ(kit::GetPresentedFrameCount(), presentedBefore + 1);
    const kit::Image shown = kit::ReadPresentedFrame();
    ASSERT_EQ(shown.width, 3);
    ASSERT_EQ(shown.height, 2);
    // The stored frame is packed to width 3, dropping the padding elements 3 and 7.
    EXPECT_EQ(shown.pixels, (std::vector<uint32_t>{buffer[0], buffer[1], buffer[2], buffer[4],
                                                   buffer[5], buffer[6]}));
    // An empty surface is neither stored nor counted, so the 3 x 2 frame stays readable.
    kit::PresentFrame(kit::Surface{});  // ignored
    EXPECT_EQ(kit::ReadPresentedFrame().width, 3);
    EXPECT_EQ(kit::GetPresentedFrameCount(), presentedBefore + 1);
}

// ---- The window, headless -------------------------------------------------------------

// The window and the quit it can raise last for the process: each case runs in its own.
class WindowDeathTest : public testing::Test {
protected:
    // The threadsafe style re-runs the test binary for each child instead of forking this process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Writes the reason to stderr and exits 1. A non-zero exit makes the surrounding EXPECT_EXIT,
// which expects 0, fail and show the message.
[[noreturn]] void Fail(const char* what) {
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::exit(1);
}

void Expect(bool holds, const char* what) {
    if (!holds) Fail(what);
}

// Where a window point lands in the game screen as the window is now.
std::pair<int, int> GamePoint(int x, int y) {
    int gameX = 0;
    int gameY = 0;
    kit::WindowToGamePoint(x, y, &gameX, &gameY);
    return {gameX, gameY};
}

// Builds an opaque image whose red, green and blue follow x, y and x XOR y. A shifted or scaled
// copy therefore differs from the original.
kit::Image Pattern(int width, int height) {
    kit::Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.pixels.push_back(kit::PackArgb(255, x, y, (x ^ y) & 0xFF));
    }
    return image;
}

void OpenPresentSwitchAndClose() {
    // Every setting here is made before DxLib_Init so the window opens with it. A 320 x 240 game
    // at rate 2.0 gives a window of 640 x 480.
    Expect(kit::SetGraphMode(320, 240, 32) == 0, "graph mode");
    kit::SetWindowSizeChangeEnableFlag(1, 0);
    kit::SetWindowStyleMode(7);
    kit::SetMainWindowText("起動中です");
    kit::SetWindowSizeExtendRate(2.0);
    kit::ChangeWindowMode(1);
    Expect(kit::GetDisplayNum() >= 1, "no display");
    const int depth = kit::GetDesktopColorBitDepth();
    Expect(depth == 16 || depth == 32, "odd colour depth");
    const kit::ScreenSize usable = kit::GetUsableDesktopSize();
    Expect(usable.width >= 640 && usable.height >= 480, "no usable desktop");
    // With no window yet, a point passes through unchanged.
    Expect(GamePoint(5, 6) == std::pair{5, 6}, "a point before the window is not a game point");
    int width = -7;
    // Before a window exists, GetWindowSize fails with -1 and leaves width at its sentinel.
    Expect(kit::GetWindowSize(&width, nullptr) == -1 && width == -7, "a window size before the window");

    Expect(kit::DxLib_Init() == 0, "the kit did not start");
    // A second init while the kit is running also reports success.
    Expect(kit::DxLib_Init() == 0, "a second start failed");
    Expect(kit::GetMainWindowHandle() > 0, "no window handle");
    Expect(kit::GetActiveFlag() == 1, "a fresh window is not active");
    int height = 0;
    Expect(kit::GetWindowSize(&width, &height) == 0 && width == 640 && height == 480, "window size");
    // The window is 640 x 480: its corners are the game screen's corners.
    Expect(GamePoint(0, 0) == std::pair{0, 0}, "top left");
    Expect(GamePoint(639, 479) == std::pair{319, 239}, "bottom right");
    // The point 2, 3 maps to 1, 1.5 at rate 2.0, and 1.5 rounds down to 1.
    Expect(GamePoint(2, 3) == std::pair{1, 1}, "scale");

    const kit::Image frame = Pattern(320, 240);
    // The view is a separate copy, so frame keeps the reference pixels for every later comparison.
    kit::Image view = frame;
    kit::SetMainWindowText("Game — テスト");
    kit::PresentFrame(view.View());
    const kit::Image shown = kit::ReadPresentedFrame();
    Expect(shown.width == 320 && shown.height == 240 && shown.pixels == frame.pixels,
           "the presented frame did not come back");
    // Saved as a PNG and read again, as a test that renders headless would.
    std::vector<std::byte> png;
    Expect(kit::EncodePng(view.View(), png), "PNG not written");
    const std::optional<kit::Image> decoded = kit::DecodeImage(png);
    Expect(decoded && decoded->pixels == frame.pixels, "PNG of the frame differs");

    // Full screen and back at run time.
    Expect(kit::ChangeWindowMode(0) == 0, "full screen failed");
    Expect(kit::GetWindowModeFlag() == 0, "still windowed");
    kit::SetFullScreenScalingMode(kit::kFullScreenScalingBilinear);
    kit::PresentFrame(view.View());
    // ProcessMessage lets the driver handle the mode change and the present before the switch
    // back.
    kit::ProcessMessage();
    Expect(kit::ChangeWindowMode(1) == 0, "back to a window failed");
    kit::SetFullScreenScalingMode(kit::kFullScreenScalingNearest);
    kit::PresentFrame(view.View());
    kit::ProcessMessage();
    // After the round trip through full screen the window is again 640 x 480, so its last pixel
    // still maps to 319, 239.
    Expect(GamePoint(639, 479) == std::pair{319, 239}, "the window lost its size");
    Expect(kit::GetWindowSizeExtendRate() == 2.0, "the rate changed");

    // A new rate resizes the open window; the window's report of that size (395 x 296, not
    // quite 1.234 either way) leaves the rate as set.
    kit::SetWindowSizeExtendRate(1.234);
    kit::ProcessMessage();
    // 394 / 1.234 = 319.3 and 295 / 1.234 = 239.1, and both round down to the last game pixel.
    Expect(GamePoint(394, 295) == std::pair{319, 239}, "the window did not follow the rate");
    // Had the window's 395 x 296 been taken as a new rate, 395 / 320 = 1.234375 would fail this
    // equality.
    Expect(kit::GetWindowSizeExtendRate() == 1.234, "the window's echo changed the rate");

    Expect(kit::DxLib_End() == 0, "end failed");
    // After the end, the window handle reads 0 and GetWindowSize fails with -1, as it did before
    // the start.
    Expect(kit::GetMainWindowHandle() == 0, "a window handle after the end");
    Expect(kit::GetWindowSize(&width, &height) == -1, "a window size after the end");
    kit::PresentFrame(view.View());  // no window: kept, not shown
    // A second end also returns 0.
    Expect(kit::DxLib_End() == 0, "a second end failed");
}

TEST_F(WindowDeathTest, OpensPresentsSwitchesAndClosesHeadless) {
    // Each driver runs in its own child, so the second run starts with no window left over from
    // the first.
    for (const char* driver : {"dummy", "offscreen"}) {
        SCOPED_TRACE(driver);
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", driver, 1);
                OpenPresentSwitchAndClose();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

// The window fits the desktop, however large the game screen times the rate: the rates are
// lowered by one factor, so the picture keeps its aspect.
TEST_F(WindowDeathTest, AWindowLargerThanTheDesktopIsLoweredToFitIt) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            const auto fitsExactly = [](const char* what) {
                // These values are read afresh on each check, since the rates and the game size
                // change between calls.
                const kit::ScreenSize usable = kit::GetUsableDesktopSize();
                const kit::ScreenSize game = kit::GetGraphModeSize();
                int width = 0;
                int height = 0;
                Expect(kit::GetWindowSize(&width, &height) == 0, "no window size");
                double widthRate = 0;
                double heightRate = 0;
                kit::GetWindowSizeExtendRate(&widthRate, &heightRate);
                // To fit, the window must lie inside the usable desktop, touch it on at least one
                // side and have a width within a pixel of rate times game width. Its two rates
                // must also be equal, so the aspect is kept.
                const bool fits = width <= usable.width && height <= usable.height &&
                                  (width == usable.width || height == usable.height) &&
                                  std::abs(widthRate * game.width - width) < 1.0 && widthRate == heightRate;
                if (!fits) {
                    std::fprintf(stderr, "%s: window %d x %d, rate %f, desktop %d x %d\n", what, width, height,
                                 widthRate, usable.width, usable.height);
                    // _Exit ends the child at once with status 1, skipping exit handlers, as the
                    // successful path below does with status 0.
                    std::_Exit(1);
                }
            };
            kit::SetGraphMode(640, 480, 32);
            kit::SetWindowSizeExtendRate(4.0);
            kit::ChangeWindowMode(1);
            Expect(kit::DxLib_Init() == 0, "the kit did not start");
            fitsExactly("opened at 4.0");
            kit::SetWindowSizeExtendRate(1.0);
            kit::SetWindowSizeExtendRate(3.0);
            fitsExactly("set to 3.0");
            kit::SetWindowSizeExtendRate(1.0);
            kit::SetGraphMode(8960, 6720, 32);  // a game screen far larger than any desktop
            fitsExactly("a large game screen");
            kit::DxLib_End();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A function-local static list that RecordMessage appends to in order. It lives until the child
// process ends, so each case starts with it empty.
std::vector<kit::WindowMessage>& SeenMessages() {
    static std::vector<kit::WindowMessage> seen;
    return seen;
}

// Records the message and returns 0.
int RecordMessage(kit::WindowMessage message) {
    SeenMessages().push_back(message);
    return 0;
}

// A sent kMaximize reaches the hook once, and the echo that follows is not reported. The first
// kRestored after it is reported as kRestore, and the second one is dropped because the window is
// already restored. The sent kRestore is still reported, which gives three entries before the
// close adds the fourth.
TEST_F(WindowDeathTest, HookSeesEachMessageOnceAndCloseRaisesTheQuit) {
    EXPECT_EXIT(
        {
            Expect(kit::DxLib_Init() == 0, "the kit did not start");
            kit::SetHookWinProc(RecordMessage);
            kit::SetUseHookWinProcReturnValue(0);
            using M = kit::WindowMessage;
            using E = kit::WindowEventKind;
            kit::SendWindowMessage(M::kMaximize);
            kit::HandleWindowEvent(E::kMaximized);  // the window manager's echo: not again
            kit::HandleWindowEvent(E::kRestored);   // the user restored it
            kit::HandleWindowEvent(E::kRestored);
            kit::SendWindowMessage(M::kRestore);
            Expect(SeenMessages() == std::vector{M::kMaximize, M::kRestore, M::kRestore},
                   "the hook saw the wrong messages");

            kit::HandleWindowEvent(E::kFocusLost);
            Expect(kit::GetActiveFlag() == 0, "still active after losing the focus");
            kit::HandleWindowEvent(E::kFocusGained);
            Expect(kit::GetActiveFlag() == 1, "not active after the focus came back");

            Expect(kit::GetWindowCloseFlag() == 0, "closing before anything closed");
            Expect(kit::ProcessMessage() == 0, "a quit before the close");
            kit::HandleWindowEvent(E::kClose);  // the close button
            Expect(kit::GetWindowCloseFlag() == 1, "no close flag");
            Expect(kit::ProcessMessage() == -1, "the close raised no quit");
            Expect(SeenMessages().back() == M::kClose, "the hook missed the close");
            Expect(SeenMessages().size() == 4, "the quit after the close was a second close");
            kit::SetHookWinProc(nullptr);
            kit::DxLib_End();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A posted quit takes the close button's path: the next pump returns -1, sets the close flag and
// shows the hook a single kClose.
TEST_F(WindowDeathTest, ASignalClosesAsTheCloseButtonWould) {
    EXPECT_EXIT(
        {
            Expect(kit::DxLib_Init() == 0, "the kit did not start");
            kit::SetHookWinProc(RecordMessage);
            Expect(kit::PostQuitEvent(), "no quit posted");
            Expect(kit::ProcessMessage() == -1, "no quit");
            Expect(kit::GetWindowCloseFlag() == 1, "no close flag");
            Expect(SeenMessages() == std::vector{kit::WindowMessage::kClose}, "the hook missed it");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Losing focus with no window open leaves the active flag at 1. The resize sets the rate to
// min(800 / 320, 500 / 240) = 2.0833. The picture's offset (800 - 667) / 2 = 66.5 rounds down to
// 66, so window x 65 lies on the bar and maps to -1.
TEST_F(WindowDeathTest, AResizeByTheUserSetsTheRateAndTheBars) {
    EXPECT_EXIT(
        {
            kit::HandleWindowEvent(kit::WindowEventKind::kFocusLost);
            Expect(kit::GetActiveFlag() == 1, "no window, yet inactive");
            kit::SetGraphMode(320, 240, 32);
            kit::SetWindowSizeExtendRate(2.0);
            Expect(kit::DxLib_Init() == 0, "the kit did not start");
            // As the window manager would: 800 x 500 shows the picture 667 x 500 from x 66.
            kit::ResizeNativeWindow(800, 500);
            kit::ProcessMessage();
            double rate = 0;
            kit::GetWindowSizeExtendRate(nullptr, &rate);
            Expect(rate > 2.084 && rate < 2.085, "the rate did not follow the user");
            Expect(GamePoint(66, 0) == std::pair{0, 0}, "left bar");
            Expect(GamePoint(65, 0) == std::pair{-1, 0}, "on the bar");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// ---- The window on a real X display -------------------------------------------------------

// A 320 x 240 game at extend rate 2.0 gets a window of 640 x 480 on a real X server.
TEST_F(WindowDeathTest, TheWindowTakesTheGameSizeTimesTheRateOnAnXDisplay) {
    // The child is forked, so that the server is started once, by this process, and the child
    // inherits none of its ends.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Name() holds no value when no server came up, and the case is then skipped rather than
    // failed.
    const ruvo_test::VirtualDisplay display;
    if (!display.Name()) GTEST_SKIP() << "no X display could be started (Xvfb missing or failed)";
    // The name is read once here, in the parent, and used by the child to set DISPLAY.
    const std::string name = *display.Name();
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("DISPLAY", name.c_str(), 1);
            kit::SetGraphMode(320, 240, 32);
            kit::SetWindowSizeExtendRate(2.0);
            kit::ChangeWindowMode(1);
            Expect(kit::DxLib_Init() == 0, "the kit did not start on the X display");
            kit::ProcessMessage();
            int width = 0;
            int height = 0;
            Expect(kit::GetWindowSize(&width, &height) == 0, "no window size");
            if (width != 640 || height != 480) {
                // Prints the size it got, so a failed run shows how far the window was from 640 x
                // 480.
                std::fprintf(stderr, "window %d x %d\n", width, height);
                std::_Exit(1);
            }
            kit::DxLib_End();
            std::_Exit(0);  // no exit-time checks of the display libraries' own allocations
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
