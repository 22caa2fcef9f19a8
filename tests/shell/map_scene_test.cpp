#include "shell/map_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "common/globals.h"
#include "display/picture_list.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/run_state.h"
#include "shell/start_up.h"
#include "state/system_state.h"
#include "support/reset_world.h"

namespace {

// A 20 x 20 map of 32-pixel tiles on a 640 x 480 screen, scrolled to the top.
class MapSceneTest : public testing::Test {
protected:
    void SetUp() override {
        ruvo_test::ResetWorld();
        CurrentMap.MapId = 1;
        CurrentMap.Width = 20;
        CurrentMap.Height = 20;
        SetSortY(Player, 96);
        for (Game_Character& follower : Player.Followers) SetSortY(follower, 96);
    }
    void TearDown() override {
        FrameCallLog = nullptr;
        ruvo_test::ResetWorld();
    }

    // Places a character so that GetSortY answers TileSize + pixels (unscrolled, unshaken).
    static void SetSortY(Game_Character& character, int32_t pixels) { character.fineY = pixels * 4; }
    static Game_Event Event(int32_t sortY, bool passThrough, bool drawnAbove) {
        Game_Event event;
        SetSortY(event, sortY);
        event.passThrough = passThrough ? 1 : 0;
        event.onTop = drawnAbove ? 1 : 0;
        return event;
    }
    static std::string Sprite(const Game_Character& character) {
        return "CharacterSprite::UpdateAndDraw " + std::to_string(reinterpret_cast<uintptr_t>(&character));
    }
    static std::string TileRow(int row) { return "TilemapRenderer::DrawLayers(1," + std::to_string(row) + ")"; }

    // Every code of the draw list, up to and including the end.
    static std::vector<int32_t> Walk(MapScene& scene, int32_t row) {
        scene.BuildDrawList();
        std::vector<int32_t> codes;
        for (int guard = 0; guard < 10000; ++guard) {
            codes.push_back(scene.NextDrawEntry(row));
            if (codes.back() == kDrawEnd) break;
        }
        return codes;
    }
};

TEST_F(MapSceneTest, DrawsTheMapViewInItsFixedOrder) {
    CurrentMap.Events = {Event(64, true, false), Event(32, false, false), Event(0, false, true)};
    Pictures.Items = {PictureSlot{-100001}, PictureSlot{-50}, PictureSlot{5}};
    MapScene scene;
    std::vector<std::string> log;
    FrameCallLog = &log;
    scene.DrawMap();
    FrameCallLog = nullptr;

    std::vector<std::string> expected = {
        "MapBackground::Draw", "DrawPicture -100001", "TilemapRenderer::DrawLayers(0,-1)", "DrawPicture -50",
        // Layer 0: the pass-through event, although it stands lower than the others.
        Sprite(CurrentMap.Events[0]),
        // Layer 1: each tile row's priority tiles after the characters standing on it.
        TileRow(0), Sprite(CurrentMap.Events[1]), TileRow(1), TileRow(2)};
    for (int i = 4; i >= 0; --i) expected.push_back(Sprite(Player.Followers[i]));
    expected.push_back(Sprite(Player));
    for (int row = 3; row <= 19; ++row) expected.push_back(TileRow(row));
    // Layer 2: the event drawn above, after the hero although it stands higher.
    expected.push_back(Sprite(CurrentMap.Events[2]));
    expected.push_back("TilemapRenderer::DrawLayers(2,-1)");
    expected.push_back("MapFog::Draw");
    EXPECT_EQ(log, expected);
}

TEST_F(MapSceneTest, PicturesWithTheMapFollowTheDrawOrderWhenItIsInUse) {
    Pictures.Items = {PictureSlot{-100002}, PictureSlot{-100001}, PictureSlot{-7}};
    PictureDrawOrder = {2, 1, 0};
    PictureLayersInUse = 1;
    MapScene scene;
    std::vector<std::string> log;
    FrameCallLog = &log;
    scene.DrawMap();
    FrameCallLog = nullptr;
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[1], "DrawPicture -100001");
    EXPECT_EQ(log[2], "DrawPicture -100002");
    EXPECT_EQ(log[4], "DrawPicture -7");
}

TEST_F(MapSceneTest, WithoutEventsTheListYieldsTheHeroAndFollowersAmongTheTileRows) {
    MapScene scene;
    const std::vector<int32_t> codes = Walk(scene, 0);
    // Bucket 0 closes row -1 (above a map that does not loop), bucket 8 row 0, and so on; the
    // party stands in bucket (32 + 96) / 4 = 32.
    std::vector<int32_t> expected = {kDrawTileRowBase + 1, kDrawTileRowBase, kDrawTileRowBase - 1,
                                     kDrawTileRowBase - 2, -15, -14, -13, -12, -11, kDrawHero};
    for (int row = 3; row <= 19; ++row) expected.push_back(kDrawTileRowBase - row);
    expected.push_back(kDrawEnd);
    EXPECT_EQ(codes, expected);
}

TEST_F(MapSceneTest, TileRowsFollowTheScrollPhaseAndWrapOnLoopingMaps) {
    SetSortY(Player, -1000);  // above the screen: left out
    for (Game_Character& follower : Player.Followers) SetSortY(follower, -1000);
    {
        // Scrolled by 8 pixels (two rows): the characters of tile row 0 fall into bucket 6,
        // which closes row 0.
        MapScene scene;
        const std::vector<int32_t> codes = Walk(scene, 8);
        ASSERT_GE(codes.size(), 3u);
        EXPECT_EQ(codes[0], kDrawTileRowBase);
        EXPECT_EQ(codes[1], kDrawTileRowBase - 1);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), kDrawHero), 0);
    }
    {
        // Unscrolled, bucket 0 closes row -1: the last row of a looping map.
        CurrentMap.LoopsVertically = 1;
        MapScene scene;
        const std::vector<int32_t> codes = Walk(scene, 0);
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes[0], kDrawTileRowBase - 19);
        EXPECT_EQ(codes[1], kDrawTileRowBase);
        EXPECT_EQ(codes.back(), kDrawEnd);
    }
}

TEST_F(MapSceneTest, PartyFollowsTheHerosDrawLayer) {
    struct Case {
        bool passThrough;
        bool drawnAbove;
        bool heroBeforeTileRows;  // layer 0
        bool heroAfterAllTileRows;  // layer 2
    };
    const Case kCases[] = {{true, false, true, false}, {false, true, false, true}, {true, true, false, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.passThrough << c.drawnAbove);
        Player.passThrough = c.passThrough ? 1 : 0;
        Player.onTop = c.drawnAbove ? 1 : 0;
        MapScene scene;
        const std::vector<int32_t> codes = Walk(scene, 0);
        const auto hero = std::find(codes.begin(), codes.end(), kDrawHero);
        const auto firstTile = std::find(codes.begin(), codes.end(), kDrawTileRowBase);
        const auto lastTile = std::find(codes.begin(), codes.end(), kDrawTileRowBase - 19);
        ASSERT_NE(hero, codes.end());
        EXPECT_EQ(hero < firstTile, c.heroBeforeTileRows);
        EXPECT_EQ(hero > lastTile, c.heroAfterAllTileRows);
        EXPECT_EQ(*(hero - 1), -11);  // the followers come just before the hero
    }
}

TEST_F(MapSceneTest, RowUnitGivesEightRowsATileAndTwelveFor48) {
    struct Case {
        int tileSize;
        int32_t rowUnit;
    };
    for (const Case c : {Case{16, 2}, Case{32, 4}, Case{40, 5}, Case{48, 4}, Case{24, 0}}) {
        SCOPED_TRACE(c.tileSize);
        EXPECT_EQ(DrawRowUnit(c.tileSize), c.rowUnit);
    }
}

TEST_F(MapSceneTest, RebuildKeepsFiveFollowerSpritesAndOneSpritePerEvent) {
    CurrentMap.Events = {Event(0, false, false), Event(0, false, false)};
    MapScene scene;
    EXPECT_EQ(scene.FollowerSpriteCount(), 5u);
    EXPECT_EQ(scene.EventSpriteCount(), 2u);
    EXPECT_NE(CurrentRun.BackgroundObject, nullptr);
    CurrentMap.Events.clear();
    scene.RebuildSprites();
    EXPECT_EQ(scene.EventSpriteCount(), 0u);
    EXPECT_EQ(scene.FollowerSpriteCount(), 5u);
}

}  // namespace
