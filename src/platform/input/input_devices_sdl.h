#pragma once
// The SDL glue behind the real input source (input_source.h). Each device follows SDL's events
// through a listener of the message pump, so its state is the one ProcessMessage last took.
// Nothing here includes SDL.
//
// Main thread only.
#include <cstdint>
#include <span>
#include <string>

#include "platform/input/input_source.h"

namespace kit {

// keyboard_sdl.cpp
void ReadDeviceKeys(std::span<uint8_t, 256> keys);

// joypad_sdl.cpp. The first call starts SDL's game-controller subsystem and opens the pads
// already connected; later ones come and go with SDL's device events.
int DevicePadCount();
bool ReadDevicePad(int index, JoypadReading& reading);
bool DevicePadNames(int index, std::string* instanceName, std::string* productName);

// mouse_sdl.cpp
void DeviceMousePoint(int* gameX, int* gameY);
int DeviceMouseButtons();
int TakeDeviceMouseWheel();
void MoveDeviceMouse(int gameX, int gameY);

// touch_sdl.cpp
int DeviceTouchCount();
bool ReadDeviceTouch(int index, TouchPoint& point);

}  // namespace kit
