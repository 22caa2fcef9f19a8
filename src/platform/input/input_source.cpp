/*
 * Every input query goes to the installed source, or to the real devices when none is installed.
 * DeviceInputSource forwards each InputSource call unchanged to the SDL device functions.
 * InstallInputSource swaps one pointer and returns the previous one. CurrentInputSource reads that
 * pointer on every call, so a swap takes effect at the next query.
 */
#include "platform/input/input_source.h"

#include "platform/input/input_devices_sdl.h"
#include "platform/render/window.h"

namespace kit {
namespace {

class DeviceInputSource final : public InputSource {
public:
    bool WindowActive() override { return GetActiveFlag() != 0; }
    void ReadKeys(std::span<uint8_t, 256> keys) override { ReadDeviceKeys(keys); }
    int PadCount() override { return DevicePadCount(); }
    bool ReadPad(int index, JoypadReading& reading) override { return ReadDevicePad(index, reading); }
    bool PadNames(int index, std::string* instanceName, std::string* productName) override {
        return DevicePadNames(index, instanceName, productName);
    }
    void MousePoint(int* gameX, int* gameY) override { DeviceMousePoint(gameX, gameY); }
    int MouseButtons() override { return DeviceMouseButtons(); }
    int TakeMouseWheel() override { return TakeDeviceMouseWheel(); }
    void MoveMouse(int gameX, int gameY) override { MoveDeviceMouse(gameX, gameY); }
    int TouchCount() override { return DeviceTouchCount(); }
    bool ReadTouch(int index, TouchPoint& point) override { return ReadDeviceTouch(index, point); }
};

// nullptr stands for the real devices, so InstallInputSource returns nullptr when they were in
// use.
InputSource* installedSource = nullptr;

}  // namespace

InputSource& DeviceInput() {
    // Created on first use and never deleted here, so the reference DeviceInput returns stays
    // valid to the end of the program.
    static DeviceInputSource* const source = new DeviceInputSource;
    return *source;
}

InputSource* InstallInputSource(InputSource* source) {
    InputSource* previous = installedSource;
    installedSource = source;
    return previous;
}

InputSource& CurrentInputSource() { return installedSource != nullptr ? *installedSource : DeviceInput(); }

int GetInputActiveFlag() { return CurrentInputSource().WindowActive() ? 1 : 0; }

}  // namespace kit
