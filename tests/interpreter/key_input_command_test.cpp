// The key input command: each kind read at once and waited for, the stick and hat
// conversions, touch points and the pause while a string-input box is open.
#include <gtest/gtest.h>

#include "common/globals.h"
#include "interpreter/interpreter_fixture.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/fake_input.h"

namespace ruvo_test {
namespace {

// Normal variable 5, the one V(5) reads back.
constexpr int32_t kTarget = 2000005;
// Option bit that makes the command wait until a value arrives instead of reading once.
constexpr int32_t kWait = 0x80;

// Starts each test from a default input state with no string-input box open; TearDown also
// restores ScreenScale, which the touch test changes.
class KeyInputTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        CurrentInput = InputState{};
        CurrentRun.StringInputResult = 0;
    }
    void TearDown() override {
        CurrentInput = InputState{};
        ScreenScale = 1;
        InterpreterTest::TearDown();
    }

    // Runs one key input command with the option word at once and answers the stored value.
    int32_t ReadNow(int32_t option, int32_t extra = 0) {
        // The sentinel 12345 shows when the command stores nothing.
        SetV(5, 12345);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdKeyInput, {kTarget, option, extra})}));
        Frame(interpreter);
        return V(5);
    }
    // Kind from bit 8 up, sub-kind in the low bits, and flags such as kWait ORed in.
    static int32_t Option(int kind, int subKind, int flags = 0) { return (kind << 8) | subKind | flags; }
};

// Sub-kinds 3 and 4 give the left stick's angle and length, 7 and 8 the right stick's; both sticks
// get the same values.
TEST_F(KeyInputTest, StickAnglesAndLengths) {
    struct Case {
        int32_t x, y, angle, length;
    };
    for (const Case& c : {Case{1000, 0, 0, 1000}, Case{0, 1000, 900, 1000}, Case{-1000, 0, 1800, 1000},
                          Case{0, -1000, 2700, 1000}, Case{3, 4, 0, 5}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        CurrentInput.StickLX = c.x;
        CurrentInput.StickLY = c.y;
        CurrentInput.StickRX = c.x;
        CurrentInput.StickRY = c.y;
        // The angle of (3,4) is skipped; only its length is checked.
        if (c.x != 3) {
            EXPECT_EQ(ReadNow(Option(4, 3)), c.angle);
            EXPECT_EQ(ReadNow(Option(4, 7)), c.angle);
        }
        // The length is the Euclidean norm: 3 and 4 give 5, and (0,0) gives 0 for both angle and
        // length.
        EXPECT_EQ(ReadNow(Option(4, 4)), c.length);
        EXPECT_EQ(ReadNow(Option(4, 8)), c.length);
    }
    CurrentInput.StickLX = 120;
    CurrentInput.StickLY = -340;
    // Sub-kind 1 reads the vertical axis and 2 the horizontal one.
    EXPECT_EQ(ReadNow(Option(4, 1)), -340);
    EXPECT_EQ(ReadNow(Option(4, 2)), 120);
}

TEST_F(KeyInputTest, HatReadings) {
    struct Case {
        int32_t hat, subKind, value;
    };
    // Results use numeric-keypad directions, 8 for hat 0 and 2 for 18000; sub-kind 2 needs an
    // exact diagonal, so 1000 gives 0, while sub-kind 3 takes the nearest direction, so 33000
    // gives 8, and -1 gives 0 for both.
    for (const Case& c : {Case{13500, 2, 3}, Case{22500, 2, 1}, Case{-1, 2, 0}, Case{31500, 2, 7}, Case{1000, 2, 0},
                          Case{0, 3, 8}, Case{33000, 3, 8}, Case{-1, 3, 0}, Case{22500, 4, 2}, Case{22500, 5, 4},
                          Case{4500, 6, 6}, Case{18000, 7, 2}, Case{2000, 7, 8}, Case{9000, 8, 6}, Case{27000, 8, 4},
                          Case{9000, 7, 0}}) {
        SCOPED_TRACE(testing::Message() << c.hat << " sub " << c.subKind);
        CurrentInput.HatRaw = c.hat;
        EXPECT_EQ(ReadNow(Option(5, c.subKind)), c.value);
    }
    // Sub-kind 1 reads Hat4 rather than HatRaw.
    CurrentInput.Hat4 = 18000;
    EXPECT_EQ(ReadNow(Option(5, 1)), 2);
    CurrentInput.Hat4 = -1;
    EXPECT_EQ(ReadNow(Option(5, 1)), 0);
}

TEST_F(KeyInputTest, TouchPointsScaledAndMissingFingersGiveMinusOne) {
    FakeInput input;
    kit::ScopedInputSource scoped(input);
    EXPECT_EQ(ReadNow(Option(6, 1)), -1);

    // Waiting for a missing finger ends at once: -1 is a value.
    EventInterpreter interpreter;
    // The wait clears in the same frame, and the AddTo only runs on the next frame.
    StartMapList(interpreter, 1, List({MakeCommand(kCmdKeyInput, {kTarget, Option(6, 1, kWait), 0}), AddTo(6, 1)}));
    Frame(interpreter);
    EXPECT_EQ(V(5), -1);
    EXPECT_EQ(interpreter.waitKeyInput, 0);
    Frame(interpreter);
    EXPECT_EQ(V(6), 1);

    // With ScreenScale 2 positions are halved, so 300 gives 150; extra picks the finger, and the
    // second finger's -40 gives 0 and its -9 gives 9.
    ScreenScale = 2;
    input.touches = {{5000, 300, 7}, {-40, 90, -9}};
    EXPECT_EQ(ReadNow(Option(6, 1), 0), ScreenWidth / 2);  // clamped to the screen
    EXPECT_EQ(ReadNow(Option(6, 2), 0), 150);
    EXPECT_EQ(ReadNow(Option(6, 1), 1), 0);
    EXPECT_EQ(ReadNow(Option(6, 3), 1), 9);
    // A third finger, or sub-kind 4, gives -1.
    EXPECT_EQ(ReadNow(Option(6, 3), 2), -1);
    EXPECT_EQ(ReadNow(Option(6, 4), 0), -1);
}

TEST_F(KeyInputTest, GameKeysAtOnceReadHeldKeys) {
    EXPECT_EQ(ReadNow(Option(0, 0)), 0);  // no option bit and sub-kind 0
    CurrentInput.Confirm = 1;
    CurrentInput.Sub = 1;
    CurrentInput.Dir8 = 9;
    // Flags 0x10 and 0x40 turn the held Confirm and Sub into 10 and 12, ahead of Dir8's 9.
    EXPECT_EQ(ReadNow(Option(0, 2, 0x10)), 10);
    EXPECT_EQ(ReadNow(Option(0, 2, 0x40)), 12);
    EXPECT_EQ(ReadNow(Option(0, 2)), 9);
    CurrentInput.Left = 1;
    // Sub-kind 5 gives 4 for Left, while sub-kind 6 gives 0 with the same keys.
    EXPECT_EQ(ReadNow(Option(0, 5)), 4);
    EXPECT_EQ(ReadNow(Option(0, 6)), 0);
}

TEST_F(KeyInputTest, WaitingForGameKeysTakesNewPressesAndRepeats) {
    EventInterpreter interpreter;
    // Waits on sub-kind 1 with the confirm flag; AddTo on variable 6 shows when the command has
    // finished.
    StartMapList(interpreter, 1, List({MakeCommand(kCmdKeyInput, {kTarget, Option(0, 1, kWait | 0x10)}), AddTo(6, 1)}));
    CurrentInput.Confirm = 1;  // held from before: not a press
    CurrentInput.Dir4 = 2;     // held, not newly pressed
    Frames(interpreter, 3);
    EXPECT_EQ(interpreter.waitKeyInput, 1);
    EXPECT_EQ(V(6), 0);

    // With the confirm repeat on, the held confirm blocks a new direction; its repeat pulse counts.
    CurrentSystemState.KeyInputRepeatsConfirm = 1;
    // A new direction press alone does not end the wait while confirm repeat is on and confirm is
    // held.
    CurrentInput.Dir4Pressed = 6;
    Frame(interpreter);
    EXPECT_EQ(interpreter.waitKeyInput, 1);
    CurrentInput.ConfirmRepeat = 1;
    Frame(interpreter);
    // The repeat pulse stores 10, the same value as a confirm press.
    EXPECT_EQ(V(5), 10);
    EXPECT_EQ(interpreter.waitKeyInput, 0);
    Frame(interpreter);
    EXPECT_EQ(V(6), 1);
    CurrentSystemState.KeyInputRepeatsConfirm = 0;

    // A held direction counts while another is newly pressed.
    CurrentInput = InputState{};
    CurrentInput.Up = 1;
    CurrentInput.Left = 1;
    CurrentInput.LeftPressed = 1;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdKeyInput, {kTarget, Option(0, 3, kWait)})}));
    Frame(interpreter);
    // Sub-kind 3 stores 8 from the held Up while Left is the new press.
    EXPECT_EQ(V(5), 8);
}

TEST_F(KeyInputTest, MouseButtonsHeldAtOncePressedWhileWaiting) {
    CurrentInput.MouseRight = 1;
    // Flag 0x30 includes the right button and stores 21 for it; 0x10 alone leaves it out.
    EXPECT_EQ(ReadNow(Option(3, 0, 0x30)), 21);
    EXPECT_EQ(ReadNow(Option(3, 0, 0x10)), 0);
    CurrentInput.MouseX = 33;
    CurrentInput.Wheel = -2;
    // Sub-kind 1 reads the cursor's x and 3 the wheel.
    EXPECT_EQ(ReadNow(Option(3, 1)), 33);
    EXPECT_EQ(ReadNow(Option(3, 3)), -2);

    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdKeyInput, {kTarget, Option(3, 0, kWait | 0x20)})}));
    Frame(interpreter);
    EXPECT_EQ(interpreter.waitKeyInput, 1);  // held, not newly pressed
    // Only the new press ends the wait.
    CurrentInput.MouseRightPressed = 1;
    Frame(interpreter);
    EXPECT_EQ(V(5), 21);
}

TEST_F(KeyInputTest, AnOpenStringInputBoxHoldsTheReading) {
    FakeInput input;
    kit::ScopedInputSource scoped(input);
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdKeyInput, {kTarget, Option(6, 1, kWait)})}));
    // While StringInputResult is set the wait keeps going and variable 5 keeps 7.
    CurrentRun.StringInputResult = 1;
    SetV(5, 7);
    Frames(interpreter, 2);
    EXPECT_EQ(interpreter.waitKeyInput, 1);
    EXPECT_EQ(V(5), 7);
    CurrentRun.StringInputResult = 0;
    Frame(interpreter);
    // Once the box closes, the missing finger yields -1.
    EXPECT_EQ(V(5), -1);
    EXPECT_EQ(ReadNow(Option(4, 1)), 0);
    CurrentRun.StringInputResult = 1;
    EXPECT_EQ(ReadNow(Option(4, 1)), 12345);  // nothing stored
}

TEST_F(KeyInputTest, KeyboardWaitIgnoresAKeyHeldWhenItStarted) {
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdKeyInput, {kTarget, Option(1, 0, kWait)})}));
    CurrentInput.Keys[30] = 1;  // A, down before the command
    CurrentInput.KeysPrev[30] = 0;
    Frame(interpreter);
    // The key held at the start does not end the wait.
    EXPECT_EQ(interpreter.waitKeyInput, 1);
    CurrentInput.KeysPrev = CurrentInput.Keys;
    CurrentInput.Keys[31] = 1;  // S newly pressed
    Frame(interpreter);
    // Keyboard results are the key index plus 100, so key 31 gives 131.
    EXPECT_EQ(V(5), 131);
}

}  // namespace
}  // namespace ruvo_test
