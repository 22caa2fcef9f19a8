#include "support/sample_game_writer.h"

#include <gtest/gtest.h>

#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "gamedata/map_data.h"
#include "gamedata/tile_set.h"
#include "platform/files/game_folder.h"
#include "platform/files/file_read.h"
#include "gamedata/data_read_buffer.h"
#include "support/fake_message_box.h"
#include "support/scratch_folder.h"

namespace {

// The sample game that the README's run command plays loads through every reader without a
// message, and holds what a run needs: the start position and the map it names.
TEST(SampleGame, LoadsThroughEveryReader) {
    ruvo_test::ScratchFolder game;
    ASSERT_TRUE(ruvo_test::WriteSampleGame(game.Path()));
    const std::string savedFolder = kit::GameFolder();
    kit::SetGameFolder(game.Path());
    DataFolderPath = kit::GameFolder() + DataFolderName;
    FakeMessageBox boxes;
    kit::ScopedMessageBoxService scoped(boxes);

    EXPECT_EQ(CurrentGameInfo.Load(DataFolderName + BasicDataFolderName + "Game.dat", true), 1);
    EXPECT_EQ(CurrentGameInfo.GameTitle(), "Sample Game");
    LoadDatabases(false);
    const int mapId = SystemDatabase.GetNumber(7, 0, 0);
    EXPECT_EQ(mapId, 0);
    EXPECT_EQ(SystemDatabase.GetNumber(7, 0, 1), 10);
    EXPECT_EQ(SystemDatabase.GetNumber(7, 0, 2), 7);
    std::string mapFile;
    SystemDatabase.GetString(mapFile, 0, mapId, 0);
    EXPECT_EQ(mapFile, "MapData/Sample.mps");
    EXPECT_EQ(SystemDatabase.GetNumber(0, mapId, 4), -3);
    std::string background;
    SystemDatabase.GetString(background, 0, mapId, 7);
    EXPECT_EQ(background, "Picture/Sky.png\n2\n0\n2");
    EXPECT_TRUE(LoadCommonEvents(BasicDataFolderName + "CommonEvent.dat"));
    EXPECT_EQ(CommonEvents.size(), 2u);
    TileSetList tileSets;
    EXPECT_TRUE(tileSets.Load(BasicDataFolderName + "TileSetData.dat"));
    MapData map;
    EXPECT_TRUE(map.Load(mapFile));
    EXPECT_EQ(map.header.width, 20);
    // Layers 1 and 2 are empty but for a pond of the water autotile and a roof above the characters.
    EXPECT_EQ(map.layers[1][0][0], MapData::kNoTile);
    EXPECT_EQ(map.layers[2][0][0], MapData::kNoTile);
    EXPECT_EQ(map.layers[1][4][4] / 100000, 2);
    EXPECT_EQ(tileSets.TileSets[0].ImageFiles[1], "MapChip/Water.png");
    EXPECT_EQ(tileSets.TileSets[0].TileFlags[32 + 7] & 0x10, 0x10);
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;

    kit::SetGameFolder(savedFolder);
}

}  // namespace
