// The map scene's drawing with real tiles and sprites: characters and priority tiles meet in
// the scene's draw order.
#include <gtest/gtest.h>

#include "map/draw_fixture.h"
#include "map/map_background.h"
#include "map/passability.h"
#include "shell/map_scene.h"

namespace ruvo_test {
namespace {

constexpr uint32_t kHero = 0xFF2080E0u;
constexpr uint32_t kEvent = 0xFFE08020u;

class MapSceneDrawTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        folder_.Put("Data/heroT.png", PngBytes(128, 192, std::vector<uint32_t>(128 * 192, kHero)));
        folder_.Put("Data/evT.png", PngBytes(128, 192, std::vector<uint32_t>(128 * 192, kEvent)));
        Player.SetGraphic("heroT.png");
        CurrentMap.ChipFlags[32 + 2] = 0x100;  // tile 2: drawn with its row
        CurrentMap.ChipFlags[32 + 3] = 0x10;   // tile 3: above the characters
    }
    void AddEvent(int32_t x, int32_t y, bool passThrough, bool onTop) {
        Game_Event e = MakeEvent(static_cast<int32_t>(CurrentMap.Events.size()) + 1, x, y, false);
        e.PlaceOnMap(x, y, 1);
        e.SetGraphic("evT.png");
        e.passThrough = passThrough ? 1 : 0;
        e.onTop = onTop ? 1 : 0;
        AddEvents({e});
    }
    // Builds the scene for the current map and draws one map frame on a cleared screen.
    void DrawFrame() {
        MapScene scene;
        ClearScreen();
        scene.DrawMap();
    }
};

TEST_F(MapSceneDrawTest, APriorityTileCoversACharacterStandingAboveItsLowerEdge) {
    SetTile(1, 2, 3, 2);  // covers y 96..127
    Player.PlaceOnMap(4, 5, 1);  // ground line at y 112
    DrawFrame();
    EXPECT_EQ(At(70, 90), kHero);
    EXPECT_EQ(At(70, 100), BaseColour(2));

    Player.PlaceOnMap(4, 7, 1);  // ground line at y 144: in front of the tile row
    DrawFrame();
    EXPECT_EQ(At(70, 100), kHero);

    SetTile(1, 2, 3, 3);  // above the characters whatever their row
    DrawFrame();
    EXPECT_EQ(At(70, 100), BaseColour(3));
}

TEST_F(MapSceneDrawTest, LayersOfCharactersDecideWhoCovers) {
    Player.PlaceOnMap(4, 6, 1);  // ground line at y 128
    AddEvent(4, 5, false, false);  // stands higher: the hero covers it
    DrawFrame();
    EXPECT_EQ(At(70, 100), kHero);

    CurrentMap.Events[0].onTop = 1;  // drawn above: covers the hero
    DrawFrame();
    EXPECT_EQ(At(70, 100), kEvent);

    // A pass-through event is drawn before the characters of layer 1, even standing lower.
    CurrentMap.Events[0].onTop = 0;
    CurrentMap.Events[0].passThrough = 1;
    CurrentMap.Events[0].PlaceOnMap(4, 7, 1);
    DrawFrame();
    EXPECT_EQ(At(70, 110), kHero);
}

TEST_F(MapSceneDrawTest, ZoomedOutCharactersAboveTheUnzoomedTopAreStillDrawn) {
    MakeMap(20, 30);
    CurrentMap.baseImageName = "base.png";
    CurrentMap.ScrollY = 10 * 32 * 4;  // ten rows down
    CurrentMap.zoom = 50;
    CurrentMap.viewX = 320;
    CurrentMap.viewY = 240;
    Player.PlaceOnMap(20, 12, 1);  // six tiles up: above the unzoomed screen
    DrawFrame();
    // Its sort y is 224 - 320 + 32 = -64: negative unzoomed, on the screen at half size.
    bool heroSeen = false;
    for (int y = 0; y < 480 && !heroSeen; ++y) heroSeen = At(330, y) == kHero;
    EXPECT_TRUE(heroSeen);
}

}  // namespace
}  // namespace ruvo_test

namespace ruvo_test {
namespace {

// One whole map frame: background, three layers with an animated autotile and chips above the
// characters, the hero and events (one in a bush, one with an overlay, one drawn above), fog.
TEST_F(MapSceneDrawTest, GoldenMapFrame) {
    folder_.Put("Data/sky.png", PngBytes(640, 480, PaintPixels(640, 480, [](int x, int y) {
                                             return 0xFF000000u | static_cast<uint32_t>(((y / 2) << 8) | (x * 255 / 640));
                                         })));
    folder_.Put("Data/mist.png", PngBytes(640, 480, PaintPixels(640, 480, [](int x, int y) {
                                              return (x / 40 + y / 40) % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
                                          })));
    folder_.Put("Data/overT.png", PngBytes(128, 192, PaintPixels(128, 192, [](int, int y) {
                                               return y % 48 < 12 ? 0xFFFFFF00u : 0xFF000000u;
                                           })));
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 15; ++y) {
            if ((x * 3 + y) % 7 != 0) SetTile(0, x, y, (x + y) % 4);
        }
    }
    for (int x = 4; x < 8; ++x) SetTile(1, x, 8, 201111 * 1 + 3333);
    SetTile(1, 10, 5, 2);   // drawn with its row
    SetTile(2, 12, 5, 3);   // above the characters
    CurrentMap.ChipFlags[32 + 1] |= kChipBush;
    CurrentSystemState.BackgroundGraphic = "sky.png";
    CurrentRun.BackgroundReloadRequest = 1;
    CurrentSystemState.FogGraphic = "mist.png";
    CurrentRun.FogReloadRequest = 1;
    CurrentSystemState.FogOpacity = 64;
    CurrentMap.frameCounter = 25;
    Player.PlaceOnMap(20, 11, 1);
    AddEvent(24, 10, false, false);
    AddEvent(8, 9, false, true);
    AddEvent(14, 12, false, false);
    CurrentMap.Events[2].SetOverlayChip(1, "overT.png");
    CurrentMap.Events[0].opacity = 160;
    DrawFrame();
    EXPECT_TRUE(CompareGolden(screen_, "map_scene_frame", 1));
}

}  // namespace
}  // namespace ruvo_test
