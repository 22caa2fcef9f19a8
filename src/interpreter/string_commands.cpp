// String operation and the string-input box. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdStringOperation() {
    LogFrameCall("EventInterpreter::CmdStringOperation");
    return true;
}
