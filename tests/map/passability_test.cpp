// Chip numbers, chip flags, passability and the tile queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/data_read_buffer.h"
#include "gamedata/tile_set.h"
#include "map/map_fixture.h"
#include "map/passability.h"
#include "support/data_file_writer.h"
#include "support/error_recorder.h"
#include "support/map_writer.h"
#include "support/tile_set_writer.h"

namespace {

using ruvo_test::ScopedErrorRecorder;

class PassabilityTest : public ruvo_test::MapTest {};

TEST_F(PassabilityTest, ChipNumbersAndCellIndexes) {
    struct Case { int32_t number; int32_t index; bool reported; };
    const Case kCases[] = {{8, 32, false}, {100, 124, false}, {7, 7, false},  {0, 0, false},
                           {-11, 8, false}, {-18, 15, false}, {-19, 16, false}, {-34, 31, false},
                           {-10, 0, true},  {-35, 0, true},   {-1, 0, true},   {INT32_MIN, 0, true}};
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.number);
        ScopedErrorRecorder errors;
        EXPECT_EQ(ChipNumberToFlagIndex(k.number), k.index);
        ASSERT_EQ(errors.errors().size(), k.reported ? 1u : 0u);
        if (k.reported) {
            EXPECT_TRUE(errors.errors()[0].flushSaveSlots);
            EXPECT_NE(errors.errors()[0].line2.find("[" + std::to_string(k.number) + "]"), std::string::npos);
        }
    }

    struct Cell { int32_t value; int32_t index; };
    for (const Cell c : {Cell{204321, 1}, Cell{100000, 0}, Cell{3299999, 31}, Cell{0, 32}, Cell{99999, 100031}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ChipIndexOfCell(c.value), c.index);
    }
    // Positions wrap whatever the map's wrap flags say.
    SetTile(1, 0, 0, 204321);
    EXPECT_EQ(CurrentMap.GetChipIndexAt(1, 1, 1), 1);
    EXPECT_EQ(CurrentMap.GetChipIndexAt(-39, 31, 1), 1);
    EXPECT_EQ(CurrentMap.GetChipIndexAt(2, 0, 1), 0);
    EXPECT_EQ(CurrentMap.GetChipIndexAt(0, 0, 7), 0);
}

// One table over the passability rules; the flags go on base tile 1 (chip index 33), placed at
// tile (1, 1) of layer 0 unless a row says otherwise.
TEST_F(PassabilityTest, PassabilityRules) {
    struct Case {
        std::string what;
        int32_t flags;
        int32_t x, y, d, stepUnit;
        bool passes;
    };
    const std::vector<Case> kCases = {
        // Leaving tile 1 (half-tile columns 2 and 3) to the right, flag 0x4.
        {"x 2 right", 0x4, 2, 1, 6, 1, false},
        {"x 3 right", 0x4, 3, 1, 6, 1, false},
        {"x 1 right: column 0 lies in tile 0", 0x4, 1, 1, 6, 1, true},
        {"x 2 left with 0x4", 0x4, 2, 1, 4, 1, true},
        {"x 2 left with 0x2", 0x2, 2, 1, 4, 1, false},
        {"x 1 left with 0x2: right half in tile 1", 0x2, 1, 1, 4, 1, false},
        {"x 3 left with 0x2: left half in tile 1's right half", 0x2, 3, 1, 4, 1, true},
        {"step unit 2 right with 0x4", 0x4, 2, 1, 6, 2, false},
        {"step unit 2 right from x 1", 0x4, 1, 1, 6, 2, false},
        // y + 1 is the row tested: y 1 stands in the tile's upper half, y 2 in its lower half.
        {"down within the tile", 0x1, 2, 1, 2, 1, true},
        {"down across the lower edge", 0x1, 2, 2, 2, 1, false},
        {"up within the tile", 0x8, 2, 2, 8, 1, true},
        {"up across the upper edge", 0x8, 2, 1, 8, 1, false},
        {"standing on an edge-blocked tile", 0x7, 2, 1, 0, 1, true},
        {"standing on a closed tile", 0xF, 2, 1, 0, 1, false},
        {"diagonal meets only the closed rule", 0x7, 2, 1, 3, 1, true},
        // Quarter mode, only 0x1 (the lower-right quarter).
        {"quarter: step unit 2", 0x21, 2, 1, 0, 2, false},
        {"quarter: step unit 1 upper quarters", 0x21, 2, 1, 0, 1, true},
        {"quarter: step unit 1 lower-right quarter", 0x21, 2, 2, 0, 1, false},
        {"quarter: lower-left quarter only", 0x21, 1, 2, 0, 1, true},
        {"quarter ignores the edge rules", 0x24, 2, 2, 6, 1, true},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        MakeMap(20, 15);
        CurrentMap.ChipFlags[33] = k.flags;
        SetTile(0, 1, 1, 1);
        EXPECT_EQ(CurrentMap.IsPassableInDirection(k.x, k.y, k.d, 0, k.stepUnit, false), k.passes);
    }
}

TEST_F(PassabilityTest, LayersAndTheChipBelow) {
    struct Case { std::string what; int32_t upper; int32_t base; bool passes; };
    const Case kCases[] = {
        {"0x200 over a closed base blocks", 0x200, 0xF, false},
        {"without 0x200 the upper chip decides", 0x0, 0xF, true},
        {"0x200 over an open base passes", 0x200, 0x0, true},
        {"a closed upper chip blocks", 0xF, 0x0, false},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        MakeMap(20, 15);
        CurrentMap.ChipFlags[33] = k.upper;
        CurrentMap.ChipFlags[34] = k.base;
        SetTile(0, 1, 1, 2);
        SetTile(2, 1, 1, 1);  // the layer between stays empty
        EXPECT_EQ(CurrentMap.IsPassableInDirection(2, 1, 0, 0, 1, false), k.passes);
        EXPECT_EQ(CurrentMap.IsCellPassable(2, 2), k.passes);
    }
    // An all-empty stack is decided by chip index 0; an index beyond the table fails.
    MakeMap(20, 15);
    CurrentMap.ChipFlags[0] = 0xF;
    EXPECT_FALSE(CurrentMap.IsPassableInDirection(6, 6, 0, 0, 1, false));
    CurrentMap.ChipFlags[0] = 0;
    SetTile(0, 3, 3, 500);
    EXPECT_FALSE(CurrentMap.IsPassableInDirection(6, 6, 0, 0, 1, false));
    EXPECT_FALSE(CurrentMap.IsCellPassable(6, 6));
    SetTile(0, 3, 3, -40);  // a negative chip index
    EXPECT_FALSE(CurrentMap.IsPassableInDirection(6, 6, 0, 0, 1, false));

    // The cell test looks through chips drawn above the characters, not through quarters.
    MakeMap(20, 15);
    CurrentMap.ChipFlags[33] = 0x10;
    CurrentMap.ChipFlags[34] = 0x20 | 0x8;
    SetTile(0, 1, 1, 2);
    SetTile(1, 1, 1, 1);
    EXPECT_FALSE(CurrentMap.IsCellPassable(2, 2));  // upper-left quarter of the base
    EXPECT_TRUE(CurrentMap.IsCellPassable(3, 2));
}

TEST_F(PassabilityTest, ValidPositionsAndWrap) {
    MakeMap(10, 8);
    struct Case { int32_t x, y; bool raised; bool wrapX, wrapY; bool valid; };
    const Case kCases[] = {
        {19, 0, false, false, false, false}, {18, 0, false, false, false, true}, {19, 0, false, true, false, true},
        {-1, 0, false, false, false, false}, {0, -1, true, false, false, true}, {0, -1, false, false, false, false},
        {0, 15, false, false, false, false}, {0, 14, false, false, false, true}, {0, -7, false, false, true, true},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        CurrentMap.LoopsHorizontally = k.wrapX ? 1 : 0;
        CurrentMap.LoopsVertically = k.wrapY ? 1 : 0;
        EXPECT_EQ(CurrentMap.IsValidPosition(k.x, k.y, k.raised), k.valid);
        EXPECT_EQ(CurrentMap.IsPassableInDirection(k.x, k.y, 0, 0, 1, k.raised), k.valid);
    }
    // With wrap, x 19 tests columns 19 and 0: a closed tile at column 0 blocks it.
    CurrentMap.LoopsHorizontally = 1;
    CurrentMap.LoopsVertically = 0;
    CurrentMap.ChipFlags[33] = 0xF;
    SetTile(0, 0, 0, 1);
    EXPECT_FALSE(CurrentMap.IsPassableInDirection(19, 0, 0, 0, 1, false));
    EXPECT_FALSE(CurrentMap.IsPassableInDirection(-1, 0, 0, 0, 1, false));
    EXPECT_TRUE(CurrentMap.IsPassableInDirection(17, 0, 0, 0, 1, false));
    // A raised character at row -1 tests row 0.
    EXPECT_FALSE(CurrentMap.IsPassableInDirection(0, -1, 0, 0, 1, true));
}

TEST_F(PassabilityTest, BushCounterAndTags) {
    CurrentMap.ChipFlags[33] = 0x40;
    CurrentMap.ChipFlags[34] = 0x80;
    CurrentMap.chipTags[33] = 3;
    CurrentMap.chipTags[34] = 9;
    SetTile(1, 2, 2, 1);  // bush at half tiles (4 .. 5, 4 .. 5)
    SetTile(0, 5, 5, 2);  // counter at (10 .. 11, 10 .. 11)
    EXPECT_TRUE(CurrentMap.IsBushAt(4, 3));
    EXPECT_TRUE(CurrentMap.IsBushAt(4, 4));
    EXPECT_FALSE(CurrentMap.IsBushAt(5, 4));  // only one of its two columns
    EXPECT_FALSE(CurrentMap.IsBushAt(4, 5));
    EXPECT_EQ(CurrentMap.GetTagAt(4, 3), 3);
    EXPECT_EQ(CurrentMap.GetTagAt(3, 3), 3);
    EXPECT_EQ(CurrentMap.GetTagAt(9, 9), 9);
    EXPECT_EQ(CurrentMap.GetTagAt(12, 9), 0);
    EXPECT_TRUE(CurrentMap.IsCounterAt(9, 9));
    EXPECT_TRUE(CurrentMap.IsCounterAt(12, 10));
    EXPECT_FALSE(CurrentMap.IsCounterAt(13, 10));
    SetByte(8, 1);  // whole-tile games look at the one cell
    EXPECT_FALSE(CurrentMap.IsCounterAt(9, 9));
    EXPECT_TRUE(CurrentMap.IsCounterAt(10, 11));

    // A chip index beyond the table counts as its last entry; an empty table has no bush.
    SetTile(2, 7, 7, 900);
    SetTile(2, 8, 7, 900);
    CurrentMap.ChipFlags.back() = 0x40;
    EXPECT_TRUE(CurrentMap.IsBushAt(14, 13));
    CurrentMap.ChipFlags.clear();
    EXPECT_FALSE(CurrentMap.IsBushAt(14, 13));
    EXPECT_FALSE(CurrentMap.IsBushAt(4, 4));
    CurrentMap.MapId = -1;
    EXPECT_EQ(CurrentMap.GetTagAt(4, 3), 0);
    EXPECT_FALSE(CurrentMap.IsCounterAt(9, 9));
}

// A map and tile set made by the writers and read by the readers drive the same queries.
TEST_F(PassabilityTest, MapAndTileSetFromFiles) {
    MapData written = ruvo_test::MakeMap(4, 3);
    for (auto& layer : written.layers) {
        for (auto& column : layer) std::fill(column.begin(), column.end(), MapData::kNoTile);
    }
    written.layers[0][1][1] = 2;  // base tile 2: chip index 34
    DataReadBuffer.Assign(ruvo_test::WriteMapFile(written));
    MapData map;
    ASSERT_TRUE(map.ReadFromBuffer("MapData/a.mps", "Data/MapData/a.mps"));

    ruvo_test::TileSetRecord record;
    record.name = "field";
    record.tags.assign(64, 0);
    record.flags.assign(64, 0);
    record.flags[34] = 0xF;
    DataReadBuffer.Assign(ruvo_test::WrapDataFile(ruvo_test::TileSetDataBody(0xD3, {record}),
                                                  DataFileForm::kPlain, 'M', true));
    TileSetList list;
    ASSERT_TRUE(gamedata::ReadTileSetFile(list, "Data/BasicData/TileSetData.dat"));
    DataReadBuffer.Assign({});

    CurrentMap.Data = map;
    CurrentMap.Width = map.header.width;
    CurrentMap.Height = map.header.height;
    CurrentMap.ChipFlags = list.TileSets[0].TileFlags;
    EXPECT_FALSE(CurrentMap.IsCellPassable(2, 2));
    EXPECT_TRUE(CurrentMap.IsCellPassable(4, 2));
    EXPECT_FALSE(CurrentMap.IsPassableInDirection(1, 1, 0, 0, 1, false));
    EXPECT_TRUE(CurrentMap.IsPassableInDirection(4, 1, 0, 0, 1, false));
}

}  // namespace
