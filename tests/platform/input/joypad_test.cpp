/*
 * Tests kit's joypad queries against FakeInput, installed as the input source by ScopedInputSource
 * for each test's lifetime. Each test adds fake pad readings, then reads them back through the
 * direct-input, pad-word, XInput, type and name calls. Pad 1's dead zone is reset to 0.35 before
 * and after each test so that a change made in one test never reaches another.
 */
#include "platform/input/joypad.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/input/input_source.h"
#include "support/fake_input.h"

namespace {

class JoypadTest : public testing::Test {
protected:
    void SetUp() override { kit::SetJoypadDeadZone(kit::kInputPad1, 0.35); }
    void TearDown() override { kit::SetJoypadDeadZone(kit::kInputPad1, 0.35); }

    // Returns a reference into the pads vector; a later AddPad may reallocate the vector, so keep
    // the reference only until then.
    kit::JoypadReading& AddPad(int type = kit::kPadTypeOther) {
        input_.pads.emplace_back();
        input_.pads.back().type = type;
        return input_.pads.back();
    }

    // Declared before scoped_, so the fake exists before it is installed and outlives its removal.
    FakeInput input_;
    kit::ScopedInputSource scoped_{input_};
};

TEST_F(JoypadTest, DeadZoneZeroesTheStickCentreAndStretchesTheRest) {
    kit::JoypadReading& pad = AddPad();
    // Bits 0, 1, 3 and 4 of 0x1B mark the stick axes; Z gets no dead zone.
    pad.stickAxes = 0x1B;  // X Y Rx Ry; Z and Rz carry triggers
    pad.di.X = 300;
    pad.di.Y = -1000;
    pad.di.Rx = 400;
    pad.di.Z = 300;
    kit::JoypadDirectInputState state;
    ASSERT_EQ(kit::GetJoypadDirectInputState(kit::kInputPad1, &state), 0);
    EXPECT_EQ(state.X, 0);  // inside the default 0.35
    EXPECT_EQ(state.Y, -1000);
    // The dead zone of 0.35 covers up to 350 of the axis range of 1000, and what lies beyond is
    // stretched back to 0 to 1000 and truncated: (400 - 350) * 1000 / 650 = 76.9, so 76. A full
    // -1000 stays -1000.
    EXPECT_EQ(state.Rx, 76);  // (400 - 350) * 1000 / 650
    EXPECT_EQ(state.Z, 300);  // not a stick axis

    ASSERT_EQ(kit::SetJoypadDeadZone(kit::kInputPad1, 0.15), 0);
    ASSERT_EQ(kit::GetJoypadDirectInputState(kit::kInputPad1, &state), 0);
    EXPECT_EQ(state.X, 176);  // (300 - 150) * 1000 / 850
    EXPECT_EQ(state.Y, -1000);
}

TEST_F(JoypadTest, PadWordHoldsDirectionsAndButtonsAtTheirBits) {
    kit::JoypadReading& pad = AddPad();
    // Button 1 is 0x10 and PadButtonBit(20) is 0x800000, so button n sits at bit n + 3; index 28,
    // the 29th button, has no bit.
    pad.di.Buttons[0] = 128;
    pad.di.Buttons[19] = 128;  // button 20
    pad.di.Buttons[28] = 128;  // beyond the word's 28 buttons
    // POV is read in hundredths of a degree: 4500 is 45 degrees, up and right.
    pad.di.POV[0] = 4500;      // up and right
    pad.di.Y = 1000;           // down, from the stick
    EXPECT_EQ(kit::PadButtonBit(20), 0x800000u);
    EXPECT_EQ(kit::GetJoypadInputState(kit::kInputPad1),
              kit::kPadInputUp | kit::kPadInputRight | kit::kPadInputDown | 0x10u | 0x800000u);
    EXPECT_EQ(kit::GetJoypadInputState(kit::kInputKeyPad1), kit::GetJoypadInputState(kit::kInputPad1));
}

TEST_F(JoypadTest, AMissingPadReadsAsNothingPressedAndFails) {
    AddPad(kit::kPadTypeDualShock4);
    kit::JoypadDirectInputState di;
    di.X = 5;
    kit::JoypadXInputState xi;
    xi.LeftTrigger = 9;
    // Only pad 1 exists, so pad 2, 0, 17 and -1 all miss. The preset di.X = 5 and xi.LeftTrigger =
    // 9 show that a failed read still clears its output.
    for (const int inputType : {kit::kInputPad2, 0, 17, -1}) {
        SCOPED_TRACE(inputType);
        EXPECT_EQ(kit::GetJoypadInputState(inputType), 0u);
        EXPECT_EQ(kit::GetJoypadDirectInputState(inputType, &di), -1);
        EXPECT_EQ(di.X, 0);
        EXPECT_EQ(di.POV[0], -1);
        EXPECT_EQ(kit::GetJoypadType(inputType), -1);
        EXPECT_EQ(kit::CheckJoypadXInput(inputType), 0);
        EXPECT_EQ(kit::GetJoypadName(inputType, nullptr, nullptr), -1);
    }
    // The first pad is there, but is not an XInput pad.
    EXPECT_EQ(kit::GetJoypadXInputState(kit::kInputPad1, &xi), -1);
    EXPECT_EQ(xi.LeftTrigger, 0);
    EXPECT_EQ(kit::GetJoypadType(kit::kInputPad1), kit::kPadTypeDualShock4);
    EXPECT_EQ(kit::GetJoypadNum(), 1);
}

TEST_F(JoypadTest, XInputPadGivesItsRecordRaw) {
    kit::JoypadReading& pad = AddPad(kit::kPadTypeXbox360);
    pad.xinput = true;
    pad.xi.LeftTrigger = 200;
    // A value of 100 would fall inside a stick dead zone, yet comes back unchanged.
    pad.xi.ThumbLX = 100;  // no dead zone on the XInput record
    pad.xi.Buttons[kit::kXInputButtonA] = 1;
    kit::JoypadXInputState xi;
    ASSERT_EQ(kit::GetJoypadXInputState(kit::kInputKeyPad1, &xi), 0);
    EXPECT_EQ(xi.LeftTrigger, 200);
    EXPECT_EQ(xi.ThumbLX, 100);
    EXPECT_EQ(xi.Buttons[kit::kXInputButtonA], 1);
    EXPECT_EQ(kit::CheckJoypadXInput(kit::kInputKeyPad1), 1);
    std::string instance;
    std::string product;
    EXPECT_EQ(kit::GetJoypadName(kit::kInputPad1, &instance, &product), 0);
    EXPECT_EQ(instance, "Fake Pad 1");
}

}  // namespace
