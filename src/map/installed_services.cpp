/*
 * Installs the map's event-information access and a view source that, on each call, copies the
 * current map's id, scroll, size and wrap flags.
 */
#include "map/installed_services.h"

#include "display/map_view.h"
#include "map/game_map.h"

namespace {

MapView ViewOfCurrentMap() {
    return {CurrentMap.MapId,      CurrentMap.ScrollX,           CurrentMap.ScrollY,
            CurrentMap.GetWidth(), CurrentMap.GetHeight(),       CurrentMap.LoopsHorizontally,
            CurrentMap.LoopsVertically};
}

}  // namespace

void InstallMapServices() {
    InstallEventInfoAccess(MapEventInfoAccess());
    InstallMapViewSource(&ViewOfCurrentMap);
}
