// The key input command (123): one value of the game keys, the keyboard, a pad button, the
// mouse, the pad's sticks and hat or a touch point into a variable, read at once or waited for
// until a non-zero value arrives (the runner polls ReadKeyInput every frame while waiting).
#include <cmath>
#include <cstdint>

#include "common/globals.h"
#include "interpreter/event_interpreter.h"
#include "platform/input/touch.h"
#include "state/input_state.h"
#include "state/key_config.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// The option word holds the sub-kind in its low four bits and the kind in bits 8 to 11. Bits 0x10,
// 0x20 and 0x40 let the confirm, cancel and sub keys answer. 0x80 waits for input, and 0x1000
// reads an extra value through argument 3.
constexpr int32_t kOptionConfirm = 0x10;
constexpr int32_t kOptionCancel = 0x20;
constexpr int32_t kOptionSub = 0x40;
constexpr int32_t kOptionWait = 0x80;
constexpr int32_t kOptionExtra = 0x1000;

enum Kind { kGameKeys = 0, kKeyboard = 1, kPadButtons = 2, kMouse = 3, kPadAnalog = 4, kPadHat = 5, kTouch = 6 };

// A missing argument reads as 0.
int32_t ArgOf(const EventCommand& command, size_t i) {
    return i < command.intArgs.size() ? command.intArgs[i] : 0;
}

// Tenths of a degree: right 0, down 900, left 1800, up 2700; 0 for a centred stick.
int32_t StickAngle(int32_t x, int32_t y) {
    if (x == 0 && y == 0) return 0;
    // For a stick at (1, 0), atan2 gives pi/2 and turned is -900, so the angle is 3600 % 3600 = 0
    // (right). At (0, -1) turned is 0, which gives 2700 (up). At (0, 1) it gives 4500 % 3600 = 900
    // (down).
    const double turned = std::atan2(static_cast<double>(x), static_cast<double>(-y)) * 1800.0 / -3.1415926535;
    const int32_t angle = (2700 - static_cast<int32_t>(turned)) % 3600;
    return angle < 0 ? angle + 3600 : angle;
}

int32_t StickLength(int32_t x, int32_t y) {
    // The squares are summed in 64 bits so full-range axes cannot overflow. For example, (3, 4)
    // gives 5.
    const int64_t squares = int64_t{x} * x + int64_t{y} * y;
    return static_cast<int32_t>(std::sqrt(static_cast<double>(squares)));
}

int32_t ReadPadAnalog(int32_t subKind) {
    const InputState& in = CurrentInput;
    // Sub-kinds 1 to 8 read the left and right sticks, 9 to 14 read the triggers and other axes,
    // and any other sub-kind gives 0.
    switch (subKind) {
        case 1: return in.StickLY;
        case 2: return in.StickLX;
        case 3: return StickAngle(in.StickLX, in.StickLY);
        case 4: return StickLength(in.StickLX, in.StickLY);
        case 5: return in.StickRY;
        case 6: return in.StickRX;
        case 7: return StickAngle(in.StickRX, in.StickRY);
        case 8: return StickLength(in.StickRX, in.StickRY);
        case 9: return in.TriggerL;
        case 10: return in.TriggerR;
        case 11: return in.AxisZ;
        case 12: return in.AxisRx;
        case 13: return in.AxisRy;
        case 14: return in.AxisRz;
        default: return 0;
    }
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// The hat in hundredths of a degree (-1 centred, which gives 0 for every sub-kind).
int32_t ReadPadHat(int32_t subKind) {
    const int32_t hat = CurrentInput.HatRaw;
    if (subKind == 1) {
        // Sub-kind 1 reads the four-way hat and gives 8, 6, 2 or 4 for up, right, down or left.
        switch (CurrentInput.Hat4) {
            case 0: return 8;
            case 9000: return 6;
            case 18000: return 2;
            case 27000: return 4;
            default: return 0;
        }
    }
    if (hat == -1) return 0;
    // The ranges share their edges, so a diagonal counts for both directions. For example, 4500 is
    // both up and right.
    const bool up = (hat >= 0 && hat <= 4500) || hat >= 31500;
    const bool down = InRange(hat, 13500, 22500);
    const bool left = InRange(hat, 22500, 31500);
    const bool right = InRange(hat, 4500, 13500);
    switch (subKind) {
        case 2:
            // Only the eight exact 45-degree steps give a value, and any other angle gives 0.
            switch (hat) {
                case 0: return 8;
                case 4500: return 9;
                case 9000: return 6;
                case 13500: return 3;
                case 18000: return 2;
                case 22500: return 1;
                case 27000: return 4;
                case 31500: return 7;
                default: return 0;
            }
        case 3: return up ? 8 : 0;
        case 4: return down ? 2 : 0;
        case 5: return left ? 4 : 0;
        case 6: return right ? 6 : 0;
        // Down is checked before up, which gives 2, 8 or 0.
        case 7: return down ? 2 : up ? 8 : 0;
        case 8: return left ? 4 : right ? 6 : 0;
        default: return 0;
    }
}

int32_t ReadMouse(int32_t subKind, int32_t option, bool waiting) {
    const InputState& in = CurrentInput;
    switch (subKind) {
        case 0: {
            // While waiting, only a button newly pressed this frame counts. An immediate read
            // takes the held state.
            const bool left = waiting ? in.MouseLeftPressed != 0 : in.MouseLeft != 0;
            const bool right = waiting ? in.MouseRightPressed != 0 : in.MouseRight != 0;
            const bool middle = waiting ? in.MouseMiddlePressed != 0 : in.MouseMiddle != 0;
            // The option bits choose which buttons answer, checked in the order left, right,
            // middle.
            if ((option & kOptionConfirm) != 0 && left) return 20;
            if ((option & kOptionCancel) != 0 && right) return 21;
            if ((option & kOptionSub) != 0 && middle) return 22;
            return 0;
        }
        case 1: return in.MouseX;
        case 2: return in.MouseY;
        case 3: return in.Wheel;
        default: return 0;
    }
}

// -1 unless finger `index` is on the screen.
int32_t ReadTouch(int32_t subKind, int32_t index) {
    int x = 0;
    int y = 0;
    int64_t id = 0;
    // An index out of range, or a failed read, gives -1.
    if (index < 0 || index >= kit::GetTouchInputNum() || kit::GetTouchInput(index, &x, &y, &id) != 0) return -1;
    // The scale is kept at least 1 to avoid a division by zero. For example, with scale 2 and
    // width 1280, x 1300 becomes 650 and is clamped to 640.
    const int scale = ScreenScale < 1 ? 1 : ScreenScale;
    auto clamp = [](int value, int high) { return value < 0 ? 0 : value > high ? high : value; };
    switch (subKind) {
        case 1: return clamp(x / scale, ScreenWidth / scale);
        case 2: return clamp(y / scale, ScreenHeight / scale);
        // A negative id is made positive.
        case 3: return static_cast<int32_t>(id < 0 ? -id : id);
        default: return -1;
    }
}

int32_t ReadGameKeys(int32_t subKind, int32_t option, bool waiting) {
    const InputState& in = CurrentInput;
    // When these settings are 1, a repeating confirm or cancel key counts as a press while
    // waiting.
    const bool repeatConfirm = CurrentSystemState.KeyInputRepeatsConfirm == 1;
    const bool repeatCancel = CurrentSystemState.KeyInputRepeatsCancel == 1;
    if (!waiting) {
        if ((option & kOptionConfirm) != 0 && in.Confirm != 0) return 10;
        if ((option & kOptionCancel) != 0 && in.Cancel != 0) return 11;
        if ((option & kOptionSub) != 0 && in.Sub != 0) return 12;
        switch (subKind) {
            case 1: return in.Dir4;
            case 2: return in.Dir8;
            case 3: return in.Up != 0 ? 8 : 0;
            case 4: return in.Down != 0 ? 2 : 0;
            case 5: return in.Left != 0 ? 4 : 0;
            case 6: return in.Right != 0 ? 6 : 0;
            case 7: return in.DirV;
            case 8: return in.DirH;
            default: return 0;
        }
    }
    const bool confirm = in.ConfirmPressed != 0 || (repeatConfirm && in.ConfirmRepeat != 0);
    const bool cancel = in.CancelPressed != 0 || (repeatCancel && in.CancelRepeat != 0);
    if ((option & kOptionConfirm) != 0 && confirm) return 10;
    if ((option & kOptionCancel) != 0 && cancel) return 11;
    if ((option & kOptionSub) != 0 && in.SubPressed != 0) return 12;
    // A held confirm or cancel key that repeats keeps the directions out of this frame.
    if ((repeatConfirm && in.Confirm != 0) || (repeatCancel && in.Cancel != 0)) return 0;
    // A held direction counts only in a frame where some direction is newly pressed. For example,
    // holding up and then pressing right gives 8 for sub-kind 3.
    const bool anyPressed = in.UpPressed != 0 || in.DownPressed != 0 || in.LeftPressed != 0 || in.RightPressed != 0;
    auto direction = [&](uint8_t pressed, uint8_t held, int32_t value) {
        return pressed != 0 || (held != 0 && anyPressed) ? value : 0;
    };
    switch (subKind) {
        case 1: return in.Dir4Pressed;
        case 2: return in.Dir8Changed;
        case 3: return direction(in.UpPressed, in.Up, 8);
        case 4: return direction(in.DownPressed, in.Down, 2);
        case 5: return direction(in.LeftPressed, in.Left, 4);
        case 6: return direction(in.RightPressed, in.Right, 6);
        case 7: return in.DirVPressed;
        case 8: return in.DirHPressed;
        default: return 0;
    }
}

}  // namespace

bool EventInterpreter::CmdKeyInput() {
    const int32_t option = Arg(2);
    // The extra value is read only when the option bit is set and the command has at least four
    // int arguments. Otherwise it is 0.
    keyExtraValue = (option & kOptionExtra) != 0 && currentCommand != nullptr && currentCommand->intArgs.size() >= 4
                        ? GetNumber(Arg(3))
                        : 0;
    if ((option & kOptionWait) == 0) {
        ReadKeyInput();
        return true;
    }
    waitKeyInput = 1;
    const int32_t kind = (option >> 8) & 15;
    // Keyboard and pad reads get a first call to their poll when the wait starts.
    if (kind == kKeyboard) PollKeyboardCode(true, false, keyboardRelease, -1);
    if (kind == kPadButtons) PollPadCode(true, false, padRelease, -1);
    return true;
}

void EventInterpreter::ReadKeyInput() {
    // Nothing is read while events are stopped for the frame or while the string input result is
    // 1.
    if (StopEventsThisFrame != 0 || CurrentRun.StringInputResult == 1) return;
    const bool waiting = waitKeyInput != 0;
    // While waiting the runner has moved past the command.
    const EventCommand* command = currentCommand;
    if (waiting) {
        const std::vector<EventCommand>* list = commands.Fetch();
        const int32_t index = commandIndex - 1;
        // When there is no list or the index is out of range, the read is skipped and the wait
        // stays on.
        if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->size()) return;
        command = &(*list)[static_cast<size_t>(index)];
    }
    if (command == nullptr) return;
    const int32_t target = ArgOf(*command, 1);
    const int32_t option = ArgOf(*command, 2);
    const int32_t subKind = option & 15;
    int32_t value = 0;
    switch ((option >> 8) & 15) {
        case kGameKeys: value = ReadGameKeys(subKind, option, waiting); break;
        case kKeyboard: value = PollKeyboardCode(false, waiting, keyboardRelease, keyExtraValue); break;
        case kPadButtons: value = PollPadCode(false, waiting, padRelease, keyExtraValue); break;
        case kMouse: value = ReadMouse(subKind, option, waiting); break;
        case kPadAnalog: value = ReadPadAnalog(subKind); break;
        case kPadHat: value = ReadPadHat(subKind); break;
        case kTouch: value = ReadTouch(subKind, GetNumber(ArgOf(*command, 3))); break;
        default: break;
    }
    // An immediate read stores any value, 0 included. A waiting read stores only a non-zero value,
    // which ends the wait.
    if (!waiting) {
        StoreNumber(target, value);
        return;
    }
    if (value == 0) return;
    StoreNumber(target, value);
    waitKeyInput = 0;
}
