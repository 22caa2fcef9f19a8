#pragma once
// The interpreters the map owns: the own interpreter of a map event's parallel page (Game_Event)
// and those of the parallel common events (ParallelCommonSlot). The map holds each by value in an
// `InterpreterBox` and makes, starts, updates, copies and drops them; what an interpreter is and
// does belongs to the interpreter layer above, which installs the operations below before main
// (InstallInterpreterServices, interpreter/installed_services.h). Until then none may be used.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "gamedata/command_list_ref.h"
#include "gamedata/event_command.h"

class EventInterpreter;
struct ParallelCommonSlot;

struct InterpreterOperations {
    // A fresh interpreter, a deep copy of one (its children linked to the copy, the lists
    // shared), and the end of one; the box owns what the first two give.
    EventInterpreter* (*make)() = nullptr;
    EventInterpreter* (*copy)(const EventInterpreter& other) = nullptr;
    void (*destroy)(EventInterpreter* interpreter) = nullptr;
    // Readies a fresh interpreter for a parallel page or common event: reset, not the main one,
    // and marked parallel.
    void (*makeParallel)(EventInterpreter& interpreter) = nullptr;
    // One frame of a parallel page's interpreter: when idle it starts `commands` for map event
    // `eventId` from the first command; then it runs. It may destroy the map's events.
    void (*runPage)(EventInterpreter& interpreter, const std::shared_ptr<const std::vector<EventCommand>>& commands,
                    int32_t eventId) = nullptr;
    // ParallelCommonSlot::Refresh.
    void (*refreshCommonSlot)(ParallelCommonSlot& slot) = nullptr;
    // The list of the main interpreter (nothing while it is idle), read every frame by every
    // event: a plain read, not a call.
    const CommandListRef* mainCommands = nullptr;
    // The test-play reload: the speed-up pass over the reloaded common events, and the main
    // interpreter started afresh (with copies of the auto-run common events).
    void (*prepareCommonEvents)() = nullptr;
    void (*resetMain)() = nullptr;
};

// The installed operations (map/map_interpreters.cpp).
extern InterpreterOperations InterpreterOps;
inline void InstallInterpreterOperations(const InterpreterOperations& operations) { InterpreterOps = operations; }

// The main interpreter runs no list.
inline bool MainInterpreterIdle() { return InterpreterOps.mainCommands->IsNone(); }

// An owning pointer to an interpreter that copies the interpreter deeply.
class InterpreterBox {
public:
    InterpreterBox() : box_(InterpreterOps.make()) {}  // a fresh interpreter
    InterpreterBox(const InterpreterBox& other) : box_(other.box_ ? InterpreterOps.copy(*other.box_) : nullptr) {}
    InterpreterBox& operator=(const InterpreterBox& other) {
        if (this != &other) box_.reset(other.box_ ? InterpreterOps.copy(*other.box_) : nullptr);
        return *this;
    }
    InterpreterBox(InterpreterBox&&) noexcept = default;
    InterpreterBox& operator=(InterpreterBox&&) noexcept = default;
    ~InterpreterBox() = default;

    EventInterpreter& operator*() const { return *box_.get(); }
    EventInterpreter* operator->() const { return box_.get(); }
    EventInterpreter* get() const { return box_.get(); }

private:
    struct Destroy {
        void operator()(EventInterpreter* interpreter) const { InterpreterOps.destroy(interpreter); }
    };
    std::unique_ptr<EventInterpreter, Destroy> box_;
};

// One parallel common event of the current map: the common event's index and its interpreter
// (0 or 1).
struct ParallelCommonSlot {
    int32_t commonIndex = 0;
    std::vector<InterpreterBox> interpreters;

    // Gives the slot an interpreter while its common event's start condition holds (start kind
    // 3 always, kind 2 by its condition), else drops it at once.
    void Refresh() { InterpreterOps.refreshCommonSlot(*this); }
};

// Set by the load command after a successful load; while set the frame ends after the
// interpreters (the map's event loop stops at once).
inline uint8_t StopEventsThisFrame = 0;
