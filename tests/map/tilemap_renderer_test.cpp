/*
 * Tests for a renderer that draws map layers onto the fixture's screen. Each test sets cells with
 * `SetTile` and state on `CurrentMap`, `CurrentRun` or `CurrentSystemState`, then builds a
 * `TilemapRenderer`, draws, and samples single pixels against the fixture's tile colours.
 * Construction comes after the state is set because it already reads the base image, reports a bad
 * width and fills the flag table. Drawing is split into passes by chip priority and by character
 * row. Scroll, zoom, view centre, wrap flags and the frame counter are read at each draw, so the
 * tests change them between draws without rebuilding the renderer.
 */
#include "map/tilemap_renderer.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "common/process_exit.h"
#include "draw_fixture.h"
#include "support/error_recorder.h"

namespace ruvo_test {
namespace {

using TilemapRendererTest = DrawTest;

TEST_F(TilemapRendererTest, BaseTilesFollowScrollAndWrap) {
    SetTile(0, 2, 1, 9);
    SetTile(0, 19, 3, 4);  // the last column
    TilemapRenderer renderer;
    DrawAllPasses(renderer);
    // Tiles are 32 pixels, so tile (2, 1) covers x 64..95 and y 32..63.
    EXPECT_EQ(At(69, 37), BaseColour(9));
    EXPECT_EQ(At(64, 32), BaseColour(9));
    EXPECT_EQ(At(95, 63), BaseColour(9));
    EXPECT_EQ(At(96, 37), kBackdrop);  // empty cells draw nothing

    // Scrolled 40 pixels right: every map pixel moves 40 pixels left.
    ClearScreen();
    // Scroll counts quarter pixels: 160 is 40 pixels, moving tile (2, 1) to x 24..55.
    CurrentMap.ScrollX = 40 * 4;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(29, 37), BaseColour(9));
    EXPECT_EQ(At(24, 32), BaseColour(9));
    EXPECT_EQ(At(23, 32), kBackdrop);
    EXPECT_EQ(At(56, 32), kBackdrop);

    // Left of the map: nothing on a map that does not wrap, the last column on one that does.
    ClearScreen();
    // Screen x 0..15 shows map x -16..-1. Only a wrapping map fills it, from column 19, row 3 (y
    // 96..127).
    CurrentMap.ScrollX = -16 * 4;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(0, 100), kBackdrop);
    CurrentMap.LoopsHorizontally = 1;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(0, 100), BaseColour(4));
    EXPECT_EQ(At(15, 127), BaseColour(4));
    EXPECT_EQ(At(16, 100), kBackdrop);
}

TEST_F(TilemapRendererTest, AutotileQuartersComeFromTheirVariantsAndAnimate) {
    // Tile (6, 6) covers pixels 192..223. Each 16-pixel quarter checked takes its variant from the
    // digits 4, 3, 2, 1 of the cell value, in reading order.
    SetTile(0, 6, 6, 204321);
    TilemapRenderer renderer;
    struct Case {
        int counter;
        int frame;
    } cases[] = {{0, 0}, {19, 0}, {20, 1}, {39, 1}, {40, 2}, {60, 0}};
    for (const Case& c : cases) {
        ClearScreen();
        CurrentMap.frameCounter = c.counter;
        DrawAllPasses(renderer);
        EXPECT_EQ(At(192, 192), AutoColour(c.frame, 4, 0)) << c.counter;
        EXPECT_EQ(At(208, 192), AutoColour(c.frame, 3, 1)) << c.counter;
        EXPECT_EQ(At(192, 208), AutoColour(c.frame, 2, 2)) << c.counter;
        EXPECT_EQ(At(223, 223), AutoColour(c.frame, 1, 3)) << c.counter;
    }
    // The autotile queries read the same pieces.
    EXPECT_EQ(renderer.QueryAutotile(0, 0, 12, 12, 0, false), 4321 + 1111);
    // Half-tile position (12, 12) is tile (6, 6); the expected value for each argument set is
    // given case by case.
    EXPECT_EQ(renderer.QueryAutotile(0, 0, 13, 12, 0, true), 4);
    EXPECT_EQ(renderer.QueryAutotile(1, 0, 12, 12, 0, false), 1);
    EXPECT_EQ(renderer.QueryAutotile(2, 0, 12, 12, 0, false), 3);
    EXPECT_EQ(renderer.QueryAutotile(4, 0, 12, 12, 0, false), 60);
    EXPECT_EQ(renderer.QueryAutotile(5, 7, 12, 12, 0, false), 7);
}

TEST_F(TilemapRendererTest, PrioritiesSplitTheCellsOverThePasses) {
    CurrentMap.ChipFlags[32 + 2] = 0x100;  // tile 2: drawn with its row
    CurrentMap.ChipFlags[32 + 3] = 0x10;   // tile 3: above the characters
    SetTile(0, 3, 3, 1);
    SetTile(1, 3, 3, 2);
    SetTile(2, 3, 3, 3);
    // Tile 3 has flag 0x10, so the plain chip 6 on layer 1 at (5, 3) waits with it until pass 2
    // instead of drawing in pass 1.
    SetTile(0, 5, 3, 3);  // a waiting layer-0 chip holds back the plain chip above it
    SetTile(1, 5, 3, 6);
    TilemapRenderer renderer;
    // The window is marked unset before `DrawLayers` is called directly, without `DrawAllPasses`.
    CurrentRun.RendererRows[0] = kRendererWindowUnset;
    renderer.DrawLayers(0, -1);
    // Pixel (100, 100) lies in tile (3, 3) and (170, 100) in tile (5, 3). Each later pass draws
    // over what the one before left.
    EXPECT_EQ(At(100, 100), BaseColour(1));
    EXPECT_EQ(At(170, 100), kBackdrop);
    renderer.DrawLayers(1, 2);
    EXPECT_EQ(At(100, 100), BaseColour(1));
    renderer.DrawLayers(1, 3);
    EXPECT_EQ(At(100, 100), BaseColour(2));
    EXPECT_EQ(At(170, 100), kBackdrop);
    renderer.DrawLayers(2, -1);
    EXPECT_EQ(At(100, 100), BaseColour(3));
    EXPECT_EQ(At(170, 100), BaseColour(6));

    // Priorities outside the flag table count as 0.
    EXPECT_EQ(renderer.ChipPriority(-1), 0);
    EXPECT_EQ(renderer.ChipPriority(3300000), 0);
}

TEST_F(TilemapRendererTest, ZoomScalesAboutTheViewCentre) {
    SetTile(0, 6, 5, 7);
    CurrentMap.zoom = 200;
    CurrentMap.viewX = 320;
    CurrentMap.viewY = 240;
    TilemapRenderer renderer;
    DrawAllPasses(renderer);
    // Map pixel p lands at 2p - 320 across and 2p - 240 down: tile (6, 5) spans 64..127 x 80..143.
    EXPECT_EQ(At(64, 80), BaseColour(7));
    EXPECT_EQ(At(127, 143), BaseColour(7));
    EXPECT_EQ(At(63, 80), kBackdrop);
    EXPECT_EQ(At(128, 143), kBackdrop);

    // Zoomed out, the window grows with the zoom but never past 149 cells.
    for (int zoom : {50, 10, 1}) {
        CurrentMap.zoom = zoom;
        DrawAllPasses(renderer);
        const auto& w = CurrentRun.RendererRows;
        // `RendererRows` holds the window's cell bounds: indexes 2 − 0 give the width and 3 − 1
        // the height.
        EXPECT_GT(w[2] - w[0], zoom == 50 ? 40 : 100) << zoom;
        EXPECT_LE(w[2] - w[0], 149) << zoom;
        EXPECT_LE(w[3] - w[1], 149) << zoom;
    }
    // Zoom 0 draws nothing.
    ClearScreen();
    CurrentMap.zoom = 0;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(100, 100), kBackdrop);
}

TEST_F(TilemapRendererTest, SmoothZoomPlacesAtFractionalCoordinates) {
    SetTile(0, 0, 0, 1);
    SetTile(0, 1, 0, 2);
    // 32 × 1.8 = 57.6. Without smoothing the start is truncated to 57, so tile 1 overwrites pixel
    // 57.
    CurrentMap.zoom = 180;  // tile 1 starts at 57.6
    TilemapRenderer renderer;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(57, 10), BaseColour(2));  // truncated to 57
    CurrentSystemState.SmoothMapZoom = 1;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(57, 10), BaseColour(1));  // pixel 57's centre lies left of 57.6
    EXPECT_EQ(At(58, 10), BaseColour(2));
}

TEST_F(TilemapRendererTest, ABaseImageOfTheWrongWidthIsReportedAndStillDrawn) {
    ScopedErrorRecorder errors;
    // Seven 32-pixel cells make 224 pixels against the 256 the error expects; cell 5 still lies
    // within them.
    folder_.Put("Data/narrow.png", PngBytes(224, 32, PaintPixels(224, 32, [](int x, int) { return BaseColour(x / 32); })));
    CurrentMap.baseImageName = "narrow.png";
    SetTile(0, 1, 1, 5);
    TilemapRenderer renderer;
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_NE(errors.errors()[0].line1.find("256"), std::string::npos);
    EXPECT_NE(errors.errors()[0].line1.find("224"), std::string::npos);
    DrawAllPasses(renderer);
    EXPECT_EQ(At(40, 40), BaseColour(5));
    // The flag table is at least 64 entries even though the image holds fewer cells.
    EXPECT_GE(CurrentMap.ChipFlags.size(), 64u);
}

int exitCode = -1;

TEST_F(TilemapRendererTest, ANegativeCellReportsAndEndsThePlayer) {
    ScopedErrorRecorder errors;
    exitCode = -1;
    // The hook records the exit code instead of ending the test process. The previous hook is put
    // back before any expectation runs.
    const ProcessExitHook previous = SetProcessExitHook([](int code) { exitCode = code; });
    SetTile(1, 4, 2, -5);
    TilemapRenderer renderer;
    DrawAllPasses(renderer);
    SetProcessExitHook(previous);
    EXPECT_EQ(exitCode, 1);
    ASSERT_GE(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1, TranslateText(u"【エラー】"));
    EXPECT_NE(errors.errors()[0].line3.find("-5"), std::string::npos);
}

TEST_F(TilemapRendererTest, FarViewCentreStaysInsideTheTables) {
    SetTile(0, 0, 0, 1);
    CurrentMap.zoom = 50;
    CurrentMap.viewX = 100000;
    CurrentMap.viewY = -100000;
    CurrentMap.LoopsHorizontally = 1;
    CurrentMap.LoopsVertically = 1;
    TilemapRenderer renderer;
    // The view centre lies far outside the map on both axes while both axes wrap.
    DrawAllPasses(renderer);  // must not write outside the 200 x 200 tables
    SUCCEED();
}

// Base tiles follow the pattern (x + y) mod 16, with two autotiles and one layer-2 tile, scrolled
// 13 by 7 pixels. The whole screen is compared with a stored image.
TEST_F(TilemapRendererTest, GoldenFrame) {
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 15; ++y) SetTile(0, x, y, (x + y) % 16);
    }
    SetTile(1, 6, 6, 204321);
    SetTile(1, 7, 6, 201234);
    SetTile(2, 10, 4, 3);
    CurrentMap.ScrollX = 13 * 4;
    CurrentMap.ScrollY = 7 * 4;
    TilemapRenderer renderer;
    DrawAllPasses(renderer);
    EXPECT_TRUE(CompareGolden(screen_, "tilemap_layers"));
}

}  // namespace
}  // namespace ruvo_test

namespace ruvo_test {
namespace {

TEST_F(TilemapRendererTest, ImageModeDrawsEveryChipWithItsOwnAnimatedImage) {
    // Image 38 belongs to base tile 5 (chip index 37): two cells of 32 x 32 stacked.
    folder_.Put("Data/img.png", PngBytes(32, 64, PaintPixels(32, 64, [](int, int y) {
                                             return y < 32 ? 0xFF11AA22u : 0xFF2211AAu;
                                         })));
    SystemState& s = CurrentSystemState;
    s.TileImageMode = 1;
    s.MapImageNames.assign(40, "");
    // Image names are indexed one past the chip index: chip 37 takes entry 38.
    s.MapImageNames[38] = "img.png";
    s.MapImageFrames.assign(40, 0);
    s.MapImageFrames[38] = 2;
    s.MapImageFrameTicks.assign(40, 0);
    // With two frames of 10 ticks, counters 0 and 9 show frame 0, 10 shows frame 1 and 20 returns
    // to frame 0.
    s.MapImageFrameTicks[38] = 10;
    s.MapImageOffsetX.assign(40, 0);
    s.MapImageOffsetY.assign(40, 0);
    // Tile (2, 2) covers 64..95 both ways. The offset moves it to x 67..98 and y 68..99, the
    // pixels checked below.
    s.MapImageOffsetX[38] = 3;
    s.MapImageOffsetY[38] = 4;
    SetTile(0, 2, 2, 5);
    // A value of 100000 stands for an empty cell on layer 1.
    SetTile(1, 3, 2, 100000);  // empty
    TilemapRenderer renderer;
    // Both sides of the loaded image, 32 and 32, are packed as the first times 10000 plus the
    // second.
    EXPECT_EQ(s.MapImageSizes[38], 32 * 10000 + 32);
    struct Case {
        int counter;
        uint32_t colour;
    } cases[] = {{0, 0xFF11AA22u}, {9, 0xFF11AA22u}, {10, 0xFF2211AAu}, {20, 0xFF11AA22u}};
    for (const Case& c : cases) {
        ClearScreen();
        CurrentMap.frameCounter = c.counter;
        DrawAllPasses(renderer);
        EXPECT_EQ(At(67, 68), c.colour) << c.counter;
        EXPECT_EQ(At(98, 99), c.colour) << c.counter;
        EXPECT_EQ(At(66, 68), kBackdrop) << c.counter;
        EXPECT_EQ(At(99, 99), kBackdrop) << c.counter;
    }
    // Left of a map that does not wrap nothing is drawn; on a wrapping one the last column is.
    SetTile(0, 19, 2, 5);
    ClearScreen();
    // Column 19 drawn at map x −32, plus offset 3, covers screen x −29..2, so pixel 0 of row y 80
    // is reached.
    CurrentMap.ScrollX = -16 * 4;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(0, 80), kBackdrop);
    CurrentMap.LoopsHorizontally = 1;
    DrawAllPasses(renderer);
    EXPECT_EQ(At(0, 80), 0xFF11AA22u);
}

}  // namespace
}  // namespace ruvo_test
