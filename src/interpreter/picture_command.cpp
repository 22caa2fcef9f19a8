// Picture command. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdPicture() {
    LogFrameCall("EventInterpreter::CmdPicture");
    return true;
}
