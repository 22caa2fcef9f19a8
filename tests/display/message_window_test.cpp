// The message and choice windows through frames: opening, typing, waits, closing, the choice
// cursor and the results handed back to the waiting interpreter.
#include <gtest/gtest.h>

#include "display/window_fixture.h"

namespace ruvo_test {
namespace {

using MessageWindowTest = WindowTest;
using ChoiceWindowTest = WindowTest;

TEST_F(MessageWindowTest, OpensAtTheDefaultOriginTypesOnAndClosesOnConfirmOnly) {
    // The AddTo after the message only runs once the message is closed, which makes V(1) show when
    // the event moves on.
    Run(List({Message("abcdefghijkl"), AddTo(1, 1)}));
    Frame();
    EXPECT_EQ(message.Open, 1);
    EXPECT_EQ(CurrentRun.WindowShown, 1);
    EXPECT_EQ(message.OriginX, 16.0f);
    EXPECT_EQ(message.OriginY, 304.0f);
    EXPECT_EQ(message.Progress, 0.0);  // typing starts in the next frame
    EXPECT_EQ(interpreter->waitMessage, 1);

    Frame(Confirm);  // still typing: the key does nothing
    // The twelve characters type at 4 per frame: this frame reaches 4, and the next two reach 8
    // and 12, so the message is finished.
    EXPECT_EQ(message.Progress, 4.0);
    EXPECT_EQ(message.Open, 1);
    Frames(2);
    EXPECT_EQ(CurrentRun.MessageFinished, 1);
    EXPECT_EQ(message.CursorVisible, 1);
    EXPECT_EQ(CurrentRun.ShowingText, 1);
    Frame(Confirm);
    EXPECT_EQ(message.Open, 0);
    EXPECT_EQ(CurrentRun.WindowShown, 0);
    EXPECT_EQ(interpreter->waitMessage, 0);
    EXPECT_TRUE(CurrentRun.PendingMessageText.empty());
    // The close frame releases the wait, but the AddTo has not run yet.
    EXPECT_EQ(V(1), 0);
    Frame();
    EXPECT_EQ(V(1), 1);  // the event goes on in the next frame
}

TEST_F(MessageWindowTest, AKeyWaitOnlyReleasesAndAnAutoCloseNeedsNoKey) {
    // "\\!" stops typing for a key; "\\^" closes the message by itself when it ends.
    Run(List({Message("ab\\!cd"), Message("xy\\^")}));
    Frames(2);
    // Two frames type up to the key wait; the next-page cursor shows one frame later.
    EXPECT_EQ(message.KeyWait, 1);
    EXPECT_EQ(message.CursorVisible, 0);
    Frame();
    EXPECT_EQ(message.CursorVisible, 1);
    Frame(Confirm);
    EXPECT_EQ(message.KeyWait, 0);
    // The key only ends the wait: the window stays open and typing goes on.
    EXPECT_EQ(message.Open, 1);
    Frames(2);
    EXPECT_EQ(CurrentRun.MessageFinished, 1);
    Frame(Confirm);
    EXPECT_EQ(message.Open, 0);

    // The next message opens; its last characters are drawn once before it closes by itself.
    Frames(2);
    EXPECT_EQ(message.Open, 1);
    EXPECT_EQ(message.AutoClose, 1);
    Frame();
    EXPECT_EQ(message.Open, 0);
}

TEST_F(MessageWindowTest, ATextWaitDelaysLayoutAndTyping) {
    // A text wait of 2 counts OpenDelay down 2, 1, 0 over three frames before typing starts.
    CurrentSystemState.TextWait = 2;
    CurrentSystemState.MessageWindowY = 10;
    Run(List({Message("abc")}));
    Frame();
    EXPECT_EQ(message.OpenDelay, 2);
    Frame();
    EXPECT_EQ(message.OpenDelay, 1);
    CurrentSystemState.MessageWindowY = 20;
    Frame();  // the update that ends the delay lays the window out again
    EXPECT_EQ(message.OpenDelay, 0);
    EXPECT_EQ(message.OriginY, 20.0f);
    EXPECT_EQ(message.Progress, 0.0);
    Frame();
    EXPECT_EQ(message.Progress, 4.0);
}

TEST_F(MessageWindowTest, TheCloseCommandClosesAtOnceButNotAMessageHeldForChoices) {
    Run(List({Message("a long text that is still typing"), AddTo(1, 1)}));
    Frame();
    // The close request closes even while typing and releases the waiting interpreter.
    CurrentRun.MessageCloseRequest = 1;
    Frame();
    EXPECT_EQ(message.Open, 0);
    EXPECT_EQ(interpreter->waitMessage, 0);

    Run(List({Message("question"), Choices({"yes", "no"})}));
    Frame();
    CurrentRun.MessageCloseRequest = 1;
    // A message held for following choices ignores the close request for three frames.
    Frames(3);
    EXPECT_EQ(message.Open, 1);
}

TEST_F(MessageWindowTest, AnOwnerDestroyedWhileItsMessageIsPendingIsNotWritten) {
    Run(List({Message("abc")}));
    Frame();
    ASSERT_EQ(message.Open, 1);
    // Destroying the interpreter removes the owner; the next frame closes the window and drops the
    // pending text.
    interpreter.reset();
    Frame();
    EXPECT_EQ(message.Open, 0);
    EXPECT_TRUE(CurrentRun.PendingMessageText.empty());

    // The same for choices: nothing is written and the window goes.
    interpreter = std::make_unique<EventInterpreter>();
    Run(List({Choices({"a", "b"})}));
    Frame();
    ASSERT_EQ(choice.Open, 1);
    interpreter.reset();
    Frame();
    EXPECT_EQ(choice.Open, 0);
    EXPECT_TRUE(CurrentRun.PendingChoiceText.empty());
    // The slot goes back to -1, so no result is written anywhere.
    EXPECT_EQ(CurrentRun.PendingChoiceSlot, -1);
}

TEST_F(MessageWindowTest, AnAbortedEventClosesBothWindows) {
    Run(List({Message("Q"), Choices({"a", "b"})}));
    Frames(4);
    ASSERT_EQ(message.Open, 1);
    ASSERT_EQ(choice.Open, 1);
    // The abort is only seen when this interpreter counts as the main one.
    interpreter->isMain = 1;
    MainInterpreter.abortRequest = 1;
    Frame();
    EXPECT_EQ(message.Open, 0);
    EXPECT_EQ(choice.Open, 0);
    EXPECT_TRUE(interpreter->IsIdle());
    EXPECT_TRUE(CurrentRun.PendingMessageText.empty());
    EXPECT_TRUE(CurrentRun.PendingChoiceText.empty());
}

TEST_F(ChoiceWindowTest, AMessageWithChoicesOpensBothAndTheSecondLineEntersCaseThree) {
    Run(List({Message("Q"), Choices({"one", "two", "three"}), AddTo(1, 1)}));
    Frame();
    EXPECT_EQ(CurrentRun.MessageHeldForChoices, 1);
    EXPECT_FALSE(CurrentRun.PendingChoiceText.empty());
    EXPECT_EQ(choice.Open, 0);  // choices wait until their message is typed out
    Frames(2);
    EXPECT_EQ(choice.Open, 1);
    Frame(Confirm);  // the message held for choices ignores the key, the choice takes it
    EXPECT_EQ(message.Open, 0);
    EXPECT_EQ(interpreter->BranchState(0), 2);
    EXPECT_EQ(V(1), 0);
}

TEST_F(ChoiceWindowTest, MovingAndConfirmingHandsTheLinePlusTwo) {
    Run(List({Message("Q"), Choices({"one", "two", "three"}), AddTo(1, 1)}));
    Frames(4);
    ASSERT_EQ(choice.Open, 1);
    EXPECT_EQ(CurrentRun.ChoiceCursorIndex, 0);
    Frame(Down);
    EXPECT_EQ(choice.Cursor, 1);
    // ChoiceResult follows the cursor while the window is open.
    EXPECT_EQ(CurrentRun.ChoiceResult, 1);
    EXPECT_EQ(message.Open, 1);
    Frame(Confirm);
    EXPECT_EQ(choice.Open, 0);
    EXPECT_EQ(CurrentRun.ChoiceCursorIndex, 1);  // kept after the close (F2 copies that line)
    EXPECT_EQ(message.Open, 0);  // the held message closes with its choices
    EXPECT_EQ(interpreter->BranchState(0), 3);
    EXPECT_EQ(interpreter->waitMessage, 0);
    Frame();
    EXPECT_EQ(V(1), 1);
    // A frame after the close the result goes back to -1.
    EXPECT_EQ(CurrentRun.ChoiceResult, -1);
}

TEST_F(ChoiceWindowTest, AllEmptyLinesTakeTheCancelCaseAtOnceWithoutAWindow) {
    // With every line empty and a cancel setting of 1, branch 1 is taken in the same frame, so the
    // AddTo has already run.
    Run(List({Choices({"", "", ""}, 1), AddTo(1, 1)}));
    Frame();
    EXPECT_EQ(interpreter->BranchState(0), 1);
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(choice.Open, 0);
    EXPECT_EQ(choice.Shown, 0);
    EXPECT_TRUE(CurrentRun.PendingChoiceText.empty());
}

TEST_F(ChoiceWindowTest, ACountOfZeroClosesAtOnceWithTheCancelIndex) {
    EventCommand command = Choices({"a", "b"}, 3);
    // With the low four bits of the second argument cleared, the window closes within two frames.
    // It hands the cancel setting 3 as the branch.
    command.intArgs[1] &= ~15;
    Run(List({command}));
    Frame();
    Frame();
    EXPECT_EQ(interpreter->BranchState(0), 3);
    EXPECT_EQ(interpreter->waitMessage, 0);
    EXPECT_EQ(choice.Open, 0);
}

TEST_F(ChoiceWindowTest, TheBoxIsCentredOnItsDefaultPlace) {
    Run(List({Choices({"abc", "abcdef"})}));
    Frame();
    ASSERT_EQ(choice.Open, 1);
    ASSERT_EQ(choice.LineTops.size(), 2u);
    EXPECT_EQ(choice.BoxW, choice.LineWidths[1]);
    EXPECT_EQ(choice.BoxH, choice.LineTops[1] + choice.LineHeights[1]);
    // The box is as wide as the longer line and centred on (320, 170); the text origin sits
    // ChoiceMarginY below its top.
    EXPECT_EQ(choice.BoxX, 320 - choice.BoxW / 2);
    EXPECT_EQ(choice.BoxY, 170 - choice.BoxH / 2);
    EXPECT_EQ(choice.OriginX, static_cast<float>(choice.BoxX));
    EXPECT_EQ(choice.OriginY, static_cast<float>(choice.BoxY + CurrentSystemState.ChoiceMarginY));
    EXPECT_EQ(CurrentRun.WindowShown, 1);
}

TEST_F(ChoiceWindowTest, DataBeforeVersion230PadsTheBoxAndInsetsTheText) {
    // With data version 220, below 230, the box grows by 26 each way and the text moves in from
    // the box's corner.
    CurrentGameInfo.GameDataVersion() = 220;
    Run(List({Choices({"abc", "abcdef"})}));
    Frame();
    ASSERT_EQ(choice.Open, 1);
    EXPECT_EQ(choice.BoxW, choice.LineWidths[1] + 26);
    EXPECT_EQ(choice.BoxH, choice.LineTops[1] + choice.LineHeights[1] + 26);
    EXPECT_EQ(choice.BoxX, 320 - choice.BoxW / 2);
    EXPECT_EQ(choice.OriginX, static_cast<float>(12 + 2 + choice.BoxX));  // 12: four tenths of the tile
    EXPECT_EQ(choice.OriginY, static_cast<float>(choice.BoxY + 2 + 12));
}

TEST_F(ChoiceWindowTest, InitialChoiceIsClampedAndUsedOnce) {
    // A stored start position of 5 on three lines is clamped to the last line, 2, and reset to 0
    // so the next choice starts at the top.
    CurrentSystemState.ChoiceInitialPosition = 5;
    Run(List({Choices({"a", "b", "c"})}));
    Frame();
    EXPECT_EQ(choice.Cursor, 2);
    EXPECT_EQ(CurrentSystemState.ChoiceInitialPosition, 0);
}

TEST_F(ChoiceWindowTest, AnEmptyFirstLineIsSkippedWhenOpeningAndMoving) {
    Run(List({Choices({"", "b", "c"})}));
    Frames(5);
    EXPECT_EQ(choice.Cursor, 1);
    Frame(Up);
    EXPECT_EQ(choice.Cursor, 2);
    Frame(Down);
    EXPECT_EQ(choice.Cursor, 1);
}

TEST_F(ChoiceWindowTest, ResultsOfTheOptionKeysTheCloseCommandAndCancel) {
    struct Case {
        const char* name;
        int32_t cancelSetting, options;
        void (*input)(InputState&);
        bool closeRequest;
        // The options bits enable keys: bit 0 makes left hand 100, bit 1 makes right hand 101, and
        // bit 2 makes the close request hand 102. Without bit 2 the close hands the cursor's 0 + 2
        // = 2. A cancel setting of 4 lets cancel hand 4, while a setting of 1 leaves the window
        // open.
        int32_t branch;  // -100: still open
    };
    const Case cases[] = {
        {"left", 0, 1, [](InputState& in) { in.LeftPressed = 1; }, false, 100},
        {"right", 0, 2, [](InputState& in) { in.RightPressed = 1; }, false, 101},
        {"close with bit 2", 0, 4, [](InputState&) {}, true, 102},
        {"close without bit 2", 0, 0, [](InputState&) {}, true, 2},
        {"cancel allowed", 4, 0, Cancel, false, 4},
        {"cancel not allowed", 1, 0, Cancel, false, -100},
        {"left without bit 0", 0, 2, [](InputState& in) { in.LeftPressed = 1; }, false, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no pending text, a closed window and a fresh interpreter, so one
        // case's result cannot leak into the next.
        CurrentRun.PendingChoiceText.clear();
        choice.Close();
        interpreter = std::make_unique<EventInterpreter>();
        Run(List({Choices({"a", "b", "c"}, c.cancelSetting, c.options)}));
        Frames(6);
        ASSERT_EQ(choice.Open, 1);
        if (c.closeRequest) CurrentRun.ChoiceCloseRequest = 1;
        Frame(c.input);
        if (c.branch == -100) {
            EXPECT_EQ(choice.Open, 1);
            EXPECT_EQ(interpreter->waitMessage, 1);
        } else {
            EXPECT_EQ(choice.Open, 0);
            EXPECT_EQ(interpreter->BranchState(0), c.branch);
        }
    }
}

TEST_F(ChoiceWindowTest, ConfirmAndCancelInOneFrameHandTheFirstResult) {
    Run(List({Choices({"a", "b", "c"}, 4)}));
    Frames(6);
    Frame([](InputState& in) {
        Down(in);
        Confirm(in);
        Cancel(in);
    });
    EXPECT_EQ(interpreter->BranchState(0), 3);  // moved, then confirmed
    EXPECT_EQ(CurrentRun.ChoiceResult, 2);      // the last close's cursor: the cancel index
}

TEST_F(ChoiceWindowTest, TheMouseSelectsByHoverAndConfirmsWithAClick) {
    // With mouse input on, hovering over a line selects it.
    CurrentSystemState.WindowMouseInput = 1;
    Run(List({Choices({"a", "b", "c"}, 3)}));
    Frames(6);
    ASSERT_GE(choice.LineTops.size(), 3u);
    const int32_t x = choice.BoxX + choice.BoxW / 2;
    const int32_t y = choice.BoxY + CurrentSystemState.ChoiceMarginY + choice.LineTops[2] + choice.LineHeights[2] / 2;
    Frame([&](InputState& in) {
        in.MouseX = x;
        in.MouseY = y;
    });
    EXPECT_EQ(choice.Cursor, 2);
    EXPECT_EQ(choice.Open, 1);
    Frame([&](InputState& in) {
        in.MouseX = -50;  // off the lines: the click confirms the selected line
        in.MouseLeftPressed = in.MouseLeft = 1;
    });
    EXPECT_EQ(interpreter->BranchState(0), 4);
}

TEST_F(ChoiceWindowTest, ASlotOutsideTheBranchTableWritesNothing) {
    Run(List({Choices({"a", "b"})}));
    Frames(6);
    // A slot past the branch table still closes the window and releases the interpreter, but no
    // branch is written.
    CurrentRun.PendingChoiceSlot = 600;
    Frame(Confirm);
    EXPECT_EQ(choice.Open, 0);
    EXPECT_EQ(interpreter->waitMessage, 0);
}

}  // namespace
}  // namespace ruvo_test
