// The key input command and its wait. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdKeyInput() {
    LogFrameCall("EventInterpreter::CmdKeyInput");
    return true;
}

void EventInterpreter::ReadKeyInput() { LogFrameCall("EventInterpreter::ReadKeyInput"); }
