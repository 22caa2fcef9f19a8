/*
 * Exercises RunState's cursor lock, its two transition counters, its screen buffers and its
 * transition drawing against the kit's software renderer. The fixture rebuilds `CurrentRun` after
 * fixing a 64x48 screen, so every test starts from a run sized to that screen. The transition
 * tests follow the order the game uses. `CreateScreenBuffers` comes first. A `DrawTransition` with
 * `CapturePending` set then takes the capture and loads both counters from `TransitionTotal`. Each
 * `Tick` counts down, and later `DrawTransition` calls blend the capture over the new picture
 * until `TransitionLeft` drops below zero and the transition ends. Pixels are checked on the
 * presented frame, not the back buffer.
 */
#include "state/run_state.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/globals.h"
#include "platform/render/draw.h"
#include "platform/files/game_folder.h"
#include "platform/render/graph.h"
#include "platform/image/image_codec.h"
#include "platform/render/window.h"
#include "state/transition.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/reset_world.h"

namespace {

// Fixture for every RunState test here: a 64x48, 32-bit screen set up before each test and put
// back to 640x480 after it.
class RunStateTest : public testing::Test {
protected:
    // Lives as long as each test; the last test points the kit at a scratch folder with
    // `kit::SetGameFolder`.
    ruvo_test::ScopedGameFolder restoreFolder_;

    // The world is reset before the screen size is set, so the size set here is the one that
    // holds. The graph mode matches the globals so that frame indices line up with `ScreenWidth`.
    void SetUp() override {
        ruvo_test::ResetWorld();
        ScreenWidth = 64;
        ScreenHeight = 48;
        kit::SetGraphMode(64, 48, 32);
        kit::InitGraph();
        kit::SetDrawScreen(kit::kScreenBack);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetDrawBright(255, 255, 255);
        CurrentRun = RunState{};  // made again for the screen size above
    }
    // The graph mode goes back to 640x480 so later suites do not inherit this fixture's tiny
    // screen.
    void TearDown() override {
        ruvo_test::ResetWorld();
        kit::InitGraph();
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetGraphMode(640, 480, 32);
    }

    // The back screen as shown, one pixel.
    static uint32_t ShownAt(int x, int y) {
        // The flip presents the back screen, and the presented frame is read row by row. For
        // example, (10, 10) on a 64-wide frame is index 10 * 64 + 10 = 650.
        kit::ScreenFlip();
        const kit::Image frame = kit::ReadPresentedFrame();
        return frame.pixels[static_cast<size_t>(y) * frame.width + x];
    }
    // With no blending the box replaces whatever `DrawTransition` left, so the next draw starts
    // from a known colour.
    static void FillBackScreen(int red, int green, int blue) {
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, kit::GetColor(red, green, blue), 1);
    }
};

// The cursor lock confines the pointer to the game picture at the window's scale while the game
// runs in a window, the lock is on and the game allows it; anything else frees it.
TEST_F(RunStateTest, CursorLockConfinesThePointerToTheScaledPictureInAWindowOnly) {
    // Window mode at scale 2 means a locked pointer is confined to 64 * 2 by 48 * 2 = 128x96.
    kit::ChangeWindowMode(1);
    kit::SetWindowSizeExtendRate(2.0, -1.0);
    RunState run;
    int width = 0;
    int height = 0;
    run.CursorLockAllowed = 1;
    run.ClipMouse(1);
    ASSERT_TRUE(kit::GetMouseConfinement(&width, &height));
    EXPECT_EQ(width, ScreenWidth * 2);
    EXPECT_EQ(height, ScreenHeight * 2);
    run.ClipMouse(0);
    EXPECT_FALSE(kit::GetMouseConfinement(&width, &height));
    run.ClipMouse(1);
    run.CursorLockAllowed = 0;
    run.ClipMouse(-1);  // keeps the wish, but the game does not allow it
    EXPECT_EQ(run.CursorLockOn, 1);
    EXPECT_FALSE(kit::GetMouseConfinement(&width, &height));
    run.CursorLockAllowed = 1;
    // A full screen frees the pointer even with the lock wished for and allowed.
    kit::ChangeWindowMode(0);
    run.ClipMouse(-1);
    EXPECT_FALSE(kit::GetMouseConfinement(&width, &height));
    // The window mode and the scale are not reset by TearDown, so this test puts them back itself.
    kit::ChangeWindowMode(1);
    kit::SetWindowSizeExtendRate(1.0, -1.0);
}

// After the first tick, `TransitionLeft` runs one frame's worth of ticks ahead of
// `TransitionCountdown`. At 2 ticks a frame from 20, the countdown goes 18 then 16, while left
// goes 16 then 14.
TEST_F(RunStateTest, TickCountsBothCountersDownWithTheDrawnOneAFrameAhead) {
    struct Case {
        int ticksPerFrame;
        std::vector<std::pair<int32_t, int32_t>> afterTicks;  // countdown, left after each tick
    };
    const Case kCases[] = {
        {1, {{19, 18}, {18, 17}}},
        {2, {{18, 16}, {16, 14}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ticksPerFrame);
        // `TicksPerFrame` is a global; `ResetWorld` in the fixture puts it back after the test.
        TicksPerFrame = c.ticksPerFrame;
        // A fresh run per case, so no counter carries over from the previous case.
        CurrentRun = RunState{};
        CurrentRun.TransitionCountdown = 20;
        CurrentRun.TransitionLeft = 20;
        for (const auto& [countdown, left] : c.afterTicks) {
            CurrentRun.Tick();
            EXPECT_EQ(CurrentRun.TransitionCountdown, countdown);
            EXPECT_EQ(CurrentRun.TransitionLeft, left);
        }
    }
}

// At one tick a frame the countdown needs 21 ticks to go from 20 to -1, and left, a frame ahead,
// needs 20. By tick 40 both are held at `kTransitionCounterFloor` rather than running on to -20.
TEST_F(RunStateTest, TwentyFrameTransitionReachesMinusOneOneFrameEarlierWhenDrawnAndStopsAtMinusTen) {
    CurrentRun.TransitionCountdown = 20;
    int leftAt = 0;
    int countdownAt = 0;
    for (int tick = 1; tick <= 40; ++tick) {
        CurrentRun.Tick();
        if (leftAt == 0 && CurrentRun.TransitionLeft == -1) leftAt = tick;
        if (countdownAt == 0 && CurrentRun.TransitionCountdown == -1) countdownAt = tick;
    }
    EXPECT_EQ(leftAt, 20);
    EXPECT_EQ(countdownAt, 21);
    EXPECT_EQ(CurrentRun.TransitionCountdown, kTransitionCounterFloor);
    EXPECT_EQ(CurrentRun.TransitionLeft, kTransitionCounterFloor);
}

// With a scale of 2, a width of 641 is cut to 640 and 642 stays, and the height of 481 becomes
// 480. Both the capture and the background buffer get the cut size.
TEST_F(RunStateTest, ScreenBuffersAreCutToWholeScaledPixelsAndMadeAfresh) {
    struct Case {
        int width;
        int expectedWidth;
    };
    // The second case runs on the buffers the first case made, so it also checks that the old
    // capture is freed.
    for (const Case c : {Case{642, 642}, Case{641, 640}}) {
        SCOPED_TRACE(c.width);
        ScreenWidth = c.width;
        ScreenHeight = 481;
        ScreenScale = 2;
        const int oldCapture = CurrentRun.CaptureGraph;
        // Set to a value other than -1 to show that `CreateScreenBuffers` sets it back to -1.
        CurrentRun.ReservedCommonEvent = 7;
        CurrentRun.CreateScreenBuffers();
        int width = 0;
        int height = 0;
        ASSERT_EQ(kit::GetGraphSize(CurrentRun.CaptureGraph, &width, &height), 0);
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, 480);
        ASSERT_EQ(kit::GetGraphSize(CurrentRun.BackgroundGraph, &width, &height), 0);
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(CurrentRun.ReservedCommonEvent, -1);
        // On the first pass the run may hold no capture yet, so the freed-handle check only runs
        // when there was one.
        if (oldCapture > 0) {
            EXPECT_EQ(kit::GetGraphSize(oldCapture, nullptr, nullptr), -1);
        }
    }
}

// Mode 1 is the plain fade. The first draw only captures: it clears `CapturePending` and
// `HideScreen` and loads both counters with the total of 4.
TEST_F(RunStateTest, PlainFadeCapturesTheClearedScreenFadesItOutAndEnds) {
    CurrentRun.CreateScreenBuffers();
    FillBackScreen(200, 0, 0);  // what the capture frame holds
    CurrentRun.TransitionRunning = 1;
    CurrentRun.CapturePending = 1;
    CurrentRun.HideScreen = 1;
    CurrentRun.TransitionTotal = 4;
    CurrentRun.TransitionMode = 1;
    const int image = kit::MakeGraph(4, 4);
    CurrentRun.TransitionImage = image;  // not the default image: freed at the end

    CurrentRun.DrawTransition();
    EXPECT_EQ(CurrentRun.CapturePending, 0);
    EXPECT_EQ(CurrentRun.HideScreen, 0);
    EXPECT_EQ(CurrentRun.TransitionCountdown, 4);
    EXPECT_EQ(CurrentRun.TransitionLeft, 4);

    CurrentRun.Tick();  // left 2 of 4: the capture at alpha 127 over the new picture
    FillBackScreen(0, 0, 0);
    CurrentRun.DrawTransition();
    // Red sits in bits 16 to 23. At alpha 127 the captured red 200 shows as 200 * 127 / 255 = 99,
    // give or take one for rounding.
    EXPECT_NEAR(static_cast<int>((ShownAt(10, 10) >> 16) & 0xFF), 200 * 127 / 255, 1);

    while (CurrentRun.TransitionLeft >= 0) CurrentRun.Tick();
    // Once left has fallen below zero, this draw ends the transition. It resets the mode to -1 and
    // frees the image, which is not the default one, leaving -1 in its place.
    CurrentRun.DrawTransition();
    EXPECT_EQ(CurrentRun.TransitionRunning, 0);
    EXPECT_EQ(CurrentRun.TransitionMode, -1);
    EXPECT_EQ(CurrentRun.TransitionImage, -1);
    EXPECT_EQ(kit::GetGraphSize(image, nullptr, nullptr), -1);
}

// Mode 0 is the wipe. Wherever the transition image is brighter than the border level, the
// captured picture still shows; elsewhere the new picture does.
TEST_F(RunStateTest, WipeDrawsTheCaptureWhereTheTransitionImageLiesAboveTheBorder) {
    CurrentRun.CreateScreenBuffers();
    FillBackScreen(0, 0, 200);
    CurrentRun.TransitionRunning = 1;
    CurrentRun.CapturePending = 1;
    CurrentRun.TransitionTotal = 4;
    CurrentRun.TransitionMode = 0;
    CurrentRun.DrawTransition();  // captures the blue screen

    // The transition image: white on the left half, black on the right.
    const int wipe = kit::MakeScreen(ScreenWidth, ScreenHeight);
    kit::SetDrawScreen(wipe);
    kit::DrawBox(0, 0, ScreenWidth / 2, ScreenHeight, kit::GetColor(255, 255, 255), 1);
    kit::SetDrawScreen(kit::kScreenBack);
    CurrentRun.TransitionImage = wipe;

    CurrentRun.Tick();  // left 2 of 4: border level 128
    FillBackScreen(0, 0, 0);
    CurrentRun.DrawTransition();
    // The low byte is blue. The white left half (255) lies above the border level of 128, so the
    // captured blue 200 shows there, while the black right half shows the new black screen.
    EXPECT_EQ(ShownAt(5, 5) & 0xFFFFFFu, 200u);
    EXPECT_EQ(ShownAt(ScreenWidth - 5, 5) & 0xFFFFFFu, 0u);
}

// When the transition image is the default image, ending the transition keeps it and its graph
// stays alive.
TEST_F(RunStateTest, EndingTransitionKeepsTheDefaultImage) {
    CurrentRun.TransitionRunning = 1;
    CurrentRun.TransitionLeft = -1;
    CurrentRun.TransitionTotal = 10;
    const int image = kit::MakeGraph(4, 4);
    CurrentRun.DefaultTransitionImage = image;
    CurrentRun.TransitionImage = image;
    CurrentRun.DrawTransition();
    EXPECT_EQ(CurrentRun.TransitionRunning, 0);
    EXPECT_EQ(CurrentRun.TransitionImage, image);
    EXPECT_EQ(kit::GetGraphSize(image, nullptr, nullptr), 0);
}

// `SetTransitionImage` with -2 reloads the image from the kept path. Other negative numbers switch
// to a plain fade using the given frames and option.
TEST_F(RunStateTest, TransitionImageReloadAndPlainFades) {
    // -2 with no kept path changes nothing.
    CurrentRun.TransitionFrames = 33;
    CurrentRun.SetTransitionImage(-2, 5, 1);
    EXPECT_EQ(CurrentRun.DefaultTransitionImage, 0);
    EXPECT_EQ(CurrentRun.TransitionFrames, 33);
    EXPECT_EQ(CurrentRun.TransitionPlain, 1);

    // -2 with a kept path loads the image again and leaves the frames alone.
    ruvo_test::ScratchFolder folder;
    // `Data/wipe.png` below is a relative path, resolved in this scratch folder.
    kit::SetGameFolder(folder.Path());
    kit::Image image;
    image.width = 2;
    image.height = 2;
    // A 2x2 image of opaque grey, enough to load as a transition image.
    image.pixels.assign(4, 0xFF808080u);
    std::vector<std::byte> png;
    ASSERT_TRUE(kit::EncodePng(image.View(), png, false));
    folder.Put("Data/wipe.png", std::string(reinterpret_cast<const char*>(png.data()), png.size()));
    CurrentRun.TransitionImagePath = "Data/wipe.png";
    CurrentRun.SetTransitionImage(-2, 5, 1);
    EXPECT_GT(CurrentRun.DefaultTransitionImage, 0);
    EXPECT_EQ(CurrentRun.TransitionFrames, 33);

    // Any other negative number: a plain fade; the old default image is freed.
    const int loaded = CurrentRun.DefaultTransitionImage;
    // Besides freeing the loaded image, this forgets the kept path, so a later -2 would have
    // nothing to reload.
    CurrentRun.SetTransitionImage(-1, 12, 3);
    EXPECT_EQ(kit::GetGraphSize(loaded, nullptr, nullptr), -1);
    EXPECT_EQ(CurrentRun.DefaultTransitionImage, 0);
    EXPECT_EQ(CurrentRun.TransitionImagePath, "");
    EXPECT_EQ(CurrentRun.TransitionPlain, 1);
    EXPECT_EQ(CurrentRun.TransitionFrames, 12);
    EXPECT_EQ(CurrentRun.TransitionOption, 3);
}

}  // namespace
