// SDL glue of the touch screen: the fingers as SDL's finger events report them, kept in the
// order they touched.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/input/input_devices_sdl.h"
#include "platform/render/window.h"
#include "platform/render/window_sdl.h"
#include "platform/system/event_pump.h"

namespace kit {
namespace {

// One finger on the screen, matched by device and finger id together, so the same id on two
// devices counts as two fingers.
struct Finger {
    SDL_TouchID device = 0;
    SDL_FingerID id = 0;
    // These are SDL's normalised coordinates. They are turned into pixels only when read, so they
    // follow the window's current size.
    float x = 0;  // 0..1 across the window
    float y = 0;
};

std::vector<Finger>& Fingers() {
    static std::vector<Finger> fingers;
    return fingers;
}

void OnEvent(const SDL_Event& event) {
    if (event.type != SDL_FINGERDOWN && event.type != SDL_FINGERMOTION && event.type != SDL_FINGERUP) return;
    std::vector<Finger>& fingers = Fingers();
    const SDL_TouchFingerEvent& touch = event.tfinger;
    auto found = std::find_if(fingers.begin(), fingers.end(), [&](const Finger& finger) {
        return finger.device == touch.touchId && finger.id == touch.fingerId;
    });
    // A lifted finger is erased in place, so the later fingers keep their order and move down one
    // index. With A, B, C touching, lifting B puts C at index 1. A release for an unknown finger
    // is ignored.
    if (event.type == SDL_FINGERUP) {
        if (found != fingers.end()) fingers.erase(found);
        return;
    }
    // A motion for a finger not yet seen adds it at the end, just as a press does.
    if (found == fingers.end()) {
        fingers.push_back(Finger{touch.touchId, touch.fingerId, touch.x, touch.y});
    } else {
        found->x = touch.x;
        found->y = touch.y;
    }
}

// Registered before main, so no event of the program's life is missed.
const int kListenerId = AddEventListener(OnEvent);

}  // namespace

int DeviceTouchCount() {
    static_cast<void>(kListenerId);
    return static_cast<int>(Fingers().size());
}

bool ReadDeviceTouch(int index, TouchPoint& point) {
    const std::vector<Finger>& fingers = Fingers();
    if (index < 0 || static_cast<size_t>(index) >= fingers.size()) return false;
    const Finger& finger = fingers[static_cast<size_t>(index)];
    int width = 0;
    int height = 0;
    // Without a window the size stays 0 by 0, so every finger maps from window point (0, 0).
    if (SDL_Window* window = SDL_GetWindowFromID(static_cast<Uint32>(NativeWindowId()))) {
        SDL_GetWindowSize(window, &width, &height);
    }
    // The product is truncated toward zero. For example, x = 0.5 in an 800-pixel-wide window gives
    // window x 400 before the game mapping.
    WindowToGamePoint(static_cast<int>(finger.x * static_cast<float>(width)),
                      static_cast<int>(finger.y * static_cast<float>(height)), &point.x, &point.y);
    // Only SDL's finger id is reported; the device id is not part of it.
    point.id = static_cast<int64_t>(finger.id);
    return true;
}

}  // namespace kit
