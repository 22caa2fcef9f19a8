// SDL glue of the message pump.
#include <SDL.h>

#include <utility>
#include <vector>

#include "platform/system/event_pump.h"
#include "platform/render/window.h"
#include "platform/system/stop_signal.h"

namespace kit {
namespace {

struct Listener {
    int id;
    EventListener call;
};

struct PumpState {
    bool quitSeen = false;
    bool startFailed = false;
    int nextListenerId = 1;
    std::vector<Listener> listeners;
};

PumpState& State() {
    static PumpState state;
    return state;
}

// Starts the event subsystem when nothing has yet. SDL counts subsystem starts, so the
// window code's later SDL_Init of video is unaffected; SDL's own quit at shutdown ends it.
bool EventsRunning() {
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0) return true;
    PumpState& state = State();
    if (state.startFailed) return false;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        state.startFailed = true;  // no retry on every frame
        return false;
    }
    return true;
}

}  // namespace

int ProcessMessage() {
    PumpState& state = State();
    const auto dispatch = [&state](const SDL_Event& e) {
        if (e.type == SDL_QUIT) state.quitSeen = true;
        for (const Listener& listener : state.listeners) listener.call(e);
    };
    if (EventsRunning()) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) dispatch(event);
        // A game that does not run in the background stops here while its window is inactive,
        // still taking the window's events, until it is active again or asked to quit.
        while (!state.quitSeen && !StopRequested() && GetAlwaysRunFlag() == 0 && GetActiveFlag() == 0) {
            if (SDL_WaitEventTimeout(&event, 100) != 0) dispatch(event);
        }
    }
    // The kit's stop-signal handlers only note the signal; here it becomes the quit that
    // SDL's own handlers would have queued, so the listeners see it alike.
    if (!state.quitSeen && StopRequested()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        dispatch(quit);
    }
    return state.quitSeen ? -1 : 0;
}

int AddEventListener(EventListener listener) {
    PumpState& state = State();
    const int id = state.nextListenerId++;
    state.listeners.push_back({id, std::move(listener)});
    return id;
}

void RemoveEventListener(int id) {
    std::erase_if(State().listeners, [id](const Listener& l) { return l.id == id; });
}

bool PostQuitEvent() {
    if (!EventsRunning()) return false;
    SDL_Event event{};
    event.type = SDL_QUIT;
    return SDL_PushEvent(&event) == 1;
}

}  // namespace kit
