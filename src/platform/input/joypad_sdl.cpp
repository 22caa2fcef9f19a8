// SDL glue of the game pads: SDL's game controllers (pads SDL knows the layout of) and plain
// joysticks (the others), laid out in the DirectInput and XInput records of joypad.h.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/event_pump.h"
#include "platform/input/input_devices_sdl.h"
#include "platform/input/joypad.h"

namespace kit {
namespace {

// How a kind of pad fills the DirectInput record, after the way each kind shows itself to
// DirectInput on Windows, which the game's pad settings (button numbers, the reading of sticks
// and triggers by kind of value 146) were written for.
enum class Layout {
    // Xbox pads, read through XInput as well. DirectInput: X, Y left stick; Z both triggers
    // (left positive); Rx, Ry right stick; buttons A B X Y LB RB Back Start LS RS.
    kXInput,
    // PlayStation pads. X, Y left stick; Z, Rz right stick; Rx, Ry the L2 and R2 triggers
    // (-1000 released .. 1000); buttons Square Cross Circle Triangle L1 R1 L2 R2 Share
    // Options L3 R3 PS Touchpad.
    kPlayStation,
    // Nintendo pads. X, Y left stick; Rx, Ry right stick; buttons B A Y X L R ZL ZR Minus
    // Plus LS RS Home Capture (the letters as printed on the pad).
    kNintendo,
    // Pads SDL can lay out but whose kind it does not name. X, Y left stick; Z, Rz right
    // stick; Rx, Ry the triggers (0 .. 1000); buttons A B X Y LB RB LT RT Back Start LS RS
    // Guide.
    kGeneric,
    // Joysticks SDL cannot lay out: axes 0-5 as X Y Z Rx Ry Rz, 6-7 as the sliders, hats 0-3,
    // buttons 0-31, as the device numbers them.
    kRaw,
};

struct PadKind {
    SDL_GameControllerType sdlType;
    int padType;  // GetJoypadType
    Layout layout;
};

// The one table from SDL's controller types to the kit's pad kinds. SDL names no HORI pad
// (kPadTypeSwitchHoriPad); such pads come as Switch Pro controllers. A pair of Joy-Cons is one
// pad with the Pro controller's buttons. Steam's and other virtual pads present an Xbox 360
// pad, as they do on Windows.
constexpr PadKind kPadKinds[] = {
    {SDL_CONTROLLER_TYPE_XBOX360, kPadTypeXbox360, Layout::kXInput},
    {SDL_CONTROLLER_TYPE_XBOXONE, kPadTypeXboxOne, Layout::kXInput},
    {SDL_CONTROLLER_TYPE_VIRTUAL, kPadTypeXbox360, Layout::kXInput},
    {SDL_CONTROLLER_TYPE_PS3, kPadTypeDualShock3, Layout::kPlayStation},
    {SDL_CONTROLLER_TYPE_PS4, kPadTypeDualShock4, Layout::kPlayStation},
    {SDL_CONTROLLER_TYPE_PS5, kPadTypeDualSense, Layout::kPlayStation},
    {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, kPadTypeSwitchProCon, Layout::kNintendo},
    {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT, kPadTypeSwitchJoyConL, Layout::kNintendo},
    {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT, kPadTypeSwitchJoyConR, Layout::kNintendo},
    {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR, kPadTypeSwitchProCon, Layout::kNintendo},
    // Every other type (unknown, Luna, Stadia, Shield): kPadTypeOther, Layout::kGeneric.
};

// A trigger counts as a pressed button (the PlayStation L2 and R2, the generic LT and RT)
// once it has moved by a thirty-second of its travel.
constexpr int kTriggerButtonThreshold = 1024;

// Stick axes by layout (bits as JoypadReading::stickAxes: X, Y, Z, Rx, Ry, Rz).
constexpr uint8_t kLeftAndRxRy = 0x1B;  // X Y Rx Ry
constexpr uint8_t kLeftAndZRz = 0x27;   // X Y Z Rz
constexpr uint8_t kAllAxes = 0x3F;

// The DirectInput buttons of each layout, in order; the triggers' slots are marked apart.
constexpr int kLeftTriggerButton = -1;
constexpr int kRightTriggerButton = -2;
constexpr int kXInputButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK};
constexpr int kPlayStationButtons[] = {
    SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kLeftTriggerButton,
    kRightTriggerButton, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_TOUCHPAD};
constexpr int kNintendoButtons[] = {
    SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kLeftTriggerButton,
    kRightTriggerButton, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_MISC1};
constexpr int kGenericButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kLeftTriggerButton,
    kRightTriggerButton, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};

struct Pad {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;  // null for a plain joystick
    SDL_Joystick* joystick = nullptr;          // the controller's own, or the plain one
    int padType = kPadTypeOther;
    Layout layout = Layout::kRaw;
    std::string instanceName;
    std::string productName;
};

struct PadState {
    bool started = false;
    bool failed = false;
    std::vector<Pad> pads;  // in the order connected
};

PadState& State() {
    static PadState state;
    return state;
}

std::string NameOr(const char* name) { return name != nullptr ? name : ""; }

void Open(int deviceIndex) {
    PadState& state = State();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0) return;
    for (const Pad& pad : state.pads) {
        if (pad.id == id) return;  // already opened at start-up; SDL announces it again
    }
    Pad pad;
    pad.id = id;
    if (SDL_IsGameController(deviceIndex) == SDL_TRUE) {
        pad.controller = SDL_GameControllerOpen(deviceIndex);
    }
    if (pad.controller != nullptr) {
        pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
        pad.layout = Layout::kGeneric;
        const SDL_GameControllerType type = SDL_GameControllerGetType(pad.controller);
        for (const PadKind& kind : kPadKinds) {
            if (kind.sdlType == type) {
                pad.padType = kind.padType;
                pad.layout = kind.layout;
            }
        }
        pad.instanceName = NameOr(SDL_GameControllerName(pad.controller));
    } else {
        pad.joystick = SDL_JoystickOpen(deviceIndex);
        if (pad.joystick == nullptr) return;
        pad.instanceName = NameOr(SDL_JoystickName(pad.joystick));
    }
    pad.productName = NameOr(SDL_JoystickName(pad.joystick));
    if (pad.instanceName.empty()) pad.instanceName = pad.productName;
    state.pads.push_back(std::move(pad));
}

void Close(SDL_JoystickID id) {
    std::erase_if(State().pads, [id](const Pad& pad) {
        if (pad.id != id) return false;
        if (pad.controller != nullptr) {
            SDL_GameControllerClose(pad.controller);
        } else {
            SDL_JoystickClose(pad.joystick);
        }
        return true;
    });
}

// The subsystem may have been ended under us (the kit's end quits SDL as a whole); the handles
// are gone then, and a later call starts afresh.
bool EnsureStarted() {
    PadState& state = State();
    if (state.started && SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        state.pads.clear();
        state.started = false;
    }
    if (state.started) return true;
    if (state.failed) return false;
    // The button names of SDL's Nintendo layouts follow the letters printed on the pad.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        state.failed = true;  // no retry on every frame
        return false;
    }
    state.started = true;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) Open(i);
    return true;
}

void OnEvent(const SDL_Event& event) {
    if (!State().started) return;
    if (event.type == SDL_JOYDEVICEADDED) {
        Open(event.jdevice.which);
    } else if (event.type == SDL_JOYDEVICEREMOVED) {
        Close(event.jdevice.which);
    }
}

const int kListenerId = AddEventListener(OnEvent);

int32_t StickAxis(Sint16 value) { return std::clamp(value * 1000 / 32767, -1000, 1000); }

int16_t UpPositive(Sint16 value) { return static_cast<int16_t>(std::min(-static_cast<int>(value), 32767)); }

int32_t HatFromBits(int up, int right, int down, int left) {
    if (up != 0 && down != 0) up = down = 0;
    if (left != 0 && right != 0) left = right = 0;
    if (up != 0) return right != 0 ? 4500 : left != 0 ? 31500 : 0;
    if (down != 0) return right != 0 ? 13500 : left != 0 ? 22500 : 18000;
    if (right != 0) return 9000;
    if (left != 0) return 27000;
    return -1;
}

int32_t HatFromSdl(Uint8 hat) {
    return HatFromBits(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
}

void ReadController(const Pad& pad, JoypadReading& reading) {
    SDL_GameController* const c = pad.controller;
    const auto axis = [c](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a); };
    const auto held = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
    const Sint16 lx = axis(SDL_CONTROLLER_AXIS_LEFTX);
    const Sint16 ly = axis(SDL_CONTROLLER_AXIS_LEFTY);
    const Sint16 rx = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    const Sint16 ry = axis(SDL_CONTROLLER_AXIS_RIGHTY);
    const int lt = std::max<int>(0, axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));  // 0 .. 32767
    const int rt = std::max<int>(0, axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    const bool ltDown = lt >= kTriggerButtonThreshold;
    const bool rtDown = rt >= kTriggerButtonThreshold;

    JoypadDirectInputState& di = reading.di;
    di.X = StickAxis(lx);
    di.Y = StickAxis(ly);
    di.POV[0] = HatFromBits(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                            held(SDL_CONTROLLER_BUTTON_DPAD_DOWN), held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));

    std::span<const int> order;
    switch (pad.layout) {
        case Layout::kXInput:
            di.Z = (lt - rt) * 1000 / 32767;
            di.Rx = StickAxis(rx);
            di.Ry = StickAxis(ry);
            reading.stickAxes = kLeftAndRxRy;
            order = kXInputButtons;
            break;
        case Layout::kPlayStation:
            di.Z = StickAxis(rx);
            di.Rz = StickAxis(ry);
            di.Rx = -1000 + lt * 2000 / 32767;
            di.Ry = -1000 + rt * 2000 / 32767;
            reading.stickAxes = kLeftAndZRz;
            order = kPlayStationButtons;
            break;
        case Layout::kNintendo:
            di.Rx = StickAxis(rx);
            di.Ry = StickAxis(ry);
            reading.stickAxes = kLeftAndRxRy;
            order = kNintendoButtons;
            break;
        case Layout::kGeneric:
        case Layout::kRaw:
            di.Z = StickAxis(rx);
            di.Rz = StickAxis(ry);
            di.Rx = lt * 1000 / 32767;
            di.Ry = rt * 1000 / 32767;
            reading.stickAxes = kLeftAndZRz;
            order = kGenericButtons;
            break;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const int button = order[i];
        const bool down = button == kLeftTriggerButton    ? ltDown
                          : button == kRightTriggerButton ? rtDown
                                                          : held(static_cast<SDL_GameControllerButton>(button));
        di.Buttons[i] = down ? 128 : 0;
    }

    if (pad.layout != Layout::kXInput) return;
    reading.xinput = true;
    JoypadXInputState& xi = reading.xi;
    const std::pair<int, SDL_GameControllerButton> xiButtons[] = {
        {kXInputButtonDpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {kXInputButtonDpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {kXInputButtonDpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {kXInputButtonDpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
        {kXInputButtonStart, SDL_CONTROLLER_BUTTON_START},
        {kXInputButtonBack, SDL_CONTROLLER_BUTTON_BACK},
        {kXInputButtonLeftThumb, SDL_CONTROLLER_BUTTON_LEFTSTICK},
        {kXInputButtonRightThumb, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
        {kXInputButtonLeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
        {kXInputButtonRightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
        {kXInputButtonA, SDL_CONTROLLER_BUTTON_A},
        {kXInputButtonB, SDL_CONTROLLER_BUTTON_B},
        {kXInputButtonX, SDL_CONTROLLER_BUTTON_X},
        {kXInputButtonY, SDL_CONTROLLER_BUTTON_Y},
    };
    for (const auto& [index, button] : xiButtons) xi.Buttons[index] = held(button) ? 1 : 0;
    xi.LeftTrigger = static_cast<uint8_t>(lt * 255 / 32767);
    xi.RightTrigger = static_cast<uint8_t>(rt * 255 / 32767);
    xi.ThumbLX = lx;
    xi.ThumbLY = UpPositive(ly);
    xi.ThumbRX = rx;
    xi.ThumbRY = UpPositive(ry);
}

void ReadJoystick(const Pad& pad, JoypadReading& reading) {
    SDL_Joystick* const j = pad.joystick;
    JoypadDirectInputState& di = reading.di;
    int32_t* const axes[8] = {&di.X, &di.Y, &di.Z, &di.Rx, &di.Ry, &di.Rz, &di.Slider[0], &di.Slider[1]};
    const int axisCount = std::min(SDL_JoystickNumAxes(j), 8);
    for (int i = 0; i < axisCount; ++i) *axes[i] = StickAxis(SDL_JoystickGetAxis(j, i));
    const int hatCount = std::min(SDL_JoystickNumHats(j), 4);
    for (int i = 0; i < hatCount; ++i) di.POV[i] = HatFromSdl(SDL_JoystickGetHat(j, i));
    const int buttonCount = std::min(SDL_JoystickNumButtons(j), 32);
    for (int i = 0; i < buttonCount; ++i) di.Buttons[i] = SDL_JoystickGetButton(j, i) != 0 ? 128 : 0;
    reading.stickAxes = kAllAxes;
}

}  // namespace

int DevicePadCount() {
    static_cast<void>(kListenerId);
    return EnsureStarted() ? static_cast<int>(State().pads.size()) : 0;
}

bool ReadDevicePad(int index, JoypadReading& reading) {
    if (index < 0 || index >= DevicePadCount()) return false;
    const Pad& pad = State().pads[index];
    reading = JoypadReading{};
    reading.type = pad.padType;
    if (pad.controller != nullptr) {
        ReadController(pad, reading);
    } else {
        ReadJoystick(pad, reading);
    }
    return true;
}

bool DevicePadNames(int index, std::string* instanceName, std::string* productName) {
    if (index < 0 || index >= DevicePadCount()) return false;
    const Pad& pad = State().pads[index];
    if (instanceName != nullptr) *instanceName = pad.instanceName;
    if (productName != nullptr) *productName = pad.productName;
    return true;
}

}  // namespace kit
