/*
 * These tests drive ReportError with a running game, a scratch game folder and a fake clock and
 * input, and check each place a report lands: the error log file, CurrentRun.LastErrorText,
 * DebugLogText with a location line, and a green box drawn over the presented frame. The box waits
 * for a confirm press, so the fixture arranges when the press counts as new. Between runs, reports
 * are held until ShowHeldErrorReports shows them in a message box or DropHeldErrorReports forgets
 * them. The last two suites check the pure helpers StripGameFolder and WithoutGameFolder case by
 * case.
 */
#include "shell/error_reporter.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "interpreter/event_interpreter.h"
#include "platform/render/draw.h"
#include "platform/files/game_folder.h"
#include "platform/render/graph.h"
#include "platform/input/input_source.h"
#include "platform/input/keyboard.h"
#include "platform/render/window.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"
#include "support/fake_message_box.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/reset_world.h"

namespace {

// Opaque black, the pixel value every cleared spot of the presented frame is compared against.
constexpr uint32_t kBlack = 0xFF000000u;

// A running game in a scratch game folder, the real reporter installed, the back screen black,
// and a confirm key that is pressed anew at the first poll of the box.
class ErrorReporterTest : public testing::Test {
protected:
    // The order matters: input is reset and polled with nothing down, then Z is held, so the box's
    // first poll sees an up-to-down change and closes at once.
    void SetUp() override {
        ruvo_test::ResetWorld();
        kit::SetGameFolder(folder_.Path());
        GameFolder = folder_.Path() + "/";
        UiLanguage = 0;
        kit::SetGraphMode(640, 480, 32);
        kit::SetWindowSizeExtendRate(1.0);
        CurrentRun.RunMode = 1;
        CurrentInput.Reset();
        CurrentInput.UpdateInput();  // confirm up, so the press below is new
        input_.Hold(kit::kKeyZ);
        ClearBackScreen();
        // Keeps whatever reporter was installed and clears it, so TearDown can put it back after
        // the real one has been used.
        previous_ = SetErrorReporter(nullptr);
        InstallErrorReporter();
    }
    void TearDown() override {
        SetErrorReporter(previous_);
        // Held reports are dropped so that what one test reported between runs cannot reach a
        // later test's box.
        DropHeldErrorReports();
        ruvo_test::ResetWorld();
        kit::SetGraphMode(640, 480, 32);
    }

    // Clears the back screen and flips it, so the presented frame starts all black and only the
    // box can change its pixels.
    static void ClearBackScreen() {
        kit::SetDrawScreen(kit::kScreenBack);
        kit::ClearDrawScreen();
        kit::ScreenFlip();
    }
    // Row-major index: at 1920 wide, (3, 384) is 384*1920+3 = 737283; the size_t cast keeps the
    // product out of int arithmetic.
    static uint32_t Shown(const kit::Image& frame, int x, int y) {
        return frame.pixels[static_cast<size_t>(y) * frame.width + x];
    }
    // The silent test expects "<missing>" here when nothing was written.
    std::string Log() const { return ruvo_test::ScratchFolder::ReadPath(ErrorLogPath()); }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder folder_;
    FakeInput input_;
    kit::ScopedInputSource scopedInput_{input_};
    // Injected so the box's waits are counted by SleepCount instead of taking real time.
    FakeClock clock_{1'000'000'000};
    kit::ScopedClock scopedClock_{clock_};
    ErrorReporter previous_ = nullptr;
};

TEST_F(ErrorReporterTest, LogsTheLinesWithTheGameFolderStrippedAndASeparator) {
    // The folder in upper case still matches; a second occurrence stays in the line.
    std::string upperFolder = GameFolder;
    // ASCII-only upper-casing: only a..z move by 32, so the bytes of multibyte characters are left
    // alone.
    for (char& c : upperFolder) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    CurrentCommonId = 3;
    CurrentEventId = 5;
    CurrentLine = 12;
    ReportError(false, "画像 " + upperFolder + "Data/a.png", "詳細",
                "x" + GameFolder + "y" + GameFolder + "z");

    // Each line loses everything up to the end of the first folder match, including "画像 "; lines
    // end in CRLF, then a dash separator.
    EXPECT_EQ(Log(), "Data/a.png\r\n詳細\r\ny" + GameFolder + "z\r\n--------------------\r\n");
    EXPECT_EQ(CurrentRun.LastErrorText, "Data/a.png\n詳細\ny" + GameFolder + "z");
    EXPECT_EQ(DebugLogText, u"Data/a.png\r\n詳細\r\ny" + std::u16string(GameFolder.begin(), GameFolder.end()) +
                                u"z\r\n -->[MapEv 5/ｺﾓﾝ3/12行]\r\n");
    EXPECT_EQ(CurrentRun.RunMode, 1);  // dismissed by the confirm key, the game goes on
}

TEST_F(ErrorReporterTest, LocationLineWithoutEventOrCommonEventHoldsOnlyTheLine) {
    ReportError(false, "a", "b", "c");
    // With no event or common event set, the bracket holds only the line number.
    EXPECT_EQ(DebugLogText, u"a\r\nb\r\nc\r\n -->[0行]\r\n");
}

TEST_F(ErrorReporterTest, SilentBetweenRunsAndWhileAReloadIsPending) {
    struct Case {
        int32_t runMode;
        uint8_t reload;
    };
    // Run modes 0 and -1 are between runs; mode 1 with a reload pending counts as silent too.
    for (const Case c : {Case{0, 0}, Case{-1, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.runMode);
        CurrentRun.RunMode = c.runMode;
        CurrentRun.ReloadRequest = c.reload;
        ReportError(false, "error", "detail", "where");
        EXPECT_EQ(Log(), "<missing>");
        EXPECT_EQ(CurrentRun.LastErrorText, "");
        EXPECT_EQ(DebugLogText, u"");
        EXPECT_EQ(CurrentRun.RunMode, c.runMode);
        // (5, 250) lies inside the box's rows, so black there means no box was drawn.
        EXPECT_EQ(Shown(kit::ReadPresentedFrame(), 5, 250), kBlack);
    }
}

// What was reported between runs is held: a refused start shows it in a box and logs it; a run
// that starts forgets it.
TEST_F(ErrorReporterTest, ReportsBetweenRunsAreShownWhenTheStartIsRefused) {
    FakeMessageBox boxes;
    kit::ScopedMessageBoxService showBoxes(boxes);
    CurrentRun.RunMode = 0;
    ReportError(false, "first " + GameFolder + "Data/a.dat", "detail", "");
    ReportError(false, "second", "", "");
    // Between runs nothing is shown at report time; the reports are only held.
    EXPECT_TRUE(boxes.shown().empty());
    ShowHeldErrorReports();
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The box keeps the folder; each report's lines end in CRLF, and an empty third line leaves a
    // blank line between reports.
    EXPECT_EQ(boxes.shown()[0].text, "first " + GameFolder + "Data/a.dat\r\ndetail\r\n\r\nsecond\r\n");
    EXPECT_EQ(boxes.shown()[0].caption, "エラー");
    // The log strips the folder and gives every report three CRLF-ended lines, empty ones
    // included, plus a separator.
    EXPECT_EQ(Log(), "Data/a.dat\r\ndetail\r\n\r\n--------------------\r\nsecond\r\n\r\n\r\n--------------------\r\n");
    ShowHeldErrorReports();  // shown once
    EXPECT_EQ(boxes.shown().size(), 1u);

    // A report dropped before the next show never appears.
    ReportError(false, "third", "", "");
    DropHeldErrorReports();
    ShowHeldErrorReports();
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(ErrorReporterTest, DrawsAGreenBoxOverTheScreenWithWhiteText) {
    ReportError(false, "error", "detail", "where");
    const kit::Image frame = kit::ReadPresentedFrame();
    ASSERT_EQ(frame.width, 640);
    const uint32_t box = Shown(frame, 3, 195);
    // Dark green at alpha 240 over black.
    EXPECT_EQ(box & 0xFF00FFu, 0u);
    // 50*240/255 = 47.05, so 47 after integer division; a tolerance of one allows for blending
    // rounding.
    EXPECT_NEAR(static_cast<int>((box >> 8) & 0xFF), 50 * 240 / 255, 1);
    EXPECT_EQ(Shown(frame, 639, 287), box);  // the box spans the screen's width, rows 192..287
    EXPECT_EQ(Shown(frame, 3, 191), kBlack);
    EXPECT_EQ(Shown(frame, 3, 288), kBlack);
    // Text lies in the rows of the three lines, starting at x 10.
    auto hasWhite = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = 10; x < 200; ++x) {
                if (Shown(frame, x, y) == 0xFFFFFFFFu) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasWhite(200, 215));
    EXPECT_TRUE(hasWhite(234, 249));
    EXPECT_TRUE(hasWhite(260, 275));
    // The gap between the first and second text lines must stay empty.
    EXPECT_FALSE(hasWhite(215, 234));
}

TEST_F(ErrorReporterTest, FirstLineWiderThanTheScreenContinuesTenPixelsLower) {
    auto hasWhiteBelow = [](const kit::Image& frame, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = 10; x < 640; ++x) {
                // Any pixel with strong red must be text, since the box colour has none.
                if (((Shown(frame, x, y) >> 16) & 0xFF) > 128) return true;  // the box has no red
            }
        }
        return false;
    };
    ReportError(false, "short", "", "");
    EXPECT_FALSE(hasWhiteBelow(kit::ReadPresentedFrame(), 213, 234));
    ClearBackScreen();
    // 150 W's are far wider than 640 pixels, so the overflow lands in rows 213..233, which a short
    // line leaves empty.
    ReportError(false, std::string(150, 'W'), "", "");
    EXPECT_TRUE(hasWhiteBelow(kit::ReadPresentedFrame(), 213, 234));
}

TEST_F(ErrorReporterTest, WideScreenShownShrunkScalesTheBox) {
    ScreenWidth = 1920;
    ScreenHeight = 1080;
    // With the window at half size, the box rows 192..287 are drawn doubled, as 384..575.
    kit::SetGraphMode(1920, 1080, 32);
    kit::SetWindowSizeExtendRate(0.5);
    ClearBackScreen();
    ReportError(false, "error", "detail", "where");
    const kit::Image frame = kit::ReadPresentedFrame();
    ASSERT_EQ(frame.width, 1920);
    EXPECT_EQ(Shown(frame, 3, 383), kBlack);
    EXPECT_NE(Shown(frame, 3, 384), kBlack);
    EXPECT_NE(Shown(frame, 1919, 575), kBlack);
    EXPECT_EQ(Shown(frame, 3, 576), kBlack);
}

TEST_F(ErrorReporterTest, ConfirmHeldFromBeforeDismissesAfterElevenPolls) {
    // A second poll records Z as held, so the box sees no new press and ends on its own after ten
    // sleeps.
    CurrentInput.UpdateInput();  // confirm now held: no new press in the box
    ReportError(false, "error", "detail", "where");
    EXPECT_EQ(clock_.SleepCount(), 10);
    EXPECT_EQ(CurrentRun.RunMode, 1);
}

// The match ignores case and cuts only up to the first occurrence; no match, or an empty folder,
// leaves the line as it is.
TEST(StripGameFolder, CutsUpToTheFirstOccurrenceOnly) {
    struct Case {
        const char* line;
        const char* folder;
        const char* stripped;
    };
    const Case kCases[] = {
        {"画像 C:/Games/MyGame/Data/a.png", "C:/Games/MyGame/", "Data/a.png"},
        {"c:/games/mygame/a c:/games/mygame/b", "C:/Games/MyGame/", "a c:/games/mygame/b"},
        {"nothing here", "C:/Games/MyGame/", "nothing here"},
        {"any line", "", "any line"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(StripGameFolder(c.line, c.folder), c.stripped);
    }
}

// The lines of a refused start's boxes keep their sentences in the error log.
TEST(WithoutGameFolder, LeavesOutTheFolderWhereItStartsAPath) {
    struct Case {
        const char* line;
        const char* folder;
        const char* logged;
    };
    // The folder is removed only where it starts a path: at the line's start, after a space or
    // after "[ ". It stays inside a path, and "/g" without its slash stays; case is ignored.
    const Case kCases[] = {
        {"The file /g/Data/a.dat is missing.", "/g/", "The file Data/a.dat is missing."},
        {"set aside as /G/a.broken. Put it back as /g/a to play", "/g/",
         "set aside as a.broken. Put it back as a to play"},
        {" /g/Data/", "/g/", "Data/"},          // a box's path line
        {"[ /g/B/ ]", "/g/", "[ B/ ]"},
        {"/g/x/g/y and /x/g/z", "/g/", "x/g/y and /x/g/z"},  // inside a path it stays
        {"The folder /g does not exist.", "/g/", "The folder /g does not exist."},
        {"The file /Data/a.dat is missing.", "/", "The file Data/a.dat is missing."},
        {"any line", "", "any line"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(WithoutGameFolder(c.line, c.folder), c.logged);
    }
}

}  // namespace
