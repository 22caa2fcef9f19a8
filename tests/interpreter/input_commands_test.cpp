// Input simulation (125) and input enabling (126), run as event commands and seen through the
// input state's next updates.
#include <gtest/gtest.h>

#include <algorithm>

#include "interpreter/interpreter_fixture.h"
#include "platform/input/input_source.h"
#include "platform/system/clock.h"
#include "state/input_state.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"

namespace ruvo_test {
namespace {

// Resets the global input state and runs two updates in SetUp; gtest builds the members below
// before SetUp, so those updates already read the fake input and fake clock.
class InputCommandsTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        CurrentInput.Reset();
        CurrentInput.UpdateInput();
        CurrentInput.UpdateInput();
    }
    // CurrentInput is global, so it is reset before the base teardown to keep simulated keys and
    // switches out of the next test.
    void TearDown() override {
        CurrentInput.Reset();
        InterpreterTest::TearDown();
    }
    // Runs one command on a fresh map-event interpreter.
    static void Run(CommandCode code, std::vector<int32_t> args) {
        // A throwaway interpreter on map event 1: List closes the list with the end marker, and
        // one Frame executes the single command.
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(code, std::move(args))}));
        Frame(interpreter);
    }
    // Device kinds sit from bit 28 up, while the low bits carry the 0x100/0x200 switch bits and
    // the sub-kind or button bits.
    static constexpr int32_t kKeyboard = 1 << 28;
    static constexpr int32_t kMouse = 2 << 28;

    // Each fake is declared before its scope object, so it is built first and outlives the scope,
    // which is destroyed first.
    FakeInput input_;
    kit::ScopedInputSource scopedInput_{input_};
    FakeClock clock_{1'000'000'000};
    kit::ScopedClock scopedClock_{clock_};
};

TEST_F(InputCommandsTest, KeyNumbersOutsideTheRangeActOnTheNearerEnd) {
    // 50 lies below the first key number and 400 past the last, so they land on index 0 and 255;
    // the count proves no other key moved.
    Run(kCmdSimulateInput, {kKeyboard, 50});
    Run(kCmdSimulateInput, {kKeyboard, 400});
    EXPECT_EQ(CurrentInput.SimKeys[0], 1);
    EXPECT_EQ(CurrentInput.SimKeys[255], 1);
    EXPECT_EQ(std::count(CurrentInput.SimKeys.begin(), CurrentInput.SimKeys.end(), 1), 2);

    // With the keyboard kind, 0x100 switches the named key off.
    Run(kCmdSetInputEnabled, {kKeyboard | 0x100, 50});
    Run(kCmdSetInputEnabled, {kKeyboard | 0x100, 400});
    EXPECT_EQ(CurrentInput.KeyEnabled[0], 0);
    EXPECT_EQ(CurrentInput.KeyEnabled[255], 0);
    EXPECT_EQ(std::count(CurrentInput.KeyEnabled.begin(), CurrentInput.KeyEnabled.end(), 0), 2);
}

TEST_F(InputCommandsTest, MinusOneSwitchesEveryKeyOnlyAsTheRawElement) {
    // A literal -1 reaches all 256 keys, first switching them off and then, without 0x100, back
    // on.
    Run(kCmdSetInputEnabled, {kKeyboard | 0x100, -1});
    EXPECT_EQ(std::count(CurrentInput.KeyEnabled.begin(), CurrentInput.KeyEnabled.end(), 0), 256);
    Run(kCmdSetInputEnabled, {kKeyboard, -1});
    EXPECT_EQ(std::count(CurrentInput.KeyEnabled.begin(), CurrentInput.KeyEnabled.end(), 1), 256);

    SetV(3, -1);
    // 2000003 reads normal variable 3; its -1 is then an ordinary number below the range and, as
    // in the test above, reaches only key 0.
    Run(kCmdSetInputEnabled, {kKeyboard | 0x100, 2000003});
    EXPECT_EQ(CurrentInput.KeyEnabled[0], 0);
    EXPECT_EQ(std::count(CurrentInput.KeyEnabled.begin(), CurrentInput.KeyEnabled.end(), 0), 1);
}

TEST_F(InputCommandsTest, ButtonEnablingKeepsOrDropsTheHeroUse) {
    struct Case {
        int32_t bits;
        uint8_t enabled, usable;
    };
    // 0x100 keeps the button enabled but not usable, 0x200 and 0x300 clear both flags, and no bit
    // restores both.
    const Case kCases[] = {{0x100, 1, 0}, {0x200, 0, 0}, {0x300, 0, 0}, {0x000, 1, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bits);
        // The reset makes every case start from the default switches, which the confirm and down
        // checks rely on.
        CurrentInput.Reset();
        // Cancel and up; the other buttons stay as they were.
        Run(kCmdSetInputEnabled, {c.bits | 0x2 | 0x80});
        EXPECT_EQ(CurrentInput.CancelEnabled, c.enabled);
        EXPECT_EQ(CurrentInput.CancelUsable, c.usable);
        EXPECT_EQ(CurrentInput.UpEnabled, c.enabled);
        EXPECT_EQ(CurrentInput.UpUsable, c.usable);
        EXPECT_EQ(CurrentInput.ConfirmEnabled, 1);
        EXPECT_EQ(CurrentInput.DownUsable, 1);
    }
}

TEST_F(InputCommandsTest, MouseAndPadSwitchAloneOrWithAllKeys) {
    // Sub-kind 1 is the mouse alone and 2 the pad alone; 3 switches both and, with 0x100, all 256
    // keys as well.
    Run(kCmdSetInputEnabled, {kKeyboard | 0x100 | 1});
    EXPECT_EQ(CurrentInput.MouseEnabled, 0);
    EXPECT_EQ(CurrentInput.PadEnabled, 1);
    Run(kCmdSetInputEnabled, {kKeyboard | 0x100 | 2});
    EXPECT_EQ(CurrentInput.PadEnabled, 0);
    Run(kCmdSetInputEnabled, {kKeyboard | 3});
    EXPECT_EQ(CurrentInput.MouseEnabled, 1);
    EXPECT_EQ(CurrentInput.PadEnabled, 1);
    Run(kCmdSetInputEnabled, {kKeyboard | 0x100 | 3});
    EXPECT_EQ(CurrentInput.MouseEnabled, 0);
    EXPECT_EQ(std::count(CurrentInput.KeyEnabled.begin(), CurrentInput.KeyEnabled.end(), 0), 256);
    // Sub-kinds past 3 and kinds past the keyboard do nothing.
    CurrentInput.Reset();
    Run(kCmdSetInputEnabled, {kKeyboard | 0x100 | 4});
    Run(kCmdSetInputEnabled, {kMouse | 0x200 | 0x1});
    EXPECT_EQ(CurrentInput.MouseEnabled, 1);
    EXPECT_EQ(CurrentInput.ConfirmEnabled, 1);
}

TEST_F(InputCommandsTest, ASimulatedConfirmPressesThroughItsSwitchForOneUpdate) {
    // 0x200 clears confirm's enabled and usable flags, as in the button test.
    Run(kCmdSetInputEnabled, {0x200 | 0x1});
    input_.keys[kit::kKeyZ] = 1;  // the real confirm key is ignored while switched off
    CurrentInput.UpdateInput();
    EXPECT_EQ(CurrentInput.Confirm, 0);

    // SimUsed is set by the command itself, before any update runs.
    Run(kCmdSimulateInput, {0x1});
    EXPECT_EQ(CurrentInput.SimUsed, 1);
    CurrentInput.UpdateInput();
    EXPECT_EQ(CurrentInput.Confirm, 1);
    // By the second update the simulated press is gone, the switched-off real key still reads 0,
    // and SimUsed is clear.
    CurrentInput.UpdateInput();
    EXPECT_EQ(CurrentInput.Confirm, 0);
    EXPECT_EQ(CurrentInput.SimUsed, 0);
}

TEST_F(InputCommandsTest, ASimulatedCursorAndWheelLastOneUpdate) {
    input_.mouseX = 10;
    input_.mouseY = 20;
    SetV(4, 55);
    // 0x8 gives the cursor and 0x1 the left button; x is the literal 300 and y is read from
    // variable 4, giving 55.
    Run(kCmdSimulateInput, {kMouse | 0x8 | 0x1, 300, 2000004});
    CurrentInput.UpdateInput();
    EXPECT_EQ(CurrentInput.MouseX, 300);
    EXPECT_EQ(CurrentInput.MouseY, 55);
    EXPECT_EQ(CurrentInput.MouseLeft, 1);
    // The next update returns to the fake source's cursor at 10, 20.
    CurrentInput.UpdateInput();
    EXPECT_EQ(CurrentInput.MouseX, 10);
    EXPECT_EQ(CurrentInput.MouseY, 20);
    EXPECT_EQ(CurrentInput.MouseLeft, 0);

    // The wheel amount -3 also lasts a single update.
    Run(kCmdSimulateInput, {kMouse | 0x10, -3});
    CurrentInput.UpdateInput();
    EXPECT_EQ(CurrentInput.Wheel, -3);
    CurrentInput.UpdateInput();
    EXPECT_EQ(CurrentInput.Wheel, 0);
}

}  // namespace
}  // namespace ruvo_test
