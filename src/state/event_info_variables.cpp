// The event-information variables, through the access the map installs.
#include "state/event_info_variables.h"

namespace {

// The installed access; each pointer stays null until the map installs it, and every call below
// then falls back to a fixed answer or does nothing.
EventInfoAccess gAccess;

}  // namespace

EventInfoAccess InstallEventInfoAccess(const EventInfoAccess& access) {
    // The whole record is replaced, so a field left null in `access` turns that call off again.
    const EventInfoAccess previous = gAccess;
    gAccess = access;
    return previous;
}

int32_t GetEventInfoVariable(int32_t id) { return gAccess.get != nullptr ? gAccess.get(id) : 0; }

void SetEventInfoVariable(int32_t id, int32_t value) {
    if (gAccess.set != nullptr) gAccess.set(id, value);
}

const std::string* EventInfoGraphic(int32_t id) {
    return gAccess.graphic != nullptr ? gAccess.graphic(id) : nullptr;
}

void SetEventInfoGraphic(int32_t id, std::string_view value) {
    if (gAccess.setGraphic != nullptr) gAccess.setGraphic(id, value);
}

// -1 with no access, the same answer as before any map is loaded.
int32_t CurrentMapId() { return gAccess.currentMapId != nullptr ? gAccess.currentMapId() : -1; }
