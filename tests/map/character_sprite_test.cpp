#include "map/character_sprite.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "draw_fixture.h"
#include "support/error_recorder.h"
#include "display/mask_state.h"
#include "gamedata/database.h"
#include "map/passability.h"

namespace ruvo_test {
namespace {

class CharacterSpriteTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // The fixture's 4 x 4 sheet as a "T" chip: 2 x 3 + 2 columns halved for four directions.
        folder_.Put("Data/heroT.png", PngBytes(128, 192, PaintPixels(128, 192, [](int x, int y) {
                                                   return CellColour(y / 48 * 4 + x / 32);
                                               })));
        folder_.Put("Data/overT.png", PngBytes(128, 192, PaintPixels(128, 192, [](int, int y) {
                                                   return y % 48 < 24 ? 0xFF0000FFu : 0xFF000000u;  // upper half blue
                                               })));
        folder_.Put("Data/a$.png", PngBytes(20, 30, std::vector<uint32_t>(600, 0xFF445566u)));
        Player.PlaceOnMap(4, 4, 1);
        Player.SetGraphic("heroT.png");
        Player.direction = 2;
    }
    CharacterSprite Draw() {
        CharacterSprite sprite(CharacterSprite::Target::Hero, 0);
        sprite.UpdateAndDraw();
        return sprite;
    }
};

TEST_F(CharacterSpriteTest, ACellStandsOnTheCharactersGroundPoint) {
    const CharacterSprite sprite = Draw();
    EXPECT_EQ(sprite.Columns(), 4);
    EXPECT_EQ(sprite.Frame(), 1);
    EXPECT_EQ(At(64, 48), CellColour(0));
    EXPECT_EQ(At(95, 95), CellColour(0));
    EXPECT_EQ(At(63, 60), kBackdrop);
    EXPECT_EQ(At(96, 60), kBackdrop);
    EXPECT_EQ(At(70, 47), kBackdrop);
    EXPECT_EQ(At(70, 96), kBackdrop);

    // System value 49 moves every character down.
    ClearScreen();
    CurrentSystemState.CharacterOffsetY = 5;
    Draw();
    EXPECT_EQ(At(64, 53), CellColour(0));
    EXPECT_EQ(At(95, 100), CellColour(0));
    EXPECT_EQ(At(70, 52), kBackdrop);
}

TEST_F(CharacterSpriteTest, ZoomScalesTheCellAboutTheViewPoint) {
    CurrentMap.zoom = 200;
    CurrentMap.viewX = 0;
    CurrentMap.viewY = 0;
    Draw();
    // Ground point (80, 96) becomes (160, 192); the cell doubles to 64 x 96.
    EXPECT_EQ(At(128, 96), CellColour(0));
    EXPECT_EQ(At(191, 191), CellColour(0));
    EXPECT_EQ(At(127, 150), kBackdrop);
    EXPECT_EQ(At(192, 150), kBackdrop);
    EXPECT_EQ(At(150, 95), kBackdrop);
    EXPECT_EQ(At(150, 192), kBackdrop);
}

TEST_F(CharacterSpriteTest, TheCellFollowsKindDirectionAndPattern) {
    Player.direction = 4;
    EXPECT_EQ(Draw().Frame(), 5);  // standing: row 1, column 0
    Player.alwaysAnimate = 1;
    for (int pattern : {0, 1, 2}) {
        Player.pattern = static_cast<int16_t>(pattern);
        EXPECT_EQ(Draw().Frame(), 6 + pattern);
    }
    // A "$" graphic is one picture whatever the direction.
    Player.SetGraphic("a$.png");
    for (int d : {2, 4, 6, 8}) {
        Player.direction = static_cast<int16_t>(d);
        EXPECT_EQ(Draw().Frame(), 1) << d;
    }
    // A fixed cell beyond the chip's cells is ignored.
    Player.SetGraphic("heroT.png");
    Player.direction = 2;
    Player.alwaysAnimate = 0;
    Player.fixedCell = 99;
    EXPECT_EQ(Draw().Frame(), 1);
    Player.fixedCell = 3;
    EXPECT_EQ(Draw().Frame(), 3);
}

TEST_F(CharacterSpriteTest, InABushTheFeetAreDrawnAtAThirdOfTheOpacity) {
    CurrentMap.ChipFlags[32 + 1] = kChipBush;
    SetTile(0, 2, 2, 1);
    Player.opacity = 100;
    Draw();
    const uint32_t c = CellColour(0);
    auto faded = [&](int alpha) {
        uint32_t out = 0xFF000000u;
        for (int shift : {0, 8, 16}) out |= static_cast<uint32_t>(((c >> shift) & 0xFF) * alpha / 255) << shift;
        return out;
    };
    EXPECT_TRUE(ChannelsNear(At(70, 79), faded(100), 1)) << std::hex << At(70, 79);
    EXPECT_TRUE(ChannelsNear(At(70, 80), faded(33), 1)) << std::hex << At(70, 80);
    EXPECT_TRUE(ChannelsNear(At(70, 95), faded(33), 1)) << std::hex << At(70, 95);

    // Opacity 0 after the offset transition draws nothing.
    ClearScreen();
    Player.opacity = 10;
    Player.opacityOffsetTarget = -50;
    Draw();
    EXPECT_EQ(At(70, 70), kBackdrop);
}

TEST_F(CharacterSpriteTest, AFullRedFlashAddsFullRed) {
    Player.flashColour = (200 << 16) | (100 << 8) | 100;
    Player.flashLength = 10;
    Player.flashLeft = 10;
    Draw();
    // The second, additive pass draws the cell again at red brightness 255 and the others 0.
    const uint32_t c = CellColour(0);
    const uint32_t red = std::min<uint32_t>(255, ((c >> 16) & 0xFF) * 2);
    EXPECT_EQ(At(70, 70), (c & 0xFF00FFFFu) | (red << 16));
    // A dark flash darkens instead.
    ClearScreen();
    Player.flashColour = (0 << 16) | (100 << 8) | 100;
    Draw();
    EXPECT_EQ((At(70, 70) >> 16) & 0xFF, 0u);
}

TEST_F(CharacterSpriteTest, OverlaysAreDrawnOverTheChip) {
    Player.SetOverlayChip(1, "overT.png");
    Draw();
    EXPECT_EQ(At(70, 50), 0xFF0000FFu);     // the overlay's upper half
    EXPECT_EQ(At(70, 90), CellColour(0));   // its keyed lower half shows the chip
}

TEST_F(CharacterSpriteTest, AMaskedCharacterAndMaskedTileLayersAreCut) {
    SetTile(0, 10, 10, 4);
    Masks.Fill(1);  // holds back every pixel
    Player.masked = 1;
    Draw();
    EXPECT_EQ(At(70, 70), kBackdrop);
    Player.masked = 0;
    Draw();
    EXPECT_EQ(At(70, 70), CellColour(0));

    TilemapRenderer renderer;
    CurrentSystemState.MapLayersMasked = 1;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(330, 330), kBackdrop);
    CurrentSystemState.MapLayersMasked = 0;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(330, 330), BaseColour(4));
    Masks = MaskState();
}

TEST_F(CharacterSpriteTest, ARaisedCharactersShadowShrinks) {
    // Shadows on (settings byte 5), shadow 0 = row 0 of the system database's type 9: a sheet of
    // 3 x 4 cells of 32 x 16. The chip itself is all transparent so the shadow shows.
    constexpr uint32_t kShadow = 0xFF404040u;
    folder_.Put("Data/shadow.png", PngBytes(96, 64, std::vector<uint32_t>(96 * 64, kShadow)));
    folder_.Put("Data/noneT.png", PngBytes(128, 192, std::vector<uint32_t>(128 * 192, 0xFF000000u)));
    SetByte(5, 1);
    SystemDatabase = Database{};
    SystemDatabase.Types.resize(10);
    SystemDatabase.Types[9].Rows[0].Strings = {"shadow.png"};
    Player.SetGraphic("noneT.png");
    Draw();
    // Centred on x 80, its bottom edge on the ground line y 96.
    EXPECT_EQ(At(64, 80), kShadow);
    EXPECT_EQ(At(95, 95), kShadow);
    EXPECT_EQ(At(63, 80), kBackdrop);
    EXPECT_EQ(At(64, 79), kBackdrop);
    EXPECT_EQ(At(80, 96), kBackdrop);

    // Raised by 40 pixels: half width 16 - 40 / 4 (at most 2/5), height 16 - 40 / 8.
    ClearScreen();
    Player.altitude = 40;
    Draw();
    EXPECT_EQ(At(64, 80), kBackdrop);
    EXPECT_EQ(At(70, 85), kShadow);
    EXPECT_EQ(At(89, 95), kShadow);
    EXPECT_EQ(At(69, 90), kBackdrop);
    EXPECT_EQ(At(90, 90), kBackdrop);
    EXPECT_EQ(At(75, 84), kBackdrop);
    SystemDatabase = Database{};
}

TEST_F(CharacterSpriteTest, UnusableOverlaysAreReportedAndDropped) {
    ScopedErrorRecorder errors;
    folder_.Put("Data/smallT.png", PngBytes(64, 96, std::vector<uint32_t>(64 * 96, 0xFF0000FFu)));
    Player.SetOverlayChip(1, "smallT.png");
    Draw();
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_NE(errors.errors()[0].line1.find("64"), std::string::npos);
    EXPECT_EQ(errors.errors()[0].line2, "smallT.png");
    EXPECT_EQ(At(70, 50), CellColour(0));  // no overlay drawn
    EXPECT_TRUE(Player.overlayNames.empty() || Player.overlayNames[0].empty());

    // A tile graphic takes no overlays.
    errors.Clear();
    Player.tileGraphic = 3;
    Player.SetOverlayChip(1, "overT.png");
    Draw();
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1, TranslateText(u"タイル画像には重ねキャラチップは使えません！"));
}

TEST_F(CharacterSpriteTest, AMissingCharacterDrawsNothing) {
    CharacterSprite sprite(CharacterSprite::Target::Event, 3);
    EXPECT_EQ(sprite.Character(), nullptr);
    sprite.UpdateAndDraw();
    EXPECT_EQ(At(70, 70), kBackdrop);
}

}  // namespace
}  // namespace ruvo_test
