/*
 * Turns the installed source's pad readings into the kit's pad calls. Each call reads its pad
 * afresh through CurrentInputSource and applies that slot's dead zone to the stick axes. It then
 * reports a word of directions and buttons, the DirectInput state or the XInput state. The only
 * state kept between calls is one dead zone per slot, set by SetJoypadDeadZone.
 */
#include "platform/input/joypad.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/input/input_source.h"

namespace kit {
namespace {

constexpr double kDefaultDeadZone = 0.35;
constexpr int kKeyboardBit = 0x1000;
constexpr int kPadButtonsInWord = 28;  // bits 0x10 .. 0x80000000

std::array<double, kMaxJoypads> deadZones = [] {
    std::array<double, kMaxJoypads> zones{};
    zones.fill(kDefaultDeadZone);
    return zones;
}();

// The 0-based pad slot an input type names, or -1.
int SlotOf(int inputType) {
    // The keyboard bit is stripped so that an input type combining a pad and the keyboard still
    // names its pad: 0x1001 gives slot 0, while 0 or a number above kMaxJoypads gives -1.
    const int pad = inputType & ~kKeyboardBit;
    return pad >= 1 && pad <= kMaxJoypads ? pad - 1 : -1;
}

bool ReadSlot(int slot, JoypadReading& reading) {
    return slot >= 0 && CurrentInputSource().ReadPad(slot, reading);
}

// Example with zone 0.35: the edge is 350, and -675 has magnitude 675, which gives (675 - 350) *
// 1000 / 650 = 500, returned as -500. Readings within ±350 give 0, and a zone of 1 or more zeroes
// the axis.
int32_t ApplyDeadZone(int32_t value, double zone) {
    const int32_t clamped = std::clamp(value, -1000, 1000);
    const double edge = zone * 1000.0;
    const double magnitude = std::abs(clamped);
    if (magnitude <= edge || edge >= 1000.0) return 0;
    // Stretch what is left of the travel back over the whole range, as DirectInput's dead
    // zone does, so that a stick pushed to its end still reads 1000.
    const auto stretched = static_cast<int32_t>((magnitude - edge) * 1000.0 / (1000.0 - edge));
    return clamped < 0 ? -stretched : stretched;
}

JoypadDirectInputState WithDeadZone(const JoypadReading& reading, double zone) {
    JoypadDirectInputState state = reading.di;
    int32_t* const axes[6] = {&state.X, &state.Y, &state.Z, &state.Rx, &state.Ry, &state.Rz};
    for (int i = 0; i < 6; ++i) {
        if ((reading.stickAxes & (1u << i)) != 0) *axes[i] = ApplyDeadZone(*axes[i], zone);
    }
    return state;
}

// A diagonal lights two directions: 4500 gives up and right, and 13500 gives right and down. A
// negative hat, or 36000 and above, gives none.
uint32_t HatDirections(int32_t hat) {
    if (hat < 0 || hat >= 36000) return 0;  // centred (or no hat)
    uint32_t word = 0;
    if (hat <= 4500 || hat >= 31500) word |= kPadInputUp;
    if (hat >= 4500 && hat <= 13500) word |= kPadInputRight;
    if (hat >= 13500 && hat <= 22500) word |= kPadInputDown;
    if (hat >= 22500 && hat <= 31500) word |= kPadInputLeft;
    return word;
}

}  // namespace

int GetJoypadNum() { return CurrentInputSource().PadCount(); }

uint32_t GetJoypadInputState(int inputType) {
    const int slot = SlotOf(inputType);
    JoypadReading reading;
    if (!ReadSlot(slot, reading)) return 0;
    const JoypadDirectInputState state = WithDeadZone(reading, deadZones[slot]);
    uint32_t word = HatDirections(state.POV[0]);
    if (state.X < 0) word |= kPadInputLeft;
    if (state.X > 0) word |= kPadInputRight;
    if (state.Y < 0) word |= kPadInputUp;
    if (state.Y > 0) word |= kPadInputDown;
    for (int i = 0; i < kPadButtonsInWord; ++i) {
        if (state.Buttons[i] != 0) word |= PadButtonBit(i + 1);
    }
    return word;
}

int GetJoypadDirectInputState(int inputType, JoypadDirectInputState* state) {
    const int slot = SlotOf(inputType);
    JoypadReading reading;
    const bool found = ReadSlot(slot, reading);
    // With no state to fill, the result still tells whether the pad exists.
    if (state == nullptr) return found ? 0 : -1;
    if (!found) {
        *state = JoypadDirectInputState{};
        return -1;
    }
    *state = WithDeadZone(reading, deadZones[slot]);
    return 0;
}

int GetJoypadXInputState(int inputType, JoypadXInputState* state) {
    JoypadReading reading;
    // An XInput state comes only from a pad the source marks as xinput; any other pad reads as
    // absent, with a zeroed state.
    const bool found = ReadSlot(SlotOf(inputType), reading) && reading.xinput;
    if (state != nullptr) *state = found ? reading.xi : JoypadXInputState{};
    return found ? 0 : -1;
}

int GetJoypadType(int inputType) {
    JoypadReading reading;
    return ReadSlot(SlotOf(inputType), reading) ? reading.type : -1;
}

int CheckJoypadXInput(int inputType) {
    JoypadReading reading;
    return ReadSlot(SlotOf(inputType), reading) && reading.xinput ? 1 : 0;
}

int GetJoypadName(int inputType, std::string* instanceName, std::string* productName) {
    const int slot = SlotOf(inputType);
    if (slot < 0) return -1;
    return CurrentInputSource().PadNames(slot, instanceName, productName) ? 0 : -1;
}

int SetJoypadDeadZone(int inputType, double zone) {
    const int slot = SlotOf(inputType);
    if (slot < 0) return -1;
    // Kept in 0 .. 1; a zone of 1 makes ApplyDeadZone zero every stick axis of that pad.
    deadZones[slot] = zone >= 0.0 ? std::min(zone, 1.0) : 0.0;  // NaN counts as 0
    return 0;
}

}  // namespace kit
