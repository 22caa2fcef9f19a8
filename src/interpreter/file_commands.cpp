// File operations, restart and abort commands. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdFileOperation() {
    LogFrameCall("EventInterpreter::CmdFileOperation");
    return true;
}

bool EventInterpreter::CmdRestartGame() {
    LogFrameCall("EventInterpreter::CmdRestartGame");
    return true;
}

bool EventInterpreter::CmdAbortEvents() {
    LogFrameCall("EventInterpreter::CmdAbortEvents");
    return true;
}
