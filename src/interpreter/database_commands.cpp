// Database commands. Until the family's module lands each handler logs its call and finishes.
#include "interpreter/event_interpreter.h"

bool EventInterpreter::CmdDatabase() {
    LogFrameCall("EventInterpreter::CmdDatabase");
    return true;
}

bool EventInterpreter::CmdDatabaseCsv() {
    LogFrameCall("EventInterpreter::CmdDatabaseCsv");
    return true;
}

bool EventInterpreter::CmdDatabaseRows() {
    LogFrameCall("EventInterpreter::CmdDatabaseRows");
    return true;
}
