#include "shell/title_line.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "display/image_cache.h"
#include "display/picture_images.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/font/font.h"
#include "platform/input/keyboard.h"
#include "platform/render/window.h"
#include "shell/error_reporter.h"
#include "shell/frame_stats.h"
#include "shell/game_ini.h"
#include "state/input_state.h"
#include "shell/replay_record.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"

namespace {

class TitleLineTest : public testing::Test {
protected:
    void SetUp() override {
        ResetTitleLineForTest();
        ResetFrameStatsForTest();
        // A game run before in this process leaves its pictures' images, its cached images and
        // its sounds loaded.
        PictureImages = PictureImageTable{};
        ClearImageCache();
        SoundManager.Reset();
        CurrentGameInfo.SetDefaults();
        CurrentGameInfo.GameTitle() = "Quest";
        CurrentGameInfo.SettingString(8) = " II";
        CurrentRun = RunState{};
        CurrentSystemState = SystemState{};
        SoftModeFlag = 0;
        TestPlay = 0;
        UiLanguage = 1;
        ScreenWidth = 640;
        ScreenHeight = 480;
        kit::SetGraphMode(640, 480, 32);
        kit::SetMainWindowText("");
    }
    void TearDown() override {
        ResetTitleLineForTest();
        CurrentGameInfo.SetDefaults();
        CurrentRun = RunState{};
        CurrentSystemState = SystemState{};
        SoftModeFlag = -1;
        TestPlay = 0;
        ReplayPlayback = 0;
        CurrentReplay = ReplayRecord{};
    }

    FakeClock clock_{5'000'000};
    kit::ScopedClock scopedClock_{clock_};
    FakeInput input_;
    kit::ScopedInputSource scopedInput_{input_};
};

TEST_F(TitleLineTest, PlainTitleFillsTheTemplateAndTitleBarTextWins) {
    EXPECT_EQ(PlainTitleText(), "Quest II      F4:Change Display / F8:Change Info");
    SoftModeFlag = 1;
    CurrentGameInfo.SettingString(12) = "<TITLE>-<TITLE_PLUS>-<SOFT>";
    EXPECT_EQ(PlainTitleText(), "Quest- II-[Software Mode]");
    CurrentSystemState.TitleBarText = "Chosen by the game";
    EXPECT_EQ(PlainTitleText(), "Chosen by the game");

    // The frame sets it on the request, and F8 back to the plain title shows TitleBarText.
    CurrentRun.InfoDisplayMode = 1;
    UpdateTitleAndFps(1.0f);
    EXPECT_NE(kit::GetMainWindowText(), "Chosen by the game");  // the FPS line
    CurrentRun.InfoDisplayMode = 0;
    UpdateTitleAndFps(1.0f);
    EXPECT_EQ(kit::GetMainWindowText(), "Chosen by the game");
    CurrentRun.InfoDisplayMode = -10;
    kit::SetMainWindowText("");
    UpdateTitleAndFps(1.0f);
    EXPECT_EQ(kit::GetMainWindowText(), "Chosen by the game");
    EXPECT_EQ(CurrentRun.InfoDisplayMode, 0);
}

TEST_F(TitleLineTest, FpsLineNamesTheRatesTheLevelAndTheLock) {
    EXPECT_EQ(FpsTitleText(60, 59, 0), "[ScreenFPS60/InnerFPS59] [High Spec/Smooth(Change w/ F5)]   F8:Change Info");
    CurrentGameInfo.SettingByte(23) = 0;  // no F5: no hint
    CurrentRun.CursorLockAllowed = 1;
    CurrentRun.CursorLockOn = 0;
    EXPECT_EQ(FpsTitleText(30, 60, 2),
              "[ScreenFPS30/InnerFPS60] [Low Spec / Rough]   F8:Change Info / F9:Mouse Lock[OFF]");
}

TEST_F(TitleLineTest, DrawnFramesAreCountedPerSecond) {
    CurrentRun.InfoDisplayMode = 1;
    for (int i = 0; i < 30; ++i) {
        UpdateTitleAndFps(1.0f);
        clock_.AdvanceMs(34);
    }
    // The frame that ends the second still counts in it: 31 frames from 0 to 1020 ms.
    UpdateTitleAndFps(1.0f);
    EXPECT_EQ(CurrentSystemState.DrawRate, 31);
    EXPECT_EQ(kit::GetMainWindowText().rfind("[ScreenFPS31/", 0), 0u);
}

TEST_F(TitleLineTest, TestPlayDetailLineChangesOnEveryFifthDrawnFrame) {
    TestPlay = 1;
    CurrentRun.InfoDisplayMode = -11;
    CurrentRun.UpdateTimes = {13'000, 0, 0, 0, 0};  // 13 ms: ten bars and one square
    std::vector<std::string> titles;
    for (int i = 0; i < 10; ++i) {
        CurrentRun.CommandsThisFrame = 1000 * i;
        UpdateTitleAndFps(1.0f);
        titles.push_back(kit::GetMainWindowText());
    }
    EXPECT_EQ(CurrentRun.InfoDisplayMode, 1);
    EXPECT_EQ(titles[0], "");  // the first drawn frame is number 1
    EXPECT_EQ(titles[3], "");
    EXPECT_NE(titles[4], "");
    EXPECT_EQ(titles[5], titles[4]);
    EXPECT_EQ(titles[8], titles[4]);
    EXPECT_NE(titles[9], titles[4]);
    EXPECT_NE(titles[9].find("(9.0k)Ev time]=||||||||||@"), std::string::npos) << titles[9];
}

TEST_F(TitleLineTest, ReplayClockShowsHoursMinutesSecondsAtSixtyFrames) {
    EXPECT_EQ(ReplayClockText(0), "00:00:00");
    EXPECT_EQ(ReplayClockText(216000 + 2 * 3600 + 3 * 60 + 59), "01:02:03");
    EXPECT_EQ(ReplayClockText(59), "00:00:00");

    // Drawn during playback only, at (530, 460).
    kit::SetDrawScreen(kit::kScreenBack);
    kit::ClearDrawScreen();
    UpdateTitleAndFps(1.0f);
    kit::ScreenFlip();
    const auto litNearClock = [] {
        const kit::Image frame = kit::ReadPresentedFrame();
        int lit = 0;
        for (int y = 460; y < 478; ++y) {
            for (int x = 530; x < 600; ++x) lit += (frame.pixels[y * 640 + x] & 0xFFFFFFu) != 0 ? 1 : 0;
        }
        return lit;
    };
    EXPECT_EQ(litNearClock(), 0);
    ReplayPlayback = 1;
    CurrentReplay.FramesPlayed = 3600;
    UpdateTitleAndFps(1.0f);
    kit::ScreenFlip();
    EXPECT_GT(litNearClock(), 0);
}

// While F8 is held in test play the debug page lists the loaded picture images under their
// heading and the image cache's images (in loading order) in the right-hand column.
TEST_F(TitleLineTest, DebugPageListsLoadedPictureAndSpriteImages) {
    TestPlay = 1;
    for (const char* name : {"Picture/sky.png", "Picture/face.png"}) {
        PictureImages.Names.push_back(name);
        PictureImages.Graphs.push_back(-1);
        PictureImages.DivisionsX.push_back(1);
        PictureImages.DivisionsY.push_back(1);
        PictureImages.Cells.push_back({});
        PictureImages.CellWidths.push_back(1);
        PictureImages.CellHeights.push_back(1);
        PictureImages.Widths.push_back(1);
        PictureImages.Heights.push_back(1);
        PictureImages.MovieFlags.push_back(0);
    }
    for (const char* name : {"Chara/zed.png", "MapChip/world.png"}) {  // loading order, not name order
        Images.Images[name] = static_cast<int32_t>(Images.ImageHandles.size());
        Images.ImageHandles.push_back({});
        Images.ImageCellsX.push_back(1);
        Images.ImageCellsY.push_back(1);
    }
    input_.Hold(kit::kKeyF8);
    CurrentInput.UpdateInput();
    kit::SetDrawScreen(kit::kScreenBack);
    kit::ClearDrawScreen();
    UpdateTitleAndFps(1.0f);
    kit::ScreenFlip();
    const kit::Image shown = kit::ReadPresentedFrame();
    input_.Hold(kit::kKeyF8, false);
    CurrentInput.UpdateInput();
    PictureImages = PictureImageTable{};
    ClearImageCache();

    // The same lines on black in the page's font: headings in (255, 120, 120), names in white.
    kit::ClearDrawScreen();
    SetUpErrorFont(1.0);
    const uint32_t label = kit::GetColor(255, 120, 120);
    const uint32_t white = kit::GetColor(255, 255, 255);
    kit::DrawString(0, 59, "[Picture Load]", label);
    kit::DrawString(0, 71, "Picture/sky.png", white);
    kit::DrawString(0, 83, "Picture/face.png", white);
    kit::DrawString(0, 95, "[Sound Load]", label);
    kit::DrawString(320, 62, "[Sprite Load]", label);
    kit::DrawString(320, 76, "Chara/zed.png", white);
    kit::DrawString(320, 88, "MapChip/world.png", white);
    kit::ScreenFlip();
    const kit::Image expected = kit::ReadPresentedFrame();
    // Below the headings of the running events, above the list of picture numbers.
    for (int y = 57; y < 300; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(shown.pixels[y * 640 + x] & 0xFFFFFFu, expected.pixels[y * 640 + x] & 0xFFFFFFu)
                << "at " << x << ", " << y;
        }
    }
}

TEST(CallStackText, NamesEachLevelOfAnEventThatCalledACommonEvent) {
    EventInterpreter event;
    event.eventId = 5;
    event.commandIndex = 8;
    EventInterpreter common;
    common.commonId = 3;
    common.commandIndex = 2;
    common.parent = &event;
    // The caller waits on its call command, the one before its command index.
    EXPECT_EQ(CallStackText(&common, false), "Ev5  line7 -> \r\nCommon3 line2");
    EXPECT_EQ(CallStackText(&common, true), "Common3 line2 <- \r\nEv5  line7");
    // An event without a common-event number keeps the blank after its number.
    EventInterpreter alone;
    alone.eventId = 5;
    alone.commandIndex = 3;
    EXPECT_EQ(CallStackText(&alone, true), "Ev5  line3");
    EXPECT_EQ(CallStackText(nullptr, true), "");
}

}  // namespace
