// The message, choice and debug-text commands: what they hand over, the clipboard, the message
// box, the debug log and the watch lists.
#include <gtest/gtest.h>

#include "common/globals.h"
#include "common/text.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/system/clipboard.h"
#include "platform/system/message_box.h"
#include "shell/debug_window.h"
#include "shell/game_ini.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/error_recorder.h"
#include "support/fake_clipboard.h"
#include "support/fake_message_box.h"

namespace ruvo_test {
namespace {

// The fixture saves MainText_to_ClipBoard and PictureWatchList, which some tests change, and
// restores them in TearDown. It also empties the debug log, closes the debug window and clears the
// change flag, so every test starts with no logged text.
class MessageCommandsTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        savedMainText_ = MainText_to_ClipBoard;
        savedPictureWatch_ = PictureWatchList;
        DebugLogText.clear();
        DebugWindowOpen = 0;
        DebugLogChanged = 0;
    }
    void TearDown() override {
        MainText_to_ClipBoard = savedMainText_;
        PictureWatchList = savedPictureWatch_;
        InterpreterTest::TearDown();
    }
    // Builds a debug-text command whose only argument is the given text; the watch and message-box
    // tests feed their directives through it.
    static EventCommand Debug(std::string text) { return MakeCommand(kCmdDebugText, {}, {std::move(text)}); }

    int savedMainText_ = 0;
    std::vector<int32_t> savedPictureWatch_;
};

TEST_F(MessageCommandsTest, AMessageWaitsForAPendingOneAndHandsItsTextOver) {
    // TextWait 7 is what the handed-over message must record as MessageWaitSnapshot further down.
    CurrentSystemState.TextWait = 7;
    CurrentSystemState.MessageAddStart = "<";
    CurrentSystemState.MessageAddEnd = ">";
    // While a choice text is still pending, the message is not handed over: PendingMessageText
    // stays empty and waitMessage stays 0.
    CurrentRun.PendingChoiceText = "x\n";  // another window still pending
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdMessage, {}, {"hello"}), AddTo(1, 1)}));
    Frame(interpreter);
    EXPECT_TRUE(CurrentRun.PendingMessageText.empty());
    EXPECT_EQ(interpreter.waitMessage, 0);

    // Once the pending choice is cleared, the next frame hands the text over wrapped in the start
    // and end marks ("<" + "hello" + ">"). It names this interpreter as owner with kind 1, copies
    // the wait setting and sets waitMessage.
    CurrentRun.PendingChoiceText.clear();
    Frame(interpreter);
    EXPECT_EQ(CurrentRun.PendingMessageText, "<hello>");
    EXPECT_EQ(CurrentRun.LastMessageText, "<hello>");
    EXPECT_EQ(CurrentRun.PendingMessageOwnerKind, 1);
    EXPECT_EQ(CurrentRun.PendingMessageOwner.interpreter, &interpreter);
    EXPECT_EQ(CurrentRun.MessageWaitSnapshot, 7);
    EXPECT_EQ(interpreter.waitMessage, 1);
    // The AddTo after the message does not run while waitMessage is set, so V(1) stays 0.
    Frame(interpreter);
    EXPECT_EQ(V(1), 0);  // waits for the window

    // An empty text still shows a window: one space.
    CurrentSystemState.MessageAddStart.clear();
    CurrentSystemState.MessageAddEnd.clear();
    CurrentRun.PendingMessageText.clear();
    // With no marks and empty text, the pending text becomes one space so a window still opens,
    // while LastMessageText keeps the empty text.
    StartMapList(interpreter, 1, List({MakeCommand(kCmdMessage, {}, {""})}));
    Frame(interpreter);
    EXPECT_EQ(CurrentRun.PendingMessageText, " ");
    EXPECT_EQ(CurrentRun.LastMessageText, "");
}

TEST_F(MessageCommandsTest, ChoicesBehindAMessageAreConsumedWithIt) {
    EventInterpreter interpreter;
    StartMapList(interpreter, 1,
                 List({MakeCommand(kCmdMessage, {}, {"Q"}), MakeCommand(kCmdChoices, {3 | (3 << 4) | (5 << 8)}, {"a", "", "c"}, 2)}));
    Frame(interpreter);
    EXPECT_EQ(CurrentRun.PendingChoiceText, "a\n\nc\n");
    EXPECT_EQ(CurrentRun.ChoiceLineTexts[0], "a");
    EXPECT_EQ(CurrentRun.ChoiceLineTexts[2], "c");
    EXPECT_EQ(CurrentRun.PendingChoiceCount, 3);
    EXPECT_EQ(CurrentRun.PendingChoiceCancel, 1);
    EXPECT_EQ(CurrentRun.PendingChoiceOptions, 5);
    EXPECT_EQ(CurrentRun.PendingChoiceSlot, 2);
    EXPECT_EQ(CurrentRun.MessageHeldForChoices, 1);
    EXPECT_EQ(interpreter.commandIndex, 2);  // past the message and the choices it consumed

    // Choice lines of the last command only.
    CurrentRun.PendingMessageText.clear();
    CurrentRun.PendingChoiceText.clear();
    // A lone one-line choices command with no message before it resets the earlier lines (slot 2
    // becomes empty) and holds no message.
    StartMapList(interpreter, 1, List({MakeCommand(kCmdChoices, {1}, {"z"})}));
    Frame(interpreter);
    EXPECT_EQ(CurrentRun.ChoiceLineTexts[0], "z");
    EXPECT_EQ(CurrentRun.ChoiceLineTexts[2], "");
    EXPECT_EQ(CurrentRun.MessageHeldForChoices, 0);
}

TEST_F(MessageCommandsTest, EmptyChoicesBehindAMessageLeaveItUnheldAndTheEventGoesOn) {
    EventInterpreter interpreter;
    // Both choice lines are empty, so the message is not held, branch state 0 is set to 1 and the
    // AddTo after them runs in the same frame.
    StartMapList(interpreter, 1, List({MakeCommand(kCmdMessage, {}, {"Q"}), MakeCommand(kCmdChoices, {2 | (1 << 4)}, {"", ""}), AddTo(1, 1)}));
    Frame(interpreter);
    EXPECT_EQ(CurrentRun.MessageHeldForChoices, 0);
    EXPECT_EQ(interpreter.BranchState(0), 1);
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(CurrentRun.PendingMessageText, "Q");
}

TEST_F(MessageCommandsTest, CloseCommandsRaiseTheirRequests) {
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdCloseChoices), MakeCommand(kCmdCloseMessage)}));
    Frame(interpreter);
    EXPECT_EQ(CurrentRun.ChoiceCloseRequest, 1);
    EXPECT_EQ(CurrentRun.MessageCloseRequest, 1);
}

TEST_F(MessageCommandsTest, TheMessageGoesToTheClipboardWhenBothSettingsAllowIt) {
    FakeClipboard clipboard;
    kit::ScopedClipboardService scoped(clipboard);
    // Both runs have ClipBoard_Use 1; only the run with MainText_to_ClipBoard 1 writes, which is
    // why writeCount is 1.
    for (int mainText : {0, 1}) {
        MainText_to_ClipBoard = mainText;
        ClipBoard_Use = 1;
        // Cleared so this run's message is not held back by the previous run's pending text.
        CurrentRun.PendingMessageText.clear();
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdMessage, {}, {"copy me"})}));
        Frame(interpreter);
    }
    EXPECT_EQ(clipboard.writeCount, 1);
    EXPECT_EQ(clipboard.text, "copy me");
}

TEST_F(MessageCommandsTest, DebugTextsGoToTheOpenDebugWindowAndTheMessageBox) {
    FakeMessageBox boxes;
    kit::ScopedMessageBoxService scoped(boxes);
    EventInterpreter interpreter;
    // A "MessageBox:" debug text opens a box with caption "Message" and the empty text after the
    // prefix. With the window closed, none of the other texts reach the log.
    StartCommon(interpreter, 2, List({Debug("MessageBox:"), Debug("before"), MakeCommand(kCmdClearDebugText), Debug("a\nb")}));
    Frame(interpreter);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "");
    EXPECT_EQ(boxes.shown()[0].caption, "Message");
    EXPECT_TRUE(DebugLogText.empty());  // the debug window is closed
    EXPECT_EQ(DebugLogChanged, 0);

    DebugWindowOpen = 1;
    // With the window open, the clear command drops "before". "a\nb" is logged with its line break
    // turned into "\r\n", followed by " -->[" and text that contains "2", the number StartCommon
    // was given.
    StartCommon(interpreter, 2, List({Debug("before"), MakeCommand(kCmdClearDebugText), Debug("a\nb")}));
    Frame(interpreter);
    const std::string log = WideToUtf8(DebugLogText.c_str());
    EXPECT_EQ(log.rfind("a\r\nb -->[", 0), 0u) << log;
    EXPECT_NE(log.find("2"), std::string::npos);
    EXPECT_EQ(log.find("before"), std::string::npos);
    EXPECT_EQ(DebugLogChanged, 1);
}

TEST_F(MessageCommandsTest, WatchCommandsAddAndRemoveNumbers) {
    ScopedErrorRecorder errors;
    PictureWatchList.clear();
    ValWatchList.clear();
    EventInterpreter interpreter;
    // "PictureWatch:-3x" adds -3 and "OFF=12" takes 12 out again, so only -3 is left whatever the
    // first two entries added. "ValWatch:1100005" adds nothing and records the one error.
    StartCommon(interpreter, 2,
                List({Debug("PictureWatch: 12"), Debug("PictureWatch:12"), Debug("PictureWatch:-3x"),
                      Debug("ValWatch:2000001"), Debug("PictureWatch:OFF=12"), Debug("ValWatch:1100005")}));
    Frame(interpreter);
    EXPECT_EQ(PictureWatchList, std::vector<int32_t>{-3});
    EXPECT_EQ(ValWatchList, std::vector<int32_t>{2000001});
    ASSERT_EQ(errors.errors().size(), 1u);  // a map self variable without a map event
    EXPECT_EQ(DebugLogChanged, 1);
}

}  // namespace
}  // namespace ruvo_test
