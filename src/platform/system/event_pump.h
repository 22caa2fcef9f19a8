#pragma once
// The kit's message pump. ProcessMessage takes every pending SDL event; a quit request (the
// window closed, or SIGINT or SIGTERM, which SDL or the kit's stop-signal handlers of
// stop_signal.h turn into the same event) makes it return -1 from then on for the rest of the
// process.
//
// Before anything else has started SDL, the first call starts SDL's event subsystem itself, so
// that the signals already close the player during start-up. Should that fail, the pump has
// nothing to read and returns 0.
//
// Main thread only.
#include <functional>

union SDL_Event;

namespace kit {

// 0 normally, -1 once the program has been asked to quit.
int ProcessMessage();

// Kit glue that needs the other events (window, keys, mouse, pads) registers a listener; each
// is called for every event ProcessMessage takes, the quit event included, in registration
// order. Listeners must not add or remove listeners from inside the call.
using EventListener = std::function<void(const SDL_Event& event)>;
int AddEventListener(EventListener listener);  // an id, 1 or more, never reused
void RemoveEventListener(int id);              // an unknown id does nothing

// Test hook: queues a quit event as the window's close button or a signal would. False when
// SDL's event queue cannot be started.
bool PostQuitEvent();

}  // namespace kit
