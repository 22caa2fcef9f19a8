// The map's record in the save body, written and read on the save buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "map/map_fixture.h"
#include "support/error_recorder.h"
#include "support/map_settings.h"

namespace {

using ruvo_test::ScopedErrorRecorder;

// Bytes of a record laid out by hand, field by field, for the older body versions.
struct Bytes {
    // Bytes appended in call order; each builder returns the same object so fields can be chained,
    // as in b.I32(2).I32(0).I32(0).
    std::vector<uint8_t> data;
    // Writes the low byte first through an unsigned cast. For example, 9 gives 09 00 00 00, and -1
    // gives FF FF FF FF, the value the tile marker uses.
    Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    // Single byte, used only for the flags of bodies below version 100.
    Bytes& U8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    // The length counts the terminating zero. "saved.png" is written as 10, its nine bytes, then
    // 0, and an empty string takes five bytes: 01 00 00 00 00.
    Bytes& Text(const std::string& text) {
        I32(static_cast<int32_t>(text.size() + 1));
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return *this;
    }
};

class MapSaveTest : public ruvo_test::MapTest {
protected:
    // Writes the record twice: a size pass that only advances position, then a write pass into a
    // buffer of exactly that size. Both passes must end at the same position without overrun. The
    // bytes are copied out before Release.
    static std::vector<uint8_t> Write() {
        SaveBuffer::StartSizePass();
        CurrentMap.WriteMapRecord();
        const int32_t counted = SaveBuffer::position;
        SaveBuffer::StartWritePass(static_cast<size_t>(counted));
        CurrentMap.WriteMapRecord();
        EXPECT_EQ(SaveBuffer::position, counted);
        EXPECT_FALSE(SaveBuffer::writeOverrun);
        std::vector<uint8_t> bytes = SaveBuffer::data;
        SaveBuffer::Release();
        return bytes;
    }
    // Clears SaveReadError and sets the body version first, so each read reports only its own
    // failure. The consumed position is taken before Release.
    static bool Read(std::vector<uint8_t> bytes, int16_t version, bool reload = false, int32_t* consumed = nullptr) {
        SaveReadError = 0;
        SaveBodyVersion = version;
        SaveBuffer::AssignForReading(std::move(bytes));
        const bool ok = CurrentMap.ReadMapRecord(reload);
        if (consumed != nullptr) *consumed = SaveBuffer::position;
        SaveBuffer::Release();
        return ok;
    }

    // A small map with distinct cells, names, flags, two events and a view transition.
    static void Fill() {
        // Three columns and two rows, giving 3 x 3 x 2 = 18 cells across the three layers.
        MakeMap(3, 2);
        for (int l = 0; l < 3; ++l) {
            for (int x = 0; x < 3; ++x) {
                // The value spells out layer, x and y as digits, so layer 2, x 1, y 1 holds 211.
                for (int y = 0; y < 2; ++y) SetTile(l, x, y, l * 100 + x * 10 + y);
            }
        }
        CurrentMap.ScrollX = 12;
        CurrentMap.ScrollY = -4;
        CurrentMap.baseImageName = "base.png";
        for (size_t i = 0; i < CurrentMap.autotileImageNames.size(); ++i) {
            CurrentMap.autotileImageNames[i] = "auto" + std::to_string(i + 1) + ".png";
        }
        for (size_t i = 0; i < CurrentMap.ChipFlags.size(); ++i) CurrentMap.ChipFlags[i] = static_cast<int32_t>(i * 3);
        AddEvents({MakeEvent(1, 2, 3, true), MakeEvent(4, 5, 6, false)});
        CurrentMap.viewTargetX = 7;
        CurrentMap.zoom = 150;
        CurrentMap.reservedInts = {9, 8};
    }
};

TEST_F(MapSaveTest, RecordReadsBack) {
    Fill();
    const std::vector<uint8_t> bytes = Write();
    // id, scroll, size, 3 x 3 x 2 cells, the names, 64 flags, two events, the view, reserved.
    CurrentMap = Game_Map{};
    CurrentMap.Events.resize(2);
    int32_t consumed = 0;
    ASSERT_TRUE(Read(bytes, kCurrentSaveBodyVersion, false, &consumed));
    // The reader must stop exactly at the record's end, neither short nor past it.
    EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size()));
    // Writing what was read must give the same bytes, so no field was dropped or reordered.
    EXPECT_EQ(Write(), bytes);
    EXPECT_EQ(CurrentMap.Width, 3);
    EXPECT_EQ(CurrentMap.Data.header.height, 2);
    EXPECT_EQ(CurrentMap.Data.layers[2][1][1], 211);
    EXPECT_EQ(CurrentMap.Events[0].graphicName, "chara.png");
    EXPECT_EQ(CurrentMap.Events[1].x, 5);
    EXPECT_EQ(CurrentMap.zoom, 150);
    // Tiles were in the record, so no tile reload is requested.
    EXPECT_EQ(CurrentRun.ReloadTilesRequest, 0);
}

TEST_F(MapSaveTest, SavesWithoutTilesHoldOneMarker) {
    Fill();
    CurrentSystemState.MapTilesNotSaved = 1;
    const std::vector<uint8_t> bytes = Write();
    CurrentSystemState.MapTilesNotSaved = 0;
    // Id and the two scrolls fill bytes 0 to 11 and width and height fill 12 to 19, so the -1
    // marker stands where the cells would begin. The next four bytes are 9, the length of
    // "base.png" plus its terminating zero.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 24), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 28), (std::vector<uint8_t>{9, 0, 0, 0}));
    ASSERT_TRUE(Read(bytes, kCurrentSaveBodyVersion));
    // After the marker the cells are rebuilt at the saved size, 3 columns of 2, all zero, and the
    // reload request below is set.
    for (const auto& layer : CurrentMap.Data.layers) {
        ASSERT_EQ(layer.size(), 3u);
        for (const auto& column : layer) EXPECT_EQ(column, std::vector<int32_t>(2, 0));
    }
    EXPECT_EQ(CurrentRun.ReloadTilesRequest, 1);
    EXPECT_EQ(CurrentMap.baseImageName, "base.png");
}

// Older bodies, written field by field: the names and flags they hold, and no more.
TEST_F(MapSaveTest, OlderBodies) {
    struct Case {
        int16_t version;
        bool tiles;        // width, height and layers
        size_t autotiles;  // names stored
        bool view;         // the view transition
        size_t flagsRead;  // flags after reading 48 stored ones
    };
    const Case kCases[] = {
        {104, false, 7, false, 64}, {110, true, 7, false, 64}, {114, true, 7, true, 64},
        {115, true, 15, true, 64},  {120, true, 15, true, 64}, {137, true, 15, true, 64},
        {138, true, 31, true, 48},  {99, false, 7, false, 64},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.version);
        // MakeMap sets the values that fields absent from a version must keep: cell 77, names
        // "map.png", zoom 100 and 80 tile set flags of 5.
        MakeMap(20, 15);
        SetTile(0, 0, 0, 77);
        CurrentMap.TileSets.TileSets[0].TileFlags.assign(80, 5);
        for (auto& name : CurrentMap.autotileImageNames) name = "map.png";
        CurrentMap.zoom = 100;
        Bytes b;
        // Map id 2, then scroll 0, 0.
        b.I32(2).I32(0).I32(0);
        if (k.tiles) {
            // A 1 x 1 map whose single cell holds 1, 2 and 3 on the three layers.
            b.I32(1).I32(1);
            for (int l = 0; l < 3; ++l) b.I32(l + 1);
        }
        b.Text("saved-base.png");
        for (size_t i = 0; i < k.autotiles; ++i) b.Text("saved.png");
        b.I32(48);
        for (int32_t i = 0; i < 48; ++i) {
            // Version 99 stores each flag as one byte; the others store four.
            if (k.version < 100) {
                b.U8(static_cast<uint8_t>(i + 1));
            } else {
                b.I32(i + 1);
            }
        }
        b.I32(0);  // no events
        if (k.view) {
            // Eleven view integers. The last one is read into the zoom, hence 250 in place of 100.
            for (int i = 0; i < 11; ++i) b.I32(i == 10 ? 250 : 0);
        }
        b.I32(0);  // no reserved integers
        int32_t consumed = 0;
        ASSERT_TRUE(Read(b.data, k.version, false, &consumed));
        EXPECT_EQ(consumed, static_cast<int32_t>(b.data.size()));
        EXPECT_EQ(CurrentMap.MapId, 2);
        // Without a tile section the cell keeps the 77 it had before reading.
        EXPECT_EQ(CurrentMap.Data.layers[0][0][0], k.tiles ? 1 : 77);
        EXPECT_EQ(CurrentMap.baseImageName, "saved-base.png");
        for (size_t i = 0; i < 31; ++i) {
            EXPECT_EQ(CurrentMap.autotileImageNames[i], i < k.autotiles ? "saved.png" : "map.png") << i;
        }
        EXPECT_EQ(CurrentMap.zoom, k.view ? 250 : 100);
        // Below version 115 the stored flags are read past and the chip flags come from tile set
        // 0.
        if (k.version < 115) {
            // The tile set is taken again from the list.
            EXPECT_EQ(CurrentMap.ChipFlags, std::vector<int32_t>(80, 5));
            continue;
        }
        ASSERT_EQ(CurrentMap.ChipFlags.size(), k.flagsRead);
        for (size_t i = 0; i < k.flagsRead; ++i) {
            // Versions 115 to 137 widen 48 stored flags to 64. Flags 0 to 15 keep stored 1 to 16,
            // flags 16 to 31 are zero, and flags 32 to 63 take the rest. For example, flag 40 is
            // stored flag 24, value 25.
            const int32_t expected = k.flagsRead == 48 ? static_cast<int32_t>(i + 1)
                                     : i < 16          ? static_cast<int32_t>(i + 1)
                                     : i < 32          ? 0
                                                       : static_cast<int32_t>(i - 16 + 1);
            EXPECT_EQ(CurrentMap.ChipFlags[i], expected) << i;
        }
    }
}

TEST_F(MapSaveTest, EventsMissingFromTheMapAreAddedWithAWarning) {
    Fill();
    const std::vector<uint8_t> bytes = Write();
    // The map file now holds one event: a reload builds it, the save's second is added.
    ruvo_test::MapFolder maps;
    MapData file = ruvo_test::MakeMap(3, 2);
    file.header.tileSetNumber = 0;
    MapEvent only;
    only.id = 1;
    file.events = {only};
    maps.AddMap(1, {.file = "MapData/One.mps"}, &file);
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload);
        ScopedErrorRecorder errors;
        // One slot whose x of 30 must be replaced by the saved x of 2. The second saved event, id
        // 4, has no slot and must be appended.
        CurrentMap.Events.resize(1);
        CurrentMap.Events[0].x = 30;
        ASSERT_TRUE(Read(bytes, kCurrentSaveBodyVersion, reload));
        ASSERT_EQ(CurrentMap.Events.size(), 2u);
        EXPECT_EQ(CurrentMap.Events[0].x, 2);
        EXPECT_EQ(CurrentMap.Events[1].id, 4);
        // Only a reload reports the added event, and that report asks for the save slots to be
        // flushed.
        ASSERT_EQ(errors.errors().size(), reload ? 1u : 0u);
        if (reload) {
            EXPECT_TRUE(errors.errors()[0].flushSaveSlots);
        }
    }
    // More events than the save: those beyond keep their state.
    CurrentMap.Events.resize(3);
    CurrentMap.Events[2].x = 33;
    ASSERT_TRUE(Read(bytes, kCurrentSaveBodyVersion));
    EXPECT_EQ(CurrentMap.Events[2].x, 33);
}

TEST_F(MapSaveTest, DamagedRecordsFailWithTheReadError) {
    Fill();
    const std::vector<uint8_t> bytes = Write();
    // Every prefix shorter than the record fails, starting with the empty one at cut 0.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                          kCurrentSaveBodyVersion));
        EXPECT_EQ(SaveReadError, 1);
    }

    struct Case { const char* what; std::function<void(Bytes&)> build; };
    // Map id 1, scroll 0, 0, then the width and height under test.
    const auto head = [](Bytes& b, int32_t w, int32_t h) { b.I32(1).I32(0).I32(0).I32(w).I32(h); };
    // A base name and 31 autotile names, all empty, five bytes each.
    const auto names = [](Bytes& b) {
        b.Text("");
        for (int i = 0; i < 31; ++i) b.Text("");
    };
    // Each case declares a count or size that the few bytes that follow cannot satisfy, or one
    // that is negative.
    const std::vector<Case> kCases = {
        {"huge map with tiles", [&](Bytes& b) { head(b, 50000, 50000); b.I32(0); }},
        {"sizes whose byte count passes 64 bits", [&](Bytes& b) { head(b, 0x3B3B3B3B, 0x3B3B3B3B); b.I32(0); }},
        {"negative width", [&](Bytes& b) { head(b, -3, 5); b.I32(-1); }},
        {"huge map without tiles", [&](Bytes& b) { head(b, 4096, 4096); b.I32(-1); }},
        {"flag count", [&](Bytes& b) { head(b, 0, 0); names(b); b.I32(0x7FFFFFFF); }},
        {"negative flag count", [&](Bytes& b) { head(b, 0, 0); names(b); b.I32(-5); }},
        {"event count", [&](Bytes& b) { head(b, 0, 0); names(b); b.I32(0); b.I32(1000000); }},
        {"reserved count", [&](Bytes& b) {
             // Zero flags, zero events and the eleven view integers, so that the reserved count is
             // the first bad value.
             head(b, 0, 0); names(b); b.I32(0); b.I32(0);
             for (int i = 0; i < 11; ++i) b.I32(0);
             b.I32(0x40000000);
         }},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        CurrentMap = Game_Map{};
        MakeMap(20, 15);
        Bytes b;
        k.build(b);
        // Three zero integers after the damaged field, so the record does not end right at it.
        b.I32(0).I32(0).I32(0);
        EXPECT_FALSE(Read(b.data, kCurrentSaveBodyVersion));
        EXPECT_EQ(SaveReadError, 1);
        // A failed read leaves no events and no more than 64 chip flags.
        EXPECT_LE(CurrentMap.Events.size(), 0u);
        EXPECT_LE(CurrentMap.ChipFlags.size(), 64u);
    }
}

// A map of no cells sizes nothing, however large its other side.
TEST_F(MapSaveTest, HugeSideBesideAZeroSide) {
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker);
        Bytes b;
        // Width 1000000000 and height 0, so there are no cells to read.
        b.I32(1).I32(0).I32(0).I32(1000000000).I32(0);
        if (marker) b.I32(-1);
        b.Text("");
        for (int i = 0; i < 31; ++i) b.Text("");
        b.I32(0).I32(0);
        for (int i = 0; i < 11; ++i) b.I32(0);
        b.I32(0);
        ASSERT_TRUE(Read(b.data, kCurrentSaveBodyVersion));
        EXPECT_EQ(CurrentMap.Data.header.width, 1000000000);
        EXPECT_TRUE(CurrentMap.Data.layers[0].empty());
        // The writer emits no marker for a map without cells, so a record read with the marker
        // comes back four bytes shorter.
        EXPECT_EQ(Write().size(), b.data.size() - (marker ? 4u : 0u));
    }
}

TEST_F(MapSaveTest, TileSetNumbersThatTheListLacksGiveAnEmptySet) {
    ScopedErrorRecorder errors;
    // Number 0 is in the list and returns its flags with no report.
    CurrentMap.TileSets.TileSets[0].TileFlags = {1, 2, 3};
    EXPECT_EQ(CurrentMap.TileSetByNumber(0).TileFlags, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(errors.errors().empty());
    for (const int32_t number : {1, -1, 99999}) {
        SCOPED_TRACE(number);
        errors.Clear();
        EXPECT_EQ(CurrentMap.TileSetByNumber(number).TileFlags, TileSet{}.TileFlags);
        ASSERT_EQ(errors.errors().size(), 1u);
        // Each missing number gives the flags of a default TileSet and exactly one report whose
        // first line contains that number.
        EXPECT_NE(errors.errors()[0].line1.find(std::to_string(number)), std::string::npos);
    }
}

}  // namespace
