// Message, choice and debug-text commands. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdMessage() {
    LogFrameCall("EventInterpreter::CmdMessage");
    return true;
}

bool EventInterpreter::CmdChoices() {
    LogFrameCall("EventInterpreter::CmdChoices");
    return true;
}

bool EventInterpreter::CmdCloseChoices() {
    LogFrameCall("EventInterpreter::CmdCloseChoices");
    return true;
}

bool EventInterpreter::CmdCloseMessage() {
    LogFrameCall("EventInterpreter::CmdCloseMessage");
    return true;
}

bool EventInterpreter::CmdDebugText() {
    LogFrameCall("EventInterpreter::CmdDebugText");
    return true;
}

bool EventInterpreter::CmdClearDebugText() {
    LogFrameCall("EventInterpreter::CmdClearDebugText");
    return true;
}
