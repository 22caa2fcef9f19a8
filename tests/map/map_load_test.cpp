// Loading a map: the file, its tile set and chip tables, the live events, the background
// settings, the wrap kind, the event-name index, and reloading the tiles after a save without
// them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "interpreter/event_interpreter.h"
#include "map/map_fixture.h"
#include "support/error_recorder.h"
#include "support/fake_message_box.h"
#include "support/map_settings.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::MapSettingsRow;

// Tile set 1 has two image files, all chip flags 0 except chip 40 = 0xF, and every tag 3. Index 0
// is a default TileSet, which the out-of-range case falls back on.
class MapLoadTest : public ruvo_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // The map is emptied again after the base set-up, so every field checked below comes from
        // Load.
        CurrentMap = Game_Map{};
        TileSet plain;
        plain.ImageFiles[0] = "MapChip/base.png";
        plain.ImageFiles[1] = "MapChip/water.png";
        plain.TileFlags.assign(64, 0);
        plain.TileFlags[40] = 0xF;
        plain.TileTags.assign(64, 3);
        CurrentMap.TileSets.TileSets = {TileSet{}, plain};
    }

    // A 12 x 9 map of tile set 1 with the given events.
    static MapData File(std::vector<MapEvent> events = {}) {
        MapData map = ruvo_test::MakeMap(12, 9, std::move(events));
        // Every map built by File uses tile set 1.
        map.header.tileSetNumber = 1;
        return map;
    }
    // x and y are tile coordinates. Load turns them into half tiles, so tile (4, 5) becomes (8,
    // 10).
    static MapEvent Named(int32_t id, const std::string& name, int32_t x = 1, int32_t y = 1) {
        MapEvent e;
        e.id = id;
        e.name = name;
        e.x = x;
        e.y = y;
        return e;
    }

    // Registers each map id with its settings row and file, and a null file stands for an
    // unreadable one.
    ruvo_test::MapFolder maps_;
    ruvo_test::ScopedErrorRecorder errors_;
};

// The scroll, the running scroll and the refresh flag are set beforehand so the test can show that
// Load resets them.
TEST_F(MapLoadTest, LoadingBuildsTheMapState) {
    const MapData file = File({Named(1, "door", 2, 3), Named(2, "chest", 4, 5), Named(3, "door", 6, 7)});
    maps_.AddMap(4, {.file = "MapData/Town.mps", .wrap = 3}, &file);
    CurrentMap.ScrollX = 999;
    CurrentMap.StartScroll(400, 0, 3);
    CurrentMap.EventRefreshRequested = 1;
    CurrentMap.Load(4);

    EXPECT_EQ(CurrentRun.RunMode, 0);
    EXPECT_EQ(CurrentMap.MapId, 4);
    EXPECT_EQ(CurrentMap.Width, 12);
    EXPECT_EQ(CurrentMap.Height, 9);
    EXPECT_EQ(CurrentMap.GetWidth(), 12);
    // The cell must equal the cell of a freshly built 12 x 9 map, which shows the layers came from
    // the file.
    EXPECT_EQ(CurrentMap.Data.layers[0][2][1], ruvo_test::MakeMap(12, 9).layers[0][2][1]);
    EXPECT_EQ(CurrentMap.baseImageName, "MapChip/base.png");
    EXPECT_EQ(CurrentMap.autotileImageNames[0], "MapChip/water.png");
    EXPECT_EQ(CurrentMap.ChipFlags[40], 0xF);
    // Load keeps a copy of the chip flags as they came from the tile set.
    EXPECT_EQ(CurrentMap.originalChipFlags, CurrentMap.ChipFlags);
    EXPECT_EQ(CurrentMap.chipTags, std::vector<uint8_t>(64, 3));
    // The started scroll is dropped, leaving nothing left to scroll and a step of 4.
    EXPECT_EQ(CurrentMap.ScrollX, 0);
    EXPECT_EQ(CurrentMap.scrollLeftX, 0);
    EXPECT_EQ(CurrentMap.scrollStepX, 4);
    EXPECT_EQ(CurrentMap.EventRefreshRequested, 0);
    // Wrap kind 3 turns on looping both ways.
    EXPECT_EQ(CurrentMap.LoopsHorizontally, 1);
    EXPECT_EQ(CurrentMap.LoopsVertically, 1);

    // Events keep the file's order.
    ASSERT_EQ(CurrentMap.Events.size(), 3u);
    EXPECT_EQ(CurrentMap.Events[1].id, 2);
    EXPECT_EQ(CurrentMap.Events[1].x, 8);
    EXPECT_EQ(CurrentMap.Events[1].y, 10);
    EXPECT_EQ(CurrentMap.Events[1].pageIndex, 0);
    EXPECT_EQ(CurrentMap.Events[1].mapId, 4);
    // Two events of one name: the later id.
    EXPECT_EQ(CurrentMap.eventIdByName.at("door"), 3);
    EXPECT_EQ(CurrentMap.eventIdByName.at("chest"), 2);
    EXPECT_TRUE(errors_.errors().empty());
}

// Kinds 1, 2 and 3 give horizontal, vertical and both. Kinds 0, 4 and -1 give no looping.
TEST_F(MapLoadTest, WrapKinds) {
    const MapData file = File();
    for (const auto& [kind, x, y] : {std::tuple{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 0}, {-1, 0, 0}}) {
        maps_.AddMap(1, {.file = "MapData/A.mps", .wrap = kind}, &file);
        CurrentMap.Load(1);
        EXPECT_EQ(CurrentMap.LoopsHorizontally, x) << kind;
        EXPECT_EQ(CurrentMap.LoopsVertically, y) << kind;
    }
}

// Item -3 reads the text: number -2, the name, and speeds and parallax that default to 0. " -7x"
// reads as -7 and "+3" as 3. An empty text gives number -1 and an empty name. Item 5 or -1 becomes
// the number, and -2 leaves it at 8. Only the cases with a non-empty text raise the reload
// request.
TEST_F(MapLoadTest, BackgroundSettings) {
    struct Case {
        int32_t item;
        std::string text;
        int32_t number;
        std::string file;
        int32_t speedX, speedY, parallax;
        uint8_t reload;
    };
    const Case kCases[] = {
        {-3, "bg.png\r\n4\n0\n2", -2, "bg.png", 4, 0, 2, 1},
        {-3, "sky.png\n -7x\n+3", -2, "sky.png", -7, 3, 0, 1},
        {-3, "far.png", -2, "far.png", 0, 0, 0, 1},
        {-3, "", -1, "", 0, 0, 0, 0},      // an empty text: no background
        {5, "", 5, "old.png", 9, 9, 9, 0},  // an image number
        {-1, "", -1, "old.png", 9, 9, 9, 0},
        {-2, "", 8, "old.png", 9, 9, 9, 0},  // any other number: the settings stay
    };
    const MapData file = File();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Each case starts from the same old values so that any that survive are visible.
        CurrentSystemState.BackgroundNumber = 8;
        CurrentSystemState.BackgroundGraphic = "old.png";
        CurrentSystemState.BackgroundSpeedX = CurrentSystemState.BackgroundSpeedY = 9;
        CurrentSystemState.BackgroundParallax = 9;
        CurrentRun.BackgroundReloadRequest = 0;
        maps_.AddMap(1, {.file = "MapData/A.mps", .background = c.item, .backgroundText = c.text}, &file);
        CurrentMap.Load(1);
        EXPECT_EQ(CurrentSystemState.BackgroundNumber, c.number);
        EXPECT_EQ(CurrentSystemState.BackgroundGraphic, c.file);
        EXPECT_EQ(CurrentSystemState.BackgroundSpeedX, c.speedX);
        EXPECT_EQ(CurrentSystemState.BackgroundSpeedY, c.speedY);
        EXPECT_EQ(CurrentSystemState.BackgroundParallax, c.parallax);
        EXPECT_EQ(CurrentRun.BackgroundReloadRequest, c.reload);
    }
}

// The fake message box takes the dialog the failure raises.
TEST_F(MapLoadTest, AnUnreadableMapQuitsAndChangesNothingElse) {
    FakeMessageBox boxes;
    kit::ScopedMessageBoxService service(boxes);
    const MapData file = File({Named(1, "a")});
    maps_.AddMap(1, {.file = "MapData/A.mps"}, &file);
    maps_.AddMap(2, {.file = "MapData/Missing.mps"}, nullptr);
    CurrentMap.Load(1);
    ASSERT_EQ(CurrentRun.RunMode, 0);
    CurrentMap.Load(2);
    // Run mode -1 ends the run. The earlier map's width and events stay as they were.
    EXPECT_EQ(CurrentRun.RunMode, -1);
    EXPECT_EQ(CurrentMap.Width, 12);
    EXPECT_EQ(CurrentMap.Events.size(), 1u);
}

// The bad tile-set number gives one report, an empty base image and default chip flags, yet the
// events still load.
TEST_F(MapLoadTest, AnOutOfRangeTileSetIsReportedAndTheMapStillLoads) {
    MapData file = File({Named(1, "a")});
    file.header.tileSetNumber = 7;
    maps_.AddMap(1, {.file = "MapData/A.mps"}, &file);
    CurrentMap.Load(1);
    EXPECT_EQ(CurrentRun.RunMode, 0);
    EXPECT_EQ(CurrentMap.Events.size(), 1u);
    EXPECT_EQ(CurrentMap.baseImageName, "");
    EXPECT_EQ(CurrentMap.ChipFlags, TileSet{}.TileFlags);
    ASSERT_EQ(errors_.errors().size(), 1u);
}

// Triggers 3 and 0x22 each get a slot and trigger 1 gets none. Only the always-on event starts an
// interpreter, because constant 0 never equals 1.
TEST_F(MapLoadTest, ParallelCommonSlotsAreMadeOnceAndRefreshed) {
    CommonEvents.assign(4, CommonEvent{});
    CommonEvents[1].trigger = 3;     // always on
    CommonEvents[2].trigger = 0x22;  // condition: constant 0 = 1, off
    CommonEvents[2].conditionVar = 0;
    CommonEvents[2].conditionValue = 1;
    CommonEvents[3].trigger = 1;  // auto run: no slot
    const MapData file = File();
    maps_.AddMap(1, {.file = "MapData/A.mps"}, &file);
    CurrentMap.Load(1);
    ASSERT_EQ(CurrentMap.ParallelCommonSlots.size(), 2u);
    EXPECT_EQ(CurrentMap.ParallelCommonSlots[0].commonIndex, 1);
    EXPECT_EQ(CurrentMap.ParallelCommonSlots[0].interpreters.size(), 1u);
    EXPECT_EQ(CurrentMap.ParallelCommonSlots[1].commonIndex, 2);
    EXPECT_TRUE(CurrentMap.ParallelCommonSlots[1].interpreters.empty());
    // A later load keeps the slots.
    CurrentMap.ParallelCommonSlots[0].interpreters.clear();
    CurrentMap.Load(1);
    ASSERT_EQ(CurrentMap.ParallelCommonSlots.size(), 2u);
    EXPECT_TRUE(CurrentMap.ParallelCommonSlots[0].interpreters.empty());
}

TEST_F(MapLoadTest, ASaveWithoutTilesGetsThemFromTheMapFile) {
    const MapData file = File({Named(1, "a")});
    maps_.AddMap(1, {.file = "MapData/A.mps"}, &file);
    CurrentMap.Load(1);
    CurrentSystemState.MapTilesNotSaved = 1;
    // The record is written twice: a size pass counts the bytes, then a write pass fills a buffer
    // of that size.
    SaveBuffer::StartSizePass();
    CurrentMap.WriteMapRecord();
    SaveBuffer::StartWritePass(static_cast<size_t>(SaveBuffer::position));
    CurrentMap.WriteMapRecord();
    std::vector<uint8_t> bytes = SaveBuffer::data;
    SaveBuffer::Release();

    CurrentMap.Clear();
    SaveBuffer::AssignForReading(std::move(bytes));
    ASSERT_TRUE(CurrentMap.ReadMapRecord(false));
    SaveBuffer::Release();
    // The read asks for a tile reload and leaves the cell at 0. ReloadTiles then brings back every
    // layer from the map file.
    EXPECT_EQ(CurrentRun.ReloadTilesRequest, 1);
    EXPECT_EQ(CurrentMap.Data.layers[1][3][4], 0);
    CurrentMap.ReloadTiles(CurrentMap.MapId);
    EXPECT_EQ(CurrentMap.Data.layers, file.layers);
    EXPECT_EQ(CurrentRun.RunMode, 0);
}

}  // namespace

namespace {

// The test-play reload over the sample game: common events, databases, tile sets and the map
// come back from the files, the view keeps its place.
class TestPlayReloadTest : public ruvo_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // Writes the sample game into a scratch folder and points the game and data folders there.
        ASSERT_TRUE(ruvo_test::WriteSampleGame(folder_.Path()));
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + "/Data/";
    }
    ruvo_test::ScopedGameFolder restore_;
    ruvo_test::ScratchFolder folder_;
};

// The scroll, slots, common events and background number are set beforehand to show which ones the
// reload replaces and which it keeps. The five slots shrink to the two made from the sample's
// common events. Every report fails the test and shows both of its lines.
TEST_F(TestPlayReloadTest, TheEditedDataComesBackAndTheViewStays) {
    ruvo_test::ScopedErrorRecorder errors;
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 0;
    CurrentMap.ScrollX = 40;
    CurrentMap.ScrollY = 12;
    CurrentMap.ParallelCommonSlots.resize(5);
    CommonEvents.assign(1, CommonEvent{});
    CurrentSystemState.BackgroundNumber = 3;
    ReloadGameDataForTestPlay();
    EXPECT_EQ(CurrentRun.RunMode, 0);
    ASSERT_EQ(CommonEvents.size(), 2u);
    EXPECT_EQ(CommonEventNameIndex.at("Greeting"), 1);
    EXPECT_GT(SystemDatabase.GetDataCount(7), 0);
    EXPECT_FALSE(CurrentMap.TileSets.TileSets.empty());
    EXPECT_EQ(CurrentMap.Width, 20);
    EXPECT_EQ(CurrentMap.Height, 15);
    // The slots are made again from the common events (both by a condition that does not hold).
    ASSERT_EQ(CurrentMap.ParallelCommonSlots.size(), 2u);
    EXPECT_EQ(CurrentMap.ParallelCommonSlots[1].commonIndex, 1);
    EXPECT_TRUE(CurrentMap.ParallelCommonSlots[0].interpreters.empty());
    // The sample's start map takes its background from the settings' text.
    EXPECT_EQ(CurrentSystemState.BackgroundNumber, -2);
    EXPECT_EQ(CurrentSystemState.BackgroundGraphic, "Picture/Sky.png");
    EXPECT_EQ(CurrentMap.ScrollX, 40);
    EXPECT_EQ(CurrentMap.ScrollY, 12);
    for (const auto& e : errors.errors()) ADD_FAILURE() << e.line1 << " / " << e.line2;
}

}  // namespace
