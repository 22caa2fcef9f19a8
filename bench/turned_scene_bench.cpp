// A frame of 200 turned and zoomed pictures of 96 x 96 with alpha (fixed seed, bilinear
// sampling), every other one added, the rest in the alpha blend, under a typed-out message of
// four lines, at 640 x 480: the pictures drawn by DrawPicture, the message updated and drawn,
// and the pixels made. Reported: the CPU time of the whole process per frame (every render
// thread included) and the wall time, with the renderer on one thread (first argument 1) and on
// its row-band threads (0). Goal: at most 6 ms of CPU a frame. The floor, timed in the same
// iterations: a memcpy of one frame. With the second argument 1 the pictures are opaque
// (their rims and corners filled), as photographs and backgrounds are; with 2 they are tinted
// (drawn with a brightness below 255), as a picture's colour change draws them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "common/globals.h"
#include "display/font_cache.h"
#include "display/message_window.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "display/text_expand.h"
#include "gamedata/game_info.h"
#include "platform/font/font.h"
#include "platform/font/font_match.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/render_list.h"
#include "platform/render/render_threads.h"
#include "platform/render/window.h"
#include "platform/text/unicode.h"
#include "sprite_pixels.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_TurnedPictureSceneCpu(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kWidth = 640, kHeight = 480;
    kit::render::SetRenderThreads(static_cast<int>(state.range(0)));
    kit::InitGraph();
    kit::SetGraphMode(kWidth, kHeight, 32);
    ScreenWidth = kWidth;
    ScreenHeight = kHeight;
    ScreenScale = 1;
    TileSize = 32;
    TicksPerFrame = 1;
    SoftModeFlag = 0;
    CurrentGameInfo = GameInfo{};
    CurrentGameInfo.SettingByte(0) = 32;
    CurrentGameInfo.SettingByte(11) = 6;
    CurrentGameInfo.GameDataVersion() = 10000;
    if (const auto face = kit::FindInstalledFace("IPAGothic")) kit::AddFontResourceEx(face->path);
    for (int i = 3; i <= 6; ++i) CurrentGameInfo.SettingString(i) = "IPAGothic";
    CurrentSystemState = SystemState{};
    CurrentRun = RunState{};
    CurrentInput = InputState{};
    Fonts = FontCache();
    Fonts.SetUpFonts();
    const int screen = kit::MakeScreen(kWidth, kHeight);
    kit::SetDrawScreen(screen);

    std::mt19937 rng(20240611u);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<PictureSlot> pictures;
    for (int i = 0; i < 200; ++i) {
        constexpr int kSize = 96;
        PictureSlot s{i + 1};
        s.Hidden = 0;
        s.X = s.StartX = pick(0, kWidth);
        s.Y = s.StartY = pick(0, kHeight);
        s.Opacity = s.StartOpacity = 255;
        s.BlendMode = s.StartBlendMode = i % 2;  // alpha, add
        s.RemainingFrames = -1;
        s.TotalFrames = 1;
        s.CellWidth = s.StartCellWidth = kSize;
        s.CellHeight = s.StartCellHeight = kSize;
        s.ZoomX = s.StartZoomX = pick(100, 200);
        s.ZoomY = s.StartZoomY = pick(100, 200);
        s.Angle = s.StartAngle = pick(1, 3599);
        s.Anchor = s.StartAnchor = 1;
        if (state.range(1) == 2) {  // darkened towards blue, as in a fade or at dusk
            s.ColourRed = s.StartColourRed = -60;
            s.ColourGreen = s.StartColourGreen = -30;
        }
        std::vector<uint32_t> sprite = SpritePixels(kSize, static_cast<uint32_t>(i));
        if (state.range(1) == 1) {
            for (uint32_t& p : sprite) p |= 0xFF000000u;
        }
        s.DivisionHandles = {MakeGraphOf(kSize, kSize, sprite)};
        pictures.push_back(std::move(s));
    }

    const std::u16string sample = u"勇者ソフィアは魔王の城へ向かった表に出ろアイテムを手に入れた攻撃力防御力素早さ";
    std::string text = "\\E\\sh+";
    for (size_t line = 0; line < 4; ++line) {
        std::u16string l;
        for (size_t i = 0; i < 30; ++i) l += sample[(line * 7 + i) % sample.size()];
        text += kit::Utf16ToUtf8(l) + (line < 3 ? "\n" : "");
    }
    CurrentRun.PendingMessageText = ExpandTextCodes(text, -1, -1, 0);
    MessageWindow message;

    const auto frame = [&] {
        kit::SetDrawMode(kit::kDrawModeBilinear);
        for (PictureSlot& s : pictures) DrawPicture(s, true);
        kit::SetDrawMode(kit::kDrawModeNearest);
        message.Update();
        message.Draw();
        kit::render::FlushDraws();  // the pixels drawn, not only the draws recorded
    };
    for (int i = 0; i < 300; ++i) frame();  // the message typed out
    if (message.Open == 0) state.SkipWithError("the message did not open");

    const size_t pixels = static_cast<size_t>(kWidth) * kHeight;
    std::vector<uint32_t> from(pixels, 0xFF102030u), to(pixels);
    std::vector<double> cpu, wall, floor;
    for (auto _ : state) {
        const double c0 = CpuSeconds();
        const auto t0 = Clock::now();
        frame();
        const auto t1 = Clock::now();
        const double c1 = CpuSeconds();
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        cpu.push_back((c1 - c0) * 1e3);
        wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        state.SetIterationTime(c1 - c0);
    }
    const double c = Median(cpu), w = Median(wall), f = Median(floor);
    state.counters["cpu_ms"] = c;
    state.counters["wall_ms"] = w;
    state.counters["goal_cpu_ms"] = 6.0;
    state.counters["x_goal"] = c / 6.0;
    state.counters["memcpy_ms"] = f;
    state.counters["cpu_x_memcpy"] = f > 0 ? c / f : 0;
    state.SetLabel(std::string(state.range(0) == 1 ? "one render thread" : "render threads") +
                   (state.range(1) == 1   ? ", opaque pictures"
                    : state.range(1) == 2 ? ", tinted pictures"
                                          : ""));

    for (const PictureSlot& s : pictures) kit::DeleteGraph(s.DivisionHandles[0]);
    CurrentRun = RunState{};
    kit::SetDrawScreen(kit::kScreenBack);
    kit::InitGraph();
    Fonts = FontCache();
    kit::render::SetRenderThreads(0);
}
BENCHMARK(BM_TurnedPictureSceneCpu)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
