#pragma once
// A fixture for the map-drawing tests: the map world of MapTest plus a game folder holding the
// drawing fixtures made here, and a 640 x 480 screen to draw on.
//  - "Data/base.png": a base tile set 256 x 64 (8 x 2 tiles), tile n one solid colour, BaseColour(n);
//  - "Data/auto.png": an autotile image 96 x 160 (3 frames), every (frame, variant, quarter) its own
//    colour, AutoColour(f, d, q) (q: 0 upper-left, 1 upper-right, 2 lower-left, 3 lower-right);
//  - "Data/chara.png": a 4 x 4-cell chip sheet of 128 x 192 (cells 32 x 48), CellColour(n) per cell.
// Fixture colours are never pure black (which the kit keys as transparent).
#include <gtest/gtest.h>

#include "common/globals.h"
#include "display/image_cache.h"
#include "map/tilemap_renderer.h"
#include "map_fixture.h"
#include "platform/files/game_folder.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/mask.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {

inline uint32_t BaseColour(int n) { return 0xFF000000u | static_cast<uint32_t>(0x102030 + n * 0x0B0905); }
inline uint32_t AutoColour(int f, int d, int q) {
    return 0xFF000000u | static_cast<uint32_t>(0x808000 + (f << 16) * 16 + (d << 8) * 16 + q * 16 + 1);
}
inline uint32_t CellColour(int n) { return 0xFF000000u | static_cast<uint32_t>(0x20A040 + n * 0x050307); }
inline constexpr uint32_t kBackdrop = 0xFF000000u;

class DrawTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        kit::SetGameFolder(folder_.Path());
        DataFolderPath = folder_.Path() + "/Data/";  // absolute, as start-up makes it
        ClearImageCache();
        folder_.Put("Data/base.png", PngBytes(256, 64, PaintPixels(256, 64, [](int x, int y) {
                                                  return BaseColour(y / 32 * 8 + x / 32);
                                              })));
        folder_.Put("Data/auto.png", PngBytes(96, 160, PaintPixels(96, 160, [](int x, int y) {
                                                  return AutoColour(x / 32, y / 32, (y % 32) / 16 * 2 + (x % 32) / 16);
                                              })));
        folder_.Put("Data/chara.png", PngBytes(128, 192, PaintPixels(128, 192, [](int x, int y) {
                                                   return CellColour(y / 48 * 4 + x / 32);
                                               })));
        CurrentMap.baseImageName = "base.png";
        CurrentMap.autotileImageNames[0] = "auto.png";
        CurrentMap.frameCounter = CurrentMap.shakeOffsetX = CurrentMap.shakeOffsetY = 0;
        ResetKit();
        screen_ = kit::MakeScreen(640, 480);
        kit::SetDrawScreen(screen_);
    }
    void TearDown() override {
        ResetKit();
        ClearImageCache();
        CurrentMap.frameCounter = CurrentMap.shakeOffsetX = CurrentMap.shakeOffsetY = 0;
        MapTest::TearDown();
    }
    static void ResetKit() {
        kit::InitGraph();
        kit::InitMask();
        kit::DeleteMaskScreen();
        kit::SetUseMaskScreenFlag(0);
        kit::SetDrawScreen(kit::kScreenBack);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetDrawBright(255, 255, 255);
        kit::SetDrawMode(kit::kDrawModeNearest);
    }
    void ClearScreen() {
        kit::SetDrawScreen(screen_);
        kit::ClearDrawScreen();
    }
    // The three passes of one frame, every tile row of the window in pass 1.
    static void DrawAllPasses(TilemapRenderer& renderer) {
        renderer.drawX = CurrentMap.ScrollX / 4;
        renderer.drawY = CurrentMap.ScrollY / 4;
        CurrentRun.RendererRows[0] = kRendererWindowUnset;
        renderer.DrawLayers(0, -1);
        for (int row = -2; row < CurrentMap.Height + 2; ++row) renderer.DrawLayers(1, row);
        renderer.DrawLayers(2, -1);
    }
    uint32_t At(int x, int y) const { return PixelAt(screen_, x, y); }

    ScopedGameFolder savedFolder_;
    ScratchFolder folder_;
    int screen_ = -1;
};

}  // namespace ruvo_test
