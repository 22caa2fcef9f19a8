#pragma once
// Where the kit's keyboard, pad and mouse functions (keyboard.h, joypad.h, mouse.h) get their
// state: the installed input source. The real one follows SDL's key, mouse and pad events as
// ProcessMessage takes them; tests install a fake that plays scripted states, so the engine's
// per-frame input runs without SDL.
//
// Main thread only.
#include <cstdint>
#include <span>
#include <string>

#include "platform/input/joypad.h"
#include "platform/system/service_slot.h"

namespace kit {

// One pad as a source reports it: its kind, whether it is read as an XInput pad, and both
// records, the DirectInput axes before the dead zone.
struct JoypadReading {
    int type = kPadTypeOther;
    bool xinput = false;
    // The DirectInput axes that are sticks and take the dead zone: bit 0 X, 1 Y, 2 Z, 3 Rx,
    // 4 Ry, 5 Rz. Triggers laid out on axes are left alone.
    uint8_t stickAxes = 0x3F;
    JoypadDirectInputState di;
    JoypadXInputState xi;  // all zero unless xinput
};

// One finger on a touch screen: where it is, in game-screen pixels (as the mouse, touch.h), and
// the device's id of the finger.
struct TouchPoint {
    int x = 0;
    int y = 0;
    int64_t id = 0;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Whether the game's window is the active one (GetActiveFlag for the real source).
    virtual bool WindowActive() = 0;
    // The keyboard by DirectInput key code: non-zero while held. Fills all 256 entries.
    virtual void ReadKeys(std::span<uint8_t, 256> keys) = 0;
    virtual int PadCount() = 0;
    // Pad index 0 .. PadCount() - 1; false (reading untouched) for any other index.
    virtual bool ReadPad(int index, JoypadReading& reading) = 0;
    virtual bool PadNames(int index, std::string* instanceName, std::string* productName) = 0;
    // The cursor in game-screen pixels, unclamped.
    virtual void MousePoint(int* gameX, int* gameY) = 0;
    // Buttons held, as kMouseInput bits (mouse.h).
    virtual int MouseButtons() = 0;
    // Wheel notches since the previous call, which consumes them.
    virtual int TakeMouseWheel() = 0;
    // Moves the cursor to a game-screen point (SetMousePoint). A source without a pointer to
    // move ignores it.
    virtual void MoveMouse(int gameX, int gameY) { (void)gameX, (void)gameY; }
    // The fingers on a touch screen, in the order they touched. A source without a touch
    // device has none.
    virtual int TouchCount() { return 0; }
    // Finger index 0 .. TouchCount() - 1; false (point untouched) for any other index.
    virtual bool ReadTouch(int index, TouchPoint& point) { (void)index, (void)point; return false; }
};

// The real devices.
InputSource& DeviceInput();

// Installs a source and returns the one installed before (nullptr when that was the real one).
// nullptr puts the real devices back.
InputSource* InstallInputSource(InputSource* source);
using ScopedInputSource = ScopedService<InputSource, &InstallInputSource>;

// The installed source, or the real devices.
InputSource& CurrentInputSource();

// The window-active flag as the input devices see it: 1 or 0. For the real devices this is
// GetActiveFlag (window.h); a fake source stands for an inactive window through it.
int GetInputActiveFlag();

}  // namespace kit
