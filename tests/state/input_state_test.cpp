/*
 * Checks how UpdateInput turns raw keyboard, pad, mouse and window-activity readings into the
 * game's input record. It covers held and pressed flags, key repeat, direction priority, stick and
 * hat directions, mouse clipping and scaling, simulated presses, pad button bits and triggers.
 * Each test scripts a FakeInput and a FakeClock held in the fixture, steps the global CurrentInput
 * one frame at a time and reads its fields. The input record, run state, replay record and screen
 * size are globals shared by all tests, so SetUp and TearDown put them back. Replay recording and
 * playback go through the same update, switched by ReplayPlayback and fed by CurrentReplay.
 */
#include "state/input_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "platform/system/clock.h"
#include "platform/input/input_source.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "state/replay_record.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/error_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"

namespace {

// Drives CurrentInput frame by frame from a scripted input source.
class InputStateTest : public testing::Test {
protected:
    // Every global the update reads is set before the first frame. These values are the baseline
    // that individual tests change.
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TicksPerFrame = 1;
        UiLanguage = 1;
        CurrentSystemState = SystemState{};
        CurrentRun = RunState{};
        ReplayPlayback = 0;
        ReplayEnded = 0;
        CurrentReplay = ReplayRecord{};
        CurrentInput.Reset();
        // The previous-call values live beside the record; two idle frames settle them.
        Frame();
        Frame();
    }
    void TearDown() override {
        ScreenScale = 1;  // one test draws at scale 2
        ReplayPlayback = 0;
        ReplayEnded = 0;
        CurrentRun = RunState{};
        CurrentInput.Reset();
    }

    // Runs one update and returns the global record, so a reference a test keeps sees every later
    // frame's values.
    InputState& Frame() {
        CurrentInput.UpdateInput();
        return CurrentInput;
    }

    // A pad whose axes reach the input state as given (no dead zone).
    kit::JoypadReading& AddPad(int type = kit::kPadTypeOther) {
        input_.pads.emplace_back();
        input_.pads.back().type = type;
        input_.pads.back().stickAxes = 0;
        return input_.pads.back();
    }

    FakeInput input_;
    // Declared after input_ because members initialise in declaration order and this guard takes
    // input_ in its initialiser. The clock guard below follows the same rule.
    kit::ScopedInputSource scopedInput_{input_};
    FakeClock clock_{1'000'000'000};
    kit::ScopedClock scopedClock_{clock_};
    ruvo_test::ScopedErrorRecorder errors_;
};

// With one tick a frame, the first repeat comes 16 frames into the hold and then one every 5
// frames. Two ticks a frame reach the first repeat at frame 8 and then repeat every 2 frames. Zero
// ticks a frame is counted as one, so that case gives the same frames as the first.
TEST_F(InputStateTest, HeldConfirmRepeatsAfterTheFirstWaitThenEveryNextWait) {
    struct Case {
        int ticksPerFrame;
        std::vector<int> repeatFrames;  // held frames with ConfirmRepeat, up to frame 26
    };
    const Case kCases[] = {
        {1, {16, 21, 26}},
        {2, {8, 10, 12, 14, 16, 18, 20, 22, 24, 26}},
        {0, {16, 21, 26}},  // a frame rate above 60 leaves 0 ticks a frame: taken as 1
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ticksPerFrame);
        TicksPerFrame = c.ticksPerFrame;
        // Releasing everything and running a frame starts each case from an idle key, so the first
        // held frame is a fresh press.
        input_.ReleaseAll();
        Frame();
        input_.Hold(kit::kKeyZ);
        std::vector<int> repeats;
        for (int frame = 1; frame <= 26; ++frame) {
            const InputState& in = Frame();
            // ConfirmHeldFrames counts frames, not ticks, whatever TicksPerFrame is.
            ASSERT_EQ(in.ConfirmHeldFrames, frame);
            EXPECT_EQ(in.ConfirmPressed, frame == 1 ? 1 : 0);
            if (in.ConfirmRepeat != 0) repeats.push_back(frame);
        }
        EXPECT_EQ(repeats, c.repeatFrames);
    }
}

// A held direction repeats on the press itself and then follows the same 16-frame first wait and
// 5-frame step as Confirm.
TEST_F(InputStateTest, HeldDirectionRepeatsSixteenFramesAfterThePress) {
    input_.Hold(kit::kKeyDown);
    std::vector<int> repeats;
    for (int frame = 0; frame <= 26; ++frame) {
        const InputState& in = Frame();
        // As these tests use them, direction values follow a numeric keypad: 2 down, 4 left, 6
        // right, 8 up and 3 down-right.
        EXPECT_EQ(in.Dir4, 2);
        if (in.Dir4Repeat != 0) repeats.push_back(frame);
    }
    EXPECT_EQ(repeats, (std::vector<int>{0, 16, 21, 26}));  // frame 0 is the press itself
}

// On one axis the newest press wins, and releasing it falls back to the key still held.
TEST_F(InputStateTest, LastPressedDirectionWinsOnAnAxis) {
    input_.Hold(kit::kKeyRight);
    EXPECT_EQ(Frame().Dir8, 6);
    input_.Hold(kit::kKeyLeft);
    InputState& in = Frame();
    EXPECT_EQ(in.Dir8, 4);
    EXPECT_EQ(in.AxisLeft, 1);
    EXPECT_EQ(in.AxisRight, 0);
    EXPECT_EQ(in.Dir4, 4);
    EXPECT_EQ(in.Dir4Pressed, 4);
    input_.Hold(kit::kKeyLeft, false);
    // With left released, the held right key takes over again. Dir8 turns back to 6 and
    // Dir8Changed reports it, but RightPressed stays 0 because right was not newly pressed.
    Frame();
    EXPECT_EQ(in.Dir8, 6);
    EXPECT_EQ(in.AxisRight, 1);
    EXPECT_EQ(in.Dir4, 6);
    EXPECT_EQ(in.RightPressed, 0);
    EXPECT_EQ(in.Dir4Pressed, 0);
    EXPECT_EQ(in.Dir8Changed, 6);

    // Pressed in the same frame, down and right win.
    input_.ReleaseAll();
    // Starting from all keys up makes the four keys that follow arrive in a single frame.
    Frame();
    input_.Hold(kit::kKeyUp);
    input_.Hold(kit::kKeyDown);
    input_.Hold(kit::kKeyLeft);
    input_.Hold(kit::kKeyRight);
    Frame();
    // With no newest key on either axis, down and right win, giving 3.
    EXPECT_EQ(in.Dir8, 3);
    EXPECT_EQ(in.DirV, 2);
    EXPECT_EQ(in.DirH, 6);
}

// Stick angles are in tenths of a degree, 0 along +X and rising towards +Y, which is down. So (40,
// -40) lies at 3150 and counts as both up and right, while (-940, -342) lies at 2000 and gives
// left only. A magnitude of 50 is the least that counts.
TEST_F(InputStateTest, StickGivesDirectionsByAngleOnceFarEnoughOut) {
    struct Case {
        const char* what;
        int x, y;
        uint8_t up, down, left, right;
    };
    constexpr Case kCases[] = {
        {"right", 1000, 0, 0, 0, 0, 1},
        {"down", 0, 1000, 0, 1, 0, 0},
        {"left", -1000, 0, 0, 0, 1, 0},
        {"up", 0, -1000, 1, 0, 0, 0},
        {"upper right, angle 3150", 40, -40, 1, 0, 0, 1},
        {"lower left, angle 1350", -40, 40, 0, 1, 1, 0},
        {"magnitude 50", 50, 0, 0, 0, 0, 1},
        {"magnitude 49", 49, 0, 0, 0, 0, 0},
        {"just off up, angle 2000", -940, -342, 0, 0, 1, 0},
    };
    kit::JoypadReading& pad = AddPad();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a centred stick and an idle frame, so the case's reading is the
        // only change.
        pad.di = kit::JoypadDirectInputState{};
        Frame();
        pad.di.X = c.x;
        pad.di.Y = c.y;
        const InputState& in = Frame();
        EXPECT_EQ(in.Up, c.up);
        EXPECT_EQ(in.Down, c.down);
        EXPECT_EQ(in.Left, c.left);
        EXPECT_EQ(in.Right, c.right);
    }
    // With StickDirectionInput off, the stick no longer drives the four directions.
    CurrentSystemState.StickDirectionInput = 0;
    pad.di.X = 1000;
    pad.di.Y = 0;
    EXPECT_EQ(Frame().Right, 0);
}

// A diagonal hat reading is turned onto one axis. After up (0) it turns to right (9000), and after
// right it turns to up. The first diagonal still sets both Up and Right.
TEST_F(InputStateTest, HatDiagonalTurnsToTheAxisNotHeldBefore) {
    kit::JoypadReading& pad = AddPad();
    pad.di.POV[0] = 0;
    EXPECT_EQ(Frame().Hat4, 0);
    pad.di.POV[0] = 4500;
    InputState& in = Frame();
    EXPECT_EQ(in.Hat4, 9000);
    EXPECT_EQ(in.Up, 1);
    EXPECT_EQ(in.Right, 1);
    pad.di.POV[0] = 9000;
    Frame();
    pad.di.POV[0] = 4500;
    EXPECT_EQ(Frame().Hat4, 0);
}

// FirstPoll marks the hat untrusted when it is already off centre. It is then ignored until a
// centred reading (-1), and only after that do presses register.
TEST_F(InputStateTest, HatOffCentreAtStartIsIgnoredUntilCentred) {
    kit::JoypadReading& pad = AddPad();
    pad.di.POV[0] = 0;
    CurrentInput.FirstPoll();
    EXPECT_EQ(CurrentInput.HatTrusted, 0);
    EXPECT_EQ(Frame().Up, 0);
    pad.di.POV[0] = -1;
    Frame();
    pad.di.POV[0] = 0;
    EXPECT_EQ(Frame().Up, 1);
}

// A button press counts only when it starts inside the screen; once held, it survives a drag
// off-screen. MouseX is clamped to 0..640 while MouseRawX keeps the device value. MouseDX uses the
// clamped positions, so 320 down to 0 gives -320.
TEST_F(InputStateTest, MousePressMustStartOnTheScreenButMayDragOff) {
    input_.mouseX = 700;  // beyond the 640-pixel screen
    input_.mouseY = 100;
    input_.mouseButtons = kit::kMouseInputLeft;
    InputState& in = Frame();
    EXPECT_EQ(in.MouseLeft, 0);
    EXPECT_EQ(in.MouseLeftPressed, 0);
    EXPECT_EQ(in.MouseX, 640);
    EXPECT_EQ(in.MouseRawX, 700);

    input_.mouseButtons = 0;
    input_.mouseX = 320;
    Frame();
    // The pointer is back on the screen, so this press registers, and the middle button is read in
    // the same frame.
    input_.mouseButtons = kit::kMouseInputLeft | kit::kMouseInputMiddle;
    Frame();
    EXPECT_EQ(in.MouseLeft, 1);
    EXPECT_EQ(in.MouseLeftPressed, 1);
    EXPECT_EQ(in.MouseMiddle, 1);
    input_.mouseX = -30;
    Frame();
    EXPECT_EQ(in.MouseLeft, 1);
    EXPECT_EQ(in.MouseLeftPressed, 0);
    EXPECT_EQ(in.MouseX, 0);
    EXPECT_EQ(in.MouseDX, -320);
}

// Device pixels are divided by ScreenScale with truncation: 201 / 2 = 100 and 100 / 2 = 50. While
// the window is inactive the position holds and MouseDX is 0.
TEST_F(InputStateTest, MouseIsScaledToGamePixelsAndStaysPutWhileInactive) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 2;
    input_.mouseX = 201;
    input_.mouseY = 100;
    EXPECT_EQ(Frame().MouseX, 100);
    input_.active = false;
    for (int frame = 0; frame < 3; ++frame) {
        const InputState& in = Frame();
        EXPECT_EQ(in.MouseX, 100);
        EXPECT_EQ(in.MouseY, 50);
        EXPECT_EQ(in.MouseDX, 0);
    }
}

// With the window inactive, no device reaches the game keys, pad, stick or mouse. KeysAlways still
// records the keyboard, and TriggerL reads -1. Simulated presses are applied anyway and are
// cleared after the update that uses them.
TEST_F(InputStateTest, InactiveWindowReadsNothingButSimulatedPresses) {
    input_.Hold(kit::kKeyZ);
    input_.Hold(kit::kKeyLControl);
    input_.Hold(kit::kKeyF5);
    input_.Hold(kit::kKeyLWin);
    kit::JoypadReading& pad = AddPad();
    pad.di.Buttons[1] = 128;
    pad.di.X = -1000;
    input_.mouseX = 10;
    input_.mouseY = 10;
    input_.mouseButtons = kit::kMouseInputLeft;
    input_.active = false;

    InputState& in = Frame();
    EXPECT_EQ(in.Keys[kit::kKeyZ], 0);
    EXPECT_EQ(in.KeysAlways[kit::kKeyZ], 1);
    EXPECT_EQ(in.Confirm, 0);
    EXPECT_EQ(in.Ctrl, 0);
    EXPECT_EQ(in.F5, 0);
    EXPECT_EQ(in.WinKey, 0);
    EXPECT_EQ(in.PadButtons, 0u);
    EXPECT_EQ(in.StickLX, 0);
    EXPECT_EQ(in.Left, 0);
    EXPECT_EQ(in.Cancel, 0);
    EXPECT_EQ(in.MouseLeft, 0);
    EXPECT_EQ(in.TriggerL, -1);

    in.SimConfirm = 1;
    in.SimKeys[kit::kKeyA] = 1;
    in.SimMouseLeft = 1;
    in.SimUp = 1;
    Frame();
    EXPECT_EQ(in.Confirm, 1);
    EXPECT_EQ(in.Keys[kit::kKeyA], 1);
    EXPECT_EQ(in.MouseLeft, 1);
    EXPECT_EQ(in.Up, 1);
    Frame();  // a simulated press lasts one update
    EXPECT_EQ(in.Confirm, 0);
    EXPECT_EQ(in.Keys[kit::kKeyA], 0);
    EXPECT_EQ(in.MouseLeft, 0);
}

// KeyEnabled and CancelEnabled block only the devices. A simulated press of the same key or action
// still goes through.
TEST_F(InputStateTest, DisabledKeysAndGameKeysIgnoreTheDevicesOnly) {
    CurrentInput.KeyEnabled[kit::kKeyZ] = 0;
    input_.Hold(kit::kKeyZ);
    InputState& in = Frame();
    EXPECT_EQ(in.Keys[kit::kKeyZ], 0);
    EXPECT_EQ(in.Confirm, 0);
    in.SimKeys[kit::kKeyZ] = 1;
    Frame();
    EXPECT_EQ(in.Keys[kit::kKeyZ], 1);
    EXPECT_EQ(in.Confirm, 1);

    in.CancelEnabled = 0;
    input_.Hold(kit::kKeyX);
    Frame();
    EXPECT_EQ(in.Cancel, 0);
    in.SimCancel = 1;
    EXPECT_EQ(Frame().Cancel, 1);
}

// Pad button k is bit 0x10 << (k - 1), so Buttons[19], which is button 20, sets 0x10 << 19 =
// 0x800000.
TEST_F(InputStateTest, ConfiguredPadButtonTwentyDrivesConfirm) {
    CurrentSystemState.PadConfirmButton = 0x800000;  // button 20, as key configuration 320 stores it
    kit::JoypadReading& pad = AddPad();
    pad.di.Buttons[19] = 128;
    InputState& in = Frame();
    EXPECT_EQ(in.PadButtons, 0x800000u);
    EXPECT_EQ(in.Confirm, 1);
    EXPECT_EQ(in.ConfirmPressed, 1);
}

// XInput triggers become buttons 11 and 12, bits 0x10 << 10 = 0x4000 and 0x10 << 11 = 0x8000.
// Trigger values scale from 0..255 to 0..1000 with truncation, so 10 gives 39 and 255 gives 1000.
// A left trigger of 10 counts as pressed and 9 does not; Fourth follows the left trigger here
// while the right one stays full.
TEST_F(InputStateTest, XInputTriggersCountAsButtonsElevenAndTwelve) {
    kit::JoypadReading& pad = AddPad(kit::kPadTypeXbox360);
    pad.xinput = true;
    pad.xi.LeftTrigger = 10;
    pad.xi.RightTrigger = 255;
    InputState& in = Frame();
    EXPECT_EQ(in.PadButtons, 0x4000u | 0x8000u);
    EXPECT_EQ(in.TriggerL, 39);
    EXPECT_EQ(in.TriggerR, 1000);
    EXPECT_EQ(in.Fourth, 1);
    EXPECT_EQ(in.FourthPressed, 1);
    pad.xi.LeftTrigger = 9;
    Frame();
    EXPECT_EQ(in.Fourth, 0);
}

// The pad type decides which DirectInput axes hold the right stick and the triggers. In the
// DualShock4 case the triggers read Rx and Ry from -1000 up, so Rx 300 maps to (300 + 1000) / 2 =
// 650. Other pads take Rx as it is, 300. The Switch Pro case takes the right stick from Rx and Ry
// and gives its triggers as 1000 or 0 from buttons.
TEST_F(InputStateTest, DirectInputTriggersAreReadByThePadKind) {
    struct Case {
        int type;
        int rightX, rightY, triggerL, triggerR;
    };
    constexpr Case kCases[] = {
        {kit::kPadTypeSwitchProCon, 300, 400, 1000, 0},  // right stick Rx, Ry; digital triggers
        {kit::kPadTypeDualShock4, 100, 200, 650, 0},     // triggers on Rx, Ry from -1000
        {kit::kPadTypeOther, 100, 200, 300, 0},          // triggers on Rx, Ry from 0
    };
    kit::JoypadReading& pad = AddPad();
    pad.di.Z = 100;
    pad.di.Rz = 200;
    pad.di.Rx = 300;
    pad.di.Ry = 400;
    pad.di.Buttons[6] = 128;  // button 7: the left trigger down, the right one up
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        pad.type = c.type;
        const InputState& in = Frame();
        EXPECT_EQ(in.StickRX, c.rightX);
        EXPECT_EQ(in.StickRY, c.rightY);
        EXPECT_EQ(in.TriggerL, c.triggerL);
        EXPECT_EQ(in.TriggerR, c.triggerR);
    }
    // With PadsThroughDirectInput off, the trigger mapping is skipped (TriggerL is -1) and the
    // right stick reads Rx directly.
    CurrentSystemState.PadsThroughDirectInput = 0;
    const InputState& in = Frame();
    EXPECT_EQ(in.TriggerL, -1);
    EXPECT_EQ(in.StickRX, 300);
}

// Wheel turns in the first two updates after the window becomes active are dropped; the third
// update passes them through.
TEST_F(InputStateTest, WheelTurnsRightAfterActivationAreDropped) {
    input_.active = false;
    Frame();
    input_.active = true;
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        input_.wheel = 2;
        EXPECT_EQ(Frame().Wheel, frame <= 2 ? 0 : 2);
    }
}

// Runs are closed when the keys change. Two frames of Z and up append code 2 with value 0x11, and
// State then holds the new, empty key set.
TEST_F(InputStateTest, LivePlayRecordsTheGameKeysOfEveryFrame) {
    CurrentReplay = ReplayRecord{};
    input_.Hold(kit::kKeyZ);
    input_.Hold(kit::kKeyUp);
    Frame();
    Frame();
    input_.ReleaseAll();
    Frame();
    EXPECT_EQ(CurrentReplay.Codes.back(), 2);
    EXPECT_EQ(CurrentReplay.Values.back(), 0x11);
    EXPECT_EQ(CurrentReplay.State, 0);
}

// The record holds a seed marker, 2 frames of 0x11 (up and confirm) and 1 frame of 0x02 (down).
// Game keys come from the record while live keys still read the devices, so the held right key is
// ignored and Z shows only as LiveConfirm. The fourth update runs past the record: ReplayEnded is
// set, one error is reported and the directions clear.
TEST_F(InputStateTest, PlaybackTakesGameKeysFromTheRecordAndLiveKeysFromTheDevices) {
    CurrentReplay.Codes = {250, 2, 1};
    CurrentReplay.Values = {1, 0x11, 0x02};
    ReplayPlayback = 1;
    input_.Hold(kit::kKeyZ);  // the configured confirm key: fast-forward, not a game key
    input_.Hold(kit::kKeyRight);
    InputState& in = Frame();
    EXPECT_EQ(in.Up, 1);
    EXPECT_EQ(in.Right, 0);
    EXPECT_EQ(in.Confirm, 1);
    EXPECT_EQ(in.LiveConfirm, 1);
    EXPECT_EQ(in.Dir8, 8);
    input_.ReleaseAll();
    Frame();
    EXPECT_EQ(in.LiveConfirm, 0);
    EXPECT_EQ(in.Up, 1);
    Frame();
    EXPECT_EQ(in.Down, 1);
    EXPECT_EQ(in.Confirm, 0);
    EXPECT_EQ(ReplayEnded, 0);
    Frame();
    EXPECT_EQ(ReplayEnded, 1);
    EXPECT_EQ(in.Down, 0);
    ASSERT_EQ(errors_.errors().size(), 1u);

    // Once ended, an update changes nothing, simulated presses included.
    in.SimConfirm = 1;
    input_.Hold(kit::kKeyX);
    Frame();
    EXPECT_EQ(in.Cancel, 0);
    EXPECT_EQ(in.SimConfirm, 1);
    // FramesPlayed stays at 4 once playback has ended.
    EXPECT_EQ(CurrentReplay.FramesPlayed, 4);
}

// Either Shift key sets both Shift and Sub, and Scroll Lock sets PrintKey. Function keys get
// pressed and released edges like the game keys.
TEST_F(InputStateTest, ModifiersAndFunctionKeys) {
    input_.Hold(kit::kKeyRShift);
    input_.Hold(kit::kKeyF10);
    input_.Hold(kit::kKeyScroll);
    InputState& in = Frame();
    EXPECT_EQ(in.Shift, 1);
    EXPECT_EQ(in.ShiftPressed, 1);
    EXPECT_EQ(in.Sub, 1);  // either Shift key is the sub key
    EXPECT_EQ(in.PrintKey, 1);
    EXPECT_EQ(in.F10Pressed, 1);
    input_.ReleaseAll();
    Frame();
    EXPECT_EQ(in.F10Released, 1);
    EXPECT_EQ(in.F10, 0);
}

TEST_F(InputStateTest, ReactivationAddsTheInactiveTimeOfTheRun) {
    // The main loop marks the window inactive at a frame's end; the next update that finds the
    // window active again counts the time since.
    CurrentRun.InactiveFlag = 1;
    // The clock moves 2500 ms past the start of the inactive spell, and the update adds exactly
    // that to InactiveTotalMs.
    CurrentRun.InactiveSinceMs = kit::GetNowCount();
    clock_.AdvanceMs(2500);
    input_.wheel = 3;
    Frame();
    EXPECT_EQ(CurrentRun.InactiveTotalMs, 2500);
    EXPECT_EQ(CurrentRun.InactiveFlag, 0);
    EXPECT_EQ(input_.wheel, 0);  // turns made while away are dropped
}

}  // namespace
