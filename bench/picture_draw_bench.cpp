// The picture drawing of one frame: 200 pictures of 48 x 48 to 192 x 192 (fixed seed) - 60 %
// upright, 15 % scaled, 10 % turned with bilinear sampling, 5 % by four corners, 10 % shapes and
// nine-part frames - in blend kinds 0 to 4, a quarter with a positive colour offset (two passes),
// half with a running move and an effect, plus 10 one-line text pictures; at 640 x 480 and
// 1280 x 720. Goals: the whole picture drawing under 4 ms (640 x 480) and 5 ms (1280 x 720).
// The anchor, timed in the same iterations: a memcpy of one frame. The turned pictures are
// also timed alone, and the layout pass (DrawPicture with drawing off, goal 50 us over the
// 200) against a plain copy of the 200 records' placement fields. Heap allocations per frame
// are counted (goal: none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "platform/render/render_list.h"
#include "common/globals.h"
#include "display/font_cache.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "display/text_object.h"
#include "gamedata/game_info.h"
#include "platform/image/image_codec.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "shell/start_up.h"
#include "sprite_pixels.h"

namespace {
// Counts calls of the replacing operator new below; relaxed atomic adds are enough because only
// the running total is read, never used to order other memory.
std::atomic<int64_t> gAllocations{0};
}  // namespace

// The counting operator new hands out malloc's memory and delete gives it back to free; GCC
// cannot see that the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    // Every global allocation passes through here, including those of operator new[], whose
    // default form calls this one.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // A request of 0 bytes still gets a distinct non-null block, as operator new must return;
    // failure throws std::bad_alloc instead of returning null.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form must also go to free, since every block came from malloc.
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

enum class Kind { kUpright, kScaled, kTurned, kQuad, kSized };

struct PictureScene {
    int screen = -1;
    // The 200 image, shape and frame pictures come first and the 10 text pictures follow at
    // indices 200 to 209, which BM_PictureLayoutOnly relies on when it walks only the first 200.
    std::vector<PictureSlot> pictures;
    std::vector<size_t> turned;  // indices of the turned pictures

    // Sets the graph mode and the screen-size globals before loading fonts and measuring text, and
    // draws into its own off-screen screen of the same size.
    PictureScene(int w, int h) {
        kit::InitGraph();
        kit::SetGraphMode(w, h, 32);
        ScreenWidth = w;
        ScreenHeight = h;
        ScreenScale = 1;
        TileSize = 32;
        CurrentGameInfo.GameDataVersion() = 350;
        for (int i = 3; i <= 6; ++i) CurrentGameInfo.SettingString(i) = "ＭＳ ゴシック";
        Fonts.SetUpFonts();
        screen = kit::MakeScreen(w, h);
        kit::SetDrawScreen(screen);

        // A fixed seed, so every run builds the scene from the same sequence of picks.
        std::mt19937 rng(20240601u);
        // Bounds are inclusive, so pick(48, 192) can return 48 or 192.
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // Nine 16 x 16 cells of one frame image.
        const int frameImage = MakeGraphOf(48, 48, SpritePixels(48, 7));
        std::vector<int32_t> frameCells;
        // Cell k sits at column k % 3 and row k / 3 in 16-pixel steps; e.g. k = 5 gives the cell
        // at (32, 16).
        for (int k = 0; k < 9; ++k) frameCells.push_back(kit::DerivationGraph(k % 3 * 16, k / 3 * 16, 16, 16, frameImage));
        for (int i = 0; i < 200; ++i) {
            const int size = pick(48, 192);
            // e.g. i = 13 has roll 13 and becomes scaled, i = 17 becomes four-corner, and i = 18
            // and 19 become sized.
            const int roll = i % 20;  // 12 upright, 3 scaled, 2 turned, 1 four-corner, 2 sized
            const Kind kind = roll < 12 ? Kind::kUpright
                              : roll < 15 ? Kind::kScaled
                              : roll < 17 ? Kind::kTurned
                              : roll < 18 ? Kind::kQuad
                                          : Kind::kSized;
            PictureSlot s{i + 1};
            s.Hidden = 0;
            // The range lets up to half a picture hang off the left or top edge and keeps its left
            // edge at most w - size / 2; for size 100 at 640 wide, X lies in -50 to 590.
            s.X = s.StartX = pick(-size / 2, w - size / 2);
            s.Y = s.StartY = pick(-size / 2, h - size / 2);
            s.Opacity = s.StartOpacity = pick(128, 255);
            s.BlendMode = s.StartBlendMode = i % 5;
            s.RemainingFrames = -1;
            s.TotalFrames = 1;
            s.CellWidth = s.StartCellWidth = size;
            s.CellHeight = s.StartCellHeight = size;
            if (kind == Kind::kSized) {
                s.IsSized = 1;
                s.DivisionsX = size;
                s.DivisionsY = size * 3 / 4;
                // Sized pictures have i % 20 of 18 or 19, so i % 40 of 18 or 19 makes nine-part
                // frames from the shared cells and 38 or 39 makes shapes.
                if (i % 40 < 20) {
                    s.Shape = -1;
                    s.DivisionHandles = frameCells;
                    // The frame's cell size is the 16 x 16 of the shared cells, not the picture's
                    // size.
                    s.CellWidth = s.CellHeight = 16;
                    s.FrameTiled = static_cast<uint8_t>(i % 3 == 0);
                } else {
                    s.Shape = i % 6;
                    s.ShapeParameter = s.Shape == 3 ? 1 + i % 4 : 900009;
                }
            } else {
                // Every non-sized picture gets its own pattern image of size x size, seeded by its
                // index.
                s.DivisionHandles = {MakeGraphOf(size, size, SpritePixels(size, static_cast<uint32_t>(i)))};
            }
            if (kind == Kind::kScaled) s.ZoomX = s.StartZoomX = s.ZoomY = s.StartZoomY = pick(50, 200);
            if (kind == Kind::kTurned) {
                s.Angle = s.StartAngle = pick(1, 3599);
                s.Anchor = s.StartAnchor = 1;
                // Taken before the push_back below, so the recorded index is this slot's position
                // in pictures.
                turned.push_back(pictures.size());
            }
            if (kind == Kind::kQuad) {
                s.FourCorner = 1;
                const double x = s.X, y = s.Y;
                // Three corners are moved 10 pixels off those of an upright square of side size,
                // so the quad is not a rectangle.
                s.CornerX = s.StartCornerX = {x, x + size, x + 10, x + size - 10};
                s.CornerY = s.StartCornerY = {y, y + 10, y + size, y + size - 10};
            }
            if (i % 4 == 0) s.ColourRed = s.StartColourRed = 60;
            // Even pictures start 40 pixels left of where they are, with 10 of 30 frames left, and
            // each takes one effect chosen by i % 8.
            if (i % 2 == 0) {
                s.StartX = s.X - 40;
                s.RemainingFrames = 10;
                s.TotalFrames = 30;
                switch (i % 8) {
                    case 0: s.FlashColour = 0xC86464; s.FlashTotalFrames = 60; s.FlashRemainingFrames = 30; break;
                    case 2: s.ShakeAmount1 = 8; s.ShakeCount = 5; s.ShakeHalfPeriod = 4; s.ShakeCounter = 3; break;
                    case 4: s.TintTarget = 0x508CA0; s.TintStart = 0x646464; s.TintTotalFrames = 20; s.TintRemainingFrames = 10; break;
                    // As i is even here, the default case takes only i % 8 == 6.
                    default: s.SwingAmount1 = s.SwingAmount2 = 20; s.SwingHalfPeriod = 10; s.SwingCounter = 5; break;
                }
            }
            pictures.push_back(std::move(s));
        }
        for (int i = 0; i < 10; ++i) {
            PictureSlot t{1000 + i};
            t.Hidden = 0;
            t.IsText = 1;
            t.X = t.StartX = 20 + i * 40;
            t.Y = t.StartY = 30 + i * 30;
            t.Opacity = t.StartOpacity = 255;
            t.RemainingFrames = -1;
            t.TotalFrames = 1;
            t.Text.Instant = 1;
            t.Text.SourceText = "Picture text line " + std::to_string(i);
            int tw = 0, th = 0;
            // The measured size of the text becomes the cell size, so layout works from the real
            // extent of the line.
            t.Text.Measure(&tw, &th);
            t.CellWidth = t.StartCellWidth = tw;
            t.CellHeight = t.StartCellHeight = th;
            pictures.push_back(std::move(t));
        }
    }
    // Returns drawing to the back screen and resets the graph state and the font cache, so the
    // next scene, possibly at another resolution, starts from scratch.
    ~PictureScene() {
        kit::SetDrawScreen(kit::kScreenBack);
        kit::InitGraph();
        Fonts = FontCache();
    }
    void DrawAll() {
        // Set on every pass rather than once, so each pass begins in bilinear mode.
        kit::SetDrawMode(kit::kDrawModeBilinear);
        for (PictureSlot& s : pictures) DrawPicture(s, true);
    }
    void DrawTurned() {
        kit::SetDrawMode(kit::kDrawModeBilinear);
        for (const size_t i : turned) DrawPicture(pictures[i], true);
    }
};

// Takes its own copy to sort; with an even count it returns the upper of the two middle values,
// and 0 when there are no samples.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class Draw>
void PictureFrame(benchmark::State& state, double goalMs, Draw draw) {
    using Clock = std::chrono::steady_clock;
    // The two values come from Args, e.g. {1280, 720}.
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    PictureScene scene(w, h);
    // Done outside the loop so the first timed frame does not pay for first-use work.
    draw(scene);  // warms the caches (premultiplied copies, glyphs)
    const size_t pixels = static_cast<size_t>(w) * h;
    // One frame of 4-byte pixels, the source filled with an opaque colour, for the memcpy anchor.
    std::vector<uint32_t> from(pixels, 0xFF102030u), to(pixels);
    std::vector<double> ours, anchor;
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = Clock::now();
        draw(scene);
        kit::render::FlushDraws();  // the pixels drawn, not only the draws recorded
        const auto t1 = Clock::now();
        // Only allocations between before and t1 count, so the anchor copy and the push_back calls
        // below stay out.
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        anchor.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // With UseManualTime this becomes the reported time, so the memcpy anchor does not enter
        // it.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double o = Median(ours), a = Median(anchor);
    state.counters["ms"] = o;
    state.counters["goal_ms"] = goalMs;
    // A goal of 0, which the turned-only run passes, reports x_goal as 0.
    state.counters["x_goal"] = goalMs > 0 ? o / goalMs : 0;
    state.counters["memcpy_ms"] = a;
    state.counters["x_memcpy"] = a > 0 ? o / a : 0;
    state.counters["allocs_per_frame"] = state.iterations() > 0 ? static_cast<double>(allocations) / state.iterations() : 0;
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}

void BM_PictureDrawFrame(benchmark::State& state) {
    // 4 ms at 640 x 480; any other width gets 5 ms.
    PictureFrame(state, state.range(0) == 640 ? 4.0 : 5.0, [](PictureScene& s) { s.DrawAll(); });
}
BENCHMARK(BM_PictureDrawFrame)->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PictureDrawTurnedOnly(benchmark::State& state) {
    PictureFrame(state, 0.0, [](PictureScene& s) { s.DrawTurned(); });
}
BENCHMARK(BM_PictureDrawTurnedOnly)->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);

// DrawPicture with drawing off over the 200 image, shape and frame pictures.
void BM_PictureLayoutOnly(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    PictureScene scene(640, 480);
    const size_t count = 200;
    std::vector<double> placed(count * 4);
    std::vector<double> ours, anchor;
    // Reserved up front so the per-iteration push_back never has to grow the vectors during the
    // run.
    ours.reserve(1 << 20);
    anchor.reserve(1 << 20);
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = Clock::now();
        for (size_t i = 0; i < count; ++i) DrawPicture(scene.pictures[i], false);
        kit::render::FlushDraws();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        // The anchor copies four placement doubles per picture into placed, for the same 200
        // records the pass just walked.
        for (size_t i = 0; i < count; ++i) {
            const PictureSlot& s = scene.pictures[i];
            placed[4 * i] = s.DrawnLeft;
            placed[4 * i + 1] = s.DrawnRight;
            placed[4 * i + 2] = s.DrawnTop;
            placed[4 * i + 3] = s.DrawnBottom;
        }
        benchmark::DoNotOptimize(placed.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        anchor.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double o = Median(ours), a = Median(anchor);
    state.counters["us"] = o;
    state.counters["goal_us"] = 50;
    state.counters["x_goal"] = o / 50;
    state.counters["copy_us"] = a;
    state.counters["x_copy"] = a > 0 ? o / a : 0;
    state.counters["allocs_per_pass"] = state.iterations() > 0 ? static_cast<double>(allocations) / state.iterations() : 0;
}
BENCHMARK(BM_PictureLayoutOnly)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
