// The software renderer side by side with pixman (Debian's libpixman-1, a benchmark-only
// dependency) on identical inputs: the same pictures (pixman gets them premultiplied, as it
// wants them), the same placements, the same 640 x 480 opaque screen. Each iteration draws the
// case with the kit, then with pixman, then copies one frame with memcpy (the memory-bandwidth
// floor), so all three meet the same load on a shared machine. The reported time is the kit's;
// the counters give pixman's time, the memcpy floor and the ratios (below 1: the kit is faster).
//
// The kit draws on one thread here (pixman runs on one). Cases: 25 turned and scaled pictures
// of 256 x 256 with bilinear sampling (OVER), 25 scaled but upright ones (OVER), three layers
// of 32 x 32 tiles with alpha (OVER, nearest), and 25 upright pictures added (ADD).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/render/render_list.h"
#include "sprite_pixels.h"
#include "platform/image/image_codec.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/render_threads.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPictureSize = 256;

// Scales each colour channel by alpha, rounded to nearest: with a = 128, c = 255 gives (32640 +
// 127) / 255 = 128; a = 255 leaves channels unchanged and a = 0 zeroes them.
uint32_t PremultiplyPixel(uint32_t argb) {
    const uint32_t a = argb >> 24;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((argb >> 16) & 0xFF) << 16) | (channel((argb >> 8) & 0xFF) << 8) |
           channel(argb & 0xFF);
}

// One picture for both sides: a graph for the kit, premultiplied bits for pixman.
struct Picture {
    int graph = -1;
    // pixman_image_create_bits draws from this buffer without copying it, so it must not be
    // resized or freed while image is alive.
    std::vector<uint32_t> premultiplied;
    // Released in ~AnchorScene with pixman_image_unref.
    pixman_image_t* image = nullptr;
};

struct Placement {
    double x, y;          // where the picture's centre goes
    double scaleX, scaleY;
    // Angle in radians on the pixman side, which feeds it to std::cos and std::sin.
    double angle;
};

class AnchorScene {
public:
    // Both sides start from the same opaque background: the kit screen gets it drawn with no
    // blending, and the pixman target wraps a copy of the same pixels.
    AnchorScene() {
        kit::InitGraph();
        std::vector<uint32_t> background(static_cast<size_t>(kWidth) * kHeight);
        for (size_t i = 0; i < background.size(); ++i)
            background[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        screen_ = kit::MakeScreen(kWidth, kHeight);
        const int backgroundGraph = MakeGraphOf(kWidth, kHeight, background);
        kit::SetDrawScreen(screen_);
        // No blending, so the background overwrites the new screen rather than mixing with it.
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::DrawGraph(0, 0, backgroundGraph, 0);
        anchorPixels_ = background;
        // Row stride is kWidth * 4 bytes; pixman draws straight into anchorPixels_, which must
        // outlive anchor_.
        anchor_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, anchorPixels_.data(),
                                           kWidth * 4);
        for (int i = 0; i < 25; ++i) {
            Picture p;
            const std::vector<uint32_t> pixels =
                SpritePixels(kPictureSize, static_cast<uint32_t>(2 * i));
            p.graph = MakeGraphOf(kPictureSize, kPictureSize, pixels);
            p.premultiplied.resize(pixels.size());
            std::transform(pixels.begin(), pixels.end(), p.premultiplied.begin(), PremultiplyPixel);
            p.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kPictureSize, kPictureSize,
                                               p.premultiplied.data(), kPictureSize * 4);
            pictures_.push_back(std::move(p));
        }
        // A 256 x 256 sheet of 64 cells of 32 x 32.
        std::vector<uint32_t> sheet(256 * 256);
        for (int cell = 0; cell < 64; ++cell) {
            const std::vector<uint32_t> chip = SpritePixels(32, static_cast<uint32_t>(cell));
            // Cells go row by row in an 8 x 8 grid; e.g. cell 10 lands at (64, 32).
            const int cx = (cell % 8) * 32, cy = (cell / 8) * 32;
            for (int y = 0; y < 32; ++y) {
                std::memcpy(&sheet[static_cast<size_t>(cy + y) * 256 + cx],
                            &chip[static_cast<size_t>(y) * 32], 32 * 4);
            }
        }
        const int sheetGraph = MakeGraphOf(256, 256, sheet);
        for (int cell = 0; cell < 64; ++cell) {
            tiles_.push_back(
                kit::DerivationGraph((cell % 8) * 32, (cell / 8) * 32, 32, 32, sheetGraph));
        }
        sheetPremultiplied_.resize(sheet.size());
        std::transform(sheet.begin(), sheet.end(), sheetPremultiplied_.begin(), PremultiplyPixel);
        sheet_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, sheetPremultiplied_.data(),
                                          256 * 4);
        // One frame for the memcpy floor, built once so that Floor times only the copy.
        floorFrom_.assign(static_cast<size_t>(kWidth) * kHeight, 0xFF102030u);
        floorTo_.resize(floorFrom_.size());
    }
    ~AnchorScene() {
        // The images are released in the body, before the member vectors holding their pixels are
        // destroyed.
        for (Picture& p : pictures_) pixman_image_unref(p.image);
        pixman_image_unref(sheet_);
        pixman_image_unref(anchor_);
        kit::InitGraph();
    }

    // Centres stay at least 64 pixels inside the screen, with x in 64 to 575 and y in 64 to 415;
    // e.g. i = 3 gives (355, 247) and, when turned, an angle of 0.9.
    static Placement PlacementOf(int i, bool turned) {
        return {static_cast<double>((i * 97) % (kWidth - 128) + 64),
                static_cast<double>((i * 61) % (kHeight - 128) + 64), 1.25, 0.9,
                turned ? 0.3 + i * 0.2 : 0.0};
    }

    // 25 pictures scaled (and turned), bilinear, OVER.
    void KitMapped(bool turned) {
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 255);
        kit::SetDrawMode(kit::kDrawModeBilinear);
        for (int i = 0; i < 25; ++i) {
            const Placement p = PlacementOf(i, turned);
            // 128, 128 is the centre of the 256 x 256 picture, matching the 128 offset in the
            // transform built by AnchorMapped.
            kit::DrawRotaGraph3F(static_cast<float>(p.x), static_cast<float>(p.y), 128, 128,
                                 p.scaleX, p.scaleY, p.angle,
                                 pictures_[static_cast<size_t>(i)].graph, 1);
        }
        // Restores nearest sampling after the case, so later draws in the scene, such as those of
        // KitTiles, which sets no mode, do not inherit bilinear.
        kit::SetDrawMode(kit::kDrawModeNearest);
    }
    void AnchorMapped(bool turned) {
        for (int i = 0; i < 25; ++i) {
            const Placement p = PlacementOf(i, turned);
            const double c = std::cos(p.angle), s = std::sin(p.angle);
            // Screen = centre + R S (source - 128): the inverse, screen to source.
            pixman_f_transform_t f;
            f.m[0][0] = c / p.scaleX;
            f.m[0][1] = s / p.scaleX;
            // Worked through: source x = 128 + (c·(X − x) + s·(Y − y)) / scaleX, whose constant
            // term is this line; row 1 does the same with the rotation's second row and scaleY.
            f.m[0][2] = 128 - (c * p.x + s * p.y) / p.scaleX;
            f.m[1][0] = -s / p.scaleY;
            f.m[1][1] = c / p.scaleY;
            f.m[1][2] = 128 - (-s * p.x + c * p.y) / p.scaleY;
            f.m[2][0] = 0;
            f.m[2][1] = 0;
            f.m[2][2] = 1;
            pixman_transform_t t;
            // pixman keeps transforms in fixed point, so the float matrix is converted first.
            pixman_transform_from_pixman_f_transform(&t, &f);
            pixman_image_t* source = pictures_[static_cast<size_t>(i)].image;
            pixman_image_set_transform(source, &t);
            // Bilinear sampling, matching kDrawModeBilinear on the kit side in KitMapped.
            pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            // The screen box of the placed picture, clipped to the screen.
            double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
            // Maps the four source corners forward with the same rotation and scale; the box
            // around them bounds every pixel the picture can reach.
            for (const auto& [u, v] : {std::pair{0, 0}, {256, 0}, {256, 256}, {0, 256}}) {
                const double dx = (u - 128) * p.scaleX, dy = (v - 128) * p.scaleY;
                const double sx = p.x + c * dx - s * dy, sy = p.y + s * dx + c * dy;
                minX = std::min(minX, sx);
                maxX = std::max(maxX, sx);
                minY = std::min(minY, sy);
                maxY = std::max(maxY, sy);
            }
            const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
            const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
            const int x1 = std::min(kWidth, static_cast<int>(std::ceil(maxX)));
            const int y1 = std::min(kHeight, static_cast<int>(std::ceil(maxY)));
            // A picture wholly off screen gives an empty box and is skipped.
            if (x0 < x1 && y0 < y1) {
                // Source and destination origins are both the corner of the screen box, because
                // the transform takes screen coordinates straight to source ones.
                pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, anchor_, x0, y0, 0, 0, x0,
                                         y0, x1 - x0, y1 - y0);
            }
            // Cleared so the image is untransformed again for AnchorAdd, which uses the same
            // images.
            pixman_image_set_transform(source, nullptr);
        }
    }

    // Three layers of 32 x 32 tiles with alpha, OVER.
    void KitTiles() {
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 255);
        for (int layer = 0; layer < 3; ++layer) {
            // 20 columns by 15 rows per layer, so the three layers make 900 draws of 32 x 32.
            for (int y = 0; y < kHeight; y += 32) {
                for (int x = 0; x < kWidth; x += 32) {
                    kit::DrawGraph(x, y, tiles_[static_cast<size_t>(TileAt(x, y, layer))], 1);
                }
            }
        }
    }
    void AnchorTiles() {
        for (int layer = 0; layer < 3; ++layer) {
            for (int y = 0; y < kHeight; y += 32) {
                for (int x = 0; x < kWidth; x += 32) {
                    const int cell = TileAt(x, y, layer);
                    pixman_image_composite32(PIXMAN_OP_OVER, sheet_, nullptr, anchor_,
                                             (cell % 8) * 32, (cell / 8) * 32, 0, 0, x, y, 32, 32);
                }
            }
        }
    }

    // 25 upright pictures, ADD.
    void KitAdd() {
        kit::SetDrawBlendMode(kit::kBlendModeAdd, 255);
        for (int i = 0; i < 25; ++i) {
            const Placement p = PlacementOf(i, false);
            kit::DrawGraph(static_cast<int>(p.x) - 128, static_cast<int>(p.y) - 128,
                           pictures_[static_cast<size_t>(i)].graph, 1);
        }
        // Leaves the kit in no blending, as the constructor set it.
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    }
    void AnchorAdd() {
        for (int i = 0; i < 25; ++i) {
            const Placement p = PlacementOf(i, false);
            // Top-left corner from the centre: x is −64 for i = 0 and x + 256 can pass 640, so the
            // box is clipped below.
            const int x = static_cast<int>(p.x) - 128, y = static_cast<int>(p.y) - 128;
            const int x0 = std::max(0, x), y0 = std::max(0, y);
            const int x1 = std::min(kWidth, x + 256), y1 = std::min(kHeight, y + 256);
            // Clipping moves the source start by the same amount: x = −64 gives x0 = 0 and source
            // column 64.
            pixman_image_composite32(PIXMAN_OP_ADD, pictures_[static_cast<size_t>(i)].image,
                                     nullptr, anchor_, x0 - x, y0 - y, 0, 0, x0, y0, x1 - x0,
                                     y1 - y0);
        }
    }

    void Floor() {
        std::memcpy(floorTo_.data(), floorFrom_.data(), floorFrom_.size() * 4);
        // DoNotOptimize and ClobberMemory keep the copy from being removed as dead.
        benchmark::DoNotOptimize(floorTo_.data());
        benchmark::ClobberMemory();
    }

private:
    // Cells vary by column, row and layer, e.g. (64, 32) on layer 1 gives 2 + 3 + 7 = 12.
    static int TileAt(int x, int y, int layer) { return (x / 32 + y / 32 * 3 + layer * 7) % 64; }

    int screen_ = -1;
    std::vector<Picture> pictures_;
    std::vector<int> tiles_;
    std::vector<uint32_t> sheetPremultiplied_;
    pixman_image_t* sheet_ = nullptr;
    std::vector<uint32_t> anchorPixels_;
    pixman_image_t* anchor_ = nullptr;
    std::vector<uint32_t> floorFrom_, floorTo_;
};

// Values 0 to 3 are the Arg values registered below and index kNames in the same order.
enum class Case { kTurned, kScaled, kTiles, kAdd };

void BM_AnchorSideBySide(benchmark::State& state) {
    const auto which = static_cast<Case>(state.range(0));
    // Set before the scene is built and reset to 0 at the end, so the single-thread setting covers
    // the whole run.
    kit::render::SetRenderThreads(1);
    AnchorScene scene;
    auto kit = [&] {
        switch (which) {
            case Case::kTurned: scene.KitMapped(true); break;
            case Case::kScaled: scene.KitMapped(false); break;
            case Case::kTiles: scene.KitTiles(); break;
            case Case::kAdd: scene.KitAdd(); break;
        }
    };
    auto anchor = [&] {
        switch (which) {
            case Case::kTurned: scene.AnchorMapped(true); break;
            case Case::kScaled: scene.AnchorMapped(false); break;
            case Case::kTiles: scene.AnchorTiles(); break;
            case Case::kAdd: scene.AnchorAdd(); break;
        }
    };
    using Clock = std::chrono::steady_clock;
    // Medians of the three, taken iteration by iteration, so a burst of load elsewhere on the
    // machine does not weigh on one side only.
    std::vector<double> kitTimes, anchorTimes, floorTimes;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        kit();
        kit::render::FlushDraws();  // the pixels drawn, not only the draws recorded
        const auto t1 = Clock::now();
        anchor();
        const auto t2 = Clock::now();
        scene.Floor();
        const auto t3 = Clock::now();
        const double k = std::chrono::duration<double>(t1 - t0).count();
        kitTimes.push_back(k);
        anchorTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
        floorTimes.push_back(std::chrono::duration<double>(t3 - t2).count());
        state.SetIterationTime(k);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double k = median(kitTimes), a = median(anchorTimes), f = median(floorTimes);
    static const char* const kNames[] = {"turned bilinear OVER", "scaled bilinear OVER",
                                         "32x32 alpha tiles OVER", "upright ADD"};
    state.SetLabel(kNames[state.range(0)]);
    state.counters["kit_ms"] = k * 1e3;
    state.counters["pixman_ms"] = a * 1e3;
    state.counters["memcpy_ms"] = f * 1e3;
    // Ratios are the kit's median over the other one; a zero median, which would divide by zero,
    // reports 0.
    state.counters["x_pixman"] = a > 0 ? k / a : 0;
    state.counters["x_memcpy"] = f > 0 ? k / f : 0;
    kit::render::SetRenderThreads(0);
}
BENCHMARK(BM_AnchorSideBySide)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
