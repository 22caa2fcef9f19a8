// Internal sub-commands. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdInternal() {
    LogFrameCall("EventInterpreter::CmdInternal");
    return true;
}
