// SDL glue of the mouse: the cursor, buttons and wheel as SDL's mouse events report them.
#include <SDL.h>

#include "platform/system/event_pump.h"
#include "platform/input/input_devices_sdl.h"
#include "platform/input/mouse.h"
#include "platform/render/window.h"
#include "platform/render/window_sdl.h"

namespace kit {
namespace {

struct MouseState {
    int windowX = 0;  // window coordinates of the last motion or click
    int windowY = 0;
    int buttons = 0;  // kMouseInput bits
    int wheel = 0;    // notches not yet taken
};

MouseState& State() {
    static MouseState state;
    return state;
}

int ButtonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return kMouseInputLeft;
        case SDL_BUTTON_RIGHT: return kMouseInputRight;
        case SDL_BUTTON_MIDDLE: return kMouseInputMiddle;
        default: return 0;
    }
}

void OnEvent(const SDL_Event& event) {
    MouseState& state = State();
    switch (event.type) {
        case SDL_MOUSEMOTION:
            state.windowX = event.motion.x;
            state.windowY = event.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
            state.windowX = event.button.x;
            state.windowY = event.button.y;
            state.buttons |= ButtonBit(event.button.button);
            break;
        case SDL_MOUSEBUTTONUP:
            state.windowX = event.button.x;
            state.windowY = event.button.y;
            state.buttons &= ~ButtonBit(event.button.button);
            break;
        case SDL_MOUSEWHEEL: {
            // A desktop set to "natural" scrolling flips the direction; the game wants the
            // physical turn, away from the user positive.
            const int notches = event.wheel.y;
            state.wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
            break;
        }
        default:
            break;
    }
}

// Registered before main, so no event of the program's life is missed.
const int kListenerId = AddEventListener(OnEvent);

}  // namespace

void DeviceMousePoint(int* gameX, int* gameY) {
    static_cast<void>(kListenerId);
    const MouseState& state = State();
    // Converted when asked, not when the event came, so that a window resized since the last
    // motion still maps the cursor onto the picture where it now lies.
    WindowToGamePoint(state.windowX, state.windowY, gameX, gameY);
}

int DeviceMouseButtons() { return State().buttons; }

int TakeDeviceMouseWheel() {
    MouseState& state = State();
    const int notches = state.wheel;
    state.wheel = 0;
    return notches;
}

void MoveDeviceMouse(int gameX, int gameY) {
    MouseState& state = State();
    GameToWindowPoint(gameX, gameY, &state.windowX, &state.windowY);
    if (SDL_Window* window = SDL_GetWindowFromID(static_cast<Uint32>(NativeWindowId()))) {
        SDL_WarpMouseInWindow(window, state.windowX, state.windowY);
    }
}

}  // namespace kit
