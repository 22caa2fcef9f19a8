// The four view moves of the map, in quarter pixels: the hero's camera and the scroll command
// move the view through them.
#include <algorithm>

#include "common/globals.h"
#include "map/game_map.h"
#include "shell/start_up.h"

namespace {

int64_t ScreenWidthPixels() { return ScreenWidth / std::max(1, ScreenScale); }
int64_t ScreenHeightPixels() { return ScreenHeight / std::max(1, ScreenScale); }

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Forward on an axis: unless it wraps, capped at the last view that still shows the map and
// raised to 0 (a map smaller than the screen stays at 0).
int32_t Forward(int32_t scroll, int32_t d, bool wraps, int64_t mapPixels, int64_t screenPixels) {
    const int64_t sum = int64_t{scroll} + d;
    if (wraps) return Clamp32(sum);
    return Clamp32(std::max<int64_t>(0, std::min(sum, (mapPixels - screenPixels) * 4)));
}

// Back on an axis: unless it wraps, not below 0; wrapping, the remainder by the map's size.
int32_t Back(int32_t scroll, int32_t d, bool wraps, int64_t mapPixels) {
    if (!wraps) return Clamp32(std::max<int64_t>(0, int64_t{scroll} - d));
    const int64_t size = mapPixels * 4;
    if (size <= 0) return scroll;
    return Clamp32((size - d + int64_t{scroll}) % size);
}

}  // namespace

void Game_Map::ScrollRight(int32_t d) {
    ScrollX = Forward(ScrollX, d, LoopsHorizontally != 0, int64_t{Width} * TileSize, ScreenWidthPixels());
}

void Game_Map::ScrollDown(int32_t d) {
    ScrollY = Forward(ScrollY, d, LoopsVertically != 0, int64_t{Height} * TileSize, ScreenHeightPixels());
}

void Game_Map::ScrollLeft(int32_t d) { ScrollX = Back(ScrollX, d, LoopsHorizontally != 0, int64_t{Width} * TileSize); }

void Game_Map::ScrollUp(int32_t d) { ScrollY = Back(ScrollY, d, LoopsVertically != 0, int64_t{Height} * TileSize); }
