// Map chip commands. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdSetChipFlags() {
    LogFrameCall("EventInterpreter::CmdSetChipFlags");
    return true;
}

bool EventInterpreter::CmdSwitchTileSet() {
    LogFrameCall("EventInterpreter::CmdSwitchTileSet");
    return true;
}

bool EventInterpreter::CmdSetMapChips() {
    LogFrameCall("EventInterpreter::CmdSetMapChips");
    return true;
}
