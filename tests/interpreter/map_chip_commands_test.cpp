// The map chip commands: chip flags (240), tile-set switch (241) and chips written with the
// autotiles joined again (242); and the chip numbers of older game data.
#include <gtest/gtest.h>

#include <vector>

#include "interpreter/chip_numbers.h"
#include "interpreter/interpreter_fixture.h"

namespace ruvo_test {
namespace {

constexpr int32_t kWidth = 10, kHeight = 8;
constexpr int32_t kBase = 3;  // base tile 3 everywhere

class MapChipCommandsTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        CurrentGameInfo.Utf8Data = 1;
        CurrentMap.Width = CurrentMap.Data.header.width = kWidth;
        CurrentMap.Height = CurrentMap.Data.header.height = kHeight;
        for (auto& layer : CurrentMap.Data.layers) layer.assign(kWidth, std::vector<int32_t>(kHeight, kBase));
        CurrentMap.ChipFlags.assign(64, 0);
        CurrentMap.originalChipFlags = CurrentMap.ChipFlags;
    }
    static void Run(CommandCode code, std::vector<int32_t> args) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(code, std::move(args))}));
        Frame(interpreter);
    }
    static int32_t& Cell(int32_t x, int32_t y, int layer = 0) {
        return CurrentMap.Data.layers[static_cast<size_t>(layer)][static_cast<size_t>(x)][static_cast<size_t>(y)];
    }
};

TEST_F(MapChipCommandsTest, AnAutotileRectangleIsJoinedInsideAndAtItsEdge) {
    Run(kCmdSetMapChips, {1, 1, 1, 1, 1, 5});
    EXPECT_EQ(Cell(1, 1), 600000);
    EXPECT_EQ(Cell(0, 0), kBase);
    EXPECT_EQ(Cell(2, 2), kBase);

    Run(kCmdSetMapChips, {2, 4, 3, 3, 3, 5});
    EXPECT_EQ(Cell(5, 4, 1), 604444);  // the centre
    EXPECT_EQ(Cell(4, 3, 1), 600214);  // top-left
    EXPECT_EQ(Cell(5, 3, 1), 602244);  // top middle
    EXPECT_EQ(Cell(6, 5, 1), 604120);  // bottom-right
    EXPECT_EQ(Cell(7, 4, 1), kBase);
}

TEST_F(MapChipCommandsTest, TheRectangleIsCutAtTheMapEdgeAndTheOutsideJoins) {
    Run(kCmdSetMapChips, {1, 8, 6, 5, 5, 5});
    EXPECT_EQ(Cell(9, 7), 604444);  // bottom-right of the map: the outside counts as the same
    EXPECT_EQ(Cell(8, 6), 600214);
    EXPECT_EQ(Cell(7, 6), kBase);
    EXPECT_EQ(Cell(8, 5), kBase);

    // Starting outside the map, on layer 4, or with a chip past the flag table: nothing.
    for (const std::vector<int32_t>& args : std::vector<std::vector<int32_t>>{
             {1, 10, 0, 2, 2, 5}, {1, -1, 0, 2, 2, 5}, {1, 0, 8, 2, 2, 5}, {4, 0, 0, 2, 2, 5}, {0, 0, 0, 2, 2, 5},
             {1, 0, 0, 2, 2, 200}}) {
        Run(kCmdSetMapChips, args);
    }
    for (int layer = 0; layer < 3; ++layer) {
        EXPECT_EQ(Cell(0, 0, layer), kBase);
        EXPECT_EQ(Cell(1, 1, layer), kBase);
    }
}

TEST_F(MapChipCommandsTest, NeighboursAreJoinedAgainExceptTheEmptyAutotile) {
    Cell(2, 2) = 600000;  // autotile 5, alone so far
    Cell(4, 2) = 150000;  // autotile 0
    Cell(3, 1) = 700000;  // another autotile, alone
    Run(kCmdSetMapChips, {1, 3, 2, 1, 1, 5});
    EXPECT_EQ(Cell(3, 2), 602020);
    EXPECT_EQ(Cell(2, 2), 600202);
    EXPECT_EQ(Cell(4, 2), 150000);
    EXPECT_EQ(Cell(3, 1), 700000);
}

TEST_F(MapChipCommandsTest, ChipOperandsAreChipNumbersOrIndexesInVariables) {
    Run(kCmdSetMapChips, {1, 0, 0, 1, 1, 10});  // chip number 10: base tile 2
    EXPECT_EQ(Cell(0, 0), 2);
    Run(kCmdSetMapChips, {1, 5, 5, 1, 1, -11});  // chip number -11: autotile 8
    EXPECT_EQ(Cell(5, 5), 900000);
    SetV(1, 7);  // a variable holds an index
    SetV(2, 2);
    Run(kCmdSetMapChips, {2000002, 7, 1, 1, 1, 2000001});
    EXPECT_EQ(Cell(7, 1, 1), 800000);
    SetV(1, 40);  // index 40: base tile 8
    Run(kCmdSetMapChips, {1, 9, 0, 1, 1, 2000001});
    EXPECT_EQ(Cell(9, 0), 8);
}

TEST_F(MapChipCommandsTest, ChipFlagsChangeAndComeBackAlsoAfterATileSetSwitch) {
    Run(kCmdSetChipFlags, {10, 2000005});  // chip number 10 = index 34; the word is stored as given
    EXPECT_EQ(CurrentMap.ChipFlags[34], 2000005);
    EXPECT_EQ(CurrentRun.TileRefreshRequest, 1);
    CurrentSystemState.TileImageMode = 1;  // image mode: one entry further on
    Run(kCmdSetChipFlags, {10, 0xF});
    EXPECT_EQ(CurrentMap.ChipFlags[35], 0xF);
    CurrentSystemState.TileImageMode = 0;
    Run(kCmdSetChipFlags, {200, 1});  // past the table: only the refresh request
    EXPECT_EQ(CurrentMap.ChipFlags.size(), 64u);
    Run(kCmdSetChipFlags, {-1000000, 99});
    EXPECT_EQ(CurrentMap.ChipFlags, CurrentMap.originalChipFlags);

    TileSet other;
    other.ImageFiles[0] = "base.png";
    other.ImageFiles[5] = "auto5.png";
    other.TileFlags.assign(40, 0x10);
    other.TileTags.assign(40, 3);
    CurrentMap.TileSets.TileSets = {TileSet{}, other};
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    Run(kCmdSwitchTileSet, {1});
    EXPECT_EQ(CurrentMap.baseImageName, "base.png");
    EXPECT_EQ(CurrentMap.autotileImageNames[4], "auto5.png");
    EXPECT_EQ(CurrentMap.chipTags, other.TileTags);
    EXPECT_EQ(CurrentRun.ChipReloadRequest, 1);
    EXPECT_EQ(CurrentRun.TileRefreshRequest, 1);
    EXPECT_EQ(CurrentRun.TileCellCacheInvalid, 0);
    EXPECT_EQ(Cell(0, 0), kBase);  // the cells stay
    Run(kCmdSetChipFlags, {10, 0});
    EXPECT_EQ(CurrentMap.ChipFlags[34], 0);
    Run(kCmdSetChipFlags, {-1000000});
    EXPECT_EQ(CurrentMap.ChipFlags, other.TileFlags);

    // A number equal to the count, or below 0, switches nothing.
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    Run(kCmdSwitchTileSet, {2});
    Run(kCmdSwitchTileSet, {-1});
    EXPECT_EQ(CurrentRun.ChipReloadRequest, 0);
    CurrentSystemState.TileImageMode = 1;
    Run(kCmdSwitchTileSet, {0});
    EXPECT_EQ(CurrentRun.TileCellCacheInvalid, 1);
    EXPECT_TRUE(CurrentMap.baseImageName.empty());
}

TEST_F(MapChipCommandsTest, OlderDataNumbersItsChipsTheOldWay) {
    struct Case {
        int16_t version;
        int32_t utf8;
        int32_t chip, mode, result;
    };
    const Case kCases[] = {
        {220, 1, 20, 1, 36}, {220, 1, 10, 1, 10}, {220, 1, 20, -1, -1}, {220, 1, 40, -1, 24},
        {220, 1, 5, -1, 5},  {220, 1, 20, 0, 20},  {300, 0, 20, 1, 36},  {300, 1, 20, 1, 20},
        {300, 1, 20, -1, 20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.utf8 << " " << c.chip << " " << c.mode);
        CurrentGameInfo.GameDataVersion() = c.version;
        CurrentGameInfo.Utf8Data = c.utf8;
        EXPECT_EQ(ConvertOldChipNumber(c.chip, c.mode), c.result);
    }
    // A variable's index in old data: 20 means 36, a base tile.
    CurrentGameInfo.GameDataVersion() = 220;
    SetV(1, 20);
    Run(kCmdSetMapChips, {1, 0, 0, 1, 1, 2000001});
    EXPECT_EQ(Cell(0, 0), 4);
}

}  // namespace
}  // namespace ruvo_test
