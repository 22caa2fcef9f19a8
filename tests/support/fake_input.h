#pragma once
// A scripted input source for tests: keys, pads, mouse and the window-active flag are plain
// fields that a test sets before each frame. Install it with kit::ScopedInputSource.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/input/input_source.h"
#include "platform/input/keyboard.h"

class FakeInput final : public kit::InputSource {
public:
    bool WindowActive() override { return active; }
    void ReadKeys(std::span<uint8_t, 256> out) override {
        std::copy(keys.begin(), keys.end(), out.begin());
    }
    int PadCount() override { return static_cast<int>(pads.size()); }
    bool ReadPad(int index, kit::JoypadReading& reading) override {
        if (index < 0 || index >= PadCount()) return false;
        reading = pads[index];
        return true;
    }
    bool PadNames(int index, std::string* instanceName, std::string* productName) override {
        if (index < 0 || index >= PadCount()) return false;
        if (instanceName != nullptr) *instanceName = "Fake Pad " + std::to_string(index + 1);
        if (productName != nullptr) *productName = "Fake Pad";
        return true;
    }
    void MousePoint(int* gameX, int* gameY) override {
        *gameX = mouseX;
        *gameY = mouseY;
    }
    int MouseButtons() override { return mouseButtons; }
    int TakeMouseWheel() override {
        const int notches = wheel;
        wheel = 0;
        return notches;
    }

    // SetMousePoint moves the scripted cursor.
    void MoveMouse(int gameX, int gameY) override {
        mouseX = gameX;
        mouseY = gameY;
    }

    int TouchCount() override { return static_cast<int>(touches.size()); }
    bool ReadTouch(int index, kit::TouchPoint& point) override {
        if (index < 0 || index >= TouchCount()) return false;
        point = touches[static_cast<size_t>(index)];
        return true;
    }

    // Holds or releases one key by DirectInput key code.
    void Hold(int keyCode, bool held = true) { keys[keyCode] = held ? 1 : 0; }
    void ReleaseAll() { keys.fill(0); }

    bool active = true;
    std::array<uint8_t, 256> keys{};
    std::vector<kit::JoypadReading> pads;  // pad 1 first
    int mouseX = 0;
    int mouseY = 0;
    int mouseButtons = 0;  // kit::kMouseInput bits
    int wheel = 0;         // notches waiting to be taken
    std::vector<kit::TouchPoint> touches;  // the fingers on the screen, game-screen pixels
};
