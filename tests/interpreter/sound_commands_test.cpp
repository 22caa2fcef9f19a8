// Sound (140), speech (141), tone and flash (151) and the transition commands (160-162): what
// they hand to the sound manager, the system state and the run state, and the drawn fade.
#include <gtest/gtest.h>

#include <cstdint>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "shell/game_ini.h"
#include "sound/sound_manager.h"
#include "state/transition.h"

namespace ruvo_test {
namespace {

class SoundCommandsTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        savedMode_ = SeAndBgmMode;
        SeAndBgmMode = 3;
        ::SoundManager = sound::SoundManager{};
        ::SoundManager.MidiListLoaded = 1;
    }
    void TearDown() override {
        ::SoundManager = sound::SoundManager{};
        SeAndBgmMode = savedMode_;
        InterpreterTest::TearDown();
    }
    // Runs a list on a fresh map-event interpreter for one frame; true when it ended.
    static bool RunList(std::initializer_list<EventCommand> commands) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List(commands));
        Frame(interpreter);
        return interpreter.IsIdle();
    }

    int savedMode_ = 3;
    ScopedErrorRecorder errors_;
};

// A screen of its own for the commands that draw or capture.
class TransitionCommandsTest : public SoundCommandsTest {
protected:
    void SetUp() override {
        SoundCommandsTest::SetUp();
        ScreenWidth = 64;
        ScreenHeight = 48;
        kit::SetGraphMode(64, 48, 32);
        kit::InitGraph();
        kit::SetDrawScreen(kit::kScreenBack);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetDrawBright(255, 255, 255);
        CurrentRun.CreateScreenBuffers();
    }
    void TearDown() override {
        kit::InitGraph();
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetGraphMode(640, 480, 32);
        SoundCommandsTest::TearDown();
    }
    static uint32_t ShownAt(int x, int y) {
        kit::ScreenFlip();
        const kit::Image frame = kit::ReadPresentedFrame();
        return frame.pixels[static_cast<size_t>(y) * frame.width + x];
    }
    static void Fill(int red, int green, int blue) {
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, kit::GetColor(red, green, blue), 1);
    }
};

TEST_F(SoundCommandsTest, SoundNumbersReachTheManagerWithDelayAndChannel) {
    sound::SoundManager& manager = ::SoundManager;
    // A sound effect stopped after a delay: source 0 with the number field 65535 means -1.
    ASSERT_TRUE(RunList({MakeCommand(kCmdSound, {0x20 | (65535 << 8), 3})}));
    ASSERT_EQ(manager.SeQueueHandle.size(), 1u);
    EXPECT_EQ(manager.SeQueueHandle[0], -1);
    EXPECT_EQ(manager.SeQueueDelay[0], 3);
    EXPECT_EQ(manager.SeQueueChannel[0], 0);

    // Source 1 (element 3, a variable holding -1) with the channel of element 7 in a command of
    // eight elements.
    manager.SeQueueHandle.clear(), manager.SeQueueDelay.clear(), manager.SeQueueChannel.clear();
    SetV(3, -1);
    SetV(4, 9);
    ASSERT_TRUE(RunList({MakeCommand(kCmdSound, {0x1000020, 2000004, 2000003, 0, 0, 0, 5})}));
    ASSERT_EQ(manager.SeQueueDelay.size(), 1u);
    EXPECT_EQ(manager.SeQueueDelay[0], 9);
    EXPECT_EQ(manager.SeQueueChannel[0], 5);

    // -2 plays nothing; an unknown source leaves -1, which stops.
    manager.SeQueueHandle.clear(), manager.SeQueueDelay.clear(), manager.SeQueueChannel.clear();
    SetV(3, -2);
    ASSERT_TRUE(RunList({MakeCommand(kCmdSound, {0x1000020, 4, 2000003})}));
    EXPECT_TRUE(manager.SeQueueDelay.empty());
    ASSERT_TRUE(RunList({MakeCommand(kCmdSound, {0x5000020, 4})}));
    EXPECT_EQ(manager.SeQueueDelay.size(), 1u);
}

TEST_F(SoundCommandsTest, InitializeByNameResetsAndPlaysNothingMore) {
    ::SoundManager.SeQueueHandle = {-1};
    ::SoundManager.SeQueueDelay = {50};
    ::SoundManager.SeQueueChannel = {0};
    ASSERT_TRUE(RunList({MakeCommand(kCmdSound, {0x2000020, 4}, {"INITIALIZE"})}));
    EXPECT_TRUE(::SoundManager.SeQueueDelay.empty());
}

TEST_F(SoundCommandsTest, SpeechOnlyReportsAndTheListGoesOn) {
    ASSERT_TRUE(RunList({MakeCommand(kCmdSpeech, {0}, {"hello"}), AddTo(1, 1)}));
    EXPECT_EQ(V(1), 1);
    ASSERT_EQ(errors_.errors().size(), 1u);
    const RecordedError& e = errors_.errors()[0];
    EXPECT_TRUE(e.flushSaveSlots);
    EXPECT_EQ(e.line1, TranslateText(u"【合成音声】＜エラー＞ RUVO RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"));
    EXPECT_EQ(e.line2, TranslateText(u"この処理は実行されません。"));
    CurrentEventId = 1, CurrentCommonId = -1, CurrentLine = 0;
    EXPECT_EQ(e.line3, EventLocationText());
}

TEST_F(SoundCommandsTest, ToneAndFlashTurnPercentsIntoOffsets) {
    const int32_t word = 0 | (100 << 8) | (200 << 16);
    ASSERT_TRUE(RunList({MakeCommand(kCmdColorTone, {word, 10})}));
    const SystemState& s = CurrentSystemState;
    EXPECT_EQ(s.ToneTarget, (std::array<int16_t, 3>{-255, 0, 255}));
    EXPECT_EQ(s.ToneTotal, 11);

    // Four elements: the percents come from elements 3 to 5 as operands; 50 truncates to -127.
    SetV(2, 50);
    ASSERT_TRUE(RunList({MakeCommand(kCmdColorTone, {0, 0, 2000002, 150, 99})}));
    EXPECT_EQ(s.ToneTarget, (std::array<int16_t, 3>{-127, 127, -2}));

    ASSERT_TRUE(RunList({MakeCommand(kCmdColorTone, {word | 0x1000000, 20})}));
    EXPECT_EQ(s.FlashColor, (std::array<int16_t, 3>{0, 255, 510}));
    EXPECT_EQ(s.FlashRemaining, 21);
    EXPECT_EQ(s.FlashTotal, 21);
    EXPECT_EQ(s.ToneTarget, (std::array<int16_t, 3>{-127, 127, -2}));  // the tone stays
}

TEST_F(SoundCommandsTest, TransitionSettingsTakeFramesAndTheWaitFlag) {
    ASSERT_TRUE(RunList({MakeCommand(kCmdSetTransition, {-1, 65536 + 30})}));
    EXPECT_EQ(CurrentRun.TransitionFrames, 30);
    EXPECT_EQ(CurrentRun.TransitionOption, 1);
    EXPECT_EQ(CurrentRun.TransitionPlain, 1);
    EXPECT_EQ(CurrentSystemState.SavedTransitionNumber, -1);
    EXPECT_EQ(CurrentSystemState.SavedTransitionFrames, 30);
    EXPECT_EQ(CurrentSystemState.SavedTransitionOption, 1);

    // With four elements the frames are element 3's operand and element 2 only carries the flag.
    SetV(5, 45);
    ASSERT_TRUE(RunList({MakeCommand(kCmdSetTransition, {-5, 12, 2000005})}));
    EXPECT_EQ(CurrentRun.TransitionFrames, 45);
    EXPECT_EQ(CurrentRun.TransitionOption, 0);
    EXPECT_EQ(CurrentSystemState.SavedTransitionFrames, 45);
}

TEST_F(TransitionCommandsTest, TheFlashIsDrawnInItsColourAndFades) {
    ASSERT_TRUE(RunList({MakeCommand(kCmdColorTone, {0 | (100 << 8) | (200 << 16) | 0x1000000, 1})}));
    Fill(0, 0, 0);
    CurrentSystemState.DrawFlash();
    EXPECT_EQ(ShownAt(5, 5) & 0xFFFFFF, 0x00FFFFu);  // (0, 255, 255) at full strength
    CurrentSystemState.UpdateScreenEffects();       // one of two frames left: half strength
    Fill(0, 0, 0);
    CurrentSystemState.DrawFlash();
    EXPECT_NEAR(static_cast<int>(ShownAt(5, 5) & 0xFF), 127, 1);
    EXPECT_EQ((ShownAt(5, 5) >> 16) & 0xFF, 0u);
}

TEST_F(TransitionCommandsTest, CaptureWaitsForTheWindowsAndTheStartFadesTheCapture) {
    // 161 waits while a message shows.
    CurrentRun.WindowShown = 1;
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdPrepareTransition), AddTo(1, 1)}));
    Frames(interpreter, 2);
    EXPECT_EQ(V(1), 0);
    EXPECT_EQ(CurrentRun.TransitionCaptured, 0);
    CurrentRun.WindowShown = 0;
    Fill(200, 0, 0);
    Frame(interpreter);
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(CurrentRun.TransitionCaptured, 1);

    // The scene changes, then 162 starts a plain fade of four frames from the red capture.
    CurrentRun.TransitionFrames = 4;
    CurrentRun.TransitionPlain = 1;
    Fill(0, 0, 0);
    ASSERT_TRUE(RunList({MakeCommand(kCmdExecuteTransition)}));
    EXPECT_EQ(CurrentRun.TransitionCaptured, 0);
    EXPECT_EQ(CurrentRun.TransitionRunning, 1);
    EXPECT_EQ(CurrentRun.TransitionCountdown, 4);
    EXPECT_EQ(CurrentRun.TransitionLeft, 4);
    EXPECT_EQ(CurrentRun.TransitionTotal, 4);
    EXPECT_EQ(CurrentRun.TransitionMode, 1);
    CurrentRun.Tick();  // the drawn counter at 2 of 4: half-way
    Fill(0, 0, 0);
    CurrentRun.DrawTransition();
    EXPECT_NEAR(static_cast<int>((ShownAt(10, 10) >> 16) & 0xFF), 200 * 127 / 255, 1);

    // While it runs, 162 and 161 wait.
    EventInterpreter waiting;
    StartMapList(waiting, 1, List({MakeCommand(kCmdExecuteTransition), AddTo(2, 1)}));
    Frame(waiting);
    EXPECT_EQ(V(2), 0);
}

}  // namespace
}  // namespace ruvo_test
