/*
 * Draws a 640 x 480 image through MapBackground and MapFog and reads screen pixels or shiftX to
 * check the scroll speeds, parallax, file-text parsing, zoom rounding and missing-image reports.
 * The fixture writes the image with a distinct colour in the first column, the last column and
 * everywhere else, so At() tells which image column landed on a screen pixel. UseFile stores the
 * file text and raises the reload request, and each test calls Draw before it reads settings or
 * shiftX, because Draw is where the text is read.
 */
#include "map/map_background.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "draw_fixture.h"
#include "support/error_recorder.h"

namespace ruvo_test {
namespace {

constexpr uint32_t kFirstColumn = 0xFF30C030u;
constexpr uint32_t kLastColumn = 0xFFC03030u;
constexpr uint32_t kInside = 0xFF3030C0u;

class MapBackgroundTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        folder_.Put("Data/bg.png", PngBytes(640, 480, PaintPixels(640, 480, [](int x, int) {
                                                return x == 0 ? kFirstColumn : x == 639 ? kLastColumn : kInside;
                                            })));
        // Parallax is zeroed in both SetUp and TearDown, so no test inherits another test's value.
        CurrentSystemState.BackgroundParallax = CurrentSystemState.FogParallax = 0;
    }
    void TearDown() override {
        CurrentSystemState.BackgroundParallax = CurrentSystemState.FogParallax = 0;
        DrawTest::TearDown();
    }
    // The text is one value per line: file name, X speed, Y speed and an optional parallax.
    static void UseFile(bool fog, const std::string& text) {
        (fog ? CurrentSystemState.FogGraphic : CurrentSystemState.BackgroundGraphic) = text;
        (fog ? CurrentRun.FogReloadRequest : CurrentRun.BackgroundReloadRequest) = 1;
    }
};

// Both images use speed 8. At 1 tick per frame each moves 8. At 2 ticks the background moves 8 x 2
// = 16, while the fog moves 8 / 2 = 4.
TEST_F(MapBackgroundTest, SpeedsMoveByTicksForTheBackgroundAndPerFrameForTheFog) {
    UseFile(false, "bg.png\n8\n0");
    UseFile(true, "bg.png\n8\n0");
    MapBackground background;
    MapFog fog;
    background.Draw();
    fog.Draw();
    struct Case {
        int ticks;
        int backgroundStep;
        int fogStep;
    } cases[] = {{1, 8, 8}, {2, 16, 4}};
    for (const Case& c : cases) {
        TicksPerFrame = c.ticks;
        const int b = background.shiftX;
        const int f = fog.shiftX;
        background.Update();
        fog.Update();
        EXPECT_EQ(background.shiftX - b, c.backgroundStep) << c.ticks;
        EXPECT_EQ(fog.shiftX - f, c.fogStep) << c.ticks;
    }
}

// The expectation asks for a fall of 16 * 8 = 128 shift units after the scroll, wrapped by adding
// 640 * 8 = 5120 and taking the remainder.
TEST_F(MapBackgroundTest, ParallaxFollowsAShareOfTheScroll) {
    UseFile(false, "bg.png\n0\n0\n2");
    MapBackground background;
    background.Draw();
    const int before = background.shiftX;
    CurrentMap.ScrollX = 32 * 4;
    background.Update();
    EXPECT_EQ(background.shiftX, (before - 16 * 8 + 640 * 8) % (640 * 8));
    // A scroll jump far beyond the image keeps the shift in range.
    CurrentSystemState.BackgroundParallax = 1;
    CurrentMap.ScrollX = 100000 * 4;
    background.Update();
    EXPECT_GE(background.shiftX, 0);
    EXPECT_LT(background.shiftX, 640 * 8);
}

// The \r before the newline must not end up in the name. A parallax of 5000 is held at 999, and a
// file-text background takes number -2.
TEST_F(MapBackgroundTest, TheFileTextGivesNameSpeedsAndAClampedParallax) {
    UseFile(false, "bg.png\r\n4\n0\n5000");
    MapBackground background;
    background.Draw();
    EXPECT_EQ(CurrentSystemState.BackgroundSpeedX, 4);
    EXPECT_EQ(CurrentSystemState.BackgroundSpeedY, 0);
    EXPECT_EQ(CurrentSystemState.BackgroundParallax, 999);
    EXPECT_EQ(CurrentSystemState.BackgroundNumber, -2);
    // With no shift, image column 0 sits on screen column 0 and column 639 on screen column 639.
    EXPECT_EQ(At(0, 0), kFirstColumn);
    EXPECT_EQ(At(639, 0), kLastColumn);
}

// With shiftX 5 at zoom 150, screen column 0 shows the image's last column, so the picture moved
// one pixel and wrapped. At zoom 100 the same shift leaves the first column in place.
TEST_F(MapBackgroundTest, AFractionalShiftRoundsToAPixelWhenZoomed) {
    UseFile(false, "bg.png");
    MapBackground background;
    background.Draw();
    background.shiftX = 5;
    CurrentMap.zoom = 150;
    // The screen is cleared so that the earlier unzoomed draw cannot satisfy the check.
    ClearScreen();
    background.Draw();
    EXPECT_EQ(At(0, 10), kLastColumn);
    CurrentMap.zoom = 100;
    background.Draw();
    EXPECT_EQ(At(0, 10), kFirstColumn);
}

// A missing file gives two reports and leaves the backdrop showing.
TEST_F(MapBackgroundTest, MissingImagesAreReported) {
    ScopedErrorRecorder errors;
    UseFile(false, "none.png");
    MapBackground background;
    background.Draw();
    // The image cache's report, then the background's own.
    ASSERT_EQ(errors.errors().size(), 2u);
    EXPECT_EQ(errors.errors()[1].line1, TranslateText(u"遠景画像が変更されましたが、以下の画像はありません！"));
    EXPECT_EQ(errors.errors()[1].line2, "none.png");
    EXPECT_EQ(At(5, 5), kBackdrop);

    // Id -2 with an empty file text shows no fog.
    errors.Clear();
    // The fog takes id -2 with an empty text, and neither a report nor a drawing follows.
    CurrentSystemState.FogNumber = -2;
    CurrentSystemState.FogGraphic = "";
    MapFog fog;
    fog.Draw();
    EXPECT_TRUE(errors.errors().empty());
    EXPECT_EQ(At(5, 5), kBackdrop);
}

}  // namespace
}  // namespace ruvo_test
