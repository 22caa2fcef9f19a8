// Sound, speech, colour-tone and transition commands. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdSound() {
    LogFrameCall("EventInterpreter::CmdSound");
    return true;
}

bool EventInterpreter::CmdSpeech() {
    LogFrameCall("EventInterpreter::CmdSpeech");
    return true;
}

bool EventInterpreter::CmdColorTone() {
    LogFrameCall("EventInterpreter::CmdColorTone");
    return true;
}

bool EventInterpreter::CmdSetTransition() {
    LogFrameCall("EventInterpreter::CmdSetTransition");
    return true;
}

bool EventInterpreter::CmdPrepareTransition() {
    LogFrameCall("EventInterpreter::CmdPrepareTransition");
    return true;
}

bool EventInterpreter::CmdExecuteTransition() {
    LogFrameCall("EventInterpreter::CmdExecuteTransition");
    return true;
}
