#pragma once
// Stand-in of the event interpreter until it is built: the interpreter records with the calls
// the frame makes on them. Each call logs its name (common/frame_call_log.h) and does nothing
// else, so frames run and tests can read their order.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "common/frame_call_log.h"

class EventInterpreter {
public:
    // Restarts the interpreter with no command list.
    void Reset(bool full) {
        (void)full;
        running_ = false;
        LogFrameCall("EventInterpreter::Reset");
    }
    // Starts the commands of a map event (eventId) or of a common event (commonIndex).
    void Start(int32_t eventId, int32_t commonIndex) {
        (void)eventId;
        (void)commonIndex;
        running_ = true;
        LogFrameCall("EventInterpreter::Start");
    }
    void Update() { LogFrameCall("EventInterpreter::Update"); }
    void DrawStringInput() { LogFrameCall("EventInterpreter::DrawStringInput"); }
    bool Running() const { return running_; }

    int32_t CommandIndex = 0;  // the next command; the running one is this less 1 while a child runs
    int32_t EventId = -1;      // the map event, -1 none
    int32_t CommonId = -1;     // the common event, -1 none
    EventInterpreter* Parent = nullptr;  // the interpreter that called this one

private:
    bool running_ = false;
};

// One parallel common event of the current map: the common event's index and its interpreters.
struct ParallelCommonSlot {
    int32_t CommonEventIndex = 0;
    std::vector<EventInterpreter> Interpreters;
};

// The interpreter of map events and called events.
inline EventInterpreter MainInterpreter;

// Set by the load command after a successful load; while set the frame ends after the
// interpreters.
inline uint8_t StopEventsThisFrame = 0;

// The speed-up pass over the loaded common events.
inline void OptimizeCommonEvents() { LogFrameCall("OptimizeCommonEvents"); }

// The location of the command that is running: map-event id (-1 none), common-event id (-1
// none) and command index, set by the interpreter before each command.
inline int32_t CurrentEventId = -1;
inline int32_t CurrentCommonId = -1;
inline int32_t CurrentLine = 0;
