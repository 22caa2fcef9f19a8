// Map chip commands: chip flags changed or restored (240), another tile set for the current map
// (241), and one chip written into a rectangle of a tile layer with the autotiles around it
// joined again (242). They change `CurrentMap` and raise the redraw requests of the run state.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "gamedata/game_info.h"
#include "gamedata/map_data.h"
#include "interpreter/chip_numbers.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/passability.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// 240's chip that restores every flag as the tile set had it.
constexpr int32_t kRestoreAllFlags = -1000000;
// Layer cells: an autotile is (index + 1) x 100000 + its pattern code.
constexpr int64_t kAutotileUnit = 100000;
constexpr int32_t kInnerPattern = 4444;
constexpr int32_t kFirstBaseTileIndex = 32;
// The old chip numbering ends before this version (and with data that is not UTF-8).
constexpr int kCurrentChipNumbersVersion = 230;

// The tile layers are drawn from images of their own (system value 121 = 1).
bool ImageMode() { return CurrentSystemState.TileImageMode == 1; }

// A chip operand: a constant is a chip number as the editor stores it; a variable holds a chip
// index already (in the numbering of the game's data version).
int32_t ChipIndexOfOperand(EventInterpreter& interpreter, int32_t raw) {
    if (raw <= 999999) return ChipNumberToFlagIndex(raw);
    return ConvertOldChipNumber(interpreter.GetNumber(raw), 1);
}

// One tile layer of the current map seen in tiles; cells the loaded layer lacks read as empty
// and are never written.
class LayerCells {
public:
    LayerCells(std::vector<std::vector<int32_t>>& columns, int32_t width, int32_t height)
        : columns_(columns), width_(width), height_(height) {}

    bool Inside(int64_t x, int64_t y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
    int32_t At(int64_t x, int64_t y) const {
        if (x < 0 || static_cast<uint64_t>(x) >= columns_.size()) return MapData::kNoTile;
        const std::vector<int32_t>& column = columns_[static_cast<size_t>(x)];
        if (y < 0 || static_cast<uint64_t>(y) >= column.size()) return MapData::kNoTile;
        return column[static_cast<size_t>(y)];
    }
    void Set(int64_t x, int64_t y, int32_t value) {
        if (x < 0 || static_cast<uint64_t>(x) >= columns_.size()) return;
        std::vector<int32_t>& column = columns_[static_cast<size_t>(x)];
        if (y < 0 || static_cast<uint64_t>(y) >= column.size()) return;
        column[static_cast<size_t>(y)] = value;
    }
    // Cells (x, y0) .. (x, y1 - 1) of one column, all inside the map.
    void FillColumn(int64_t x, int64_t y0, int64_t y1, int32_t value) {
        if (x < 0 || static_cast<uint64_t>(x) >= columns_.size()) return;
        std::vector<int32_t>& column = columns_[static_cast<size_t>(x)];
        const int64_t end = std::min<int64_t>(y1, static_cast<int64_t>(column.size()));
        if (y0 >= end) return;
        std::fill(column.begin() + y0, column.begin() + end, value);
    }

    // An autotile cell of index + 1 = k joined to its neighbours; the outside of the map counts
    // as the same autotile.
    void Rejoin(int64_t x, int64_t y) {
        const int32_t value = At(x, y);
        const int64_t k = value / kAutotileUnit;
        if (k < 2) return;  // base tiles and the empty autotile stay as they are
        std::array<std::array<bool, 3>, 3> grid{};
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                bool same = true;
                if (Inside(x + dx, y + dy)) {
                    const int64_t neighbour = At(x + dx, y + dy);
                    same = neighbour >= k * kAutotileUnit && neighbour < (k + 1) * kAutotileUnit;
                }
                grid[static_cast<size_t>(dy + 1)][static_cast<size_t>(dx + 1)] = same;
            }
        }
        Set(x, y, static_cast<int32_t>(k * kAutotileUnit + AutotilePatternCode(grid)));
    }

private:
    std::vector<std::vector<int32_t>>& columns_;
    int64_t width_;
    int64_t height_;
};

}  // namespace

int32_t ConvertOldChipNumber(int32_t chip, int32_t mode) {
    if (CurrentGameInfo.GameDataVersion() >= kCurrentChipNumbersVersion && CurrentGameInfo.Utf8Data == 1) return chip;
    if (mode == 1) return chip >= 16 ? static_cast<int32_t>(std::min<int64_t>(int64_t{chip} + 16, INT32_MAX)) : chip;
    if (mode == -1) {
        if (chip >= 32) return chip - 16;
        if (chip >= 16) return -1;
        return chip;
    }
    return chip;
}

int32_t AutotileQuarterCode(bool vertical, bool horizontal, bool diagonal) {
    if (vertical && horizontal) return diagonal ? 4 : 3;
    if (vertical) return 1;
    if (horizontal) return 2;
    return 0;
}

int32_t AutotilePatternCode(const std::array<std::array<bool, 3>, 3>& grid) {
    const bool up = grid[0][1], down = grid[2][1], left = grid[1][0], right = grid[1][2];
    return AutotileQuarterCode(up, left, grid[0][0]) * 1000 + AutotileQuarterCode(up, right, grid[0][2]) * 100 +
           AutotileQuarterCode(down, left, grid[2][0]) * 10 + AutotileQuarterCode(down, right, grid[2][2]);
}

bool EventInterpreter::CmdSetChipFlags() {
    Game_Map& map = CurrentMap;
    const int32_t raw = Arg(1);
    if (raw == kRestoreAllFlags) {
        map.ChipFlags = map.originalChipFlags;
        CurrentRun.TileRefreshRequest = 1;
        return true;
    }
    // In image mode the flags are kept one entry further on.
    const int64_t index = int64_t{ChipIndexOfOperand(*this, raw)} + (ImageMode() ? 1 : 0);
    if (index >= 0 && static_cast<uint64_t>(index) < map.ChipFlags.size()) {
        map.ChipFlags[static_cast<size_t>(index)] = Arg(2);  // the word as stored, not an operand
    }
    CurrentRun.TileRefreshRequest = 1;
    return true;
}

bool EventInterpreter::CmdSwitchTileSet() {
    Game_Map& map = CurrentMap;
    const int32_t number = GetNumber(Arg(1));
    const std::vector<TileSet>& sets = map.TileSets.TileSets;
    if (number < 0 || static_cast<size_t>(number) >= sets.size()) return true;
    // The cells keep their numbers and are read through the new tile set.
    map.tileSet = sets[static_cast<size_t>(number)];
    map.baseImageName = map.tileSet.ImageFiles[0];
    for (size_t i = 0; i < map.autotileImageNames.size(); ++i) {
        map.autotileImageNames[i] = map.tileSet.ImageFiles[i + 1];
    }
    map.ChipFlags = map.tileSet.TileFlags;
    map.originalChipFlags = map.ChipFlags;
    map.chipTags = map.tileSet.TileTags;
    CurrentRun.ChipReloadRequest = 1;
    CurrentRun.TileRefreshRequest = 1;
    if (ImageMode()) CurrentRun.TileCellCacheInvalid = 1;
    return true;
}

bool EventInterpreter::CmdSetMapChips() {
    Game_Map& map = CurrentMap;
    const int64_t layer = int64_t{GetNumber(Arg(1))} - 1;
    const int64_t x = GetNumber(Arg(2));
    const int64_t y = GetNumber(Arg(3));
    int64_t w = GetNumber(Arg(4));
    int64_t h = GetNumber(Arg(5));
    const int32_t chip = ChipIndexOfOperand(*this, Arg(6));
    const int64_t width = map.Width;
    const int64_t height = map.Height;
    if (layer < 0 || layer > 2 || chip < 0 || static_cast<size_t>(chip) >= map.ChipFlags.size()) return true;
    if (x < 0 || x >= width || y < 0 || y >= height) return true;
    w = std::min(w, width - x);
    h = std::min(h, height - y);

    LayerCells cells(map.Data.layers[static_cast<size_t>(layer)], map.Width, map.Height);
    const int32_t value = chip >= kFirstBaseTileIndex
                              ? chip - kFirstBaseTileIndex
                              : static_cast<int32_t>((int64_t{chip} + 1) * kAutotileUnit + kInnerPattern);
    for (int64_t i = x; i < x + w; ++i) cells.FillColumn(i, y, y + h, value);

    // The cells on the rectangle's edge and the ring around it; the inner cells keep 4444.
    const int64_t i0 = std::max<int64_t>(x - 1, 0), i1 = std::min(width, x + w + 1);
    const int64_t j0 = std::max<int64_t>(y - 1, 0), j1 = std::min(height, y + h + 1);
    for (int64_t i = i0; i < i1; ++i) {
        if (i <= x || i >= x + w - 1) {
            for (int64_t j = j0; j < j1; ++j) cells.Rejoin(i, j);
            continue;
        }
        const int64_t topEnd = std::min(j1, y + 1);
        for (int64_t j = j0; j < topEnd; ++j) cells.Rejoin(i, j);
        for (int64_t j = std::max(topEnd, y + h - 1); j < j1; ++j) cells.Rejoin(i, j);
    }
    if (ImageMode()) CurrentRun.TileCellCacheInvalid = 1;
    return true;
}
