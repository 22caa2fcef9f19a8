// MapScene::DrawMap of a full map frame: layer 0 base tiles, layer 1 animated autotiles,
// layer 2 chips drawn above the characters on a third of the cells, 50 characters of 32 x 48
// with shadows (some in bushes, some with an overlay chip), a background and a fog at opacity 128. One
// iteration is one map frame drawn on one core (the kit's drawing on one thread).
// Cases: 640 x 480 and 1280 x 720, unzoomed and zoomed to 150 % with smooth zoom.
// Goals: 1 ms and 3 ms unzoomed, 5 ms and 12 ms zoomed; "goal_ms" gives the goal beside the
// measured "ms_per_frame" and "x_goal" their ratio (below 1: within the goal).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/render/render_list.h"
#include "common/globals.h"
#include "display/image_cache.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/map_background.h"
#include "map/passability.h"
#include "map/tilemap_renderer.h"
#include "platform/files/game_folder.h"
#include "platform/image/image_codec.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/render_threads.h"
#include "shell/map_scene.h"
#include "shell/start_up.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// Builds a w x h image in row-major order, with the pixel at (x, y) set to colour(x, y). It
// encodes the image as PNG and creates the parent folders first, because the Data subfolder does
// not exist yet on the first write.
template <class Colour>
void WritePng(const std::string& path, int w, int h, Colour colour) {
    kit::Image image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) image.pixels[static_cast<size_t>(y) * w + x] = colour(x, y);
    }
    std::vector<std::byte> png;
    kit::EncodePng(image.View(), png, false);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Hashes (a, b) into an opaque colour. Or-ing 0x010101 sets the low bit of every channel, so Mix
// never returns pure black 0xFF000000, the keyed margin colour the character, overlay and shadow
// images use below.
uint32_t Mix(int a, int b) { return 0xFF000000u | static_cast<uint32_t>((a * 2654435761u + b * 40503u) & 0xFFFFFF) | 0x010101u; }

const std::string& GameFolder() {
    // The static lambda runs once per process, so all four cases share one folder and its seven
    // images.
    static const std::string folder = [] {
        char pattern[] = "/tmp/ruvo-mapbench-XXXXXX";
        std::string made = ::mkdtemp(pattern);
        // An 8 x 8 grid of 32-pixel tiles, coloured by tile index. For example, pixel (40, 70)
        // falls in tile 1 + 2 * 8 = 17, and (x ^ y) & 7 varies the colour inside each tile.
        WritePng(made + "/Data/base.png", 256, 256, [](int x, int y) { return Mix(x / 32 + y / 32 * 8, (x ^ y) & 7); });
        WritePng(made + "/Data/auto.png", 96, 160, [](int x, int y) { return Mix(x / 16 + 100, y / 16); });
        WritePng(made + "/Data/chara.png", 96, 192, [](int x, int y) {
            // A figure with a keyed (black) margin, as character chips have.
            const int cx = x % 32, cy = y % 48;
            // Each 32 x 48 cell keeps a figure of 24 x 42 pixels: columns 4 to 27 and rows 6 to
            // 47. The rest of the cell is keyed black.
            return (cx < 4 || cx > 27 || cy < 6) ? 0xFF000000u : Mix(x / 32, y / 48 + 7);
        });
        // Only the top 16 rows of each 48-row cell are coloured.
        WritePng(made + "/Data/over.png", 96, 192, [](int x, int y) { return (y % 48) < 16 ? Mix(x, 3) : 0xFF000000u; });
        WritePng(made + "/Data/shadow.png", 96, 64, [](int x, int y) {
            // An ellipse centred at (16, 8) in each 32 x 16 cell, using integer division. For
            // example, dx = 14 gives 196 / 4 = 49 < 60, which is inside, while dx = 16 gives 64,
            // which is outside.
            const int dx = x % 32 - 16, dy = y % 16 - 8;
            return dx * dx / 4 + dy * dy < 60 ? 0xFF202020u : 0xFF000000u;
        });
        // The background and fog are 1280 x 720, as large as the largest screen case.
        WritePng(made + "/Data/bg.png", 1280, 720, [](int x, int y) { return Mix(x / 8, y / 8); });
        WritePng(made + "/Data/fog.png", 1280, 720, [](int x, int y) { return Mix(x / 64 + 5, y / 64); });
        return made;
    }();
    return folder;
}

// Resets every global the scene reads, so each case starts from the same world whatever ran
// before. A zoom of 100 is the unzoomed case.
void SetUpWorld(int width, int height, int zoom) {
    kit::SetGameFolder(GameFolder());
    DataFolderPath = "Data/";
    TileSize = 32;
    TicksPerFrame = 1;
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenScale = 1;
    CurrentGameInfo = GameInfo{};
    CurrentGameInfo.SettingByte(1) = 4;
    CurrentGameInfo.SettingByte(2) = 4;
    CurrentGameInfo.SettingByte(7) = 3;
    CurrentGameInfo.SettingByte(5) = 1;  // shadows: row 0 of the system database's type 9
    SystemDatabase = Database{};
    SystemDatabase.Types.resize(10);
    SystemDatabase.Types[9].Rows[0].Strings = {"shadow.png"};
    CurrentRun = RunState{};
    CurrentSystemState = SystemState{};
    // Smooth zoom is turned on only for the zoomed cases.
    CurrentSystemState.SmoothMapZoom = zoom != 100 ? 1 : 0;
    CurrentSystemState.BackgroundGraphic = "bg.png\n8\n0\n2";
    CurrentRun.BackgroundReloadRequest = 1;
    CurrentSystemState.FogGraphic = "fog.png\n4\n4";
    CurrentRun.FogReloadRequest = 1;
    CurrentSystemState.FogOpacity = 128;
    ClearImageCache();

    CurrentMap = Game_Map{};
    const int w = 60, h = 40;
    CurrentMap.MapId = 1;
    CurrentMap.Width = w;
    CurrentMap.Height = h;
    CurrentMap.baseImageName = "base.png";
    CurrentMap.autotileImageNames[0] = "auto.png";
    CurrentMap.ChipFlags.assign(32 + 64, 0);
    CurrentMap.chipTags.assign(32 + 64, 0);
    // Chips 40 to 47 are the only chips placed in layer 2 below, so every layer-2 chip carries
    // this flag.
    for (int t = 40; t < 48; ++t) CurrentMap.ChipFlags[static_cast<size_t>(32 + t)] = 0x10;
    // Chip 5 is the bush chip that layer 0 holds on some cells.
    CurrentMap.ChipFlags[32 + 5] = kChipBush;
    for (int l = 0; l < 3; ++l) {
        // All three layers start at 100000 in every cell. Layer 2 keeps that value on the two
        // thirds of cells where (x + 2y) % 3 is not 0.
        CurrentMap.Data.layers[static_cast<size_t>(l)].assign(w, std::vector<int32_t>(h, 100000));
    }
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            // For example, cell (0, 0) gives 0 % 8 == 0 and becomes bush chip 5. Cell (1, 2) gives
            // 13 % 8 = 5 and becomes (1 + 2) % 32 = 3.
            CurrentMap.Data.layers[0][x][y] = (x * 7 + y * 3) % 8 == 0 ? 5 : (x + y) % 32;
            // The value cycles over five values along each diagonal. For example, cell (2, 1)
            // gives 200000 + 3 * 1111 = 203333.
            CurrentMap.Data.layers[1][x][y] = 200000 + ((x + y) % 5) * 1111;
            if ((x + 2 * y) % 3 == 0) CurrentMap.Data.layers[2][x][y] = 40 + (x % 8);
        }
    }
    CurrentMap.zoom = zoom;
    CurrentMap.viewX = width / 2;
    CurrentMap.viewY = height / 2;
    CurrentMap.ScrollX = 3 * 32 * 4;
    CurrentMap.ScrollY = 2 * 32 * 4;

    Player = Game_Player{};
    Player.PlaceOnMap(30, 20, 1);
    Player.SetGraphic("chara.png");
    CurrentMap.Events.clear();
    // These 49 events and the player make up the 50 characters.
    for (int i = 0; i < 49; ++i) {
        Game_Event e;
        e.id = i + 1;
        // At 640 x 480 the moduli are 36 and 26. For example, i = 1 places the event at (13, 11).
        e.PlaceOnMap(6 + (i * 7) % (width / 16 - 4), 6 + (i * 5) % (height / 16 - 4), 1);
        e.SetGraphic("chara.png");
        e.direction = static_cast<int16_t>(2 + 2 * (i % 4));
        // Every fifth event gets an overlay chip, which makes 10 of the 49 events.
        if (i % 5 == 0) e.SetOverlayChip(1, "over.png");
        CurrentMap.Events.push_back(e);
    }
}

void MapFrame(benchmark::State& state, int width, int height, int zoom, double goalMs) {
    // Drawing runs on one render thread, so the time is one core's.
    kit::render::SetRenderThreads(1);
    SetUpWorld(width, height, zoom);
    const int screen = kit::MakeScreen(width, height);
    kit::SetDrawScreen(screen);
    {
        MapScene scene;
        scene.DrawMap();  // the first frame loads the images
        using Clock = std::chrono::steady_clock;
        Clock::duration elapsed{};
        int32_t frame = 0;
        for (auto _ : state) {
            // Each timed frame sees a new frame count.
            CurrentMap.frameCounter = frame++;
            const auto start = Clock::now();
            scene.DrawMap();
            kit::render::FlushDraws();  // the pixels drawn, not only the draws recorded
            elapsed += Clock::now() - start;
            // The background and fog advance outside the timed span, so only drawing is counted.
            scene.UpdateBackground();
            scene.UpdateFog();
        }
        // Zero iterations give 0 rather than a division by zero.
        const double ms = state.iterations() > 0
                              ? std::chrono::duration<double, std::milli>(elapsed).count() / static_cast<double>(state.iterations())
                              : 0;
        state.counters["ms_per_frame"] = ms;
        state.counters["goal_ms"] = goalMs;
        state.counters["x_goal"] = ms / goalMs;
    }
    // The draw target goes back to the back screen before the benchmark's screen graph is deleted.
    // Then the cache and globals are cleared for the next case.
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);
    ClearImageCache();
    CurrentMap = Game_Map{};
    Player = Game_Player{};
    SystemDatabase = Database{};
    kit::render::SetRenderThreads(0);
}

// Each case passes its screen size, zoom percent and goal in milliseconds.
void BM_MapFrame640(benchmark::State& state) { MapFrame(state, 640, 480, 100, 1.0); }
void BM_MapFrame1280(benchmark::State& state) { MapFrame(state, 1280, 720, 100, 3.0); }
void BM_MapFrame640Zoom150(benchmark::State& state) { MapFrame(state, 640, 480, 150, 5.0); }
void BM_MapFrame1280Zoom150(benchmark::State& state) { MapFrame(state, 1280, 720, 150, 12.0); }

}  // namespace

BENCHMARK(BM_MapFrame640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrame1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrame640Zoom150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrame1280Zoom150)->Unit(benchmark::kMillisecond);
