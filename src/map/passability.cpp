/*
 * Answers the map's tile queries: whether a character may step in a direction, whether one
 * half-tile cell is passable, and whether a bush, counter or tag lies at a position. Positions are
 * in half-tiles, so each query wraps them into a 2·Width by 2·Height grid and halves them to read
 * the three layers' cells. Each cell becomes a chip index that selects an entry of ChipFlags or
 * chipTags. The passability queries walk the layer stack from layer 2 down, and a 0x200 chip hands
 * the decision to the chip below it. The bush, counter and tag queries scan layers 2 to 0 and stop
 * at the first hit. It also turns event chip numbers into flag indices.
 */
#include "map/passability.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/report_error.h"
#include "gamedata/game_info.h"
#include "map/game_character.h"
#include "map/game_map.h"

namespace {

// Game.dat settings byte 8: characters step by whole tiles (also: the counter test looks at one
// cell).
constexpr int kWholeTileStepByte = 8;

// The value of layer cell (tileX, tileY); a cell the loaded layers do not hold reads as empty.
int32_t CellAt(const Game_Map& map, int32_t layer, int32_t tileX, int32_t tileY) {
    // The layer index is not range-checked here, so callers must pass 0 to 2. The outer vector is
    // indexed by x and each column by y, and each column's own size bounds y.
    const auto& columns = map.Data.layers[static_cast<size_t>(layer)];
    if (tileX < 0 || static_cast<size_t>(tileX) >= columns.size()) return MapData::kNoTile;
    const auto& column = columns[static_cast<size_t>(tileX)];
    if (tileY < 0 || static_cast<size_t>(tileY) >= column.size()) return MapData::kNoTile;
    return column[static_cast<size_t>(tileY)];
}

// Chip index under half-tile (cx, cy), both already wrapped into the map.
int32_t ChipAt(const Game_Map& map, int32_t layer, int32_t cx, int32_t cy) {
    // Four half-tiles share one layer cell: half-tiles 6 and 7 both read tile 3.
    return ChipIndexOfCell(CellAt(map, layer, cx / 2, cy / 2));
}

// True only for an index inside ChipFlags, so negative indices and indices past the end fail.
bool HasFlagIndex(const Game_Map& map, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < map.ChipFlags.size();
}

// Flags of a chip index, 0 for an index outside the table.
int32_t FlagsOf(const Game_Map& map, int32_t index) {
    return HasFlagIndex(map, index) ? map.ChipFlags[static_cast<size_t>(index)] : 0;
}

// The quarter bit of half-tile (cx, cy) in quarter mode: 0x8 upper-left, 0x4 upper-right,
// 0x2 lower-left, 0x1 lower-right.
int32_t QuarterBit(int32_t cx, int32_t cy) {
    // Example: half-tile (5, 2) has an odd x and an even y, so it is the upper-right quarter and
    // gives 0x4.
    const bool right = (cx & 1) != 0;
    const bool lower = (cy & 1) != 0;
    if (lower) return right ? kChipBlockedDown : kChipBlockedLeft;
    return right ? kChipBlockedRight : kChipBlockedUp;
}

// Direction 2 maps to the down bit, 4 to left, 6 to right and 8 to up. Any other direction gives
// 0, so no edge bit can block it.
int32_t EdgeBit(int32_t d) {
    switch (d) {
        case 2: return kChipBlockedDown;
        case 4: return kChipBlockedLeft;
        case 6: return kChipBlockedRight;
        case 8: return kChipBlockedUp;
        default: return 0;
    }
}

// Tests the deciding chips of one cell from the top layer down: empty chips are skipped (an
// all-empty stack is decided by chip index 0), and a chip that passes with 0x200 hands the
// decision on to the next lower non-empty chip as well.
template <class Rule>
bool StackPasses(const Game_Map& map, int32_t cx, int32_t cy, Rule rule) {
    int32_t layer = 2;
    for (;;) {
        int32_t index = ChipAt(map, layer, cx, cy);
        while (index == 0 && layer > 0) index = ChipAt(map, --layer, cx, cy);
        // An index the flag table does not hold blocks outright.
        if (!HasFlagIndex(map, index)) return false;
        const int32_t flags = map.ChipFlags[static_cast<size_t>(index)];
        if (!rule(flags)) return false;
        // A passing chip without 0x200, or any passing chip on layer 0, settles the cell.
        // Otherwise the walk goes one layer down, so a 0x200 chip on layer 2 above a blocking
        // layer-1 chip still blocks.
        if ((flags & kChipBelowDecides) == 0 || layer == 0) return true;
        --layer;
    }
}

}  // namespace

int32_t ChipNumberToFlagIndex(int32_t chipNumber) {
    // Example: chip number 8 gives index 32 and 10 gives 34. The sum is formed in 64 bits before
    // narrowing.
    if (chipNumber >= 8) return static_cast<int32_t>(int64_t{chipNumber} + 24);
    if (chipNumber >= 0) return chipNumber;
    // Example: -11 gives 8 and -34 gives 31. Numbers from -1 to -10 and below -34 fall through to
    // the report.
    if (chipNumber <= -11 && chipNumber >= -34) return -chipNumber - 3;
    ReportError(true, TranslateText(u"チップ番号変換に失敗しました、開発者に連絡してください"),
                FormatText(TranslateText(u"変換しようとしたチップ番号 [%d]"), chipNumber),
                EventLocationText());
    return 0;
}

int32_t Game_Map::GetChipIndexAt(int32_t x, int32_t y, int32_t layer) const {
    if (layer < 0 || layer > 2) return 0;
    // Each coordinate goes through WrapIndex with the half-tile extent of its axis, so looping and
    // non-looping maps read the same way.
    return ChipAt(*this, layer, WrapIndex(x, int64_t{Width} * 2), WrapIndex(y, int64_t{Height} * 2));
}

bool Game_Map::IsValidPosition(int32_t x, int32_t y, bool raisedHalf) const {
    const int32_t low = raisedHalf ? -1 : 0;
    // On a non-looping axis x must stay below 2·Width − 1, so that x + 1 (the second column
    // IsPassableInDirection tests) is still on the map. With Width 10, x runs from 0 to 18.
    const bool xValid = LoopsHorizontally != 0 || (x >= 0 && int64_t{x} < int64_t{Width} * 2 - 1);
    // raisedHalf lowers the lowest accepted y to -1.
    const bool yValid = LoopsVertically != 0 || (y >= low && int64_t{y} < int64_t{Height} * 2 - 1);
    return xValid && yValid;
}

bool Game_Map::IsPassableInDirection(int32_t x, int32_t y, int32_t direction, int32_t ignored, int32_t stepUnit,
                                     bool raisedHalf) const {
    (void)ignored;
    // Besides checking the position, this rejects empty maps before any extent of zero reaches
    // WrapIndex.
    if (!IsValidPosition(x, y, raisedHalf) || Width <= 0 || Height <= 0) return false;
    // The tested row is y + 1. Example: a raised position with y = -1 tests row 0.
    const int32_t cy = WrapIndex(int64_t{y} + 1, int64_t{Height} * 2);
    const bool xOdd = (x & 1) != 0;
    const int32_t edge = EdgeBit(direction);
    // Both half-tile columns x and x + 1 on that row must pass the layer stack.
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t cx = WrapIndex(int64_t{x} + i, int64_t{Width} * 2);
        const auto rule = [&](int32_t f) {
            if ((f & kChipQuarters) != 0) {
                // In a quarter-mode chip, whole-tile stepping (stepUnit 2) is blocked by any
                // blocked quarter. Otherwise only the quarter under this half-tile counts.
                if (stepUnit == 2 && (f & kChipBlockedAll) != 0) return false;
                return (f & QuarterBit(cx, cy)) == 0;
            }
            // With an odd x the pair straddles two tiles. Moving right, column i = 0 is the right
            // half of its tile and would cross that tile's right edge.
            if (direction == 6 && i == 0 && (f & kChipBlockedRight) != 0 && xOdd) return false;
            // Moving left, column i = 1 is the left half of the next tile and would cross that
            // tile's left edge.
            if (direction == 4 && i == 1 && (f & kChipBlockedLeft) != 0 && xOdd) return false;
            // In half-tile stepping, an edge bit blocks only when the step leaves its tile through
            // that edge.
            if (stepUnit == 1 && edge != 0 && (f & edge) != 0) {
                // With an even x both columns lie in one tile, so testing i = 0 alone covers the
                // horizontal edge.
                if ((direction == 6 || direction == 4) && i == 0 && !xOdd) return false;
                // An even y puts row y + 1 in the lower half of its tile, so moving down crosses
                // its lower edge.
                if (direction == 2 && (y & 1) == 0) return false;
                // An odd y puts row y + 1 in the upper half, so moving up crosses the upper edge.
                // The raised position y = -1 is excepted.
                if (direction == 8 && (y & 1) != 0 && y != -1) return false;
            }
            if (stepUnit == 2 && edge != 0 && (f & edge) != 0) return false;
            // A chip with all four edge bits (0xF) blocks. Any other remaining chip passes.
            return (f & kChipBlockedAll) != kChipBlockedAll;
        };
        if (!StackPasses(*this, cx, cy, rule)) return false;
    }
    return true;
}

bool Game_Map::IsCellPassable(int32_t x, int32_t y) const {
    if (Width <= 0 || Height <= 0) return false;
    // Unlike IsValidPosition, the last half-tile 2·Width − 1 is accepted, because only this one
    // cell is tested.
    if (LoopsHorizontally == 0 && (x < 0 || int64_t{x} > int64_t{Width} * 2 - 1)) return false;
    if (LoopsVertically == 0 && (y < 0 || int64_t{y} > int64_t{Height} * 2 - 1)) return false;
    const int32_t cx = WrapIndex(x, int64_t{Width} * 2);
    const int32_t cy = WrapIndex(y, int64_t{Height} * 2);
    int32_t layer = 2;
    for (;;) {
        int32_t index = ChipAt(*this, layer, cx, cy);
        while (index == 0 && layer > 0) index = ChipAt(*this, --layer, cx, cy);
        if (!HasFlagIndex(*this, index)) return false;
        const int32_t f = ChipFlags[static_cast<size_t>(index)];
        // The rules differ from StackPasses. 0xF blocks at once. A 0x200 chip, or a 0x10 chip
        // without quarters, defers to the chip below. A quarter chip decides by its own bit, and
        // any other chip passes.
        if ((f & kChipBlockedAll) == kChipBlockedAll) return false;
        if ((f & kChipBelowDecides) != 0 || ((f & kChipAbove) != 0 && (f & kChipQuarters) == 0)) {
            // A deferring chip on layer 0 leaves nothing below, so the cell passes.
            if (layer == 0) return true;
            --layer;
            continue;
        }
        if ((f & kChipQuarters) != 0) return (f & QuarterBit(cx, cy)) == 0;
        return true;
    }
}

// An index outside the table counts as its last entry; with no table at all there is no bush.
bool Game_Map::IsBushAt(int32_t x, int32_t y) const {
    // The empty check also makes ChipFlags.size() − 1 a real entry for the fallback in the lambda.
    if (MapId == -1 || ChipFlags.empty() || Width <= 0 || Height <= 0) return false;
    // Reads the same two columns on row y + 1 that movement tests.
    const int32_t cy = WrapIndex(int64_t{y} + 1, int64_t{Height} * 2);
    const int32_t cx0 = WrapIndex(x, int64_t{Width} * 2);
    const int32_t cx1 = WrapIndex(int64_t{x} + 1, int64_t{Width} * 2);
    const auto bush = [&](int32_t index) {
        if (!HasFlagIndex(*this, index)) index = static_cast<int32_t>(ChipFlags.size() - 1);
        return (ChipFlags[static_cast<size_t>(index)] & kChipBush) != 0;
    };
    for (int32_t layer = 2; layer >= 0; --layer) {
        // Both columns' chips on one layer must carry 0x40. One such layer is enough.
        if (bush(ChipAt(*this, layer, cx0, cy)) && bush(ChipAt(*this, layer, cx1, cy))) return true;
    }
    return false;
}

bool Game_Map::IsCounterAt(int32_t x, int32_t y) const {
    if (MapId == -1 || Width <= 0 || Height <= 0) return false;
    const int64_t w2 = int64_t{Width} * 2;
    const int64_t h2 = int64_t{Height} * 2;
    const auto counter = [&](int32_t layer, int64_t cx, int64_t cy) {
        return (FlagsOf(*this, ChipAt(*this, layer, WrapIndex(cx, w2), WrapIndex(cy, h2))) & kChipCounter) != 0;
    };
    // When this setting byte is non-zero, only the cell at (x, y) is tested. Otherwise a block
    // three columns wide (x − 1 to x + 1) and two rows high (y and y + 1) is tested.
    if (CurrentGameInfo.SettingByte(kWholeTileStepByte) != 0) {
        for (int32_t layer = 2; layer >= 0; --layer) {
            if (counter(layer, x, y)) return true;
        }
        return false;
    }
    for (int32_t layer = 2; layer >= 0; --layer) {
        for (int64_t row = y; row <= int64_t{y} + 1; ++row) {
            // The loop runs in 64 bits so that x ± 1 cannot overflow before wrapping.
            for (int64_t column = int64_t{x} - 1; column <= int64_t{x} + 1; ++column) {
                if (counter(layer, column, row)) return true;
            }
        }
    }
    return false;
}

int32_t Game_Map::GetTagAt(int32_t x, int32_t y) const {
    if (MapId == -1 || Width <= 0 || Height <= 0) return 0;
    const int32_t cy = WrapIndex(int64_t{y} + 1, int64_t{Height} * 2);
    const int32_t cx0 = WrapIndex(x, int64_t{Width} * 2);
    const int32_t cx1 = WrapIndex(int64_t{x} + 1, int64_t{Width} * 2);
    const auto tag = [&](int32_t index) -> int32_t {
        // Indices outside chipTags read as tag 0.
        return index >= 0 && static_cast<size_t>(index) < chipTags.size() ? chipTags[static_cast<size_t>(index)] : 0;
    };
    for (int32_t layer = 2; layer >= 0; --layer) {
        // On each layer the larger tag of the two columns wins, and the first layer from the top
        // with a non-zero tag decides. Example: tags 0 and 3 on layer 2 give 3, whatever lies
        // below.
        const int32_t best = std::max(tag(ChipAt(*this, layer, cx0, cy)), tag(ChipAt(*this, layer, cx1, cy)));
        if (best != 0) return best;
    }
    return 0;
}
