// Frames of the software renderer at 640 x 480 and 1280 x 720: a full-screen opaque copy, a map
// of three tile layers with alpha, and fifty large pictures (half of them turned and scaled
// with bilinear sampling) in the alpha, add and subtract blends; each on the row-band threads
// (threads:0, the default) and on one thread (threads:1). The bound of memory bandwidth is a
// plain memcpy of one frame, also timed in the same iterations as each frame (x_memcpy).
// BM_FrameBesideBusyCores draws the map and pictures frame on the row-band threads and on one
// thread in turn while one busy thread per core competes for the machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/render/render_list.h"
#include "frame_characters.h"
#include "sprite_pixels.h"
#include "platform/font/font.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/render_threads.h"
#include "platform/image/image_codec.h"

namespace {

struct Scene {
    int width = 0;
    int height = 0;
    int screen = -1;
    int opaque = -1;            // a full-screen opaque graph
    std::vector<int> tiles;     // 64 cells of 32 x 32 from one sheet
    std::vector<int> pictures;  // 50 pictures of 256 x 256

    explicit Scene(int w, int h) : width(w), height(h) {
        kit::InitGraph();
        screen = kit::MakeScreen(w, h);
        std::vector<uint32_t> full(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < full.size(); ++i)
            full[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        opaque = MakeGraphOf(w, h, full);
        // A 256 x 256 tile sheet: each 32 x 32 cell a sprite.
        std::vector<uint32_t> sheet(256 * 256);
        for (int cell = 0; cell < 64; ++cell) {
            const std::vector<uint32_t> chip = SpritePixels(32, static_cast<uint32_t>(cell));
            const int cx = (cell % 8) * 32, cy = (cell / 8) * 32;
            for (int y = 0; y < 32; ++y) {
                std::memcpy(&sheet[static_cast<size_t>(cy + y) * 256 + cx],
                            &chip[static_cast<size_t>(y) * 32], 32 * 4);
            }
        }
        const int sheetGraph = MakeGraphOf(256, 256, sheet);
        for (int cell = 0; cell < 64; ++cell) {
            tiles.push_back(
                kit::DerivationGraph((cell % 8) * 32, (cell / 8) * 32, 32, 32, sheetGraph));
        }
        for (int i = 0; i < 50; ++i)
            pictures.push_back(MakeGraphOf(256, 256, SpritePixels(256, static_cast<uint32_t>(i))));
        kit::SetDrawScreen(screen);
    }
    ~Scene() { kit::InitGraph(); }

    void DrawMap() const {
        kit::SetDrawMode(kit::kDrawModeNearest);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        for (int layer = 0; layer < 3; ++layer) {
            for (int y = 0; y < height; y += 32) {
                for (int x = 0; x < width; x += 32) {
                    kit::DrawGraph(
                        x, y, tiles[static_cast<size_t>((x / 32 + y / 32 * 3 + layer * 7) % 64)],
                        1);
                }
            }
        }
    }

    void DrawPictures() const {
        static const int kModes[] = {kit::kBlendModeAlpha, kit::kBlendModeAdd, kit::kBlendModeSub};
        for (int i = 0; i < 50; ++i) {
            kit::SetDrawBlendMode(kModes[i % 3], 200);
            const int x = (i * 97) % (width - 128);
            const int y = (i * 61) % (height - 128);
            if (i % 2 == 0) {
                kit::SetDrawMode(kit::kDrawModeBilinear);
                kit::DrawRotaGraph3F(static_cast<float>(x + 64), static_cast<float>(y + 64), 128,
                                     128, 1.25, 0.9, 0.3 + i * 0.1,
                                     pictures[static_cast<size_t>(i)], 1);
            } else {
                kit::SetDrawMode(kit::kDrawModeNearest);
                kit::DrawGraph(x - 64, y - 64, pictures[static_cast<size_t>(i)], 1);
            }
        }
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetDrawMode(kit::kDrawModeNearest);
    }
};

void SetLabel(benchmark::State& state) {
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) +
                   (state.range(2) == 1 ? " one thread" : " threads"));
}

// Sets the number of render threads for one benchmark (threads:0 the default, 1 one thread).
struct ThreadsFor {
    explicit ThreadsFor(const benchmark::State& state) {
        kit::render::SetRenderThreads(static_cast<int>(state.range(2)));
    }
    ~ThreadsFor() { kit::render::SetRenderThreads(0); }
};

void FrameArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "threads"});
    for (int threads : {0, 1}) {
        b->Args({640, 480, threads});
        b->Args({1280, 720, threads});
    }
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Times `draw` and, in the same iterations, a memcpy of one frame (the floor): the reported
// time is the frame's (median of the iterations), the counters give the floor and the ratio.
template <class Draw>
void FrameSideBySide(benchmark::State& state, const Draw& draw) {
    using Clock = std::chrono::steady_clock;
    const size_t pixels = static_cast<size_t>(state.range(0) * state.range(1));
    std::vector<uint32_t> from(pixels, 0xFF102030u), to(pixels);
    std::vector<double> frames, floors;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        draw();
        kit::render::FlushDraws();  // the pixels drawn, not only the draws recorded
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double frame = std::chrono::duration<double>(t1 - t0).count();
        frames.push_back(frame);
        floors.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(frame);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double f = median(frames), m = median(floors);
    state.counters["median_ms"] = f * 1e3;
    state.counters["memcpy_ms"] = m * 1e3;
    state.counters["x_memcpy"] = m > 0 ? f / m : 0;
    SetLabel(state);
}

void BM_FrameOpaqueCopy(benchmark::State& state) {
    const ThreadsFor threads(state);
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FrameSideBySide(state, [&] { kit::DrawGraph(0, 0, scene.opaque, 1); });
}
BENCHMARK(BM_FrameOpaqueCopy)->Apply(FrameArgs);

void BM_FrameMemcpyBound(benchmark::State& state) {
    const size_t pixels = static_cast<size_t>(state.range(0) * state.range(1));
    std::vector<uint32_t> from(pixels, 0xFF102030u), to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetLabel(state);
}
BENCHMARK(BM_FrameMemcpyBound)
    ->Args({640, 480, 1})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMillisecond);

void BM_FrameTileMap(benchmark::State& state) {
    const ThreadsFor threads(state);
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FrameSideBySide(state, [&] { scene.DrawMap(); });
}
BENCHMARK(BM_FrameTileMap)->Apply(FrameArgs);

void BM_FramePictures(benchmark::State& state) {
    const ThreadsFor threads(state);
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FrameSideBySide(state, [&] { scene.DrawPictures(); });
}
BENCHMARK(BM_FramePictures)->Apply(FrameArgs);

void BM_FrameMapAndPictures(benchmark::State& state) {
    const ThreadsFor threads(state);
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FrameSideBySide(state, [&] {
        scene.DrawMap();
        scene.DrawPictures();
    });
}
BENCHMARK(BM_FrameMapAndPictures)->Apply(FrameArgs);

// Frames 2, 3 and 4 as one frame, the way a game draws them: the tile map, the pictures and
// 2,000 anti-aliased edged glyphs of 24 pixels (the text of a message window and menus).
void BM_FrameMapPicturesAndGlyphs(benchmark::State& state) {
    const ThreadsFor threads(state);
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int font = kit::CreateFontToHandle("ＭＳ ゴシック", 24, 5,
                                             kit::kFontTypeAntialiasingEdge8x8, kit::kCharSetUtf8, 1);
    const std::vector<std::string> characters = FrameCharacters();
    const auto glyphs = [&] {
        int x = 8, y = 8;
        for (const std::string& c : characters) {
            const int width = kit::GetDrawStringWidthToHandle(c, font);
            if (x + width > scene.width - 8) {
                x = 8;
                y += 26;
                if (y + 24 > scene.height - 8) y = 8;
            }
            kit::DrawStringToHandle(x, y, c, 0xFFFFFF, font, 0x000000);
            x += width + 2;
        }
    };
    glyphs();  // warms the glyph cache
    kit::render::FlushDraws();
    FrameSideBySide(state, [&] {
        scene.DrawMap();
        scene.DrawPictures();
        glyphs();
    });
    kit::DeleteFontToHandle(font);
}
BENCHMARK(BM_FrameMapPicturesAndGlyphs)->Apply(FrameArgs);

// The map and pictures frame with every core busy: one thread per core spins for the whole
// benchmark. Each iteration draws a run of frames with the default threads (the pool decides,
// its fallback to one thread included; the run starts with the pool tried afresh), then a run
// on one thread; the reported time is the threaded frame (mean of its frames), the counters
// give the medians of both and their ratio (x_one_thread, goal at most 1.1), and the ratio of
// the means.
void BM_FrameBesideBusyCores(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        load.emplace_back([&stop] {
            uint64_t x = 1;
            while (!stop.load(std::memory_order_relaxed)) {
                for (int k = 0; k < 1000; ++k) x = x * 6364136223846793005u + 1442695040888963407u;
                benchmark::DoNotOptimize(x);
            }
        });
    }
    {
        Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
        constexpr int kRun = 15;
        std::vector<double> threaded, one;
        double meanRatio = 0;
        const auto frame = [&] {
            const auto t0 = Clock::now();
            scene.DrawMap();
            scene.DrawPictures();
            kit::render::FlushDraws();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        for (auto _ : state) {
            double sum = 0;
            kit::render::SetRenderThreads(0);
            for (int i = 0; i < kRun; ++i) {
                const double t = frame();
                threaded.push_back(t);
                sum += t;
            }
            kit::render::SetRenderThreads(1);
            double oneSum = 0;
            for (int i = 0; i < kRun; ++i) {
                one.push_back(frame());
                oneSum += one.back();
            }
            state.SetIterationTime(sum / kRun);
            meanRatio += oneSum > 0 ? sum / oneSum : 0;
        }
        kit::render::SetRenderThreads(0);
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        const double t = median(threaded), o = median(one);
        state.counters["median_ms"] = t * 1e3;
        state.counters["one_thread_ms"] = o * 1e3;
        state.counters["x_one_thread"] = o > 0 ? t / o : 0;
        // The means, which count the frames that try the threads again.
        state.counters["mean_x_one_thread"] =
            benchmark::Counter(meanRatio, benchmark::Counter::kAvgIterations);
        state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) +
                       " beside " + std::to_string(cores) + " busy threads");
    }
    stop = true;
    for (std::thread& t : load) t.join();
}
BENCHMARK(BM_FrameBesideBusyCores)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
