// Save-data commands and movement during events. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdSaveLoad() {
    LogFrameCall("EventInterpreter::CmdSaveLoad");
    return true;
}

bool EventInterpreter::CmdReadSaveValue() {
    LogFrameCall("EventInterpreter::CmdReadSaveValue");
    return true;
}

bool EventInterpreter::CmdWriteSaveValue() {
    LogFrameCall("EventInterpreter::CmdWriteSaveValue");
    return true;
}

bool EventInterpreter::CmdMoveDuringEventsOn() {
    LogFrameCall("EventInterpreter::CmdMoveDuringEventsOn");
    return true;
}

bool EventInterpreter::CmdMoveDuringEventsOff() {
    LogFrameCall("EventInterpreter::CmdMoveDuringEventsOff");
    return true;
}
