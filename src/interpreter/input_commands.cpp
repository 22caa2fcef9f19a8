// Input simulation (125) and input enabling (126): both act on `CurrentInput` and finish at once.
//
// Element 1 is a word whose top four bits choose what is addressed: 0 the game buttons (by the
// button bits below), 1 one keyboard key or (126) the keyboard, mouse and pad as a whole, 2 the
// mouse (125 only). Keys are numbered 100 + the kit's key code, as in the key configuration.
#include <algorithm>
#include <array>
#include <cstdint>

#include "interpreter/event_interpreter.h"
#include "state/input_state.h"

namespace {

constexpr int32_t kKindButtons = 0;
constexpr int32_t kKindKeyboard = 1;
constexpr int32_t kKindMouse = 2;

constexpr int32_t kFirstKeyNumber = 100;
constexpr int32_t kLastKeyNumber = 355;

// 126, game buttons: the button stays for windows and commands but not for the hero (0x100), or
// is switched off completely (0x200).
constexpr int32_t kKeepForCommandsOnly = 0x100;
constexpr int32_t kSwitchOff = 0x200;
// 126, keyboard kind: switch off instead of on.
constexpr int32_t kKeyboardOff = 0x100;

// 125, mouse kind.
constexpr int32_t kMouseLeftBit = 0x1;
constexpr int32_t kMouseRightBit = 0x2;
constexpr int32_t kMouseMiddleBit = 0x4;
constexpr int32_t kMousePositionBit = 0x8;
constexpr int32_t kMouseWheelBit = 0x10;

int32_t KindOf(int32_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word) >> 28); }

// The key code (0..255) of a key number; numbers outside 100..355 count as the nearer end.
size_t KeyCodeOf(int32_t keyNumber) {
    return static_cast<size_t>(std::clamp(keyNumber, kFirstKeyNumber, kLastKeyNumber) - kFirstKeyNumber);
}

// One game button: its bit in element 1 and its three flags.
struct ButtonFlags {
    int32_t bit;
    uint8_t InputState::*simulated;
    uint8_t InputState::*enabled;
    uint8_t InputState::*usable;
};
constexpr std::array<ButtonFlags, 7> kButtons{{
    {0x1, &InputState::SimConfirm, &InputState::ConfirmEnabled, &InputState::ConfirmUsable},
    {0x2, &InputState::SimCancel, &InputState::CancelEnabled, &InputState::CancelUsable},
    {0x4, &InputState::SimSub, &InputState::SubEnabled, &InputState::SubUsable},
    {0x10, &InputState::SimDown, &InputState::DownEnabled, &InputState::DownUsable},
    {0x20, &InputState::SimLeft, &InputState::LeftEnabled, &InputState::LeftUsable},
    {0x40, &InputState::SimRight, &InputState::RightEnabled, &InputState::RightUsable},
    {0x80, &InputState::SimUp, &InputState::UpEnabled, &InputState::UpUsable},
}};

}  // namespace

bool EventInterpreter::CmdSimulateInput() {
    InputState& in = CurrentInput;
    const int32_t word = Arg(1);
    in.SimUsed = 1;
    switch (KindOf(word)) {
        case kKindButtons:
            for (const ButtonFlags& button : kButtons) {
                if ((word & button.bit) != 0) in.*button.simulated = 1;
            }
            break;
        case kKindKeyboard:
            in.SimKeys[KeyCodeOf(GetNumber(Arg(2)))] = 1;
            break;
        case kKindMouse:
            if ((word & kMouseLeftBit) != 0) in.SimMouseLeft = 1;
            if ((word & kMouseRightBit) != 0) in.SimMouseRight = 1;
            if ((word & kMouseMiddleBit) != 0) in.SimMouseMiddle = 1;
            if ((word & kMousePositionBit) != 0) {
                in.SimMouseX = GetNumber(Arg(2));
                in.SimMouseY = GetNumber(Arg(3));
            }
            if ((word & kMouseWheelBit) != 0) {
                in.SimWheelSet = 1;
                in.SimWheel = GetNumber(Arg(2));
            }
            break;
        default:
            break;
    }
    return true;
}

bool EventInterpreter::CmdSetInputEnabled() {
    InputState& in = CurrentInput;
    const int32_t word = Arg(1);
    switch (KindOf(word)) {
        case kKindButtons: {
            const uint8_t enabled = (word & kSwitchOff) != 0 ? 0 : 1;
            const uint8_t usable = (word & (kSwitchOff | kKeepForCommandsOnly)) != 0 ? 0 : 1;
            for (const ButtonFlags& button : kButtons) {
                if ((word & button.bit) == 0) continue;
                in.*button.enabled = enabled;
                in.*button.usable = usable;
            }
            break;
        }
        case kKindKeyboard: {
            const uint8_t value = (word & kKeyboardOff) != 0 ? 0 : 1;
            switch (word & 0xF) {
                case 0:
                    // -1 is tested on the raw element: a variable holding -1 names key 100.
                    if (Arg(2) == -1) {
                        in.KeyEnabled.fill(value);
                    } else {
                        in.KeyEnabled[KeyCodeOf(GetNumber(Arg(2)))] = value;
                    }
                    break;
                case 1:
                    in.MouseEnabled = value;
                    break;
                case 2:
                    in.PadEnabled = value;
                    break;
                case 3:
                    in.KeyEnabled.fill(value);
                    in.MouseEnabled = value;
                    in.PadEnabled = value;
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return true;
}
