#include "shell/hot_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "gamedata/game_info.h"
#include "platform/files/game_folder.h"
#include "platform/image/image_codec.h"
#include "platform/input/input_source.h"
#include "platform/input/keyboard.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "shell/debug_window.h"
#include "shell/frame_stats.h"
#include "shell/game_ini.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/reset_world.h"

namespace {

kit::CalendarTime ThirdOfMarch() { return kit::CalendarTime{2025, 3, 3, 9, 5, 7}; }

int ReloadCalls = 0;
void CountReload() { ++ReloadCalls; }

// A running game of 640 x 480 in a scratch game folder; each key press is one frame's input.
class HotKeysTest : public testing::Test {
protected:
    void SetUp() override {
        ruvo_test::ResetWorld();
        kit::SetGameFolder(folder_.Path());
        GameFolder = folder_.Path() + "/";
        kit::SetGraphMode(640, 480, 32);
        CurrentGameInfo.SetDefaults();
        CurrentRun.RunMode = 1;
        ReloadCalls = 0;
        CurrentInput.Reset();
        CurrentInput.UpdateInput();
        ScreenShotClock = &ThirdOfMarch;
    }
    void TearDown() override {
        ResetHotKeysForTest();
        ResetDebugWindowForTest();
        SetFrameSkip(0);
        ruvo_test::ResetWorld();
    }

    // One frame with the key held (after a frame without it), then the function keys.
    void Press(int key, int withKey = -1) {
        input_.ReleaseAll();
        CurrentInput.UpdateInput();
        input_.Hold(key);
        if (withKey != -1) input_.Hold(withKey);
        CurrentInput.UpdateInput();
        HandleHotKeys(false);
        input_.ReleaseAll();
    }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder folder_;
    FakeInput input_;
    kit::ScopedInputSource scopedInput_{input_};
    FakeClock clock_{1'000'000'000};
    kit::ScopedClock scopedClock_{clock_};
};

TEST_F(HotKeysTest, F5CyclesTheFrameSkipLevel) {
    for (int expected : {1, 2, 0, 1}) {
        Press(kit::kKeyF5);
        EXPECT_EQ(CurrentSystemState.FrameSkipLevel, expected);
        EXPECT_EQ(FrameSkip, expected);  // shutdown writes it back to Game.ini
    }
    CurrentGameInfo.SettingByte(23) = 0;  // the game switches F5 off
    Press(kit::kKeyF5);
    EXPECT_EQ(CurrentSystemState.FrameSkipLevel, 1);
}

TEST_F(HotKeysTest, F8SwitchesTheInformationLineAndF9TheCursorLock) {
    struct Case {
        int32_t before;
        int32_t after;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{-10, -1}, Case{-11, 0}}) {
        SCOPED_TRACE(c.before);
        CurrentRun.InfoDisplayMode = c.before;
        Press(kit::kKeyF8);
        EXPECT_EQ(CurrentRun.InfoDisplayMode, c.after);
    }
    // F9 where the game allows the lock: switched, and the plain title is asked for.
    CurrentRun.InfoDisplayMode = 1;
    CurrentRun.CursorLockAllowed = 1;
    CurrentRun.CursorLockOn = 1;
    Press(kit::kKeyF9);
    EXPECT_EQ(CurrentRun.CursorLockOn, 0);
    EXPECT_EQ(CurrentRun.InfoDisplayMode, -10);
    Press(kit::kKeyF8);  // F8 after F9 gives -1, not 1
    EXPECT_EQ(CurrentRun.InfoDisplayMode, -1);
    // Where the game does not allow it, F9 changes nothing.
    CurrentRun.CursorLockAllowed = 0;
    CurrentRun.InfoDisplayMode = 1;
    Press(kit::kKeyF9);
    EXPECT_EQ(CurrentRun.CursorLockOn, 0);
    EXPECT_EQ(CurrentRun.InfoDisplayMode, 1);
}

TEST_F(HotKeysTest, F11InTestPlayReloadsTheDataAndShiftF11SwitchesTheMode) {
    TestPlay = 1;
    ReloadTestPlayData = &CountReload;
    CurrentGameInfo.SettingByte(25) = 0;  // not consulted in test play
    Press(kit::kKeyF11);
    EXPECT_EQ(CurrentRun.ReloadRequest, 1);
    EXPECT_EQ(CurrentRun.ClearScreenRequest, 1);
    EXPECT_EQ(ReloadCalls, 1);
    EXPECT_EQ(CurrentRun.RunMode, 1);

    CurrentRun.ReloadRequest = 0;
    Press(kit::kKeyF11, kit::kKeyLShift);
    EXPECT_EQ(CurrentRun.ReloadRequest, 0);
    EXPECT_EQ(ReloadCalls, 1);

    // Outside test play F11 never reloads.
    TestPlay = 0;
    Press(kit::kKeyF11);
    EXPECT_EQ(CurrentRun.ReloadRequest, 0);
    EXPECT_EQ(ReloadCalls, 1);
}

TEST_F(HotKeysTest, F12ReturnsToTheTitleUnlessGameIniOrTheGameForbidsIt) {
    F12_Reset = 0;
    Press(kit::kKeyF12);
    EXPECT_EQ(CurrentRun.RunMode, 1);
    EXPECT_EQ(CurrentRun.ReloadRequest, 0);
    EXPECT_EQ(ResetHistory, 0);

    F12_Reset = 1;
    CurrentGameInfo.SettingByte(26) = 0;
    Press(kit::kKeyF12);
    EXPECT_EQ(CurrentRun.RunMode, 1);

    CurrentGameInfo.SettingByte(26) = 1;
    Press(kit::kKeyF12);
    EXPECT_EQ(CurrentRun.RunMode, 0);
    EXPECT_EQ(CurrentRun.ReloadRequest, 1);
    EXPECT_EQ(ResetHistory, 1);  // the reset cause: F12
}

TEST(WindowScale, F4StepsThroughTheScalesThatFitThenMaximises) {
    const kit::ScreenSize usable{1920, 1017};
    // 2.01 x 640 = 1286.4 and 2.01 x 480 = 964.8 fit; 3.01 x 640 = 1926.4 does not.
    EXPECT_EQ(NextWindowScale(1.0, usable, 640, 480), 2);
    EXPECT_EQ(NextWindowScale(2.0, usable, 640, 480), std::nullopt);
    // A rate just below a whole number counts as that number.
    EXPECT_EQ(NextWindowScale(0.995, usable, 640, 480), 2);
    EXPECT_EQ(NextWindowScale(1.0, usable, 320, 240), 2);
    EXPECT_EQ(NextWindowScale(3.0, usable, 320, 240), 4);
    EXPECT_EQ(NextWindowScale(1.0, kit::ScreenSize{1280, 960}, 640, 480), std::nullopt);
}

TEST_F(HotKeysTest, F4MaximisesWithoutFrameAndRestoresToOneTimes) {
    kit::SetHookWinProc(&MainWindowHook);
    kit::SetWindowSizeExtendRate(1.0);
    // The usable area here is the driver's; whatever it is, the steps end in a maximised
    // window, and the next F4 restores 1x.
    for (int i = 0; i < 20 && WindowMaximized == 0; ++i) Press(kit::kKeyF4);
    EXPECT_EQ(WindowMaximized, 1);
    Press(kit::kKeyF4);
    EXPECT_EQ(WindowMaximized, 0);
    EXPECT_DOUBLE_EQ(kit::GetWindowSizeExtendRate(), 1.0);
    kit::SetHookWinProc(nullptr);
}

TEST(ScreenShotName, IsTheLocalTimeWithZeroPaddedFields) {
    EXPECT_EQ(ScreenShotFileName(ThirdOfMarch()), "ScreenShot_2025_0303_09_05_07.png");
    EXPECT_EQ(ScreenShotFileName(kit::CalendarTime{2026, 12, 31, 23, 59, 58}), "ScreenShot_2026_1231_23_59_58.png");
}

// Print Screen held at the frame: the shot is the frame as drawn, the notice over it is not in
// the file, and confirm dismisses the notice.
TEST_F(HotKeysTest, PrintScreenSavesThePictureOfTheScreenWithoutTheNotice) {
    kit::SetDrawScreen(kit::kScreenBack);
    kit::ClearDrawScreen();
    kit::DrawBox(0, 0, 640, 480, kit::GetColor(10, 20, 30), 1);
    input_.Hold(kit::kKeySysRq);
    CurrentInput.UpdateInput();
    input_.Hold(kit::kKeyZ);  // confirm, newly pressed at the notice's first poll
    HandleHotKeys(false);
    input_.ReleaseAll();

    const std::string bytes = folder_.Read("ScreenShot_2025_0303_09_05_07.png");
    const std::optional<kit::Image> shot =
        kit::DecodeImage(std::as_bytes(std::span(bytes.data(), bytes.size())));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->width, 640);
    EXPECT_EQ(shot->height, 480);
    // The notice's green band lies across the middle of the screen; the file has the frame.
    EXPECT_EQ(shot->pixels[240 * 640 + 320] & 0xFFFFFFu, 0x0A141Eu);
    EXPECT_EQ(CurrentRun.InfoDisplayMode, -10);  // the title is set again after the notice
    const kit::Image shown = kit::ReadPresentedFrame();
    EXPECT_NE(shown.pixels[200 * 640 + 5] & 0xFFFFFFu, 0x0A141Eu);  // the notice was shown
}

TEST_F(HotKeysTest, ScreenShotsNeverReplaceAFileAndAFailureIsNoShot) {
    folder_.Put("ScreenShot_2025_0303_09_05_07.png", "mine");
    EXPECT_EQ(SaveScreenShot(ThirdOfMarch()), "ScreenShot_2025_0303_09_05_07_2.png");
    EXPECT_EQ(SaveScreenShot(ThirdOfMarch()), "ScreenShot_2025_0303_09_05_07_3.png");
    EXPECT_EQ(folder_.Read("ScreenShot_2025_0303_09_05_07.png"), "mine");

    // A picture that cannot be written is reported as not taken, and leaves nothing behind.
    const kit::CalendarTime other{2025, 3, 3, 9, 5, 8};
    std::filesystem::create_directory(folder_.Path() + "/ScreenShot_2025_0303_09_05_08.png.part");
    EXPECT_EQ(SaveScreenShot(other), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/ScreenShot_2025_0303_09_05_08.png"));
}

TEST_F(HotKeysTest, ScreenShotsFollowGameIniAndTheGame) {
    struct Case {
        int flag;
        int8_t byte;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        ScreenShotFlag = c.flag;
        CurrentGameInfo.SettingByte(27) = c.byte;
        Press(kit::kKeySysRq);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/ScreenShot_2025_0303_09_05_07.png"));
}

}  // namespace
