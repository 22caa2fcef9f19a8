#include "shell/debug_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "common/report_error.h"
#include "common/text.h"
#include "platform/files/game_folder.h"
#include "platform/input/input_source.h"
#include "platform/input/keyboard.h"
#include "platform/render/tool_window.h"
#include "platform/render/window.h"
#include "platform/system/event_pump.h"
#include "shell/entry_point.h"
#include "shell/error_reporter.h"
#include "shell/game_ini.h"
#include "shell/hot_keys.h"
#include "shell/start_up.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "support/error_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"
#include "support/fake_message_box.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

std::vector<std::string> Opened;
bool RecordOpen(std::string_view path) {
    Opened.emplace_back(path);
    return true;
}

class DebugWindowTest : public testing::Test {
protected:
    void SetUp() override {
        kit::SetGameFolder(folder_.Path());
        GameFolder = folder_.Path() + "/";
        UiLanguage = 0;
        TestPlay = 1;
        DebugWindow_Width = -1;
        DebugWindow_Height = -1;
        DebugLogText.clear();
        Opened.clear();
        OpenSavedDebugLog = &RecordOpen;
        ResetDebugWindowForTest();
    }
    void TearDown() override {
        ResetDebugWindowForTest();
        OpenSavedDebugLog = nullptr;
        DebugLogText.clear();
        DebugWindow_Width = -1;
        DebugWindow_Height = -1;
        TestPlay = 0;
        UseDebugWindow = 0;
        UiLanguage = 1;
        GameFolder.clear();
    }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder folder_;
    ruvo_test::ScopedErrorRecorder errors_;
};

TEST(DebugLogTail, IsTheWholeShortLogOrExactlyItsLast2000Units) {
    EXPECT_EQ(DebugLogTail(u""), u"");
    const std::u16string shortLog(1999, u'a');
    EXPECT_EQ(DebugLogTail(shortLog), shortLog);
    std::u16string log = u"first line\r\n";
    for (int i = 0; i < 500; ++i) {
        const std::string number = std::to_string(i);
        log += u"行" + std::u16string(number.begin(), number.end()) + u"\r\n";
    }
    const std::u16string tail = DebugLogTail(log);
    ASSERT_EQ(tail.size(), 2000u);
    EXPECT_EQ(tail, log.substr(log.size() - 2000));
}

TEST_F(DebugWindowTest, OpensEmptyShowsTheLogsTailAndCloses) {
    DebugLogText = u"left from before\r\n";
    CreateDebugWindow();
    EXPECT_EQ(DebugWindowOpen, 1);
    EXPECT_EQ(DebugLogText, u"");  // a new window starts a new log
    EXPECT_EQ(DebugLogChanged, 1);

    DebugLogText.assign(2500, u'x');
    DebugLogText += u"最後\r\n";
    RefreshDebugWindow();
    EXPECT_EQ(DebugLogChanged, 0);
    EXPECT_EQ(DebugWindowText(), DebugLogTail(DebugLogText));
    EXPECT_EQ(kit::GetToolWindowText(DebugToolWindow()), WideToUtf8(DebugLogTail(DebugLogText).c_str()));

    DestroyDebugWindow();
    EXPECT_EQ(DebugWindowOpen, 0);
    EXPECT_EQ(DebugWindowText(), u"");
    DebugLogChanged = 1;
    RefreshDebugWindow();  // closed: nothing shown, the flag still cleared
    EXPECT_EQ(DebugLogChanged, 0);
}

TEST_F(DebugWindowTest, KeepsItsSizeForGameIniAndOpensAtIt) {
    CreateDebugWindow();
    kit::ResizeToolWindowForTest(DebugToolWindow(), 300, 50);  // held to the minimum height
    PollDebugWindow();
    EXPECT_EQ(DebugWindow_Width, 300);
    EXPECT_EQ(DebugWindow_Height, kDebugWindowMinHeight);
    const std::string ini = FormatGameIniText(0, 0);
    EXPECT_NE(ini.find("DebugWindow_Width=300\r"), std::string::npos);
    EXPECT_NE(ini.find("DebugWindow_Height=150\r"), std::string::npos);
    DestroyDebugWindow();
    CreateDebugWindow();
    int width = 0;
    int height = 0;
    kit::GetToolWindowSize(DebugToolWindow(), &width, &height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 150);
    kit::RequestToolWindowCloseForTest(DebugToolWindow());  // the close box
    PollDebugWindow();
    EXPECT_EQ(DebugWindowOpen, 0);
}

TEST_F(DebugWindowTest, SavesTheWholeLogAsUtf8WithCrLfAndOpensIt) {
    CreateDebugWindow();
    DebugLogText = u"エラー 1\r\n" + std::u16string(3000, u'y') + u"\r\n";
    ASSERT_TRUE(SaveDebugLog());
    EXPECT_EQ(folder_.Read("DebugLog.txt"), "エラー 1\r\n" + std::string(3000, 'y') + "\r\n");
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], folder_.Path() + "/DebugLog.txt");
    // The notice goes through the error reporter.
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, "デバッグウィンドウの内容をDebugLog.txtにセーブしました");
}

TEST_F(DebugWindowTest, ALogThatCannotBeWrittenIsNeitherOpenedNorAnnounced) {
    FakeMessageBox boxes;
    kit::ScopedMessageBoxService showBoxes(boxes);
    std::filesystem::create_directory(folder_.Path() + "/DebugLog.txt");  // in the way
    DebugLogText = u"a\r\n";
    EXPECT_FALSE(SaveDebugLog());
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(errors_.errors().empty());
    ASSERT_EQ(boxes.shown().size(), 1u);  // the "cannot write" box
}

// F3 opens and closes the window in test play and whenever the window was asked for at start,
// and does nothing else.
TEST_F(DebugWindowTest, F3OpensAndClosesItInTestPlayOrWhenAskedForAtStart) {
    FakeInput input;
    kit::ScopedInputSource scopedInput(input);
    FakeClock clock(1'000'000'000);
    kit::ScopedClock scopedClock(clock);
    const auto pressF3 = [&input] {
        input.ReleaseAll();
        CurrentInput.UpdateInput();
        input.Hold(kit::kKeyF3);
        CurrentInput.UpdateInput();
        HandleHotKeys(false);
    };
    struct Case {
        uint8_t testPlay;
        int useDebugWindow;
        bool toggles;
    };
    constexpr Case kCases[] = {{1, 0, true}, {0, 1, true}, {1, 1, true}, {0, 0, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "test play " << int{c.testPlay} << ", asked for " << c.useDebugWindow);
        TestPlay = c.testPlay;
        UseDebugWindow = c.useDebugWindow;
        CurrentInput.Reset();
        pressF3();
        EXPECT_EQ(DebugWindowOpen, c.toggles ? 1 : 0);
        pressF3();
        EXPECT_EQ(DebugWindowOpen, 0);
    }
}

TEST_F(DebugWindowTest, MainWindowHookFollowsMaximiseAndRestore) {
    MainWindowHook(kit::WindowMessage::kMaximize);
    EXPECT_EQ(WindowMaximized, 1);
    MainWindowHook(kit::WindowMessage::kClose);
    EXPECT_EQ(WindowMaximized, 1);
    MainWindowHook(kit::WindowMessage::kRestore);
    EXPECT_EQ(WindowMaximized, 0);
}

// The keyboard alone, scripted read by read for a whole player: an active window, no pad, a
// still mouse.
class ScriptedKeys : public kit::InputSource {
public:
    bool WindowActive() override { return true; }
    int PadCount() override { return 0; }
    bool ReadPad(int, kit::JoypadReading&) override { return false; }
    bool PadNames(int, std::string*, std::string*) override { return false; }
    void MousePoint(int* gameX, int* gameY) override { *gameX = *gameY = 0; }
    int MouseButtons() override { return 0; }
    int TakeMouseWheel() override { return 0; }
    void MoveMouse(int, int) override {}
};

// Scripted keys for the whole player: one frame after the start, a line reaches the debug log
// (as the debug-text command writes it) and the window's button is pressed; the notice that
// follows is confirmed; once the log is opened, the window is closed.
class PlayerInput final : public ScriptedKeys {
public:
    void ReadKeys(std::span<uint8_t, 256> out) override {
        ++reads;
        if (reads == 5) {
            DebugLogText += u"デバッグ: 1 行\r\n";
            DebugLogChanged = 1;
        }
        if (reads == 8) kit::PressToolWindowButtonForTest(DebugToolWindow());
        std::fill(out.begin(), out.end(), 0);
        out[kit::kKeyZ] = reads > 8 && reads % 2 == 0 ? 1 : 0;  // confirm, pressed again and again
    }
    int reads = 0;
};

bool OpenAndQuit(std::string_view path) {
    Opened.emplace_back(path);
    kit::PostQuitEvent();
    return true;
}

void IgnoreExit(int) {}

// The sample game in test play with the debug window asked for, run headless in a child
// process (the quit stays for the rest of the process).
TEST(DebugWindowDeathTest, TestPlayOfTheSampleGameOpensTheWindowLogsAndSaves) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ruvo_test::ScratchFolder game;
    ASSERT_TRUE(ruvo_test::WriteSampleGame(game.Path()));
    const auto run = [&game] {
        FakeMessageBox boxes;
        kit::ScopedMessageBoxService service(boxes);
        PlayerInput input;
        kit::ScopedInputSource scopedInput(input);
        SetProcessExitHook(&IgnoreExit);
        OpenSavedDebugLog = &OpenAndQuit;
        RunPlayer({game.Path(), "Test_Of_Main", "Use_Debug_Window"});
        const std::string saved = game.Read("DebugLog.txt");
        const bool ok = Opened.size() == 1 && saved == "デバッグ: 1 行\r\n" &&
                        Opened[0] == game.Path() + "/DebugLog.txt";
        if (!ok) std::fprintf(stderr, "opened %zu, reads %d, saved [%s]\n", Opened.size(), input.reads, saved.c_str());
        std::exit(ok ? 0 : 3);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// F3 until the window is open (or closed) as asked: the key is held at one read and let go at
// the next, so each press is a new one.
class F3Script final : public ScriptedKeys {
public:
    void ReadKeys(std::span<uint8_t, 256> out) override {
        std::fill(out.begin(), out.end(), 0);
        constexpr int kMaxReads = 600;  // a bound for a script that never gets there
        if (++reads > kMaxReads || step == kDone) {
            kit::PostQuitEvent();
            return;
        }
        if (step == kWaitForStart) {
            if (DebugToolWindow() == 0) return;
            title = kit::GetToolWindowTitle(DebugToolWindow());
            step = kClose;
        }
        const bool reached = step == kClose ? DebugWindowOpen == 0 : DebugWindowOpen != 0;
        if (reached) {
            step = step == kClose ? kOpen : kDone;
            return;
        }
        held = !held;
        out[kit::kKeyF3] = held ? 1 : 0;
    }
    enum Step { kWaitForStart, kClose, kOpen, kDone };
    Step step = kWaitForStart;
    std::string title;
    bool held = false;
    int reads = 0;
};

// Asked for on the command line without test play, under an English locale: the window opens
// at start in English, and F3 closes it and opens it again.
TEST(DebugWindowDeathTest, AskedForAtStartItOpensInTheInterfaceLanguageAndF3TogglesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ruvo_test::ScratchFolder game;
    ASSERT_TRUE(ruvo_test::WriteSampleGame(game.Path()));
    const auto run = [&game] {
        setenv("LC_ALL", "en_US.UTF-8", 1);
        FakeMessageBox boxes;
        kit::ScopedMessageBoxService service(boxes);
        F3Script input;
        kit::ScopedInputSource scopedInput(input);
        SetProcessExitHook(&IgnoreExit);
        RunPlayer({game.Path(), "Use_Debug_Window"});
        UiLanguage = 1;
        const bool ok = input.step == F3Script::kDone && TestPlay == 0 &&
                        input.title == TranslateText(u"デバッグウィンドウ");
        if (!ok) std::fprintf(stderr, "step %d, reads %d, title [%s]\n", input.step, input.reads, input.title.c_str());
        std::exit(ok ? 0 : 3);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
