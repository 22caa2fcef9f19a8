#pragma once
// The event-information variables as the variable store reads and writes them: 9100000 +
// 10 × event + field for the events of the current map, 9180000 + 10 × member + field for the
// hero (member 0) and the followers. Fields 0..8 are numbers (cell x and y, pixel x and y,
// altitude, shadow, direction, sub-cell x and y), field 9 the graphic's file name. The map,
// which owns the characters and sits above the state, installs the access
// (map/event_info_variables.cpp); until then there is no map and no character. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

struct EventInfoAccess {
    int32_t (*get)(int32_t id) = nullptr;
    void (*set)(int32_t id, int32_t value) = nullptr;
    const std::string* (*graphic)(int32_t id) = nullptr;
    void (*setGraphic)(int32_t id, std::string_view value) = nullptr;
    int32_t (*currentMapId)() = nullptr;
};

// Installs access, returning what was installed before.
EventInfoAccess InstallEventInfoAccess(const EventInfoAccess& access);

// A number field: 0 when there is no such event, -1 for a member beyond the followers.
int32_t GetEventInfoVariable(int32_t id);
// Writes a number field; nothing when there is no such character. From data version 317 on,
// an event's page is refreshed before its shadow or direction is set.
void SetEventInfoVariable(int32_t id, int32_t value);
// The graphic's file name, or null when there is no such character.
const std::string* EventInfoGraphic(int32_t id);
// Changes the graphic (field 9 only; nothing for other fields or when there is no such
// character): an event's page is refreshed first, and the map chips are reloaded.
void SetEventInfoGraphic(int32_t id, std::string_view value);

// The id of the map the game is on (-1 before one is loaded): the map whose self variables
// an access uses unless it names another.
int32_t CurrentMapId();
