#include "state/input_state.h"

#include <algorithm>
#include <cmath>

#include "common/construction_order.h"
#include "common/globals.h"
#include "platform/system/clock.h"
#include "platform/system/event_pump.h"
#include "platform/input/input_source.h"
#include "platform/input/joypad.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/render/window.h"
#include "state/replay_record.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

constexpr double kPadDeadZone = 0.15;
constexpr uint8_t kTriggerAsButton = 10;  // XInput trigger reading that counts as pressed
constexpr uint32_t kLeftTriggerBit = 0x4000;   // pad button 11
constexpr uint32_t kRightTriggerBit = 0x8000;  // pad button 12
constexpr int kStickThreshold = 50;
constexpr int32_t kSimNotSet = -1000;
constexpr int kKeyboardBase = 100;

// The previous call's values that the newly-pressed forms compare against, and the direction
// repeat counter. Process-wide: a run start resets the record, not these.
struct PreviousCall {
    bool firstCall = true;
    uint8_t up = 0, down = 0, left = 0, right = 0;
    int32_t dir8 = 0;
    uint8_t ctrl = 0, shift = 0, printKey = 0, enter = 0, escape = 0, winKey = 0;
    uint8_t liveConfirm = 0, liveCancel = 0, liveSub = 0, liveFourth = 0;
    uint8_t confirm = 0, cancel = 0, sub = 0, fourth = 0;
    uint8_t f2 = 0, f3 = 0, f4 = 0, f5 = 0, f6 = 0, f7 = 0, f8 = 0, f9 = 0, f10 = 0, f11 = 0, f12 = 0;
    bool activeLast = false;        // the window was active in the previous call
    bool activeBeforeLast = false;  // and in the one before
    int32_t directionRepeat = 0;    // frames the current eight-way direction has been held
};

PreviousCall previous;

uint8_t Newly(uint8_t now, uint8_t before) { return now != 0 && before == 0 ? 1 : 0; }

// A key's edge: its held flag in the record, its newly-pressed flag, and the previous call's
// value that the press is taken against.
struct Edge {
    uint8_t InputState::*held;
    uint8_t InputState::*pressed;
    uint8_t PreviousCall::*before;
};

constexpr Edge kModifierEdges[] = {
    {&InputState::Ctrl, &InputState::CtrlPressed, &PreviousCall::ctrl},
    {&InputState::Shift, &InputState::ShiftPressed, &PreviousCall::shift},
    {&InputState::PrintKey, &InputState::PrintKeyPressed, &PreviousCall::printKey},
    {&InputState::Enter, &InputState::EnterPressed, &PreviousCall::enter},
    {&InputState::WinKey, &InputState::WinKeyPressed, &PreviousCall::winKey},
    {&InputState::Escape, &InputState::EscapePressed, &PreviousCall::escape},
};
constexpr Edge kLiveKeyEdges[] = {
    {&InputState::LiveConfirm, &InputState::LiveConfirmPressed, &PreviousCall::liveConfirm},
    {&InputState::LiveCancel, &InputState::LiveCancelPressed, &PreviousCall::liveCancel},
    {&InputState::LiveSub, &InputState::LiveSubPressed, &PreviousCall::liveSub},
    {&InputState::LiveFourth, &InputState::LiveFourthPressed, &PreviousCall::liveFourth},
};
constexpr Edge kGameKeyEdges[] = {
    {&InputState::Confirm, &InputState::ConfirmPressed, &PreviousCall::confirm},
    {&InputState::Cancel, &InputState::CancelPressed, &PreviousCall::cancel},
    {&InputState::Sub, &InputState::SubPressed, &PreviousCall::sub},
    {&InputState::Fourth, &InputState::FourthPressed, &PreviousCall::fourth},
};
constexpr Edge kDirectionEdges[] = {
    {&InputState::Up, &InputState::UpPressed, &PreviousCall::up},
    {&InputState::Down, &InputState::DownPressed, &PreviousCall::down},
    {&InputState::Left, &InputState::LeftPressed, &PreviousCall::left},
    {&InputState::Right, &InputState::RightPressed, &PreviousCall::right},
};
// The function keys: held while the window is active.
struct FunctionKey {
    int key;
    Edge edge;
};
constexpr FunctionKey kFunctionKeys[] = {
    {kit::kKeyF2, {&InputState::F2, &InputState::F2Pressed, &PreviousCall::f2}},
    {kit::kKeyF3, {&InputState::F3, &InputState::F3Pressed, &PreviousCall::f3}},
    {kit::kKeyF4, {&InputState::F4, &InputState::F4Pressed, &PreviousCall::f4}},
    {kit::kKeyF5, {&InputState::F5, &InputState::F5Pressed, &PreviousCall::f5}},
    {kit::kKeyF6, {&InputState::F6, &InputState::F6Pressed, &PreviousCall::f6}},
    {kit::kKeyF7, {&InputState::F7, &InputState::F7Pressed, &PreviousCall::f7}},
    {kit::kKeyF8, {&InputState::F8, &InputState::F8Pressed, &PreviousCall::f8}},
    {kit::kKeyF9, {&InputState::F9, &InputState::F9Pressed, &PreviousCall::f9}},
    {kit::kKeyF10, {&InputState::F10, &InputState::F10Pressed, &PreviousCall::f10}},
    {kit::kKeyF11, {&InputState::F11, &InputState::F11Pressed, &PreviousCall::f11}},
    {kit::kKeyF12, {&InputState::F12, &InputState::F12Pressed, &PreviousCall::f12}},
};
// The mouse buttons: the simulated press, the kit's button bit, and the record's own held flag
// of the previous call.
struct MouseButton {
    uint8_t InputState::*simulated;
    int bit;
    uint8_t InputState::*before;
    uint8_t InputState::*held;
    uint8_t InputState::*pressed;
};
constexpr MouseButton kMouseButtons[] = {
    {&InputState::SimMouseLeft, kit::kMouseInputLeft, &InputState::MousePrevLeft, &InputState::MouseLeft,
     &InputState::MouseLeftPressed},
    {&InputState::SimMouseRight, kit::kMouseInputRight, &InputState::MousePrevRight, &InputState::MouseRight,
     &InputState::MouseRightPressed},
    {&InputState::SimMouseMiddle, kit::kMouseInputMiddle, &InputState::MousePrevMiddle, &InputState::MouseMiddle,
     &InputState::MouseMiddlePressed},
};

// Each pressed flag from its held flag against the previous call's; the held flag is kept for
// the next call.
template <size_t N>
void TakeEdges(InputState& in, const Edge (&edges)[N]) {
    for (const Edge& edge : edges) {
        in.*edge.pressed = Newly(in.*edge.held, previous.*edge.before);
        previous.*edge.before = in.*edge.held;
    }
}
// The pressed flags only: the previous call's values stay.
template <size_t N>
void PeekEdges(InputState& in, const Edge (&edges)[N]) {
    for (const Edge& edge : edges) in.*edge.pressed = Newly(in.*edge.held, previous.*edge.before);
}

// A configured keyboard code from the system state, which a loaded save may fill with any
// value: outside 100..355 it names no key.
bool KeyHeld(const std::array<uint8_t, 256>& keys, int32_t keyboardCode) {
    const int32_t code = keyboardCode - kKeyboardBase;
    return code >= 0 && code <= 255 && keys[code] != 0;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// The four-way hat reading: a straight direction is taken as it is; a diagonal takes the axis
// that was not held straight before, so sliding along the hat turns the hero.
int32_t HatFourWay(int32_t hat, int32_t straight, int32_t current) {
    switch (hat) {
        case 4500: return straight == 0 ? 9000 : 0;
        case 13500: return straight == 9000 ? 18000 : straight == 18000 ? 9000 : 18000;
        case 22500: return straight == 18000 ? 27000 : 18000;
        case 31500: return straight == 0 ? 27000 : 0;
        default: return current;
    }
}

// The triggers of a pad without XInput, by the pad's kind, when the game asks for them
// (value 146): Nintendo pads have digital triggers on buttons 7 and 8; PlayStation pads
// lay them on Rx and Ry from -1000 released; the others on Rx and Ry from 0.
void DirectInputTriggers(InputState& in) {
    const int type = kit::GetJoypadType(kit::kInputPad1);
    const bool leftDown = in.PadDI.Buttons[6] != 0;
    const bool rightDown = in.PadDI.Buttons[7] != 0;
    if (type >= kit::kPadTypeSwitchJoyConL && type <= kit::kPadTypeSwitchHoriPad) {
        in.StickRX = in.PadDI.Rx;
        in.StickRY = in.PadDI.Ry;
        in.TriggerL = leftDown ? 1000 : 0;
        in.TriggerR = rightDown ? 1000 : 0;
        return;
    }
    in.StickRX = in.PadDI.Z;
    in.StickRY = in.PadDI.Rz;
    if (type >= kit::kPadTypeDualShock3 && type <= kit::kPadTypeDualSense) {
        in.TriggerL = leftDown ? (in.PadDI.Rx + 1000) / 2 : 0;
        in.TriggerR = rightDown ? (in.PadDI.Ry + 1000) / 2 : 0;
        return;
    }
    // A trigger that reports only its button reads full while the button is down.
    in.TriggerL = !leftDown ? 0 : in.PadDI.Rx == 0 ? 1000 : in.PadDI.Rx;
    in.TriggerR = !rightDown ? 0 : in.PadDI.Ry == 0 ? 1000 : in.PadDI.Ry;
}

// Four-way flags, last pressed wins: a direction newly pressed takes the flag; one let go
// hands it to the first still-held direction of its fallback order.
void UpdateFourWay(InputState& in, const uint8_t held[4], const uint8_t newly[4]) {
    uint8_t* const flags[4] = {&in.Only4Up, &in.Only4Down, &in.Only4Left, &in.Only4Right};
    constexpr int kFallback[4][3] = {{1, 2, 3}, {0, 2, 3}, {3, 0, 1}, {2, 0, 1}};
    for (int d = 0; d < 4; ++d) {
        if (newly[d] != 0) {
            for (int other = 0; other < 4; ++other) *flags[other] = other == d ? 1 : 0;
        } else if (held[d] == 0) {
            *flags[d] = 0;
            const bool otherSet = *flags[kFallback[d][0]] != 0 || *flags[kFallback[d][1]] != 0 ||
                                  *flags[kFallback[d][2]] != 0;
            if (otherSet) continue;
            for (const int candidate : kFallback[d]) {
                if (held[candidate] != 0) {
                    *flags[candidate] = 1;
                    break;
                }
            }
        }
    }
}

}  // namespace

[[gnu::init_priority(kConstructInput)]] InputState CurrentInput;

InputState::InputState() { Reset(); }

void InputState::Reset() {
    Wheel = MouseDX = MouseDY = MousePrevX = MousePrevY = 0;
    ConfirmRepeat = CancelRepeat = ConfirmHeldFrames = CancelHeldFrames = 0;
    AxisUp = AxisDown = AxisLeft = AxisRight = 0;
    Keys.fill(0);
    KeysPrev.fill(0);
    PrintKey = PrintKeyPressed = 0;
    PadButtons = 0;
    Escape = EscapePressed = 0;
    StickLX = StickLY = StickRX = StickRY = 0;
    TriggerL = TriggerR = 0;
    AxisZ = AxisX = AxisY = AxisRx = AxisRy = AxisRz = 0;
    ClearSimulatedInput();
    KeyEnabled.fill(1);
    ConfirmEnabled = CancelEnabled = SubEnabled = UpEnabled = DownEnabled = LeftEnabled = RightEnabled = 1;
    ConfirmUsable = CancelUsable = SubUsable = UpUsable = DownUsable = LeftUsable = RightUsable = 1;
    MouseEnabled = PadEnabled = 1;
    HatTrusted = 1;
    HatRaw = HatStraight = Hat4 = -1;
}

void InputState::ClearSimulatedInput() {
    SimConfirm = SimCancel = SimSub = SimUp = SimDown = SimLeft = SimRight = 0;
    SimKeys.fill(0);
    SimMouseLeft = SimMouseMiddle = SimMouseRight = 0;
    SimWheelSet = 0;
    SimUsed = 0;
    SimMouseX = SimMouseY = SimWheel = kSimNotSet;
}

void InputState::FirstPoll() {
    HatTrusted = 1;
    kit::ProcessMessage();
    kit::JoypadDirectInputState pad;
    kit::GetJoypadDirectInputState(kit::kInputPad1, &pad);
    if (pad.POV[0] != -1) HatTrusted = 0;
}

void InputState::UpdateInput() {
    const SystemState& system = CurrentSystemState;

    // A replay that has ended changes nothing until the main loop has left the run.
    if (ReplayPlayback != 0 && ReplayEnded != 0) return;

    // Directions and modifiers start from nothing each frame.
    Up = Down = Left = Right = Ctrl = Shift = Escape = 0;
    const bool active = kit::GetInputActiveFlag() != 0;
    if (previous.firstCall) {
        kit::SetJoypadDeadZone(kit::kInputPad1, kPadDeadZone);
        previous.firstCall = false;
    }

    // The pad. Its DirectInput record is read once here and serves the analog values and
    // the hat below: nothing can change it within the update.
    PadButtons = 0;
    bool xinput = false;
    const bool padRead = active && PadEnabled != 0;
    if (padRead) {
        PadButtons = kit::GetJoypadInputState(kit::kInputPad1);
        kit::GetJoypadDirectInputState(kit::kInputPad1, &PadDI);
        xinput = kit::GetJoypadXInputState(kit::kInputPad1, &PadXI) == 0;
        if (xinput) {
            if (PadXI.LeftTrigger >= kTriggerAsButton) PadButtons |= kLeftTriggerBit;
            if (PadXI.RightTrigger >= kTriggerAsButton) PadButtons |= kRightTriggerBit;
        }
        if (PadDI.POV[0] == -1) HatTrusted = 1;
    } else {
        PadDI = kit::JoypadDirectInputState{};
        std::fill(std::begin(PadDI.POV), std::end(PadDI.POV), 0);
        PadDI.POV[0] = -1;
    }

    // The keyboard, and the inactive-time bookkeeping of the run.
    KeysPrev = Keys;
    if (!active) {
        CurrentRun.InactiveFlag = 1;
        CurrentRun.InactiveSinceMs = kit::GetNowCount();
    }
    Keys.fill(0);
    kit::GetHitKeyStateAll(KeysAlways);
    if (active) {
        Keys = KeysAlways;
        if (CurrentRun.InactiveFlag != 0) {
            kit::GetMouseWheelRotVol();  // turns made while inactive are not the game's
            const auto since = static_cast<uint32_t>(CurrentRun.InactiveSinceMs);
            CurrentRun.InactiveTotalMs += static_cast<int32_t>(static_cast<uint32_t>(kit::GetNowCount()) - since);
        }
    }
    CurrentRun.InactiveFlag = 0;

    // Analog values.
    if (padRead) {
        StickLX = PadDI.X;
        StickLY = PadDI.Y;
        AxisZ = PadDI.Z;
        AxisX = PadDI.X;
        AxisY = PadDI.Y;
        AxisRx = PadDI.Rx;
        AxisRy = PadDI.Ry;
        AxisRz = PadDI.Rz;
        StickRX = PadDI.Rx;
        StickRY = PadDI.Ry;
        if (xinput) {
            TriggerL = PadXI.LeftTrigger * 1000 / 255;
            TriggerR = PadXI.RightTrigger * 1000 / 255;
        } else {
            TriggerL = TriggerR = -1;
            if (system.PadsThroughDirectInput >= 1) DirectInputTriggers(*this);
        }
    } else {
        StickLX = StickLY = StickRX = StickRY = AxisZ = 0;
        TriggerL = TriggerR = -1;
    }

    // The hat.
    if (padRead) {
        HatRaw = PadDI.POV[0];
        if (HatRaw == 0 || HatRaw == 9000 || HatRaw == 18000 || HatRaw == 27000) {
            HatStraight = Hat4 = HatRaw;
        } else {
            Hat4 = HatFourWay(HatRaw, HatStraight, Hat4);
        }
    } else {
        PadDI.POV[0] = -1;
        HatRaw = HatStraight = Hat4 = -1;
    }

    // Enable flags and simulated keys.
    for (size_t k = 0; k < Keys.size(); ++k) {
        Keys[k] = (Keys[k] != 0 && KeyEnabled[k] != 0) || SimKeys[k] != 0 ? 1 : 0;
    }
    SimEnterThisFrame = SimKeys[kit::kKeyReturn];

    // The left stick in tenths of a degree: 0 right, 900 down, 1800 left, 2700 up.
    const int32_t angle =
        (2700 - static_cast<int32_t>(std::atan2(static_cast<double>(StickLX), static_cast<double>(-StickLY)) /
                                     -3.1415926535 * 1800)) %
        3600;
    const auto magnitude = static_cast<int32_t>(
        std::sqrt(static_cast<double>(StickLX) * StickLX + static_cast<double>(StickLY) * StickLY));
    Dir8 = Dir4 = 0;

    if (ReplayPlayback == 0) {
        // Directions: simulated, or from the stick and keys (each gated by its enable flag),
        // or from the hat.
        const bool stick = system.StickDirectionInput != 0 && magnitude >= kStickThreshold;
        const bool hatOn = HatTrusted != 0 && system.PovDirectionInput != 0;
        const auto hat = static_cast<uint32_t>(HatRaw);
        const auto device = [&](uint8_t enabled, bool stickInRange, int key1, int key2) {
            return active && enabled != 0 && ((stick && stickInRange) || Keys[key1] != 0 || Keys[key2] != 0);
        };
        Up = SimUp != 0 || device(UpEnabled, InRange(angle, 2025, 3375), kit::kKeyUp, kit::kKeyNumpad8) ||
             (hatOn && (hat <= 4500 || (hat >= 31500 && hat <= 36000)));
        Down = SimDown != 0 || device(DownEnabled, InRange(angle, 225, 1575), kit::kKeyDown, kit::kKeyNumpad2) ||
               (hatOn && hat >= 13500 && hat <= 22500);
        Left = SimLeft != 0 || device(LeftEnabled, InRange(angle, 1125, 2475), kit::kKeyLeft, kit::kKeyNumpad4) ||
               (hatOn && hat >= 22500 && hat <= 31500);
        Right = SimRight != 0 ||
                device(RightEnabled, InRange(angle, 0, 675) || InRange(angle, 2925, 3599), kit::kKeyRight,
                       kit::kKeyNumpad6) ||
                (hatOn && hat >= 4500 && hat <= 13500);

        // Mouse buttons: a press that starts outside the screen is ignored, a button held
        // while the cursor leaves it stays held.
        MouseLeft = MouseRight = MouseMiddle = 0;
        MouseLeftPressed = MouseRightPressed = MouseMiddlePressed = 0;
        const bool mouseRead = active && MouseEnabled != 0;
        int buttons = 0;
        if (mouseRead) {
            kit::GetMousePoint(&MouseX, &MouseY);
            buttons = kit::GetMouseInput();
        } else {
            // The cursor is not read: it stays where it was. MouseX and MouseY hold it scaled
            // down already, and scaling them once more every frame would walk the cursor to
            // the corner while the window is inactive.
            MouseX = MouseRawX;
            MouseY = MouseRawY;
        }
        if (SimMouseX != kSimNotSet) MouseX = SimMouseX;
        if (SimMouseY != kSimNotSet) MouseY = SimMouseY;
        const bool inside = InRange(MouseX, 0, ScreenWidth) && InRange(MouseY, 0, ScreenHeight);
        for (const MouseButton& b : kMouseButtons) {
            uint8_t& before = this->*b.before;
            uint8_t& held = this->*b.held;
            held = this->*b.simulated != 0 || (mouseRead && (buttons & b.bit) != 0 && (inside || before != 0)) ? 1 : 0;
            this->*b.pressed = Newly(held, before);
            before = held;
        }

        // The wheel: turns read in the first two calls after the window became active are
        // dropped.
        if (SimWheelSet != 0) {
            Wheel = SimWheel;
        } else if (mouseRead) {
            Wheel = kit::GetMouseWheelRotVol();
            if (!(previous.activeLast && previous.activeBeforeLast)) Wheel = 0;
        } else {
            Wheel = 0;
        }

        // The cursor shows over the window's frame and hides over the game screen, when the
        // game hides it.
        MouseRawX = MouseX;
        MouseRawY = MouseY;
        if (system.MouseCursorVisible == 0) {
            if (!active) {
                kit::SetMouseDispFlag(1);
            } else if (MouseRawY < -1 && kit::GetMouseDispFlag() == 0) {
                kit::SetMouseDispFlag(1);
            } else if (MouseRawY >= 0 && kit::GetMouseDispFlag() != 0) {
                kit::SetMouseDispFlag(0);
            }
        }

        // Into game-screen pixels.
        MouseX = std::clamp(MouseX, 0, ScreenWidth);
        MouseY = std::clamp(MouseY, 0, ScreenHeight);
        if (ScreenScale >= 2) {
            MouseX /= ScreenScale;
            MouseY /= ScreenScale;
        }
        MouseDX = MouseX - MousePrevX;
        MouseDY = MouseY - MousePrevY;
        MousePrevX = MouseX;
        MousePrevY = MouseY;

        // Modifier keys.
        if (active) {
            Ctrl = Keys[kit::kKeyLControl] != 0 || Keys[kit::kKeyRControl] != 0;
            Shift = Keys[kit::kKeyLShift] != 0 || Keys[kit::kKeyRShift] != 0;
            PrintKey = Keys[kit::kKeySysRq] != 0 || Keys[kit::kKeyScroll] != 0 || Keys[kit::kKeyPause] != 0;
            Alt = Keys[kit::kKeyLAlt] != 0 || Keys[kit::kKeyRAlt] != 0;
            Enter = Keys[kit::kKeyReturn] != 0;
            WinKey = KeysAlways[kit::kKeyLWin] != 0 || KeysAlways[kit::kKeyRWin] != 0;
        } else {
            Ctrl = Shift = PrintKey = Alt = Enter = WinKey = 0;
        }
        Escape = Keys[kit::kKeyEscape] != 0;
        TakeEdges(*this, kModifierEdges);

        // Game keys from the devices, recorded for replay.
        LiveConfirm = SimConfirm != 0 ||
                      (ConfirmEnabled != 0 &&
                       ((PadButtons & static_cast<uint32_t>(system.PadConfirmButton)) != 0 ||
                        KeyHeld(Keys, system.KeyboardConfirmKey) || Keys[kit::kKeyReturn] != 0 ||
                        Keys[kit::kKeySpace] != 0 || Keys[kit::kKeyNumpadEnter] != 0));
        LiveCancel = SimCancel != 0 ||
                     (CancelEnabled != 0 &&
                      ((PadButtons & static_cast<uint32_t>(system.PadCancelButton)) != 0 ||
                       KeyHeld(Keys, system.KeyboardCancelKey) || Keys[kit::kKeyNumpad0] != 0 ||
                       Keys[kit::kKeyInsert] != 0 || Keys[kit::kKeyEscape] != 0 || Keys[kit::kKeyBack] != 0));
        LiveSub = SimSub != 0 ||
                  (SubEnabled != 0 && ((PadButtons & static_cast<uint32_t>(system.PadSubButton)) != 0 ||
                                       Keys[kit::kKeyLShift] != 0 || Keys[kit::kKeyRShift] != 0 ||
                                       KeyHeld(Keys, system.KeyboardSubKey)));
        LiveFourth = active && (PadButtons & kLeftTriggerBit) != 0;
        TakeEdges(*this, kLiveKeyEdges);
        Confirm = LiveConfirm;
        Cancel = LiveCancel;
        Sub = LiveSub;
        Fourth = LiveFourth;
        CurrentReplay.RecordFrame(static_cast<uint8_t>(Up | Down << 1 | Left << 2 | Right << 3 | Confirm << 4 |
                                                       Cancel << 5 | Sub << 6 | Fourth << 7));
    } else {
        // Playback: the live keys serve only the main loop's fast-forward and stop, and are
        // pressed against the last live update; the game keys come from the record.
        LiveConfirm = (PadButtons & static_cast<uint32_t>(system.PadConfirmButton)) != 0 ||
                      KeyHeld(Keys, system.KeyboardConfirmKey) || Keys[kit::kKeyReturn] != 0 ||
                      Keys[kit::kKeySpace] != 0;
        LiveCancel = (PadButtons & static_cast<uint32_t>(system.PadCancelButton)) != 0 ||
                     KeyHeld(Keys, system.KeyboardCancelKey) || Keys[kit::kKeyNumpad0] != 0 ||
                     Keys[kit::kKeyInsert] != 0 || Keys[kit::kKeyKanji] != 0 || Keys[kit::kKeyEscape] != 0 ||
                     Keys[kit::kKeyBack] != 0;
        LiveSub = (PadButtons & static_cast<uint32_t>(system.PadSubButton)) != 0 || Keys[kit::kKeyLShift] != 0 ||
                  Keys[kit::kKeyRShift] != 0 || KeyHeld(Keys, system.KeyboardSubKey);
        LiveFourth = 0;
        PeekEdges(*this, kLiveKeyEdges);
        CurrentReplay.PlayFrame(Up, Down, Left, Right, Confirm, Cancel, Sub, Fourth);
    }

    // Game keys pressed and held.
    TakeEdges(*this, kGameKeyEdges);
    ConfirmHeldFrames = Confirm != 0 ? ConfirmHeldFrames + 1 : 0;
    CancelHeldFrames = Cancel != 0 ? CancelHeldFrames + 1 : 0;

    // Axis flags, last pressed wins; pressed together, down and right win.
    TakeEdges(*this, kDirectionEdges);
    const uint8_t upNew = UpPressed, downNew = DownPressed, leftNew = LeftPressed, rightNew = RightPressed;
    const auto axis = [](uint8_t firstHeld, uint8_t firstNew, uint8_t secondHeld, uint8_t secondNew,
                         uint8_t& firstFlag, uint8_t& secondFlag) {
        if (firstNew != 0) {
            firstFlag = 1;
            secondFlag = 0;
        } else if (firstHeld == 0) {
            firstFlag = 0;
            if (secondHeld != 0) secondFlag = 1;
        }
        if (secondNew != 0) {
            firstFlag = 0;
            secondFlag = 1;
        } else if (secondHeld == 0) {
            secondFlag = 0;
            if (firstHeld != 0) firstFlag = 1;
        }
    };
    axis(Up, upNew, Down, downNew, AxisUp, AxisDown);
    axis(Left, leftNew, Right, rightNew, AxisLeft, AxisRight);

    // The eight-way direction and its two components.
    ++previous.directionRepeat;
    if (AxisUp != 0) {
        Dir8 = AxisLeft != 0 ? 7 : AxisRight != 0 ? 9 : 8;
    } else if (AxisDown != 0) {
        Dir8 = AxisLeft != 0 ? 1 : AxisRight != 0 ? 3 : 2;
    } else if (AxisLeft != 0) {
        Dir8 = 4;
    } else if (AxisRight != 0) {
        Dir8 = 6;
    } else {
        previous.directionRepeat = 0;
    }
    DirV = AxisUp != 0 ? 8 : AxisDown != 0 ? 2 : 0;
    DirH = AxisLeft != 0 ? 4 : AxisRight != 0 ? 6 : 0;
    if (Dir8 != previous.dir8) previous.directionRepeat = 0;

    // Four-way flags.
    const uint8_t held[4] = {Up, Down, Left, Right};
    const uint8_t newly[4] = {upNew, downNew, leftNew, rightNew};
    UpdateFourWay(*this, held, newly);
    Dir4 = Only4Right != 0 ? 6 : Only4Left != 0 ? 4 : Only4Down != 0 ? 2 : Only4Up != 0 ? 8 : 0;

    // Newly-pressed directions.
    Dir4Pressed = rightNew != 0 ? 6 : leftNew != 0 ? 4 : downNew != 0 ? 2 : upNew != 0 ? 8 : 0;
    Dir8Changed = Dir8 != previous.dir8 ? Dir8 : 0;
    DirVPressed = (DirV == 2 && downNew != 0) || (DirV == 8 && upNew != 0) ? DirV : 0;
    DirHPressed = (DirH == 4 && leftNew != 0) || (DirH == 6 && rightNew != 0) ? DirH : 0;
    Dir4Repeat = Dir4Pressed;
    Dir8Repeat = Dir8Changed;
    DirVRepeat = DirVPressed;
    DirHRepeat = DirHPressed;

    // Key repeat, in frames of the game's rate. Start-up derives TicksPerFrame as 60 / the
    // frame rate, which is 0 for a rate above 60; such a game is taken at one tick a frame.
    const int ticks = std::max(1, TicksPerFrame);
    const int32_t delay = std::max(1, system.KeyRepeatFirstWait / ticks);
    const int32_t interval = std::max(1, system.KeyRepeatNextWait / ticks);
    const auto repeats = [delay, interval](int32_t n) {
        return n == delay || (n > delay && (n - delay) % interval == 0);
    };
    ConfirmRepeat = repeats(ConfirmHeldFrames) ? 1 : 0;
    CancelRepeat = repeats(CancelHeldFrames) ? 1 : 0;
    if (repeats(previous.directionRepeat)) {
        Dir4Repeat = Dir4;
        Dir8Repeat = Dir8;
        DirVRepeat = DirV;
        DirHRepeat = DirH;
    }

    // What the next call compares against.
    previous.dir8 = Dir8;

    // Function keys.
    const uint8_t f10Before = previous.f10;
    for (const FunctionKey& f : kFunctionKeys) {
        this->*f.edge.held = active && Keys[static_cast<size_t>(f.key)] != 0 ? 1 : 0;
        this->*f.edge.pressed = Newly(this->*f.edge.held, previous.*f.edge.before);
        previous.*f.edge.before = this->*f.edge.held;
    }
    F10Released = f10Before != 0 && F10 == 0 ? 1 : 0;

    previous.activeBeforeLast = previous.activeLast;
    previous.activeLast = active;

    // A simulated press lasts exactly one update.
    ClearSimulatedInput();
}
