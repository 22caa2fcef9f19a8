/*
 * Builds the table of interpreter operations that the map layer calls and installs it in one call.
 * The table holds the factory, copy and delete functions, a parallel-mode setup and a per-frame
 * page runner. It also passes references to the common-event refresh, the main interpreter's
 * command list, the common-event optimiser and a reset of the main interpreter.
 */
#include "interpreter/installed_services.h"

#include "interpreter/event_interpreter.h"
#include "map/map_interpreters.h"

namespace {

EventInterpreter* MakeInterpreter() { return new EventInterpreter(); }
EventInterpreter* CopyInterpreter(const EventInterpreter& other) { return new EventInterpreter(other); }
void DestroyInterpreter(EventInterpreter* interpreter) { delete interpreter; }

void MakeParallel(EventInterpreter& interpreter) {
    interpreter.Reset(false);
    interpreter.isParallel = 1;
}

void RunPage(EventInterpreter& interpreter, const std::shared_ptr<const std::vector<EventCommand>>& commands,
             int32_t eventId) {
    // A page starts only when the interpreter is idle, so a running list goes on instead. Update
    // runs once on every call either way.
    if (interpreter.IsIdle()) interpreter.Start(CommandListRef::Shared(commands), eventId, -1);
    interpreter.Update();
}

void ResetMain() { MainInterpreter.Reset(true); }

}  // namespace

void InstallInterpreterServices() {
    InstallInterpreterOperations({&MakeInterpreter, &CopyInterpreter, &DestroyInterpreter, &MakeParallel, &RunPage,
                                  &RefreshParallelCommonSlot, &MainInterpreter.commands, &OptimizeCommonEvents, &ResetMain});
}
