// Input simulation and input enabling. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdSimulateInput() {
    LogFrameCall("EventInterpreter::CmdSimulateInput");
    return true;
}

bool EventInterpreter::CmdSetInputEnabled() {
    LogFrameCall("EventInterpreter::CmdSetInputEnabled");
    return true;
}
