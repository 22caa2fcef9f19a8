// Shake, scroll and effect commands. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdScreenShake() {
    LogFrameCall("EventInterpreter::CmdScreenShake");
    return true;
}

bool EventInterpreter::CmdScrollScreen() {
    LogFrameCall("EventInterpreter::CmdScrollScreen");
    return true;
}

bool EventInterpreter::CmdEffect() {
    LogFrameCall("EventInterpreter::CmdEffect");
    return true;
}
