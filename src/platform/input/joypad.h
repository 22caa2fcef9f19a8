#pragma once
// Game pads as the kit reports them, in the two records of the Windows design: the
// DirectInput joystick record (every pad) and the XInput record (pads of the Xbox kind), plus
// the pad word of GetJoypadInputState.
//
// Pads are numbered from 1 in the order they were connected; a pad that is unplugged leaves
// the list and the later ones move up. An input type names a pad: 1..16, optionally with the
// keyboard bit 0x1000 (kInputKeyPad1 is the first pad); the keyboard itself is read through
// keyboard.h, never mixed into the pad word. An input type that names no connected pad reads
// as a pad with nothing pressed and fails where a result is returned.
//
// The pad kinds (GetJoypadType) and how each kind's buttons and axes are laid out in the two
// records are fixed in one table, in joypad_sdl.cpp.
//
// Main thread only.
#include <cstdint>
#include <string>

namespace kit {

inline constexpr int kInputPad1 = 1;
inline constexpr int kInputPad2 = 2;
inline constexpr int kInputPad3 = 3;
inline constexpr int kInputPad4 = 4;
inline constexpr int kInputKeyPad1 = 0x1001;
inline constexpr int kMaxJoypads = 16;

// The pad word of GetJoypadInputState: four direction bits, then button n (1..28) at bit
// 0x10 << (n - 1).
inline constexpr uint32_t kPadInputDown = 0x1;
inline constexpr uint32_t kPadInputLeft = 0x2;
inline constexpr uint32_t kPadInputRight = 0x4;
inline constexpr uint32_t kPadInputUp = 0x8;
constexpr uint32_t PadButtonBit(int button) { return 0x10u << (button - 1); }

// Pad kinds, as GetJoypadType numbers them.
inline constexpr int kPadTypeOther = 0;
inline constexpr int kPadTypeXbox360 = 1;
inline constexpr int kPadTypeXboxOne = 2;
inline constexpr int kPadTypeDualShock3 = 3;
inline constexpr int kPadTypeDualShock4 = 4;
inline constexpr int kPadTypeDualSense = 5;
inline constexpr int kPadTypeSwitchJoyConL = 6;
inline constexpr int kPadTypeSwitchJoyConR = 7;
inline constexpr int kPadTypeSwitchProCon = 8;
inline constexpr int kPadTypeSwitchHoriPad = 9;

// The DirectInput joystick record. Axes run -1000..1000 (Y and Ry grow downward); a hat is in
// hundredths of a degree clockwise from up (0, 4500, .. 31500), -1 while centred; a button
// reads 128 while pressed, 0 otherwise.
struct JoypadDirectInputState {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    int32_t Rx = 0;
    int32_t Ry = 0;
    int32_t Rz = 0;
    int32_t Slider[2] = {0, 0};
    int32_t POV[4] = {-1, -1, -1, -1};
    uint8_t Buttons[32] = {};
};

// The XInput record. Buttons read 1 while pressed, indexed by the kXInputButton constants;
// triggers 0..255; thumb axes -32768..32767 with up positive.
struct JoypadXInputState {
    uint8_t Buttons[16] = {};
    uint8_t LeftTrigger = 0;
    uint8_t RightTrigger = 0;
    int16_t ThumbLX = 0;
    int16_t ThumbLY = 0;
    int16_t ThumbRX = 0;
    int16_t ThumbRY = 0;
};
inline constexpr int kXInputButtonDpadUp = 0;
inline constexpr int kXInputButtonDpadDown = 1;
inline constexpr int kXInputButtonDpadLeft = 2;
inline constexpr int kXInputButtonDpadRight = 3;
inline constexpr int kXInputButtonStart = 4;
inline constexpr int kXInputButtonBack = 5;
inline constexpr int kXInputButtonLeftThumb = 6;
inline constexpr int kXInputButtonRightThumb = 7;
inline constexpr int kXInputButtonLeftShoulder = 8;
inline constexpr int kXInputButtonRightShoulder = 9;
inline constexpr int kXInputButtonA = 12;
inline constexpr int kXInputButtonB = 13;
inline constexpr int kXInputButtonX = 14;
inline constexpr int kXInputButtonY = 15;

// The number of pads connected.
int GetJoypadNum();

// The pad word: DirectInput button i (0-based, up to 27) as button i + 1; the direction bits
// from the first hat and from the X and Y axes once they leave the dead zone. 0 for no pad.
uint32_t GetJoypadInputState(int inputType);

// The DirectInput record, the axes that are sticks with the pad's dead zone applied (an axis
// inside it reads 0; outside it the rest of the travel is stretched back to 0..1000). 0, or
// -1 with a cleared record (hats -1) when there is no such pad.
int GetJoypadDirectInputState(int inputType, JoypadDirectInputState* state);

// The XInput record, raw. 0, or -1 with a cleared record when the pad is missing or is not
// read as an XInput pad.
int GetJoypadXInputState(int inputType, JoypadXInputState* state);

// The pad's kind (kPadType...), -1 for no pad.
int GetJoypadType(int inputType);

// 1 when the pad is read as an XInput pad, 0 otherwise (also for no pad).
int CheckJoypadXInput(int inputType);

// The pad's names: the instance name and the product name (the same text where the system
// tells only one). Either pointer may be null. 0, or -1 leaving them untouched for no pad.
int GetJoypadName(int inputType, std::string* instanceName, std::string* productName);

// The dead zone of a pad slot, as a fraction of the axis travel (0.35 until set; clamped to
// 0..1). It belongs to the slot, not to the device, and applies to whatever pad is there.
// 0, or -1 for an input type that names no slot.
int SetJoypadDeadZone(int inputType, double zone);

}  // namespace kit
