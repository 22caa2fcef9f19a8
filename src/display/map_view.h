#pragma once
// What pictures fixed to the map need to know of it: its scroll position and size, and whether
// it wraps. The map sits above the display, so it installs the function that reads them
// (map/map_load.cpp); until then there is no map: id -1 and everything else 0. Main thread only.
#include <cstdint>

struct MapView {
    int32_t mapId = -1;    // -1: no map loaded
    int32_t scrollX = 0;   // quarter pixels: the map pixel at the screen's top-left corner
    int32_t scrollY = 0;
    int32_t width = 0;     // cells
    int32_t height = 0;
    uint8_t loopsHorizontally = 0;
    uint8_t loopsVertically = 0;
};

using MapViewSource = MapView (*)();

// Installs source, returning the one installed before (null when none was).
MapViewSource InstallMapViewSource(MapViewSource source);
// The current map's view, as the installed source reads it.
MapView CurrentMapView();
