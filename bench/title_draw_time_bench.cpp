// The drawing time that the test-play title shows (`DrawTime` of the run state) for a frame of
// 200 turned pictures of 48 x 48 to 192 x 192 (fixed seed, bilinear sampling) at 640 x 480,
// side by side in the same iterations with the renderer's own time for a like frame: the same
// pictures drawn by DrawPictureLayer onto the cleared screen and their pixels made, timed
// around the calls. Goal: the title's figure within 20 % of the renderer's. (Each frame differs
// a little from the one before, as a game's do.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/globals.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "platform/input/input_source.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/render_list.h"
#include "platform/render/window.h"
#include "shell/frame_loop.h"
#include "shell/frame_stats.h"
#include "shell/title_line.h"
#include "sprite_pixels.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/fake_input.h"
#include "support/idle_scene.h"

namespace {

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_TitleDrawTimeOf200TurnedPictures(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    FakeInput input;
    kit::ScopedInputSource installInput(input);
    constexpr int kWidth = 640, kHeight = 480;
    kit::InitGraph();
    kit::SetGraphMode(kWidth, kHeight, 32);
    kit::SetDrawScreen(kit::kScreenBack);
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    ScreenScale = 1;
    TileSize = 32;
    TicksPerFrame = 1;
    TestPlay = 1;
    ResetFrameStatsForTest();
    ResetTitleLineForTest();
    CurrentGameInfo = GameInfo{};
    CurrentGameInfo.GameDataVersion() = 350;
    CurrentSystemState = SystemState{};
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    CurrentRun.InfoDisplayMode = 1;  // the detail title with the drawing time
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 1;
    CurrentRun.TransferMapId = 1;

    std::mt19937 rng(20240601u);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Pictures = PictureList{};
    for (int i = 0; i < 200; ++i) {
        const int size = pick(48, 192);
        PictureSlot s{i + 1};
        s.Hidden = 0;
        s.X = s.StartX = pick(-size / 2, kWidth - size / 2);
        s.Y = s.StartY = pick(-size / 2, kHeight - size / 2);
        s.Opacity = s.StartOpacity = 255;
        s.RemainingFrames = -1;
        s.TotalFrames = 1;
        s.CellWidth = s.StartCellWidth = size;
        s.CellHeight = s.StartCellHeight = size;
        s.Angle = s.StartAngle = pick(1, 3599);
        s.Anchor = s.StartAnchor = 1;
        s.DivisionHandles = {MakeGraphOf(size, size, SpritePixels(size, static_cast<uint32_t>(i)))};
        Pictures.Items.push_back(std::move(s));
    }
    Pictures.RebuildPictureSampleIndex();

    // Every frame turns each picture by a tenth of a degree and back, so that no frame is the
    // one drawn before it (which the renderer would find drawn and not draw again).
    int turn = 0;
    const auto nudge = [&turn] {
        ++turn;
        for (PictureSlot& s : Pictures.Items) s.Angle = s.StartAngle + (turn & 1);
    };
    ruvo_test::IdleScene scene;
    const auto frame = [&scene, &nudge] {
        nudge();
        scene.Pacing.DrawDue = 1;
        RunFrame(scene);
    };
    const auto likeFrame = [&nudge] {
        nudge();
        kit::ClearDrawScreen();
        DrawPictureLayer(0);
        kit::render::FlushDraws();
    };
    frame();  // warms the caches (premultiplied and padded copies)
    likeFrame();
    std::vector<double> title, renderer;
    for (auto _ : state) {
        frame();
        title.push_back(static_cast<double>(CurrentRun.DrawTime) / 1000.0);
        const auto t0 = Clock::now();
        likeFrame();
        const auto t1 = Clock::now();
        renderer.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.SetIterationTime(static_cast<double>(CurrentRun.DrawTime) / 1e6);
    }
    const double t = MedianOf(title), r = MedianOf(renderer);
    state.counters["title_ms"] = t;
    state.counters["renderer_ms"] = r;
    state.counters["title_x_renderer"] = r > 0 ? t / r : 0;

    for (const PictureSlot& s : Pictures.Items) kit::DeleteGraph(s.DivisionHandles[0]);
    Pictures = PictureList{};
    CurrentRun = RunState{};
    CurrentMap = Game_Map{};
    TestPlay = 0;
    kit::InitGraph();
}
BENCHMARK(BM_TitleDrawTimeOf200TurnedPictures)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
