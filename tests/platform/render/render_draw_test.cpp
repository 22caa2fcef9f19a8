// What each drawing call covers and samples, on small screens: placement, stretching,
// mirroring, turning, four corners, tiling, shapes, the draw area, and coordinates far
// outside the screen.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

#include "platform/render/draw.h"
#include "platform/render/draw_coverage.h"
#include "platform/render/graph.h"
#include "platform/render/mask.h"
#include "platform/render/render_core.h"
#include "render_test_util.h"

namespace {

using ruvo_test::Near;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

class RenderDrawTest : public ruvo_test::RenderTest {
protected:
    // Where two screens of 96 pixels a row first differ, and how many pixels do; "" if none.
    static std::string FirstDifference(const std::vector<uint32_t>& a,
                                       const std::vector<uint32_t>& b) {
        size_t count = 0, first = 0;
        for (size_t i = a.size(); i-- > 0;) {
            if (a[i] != b[i]) {
                ++count;
                first = i;
            }
        }
        if (count == 0) return "";
        std::ostringstream out;
        out << count << " pixels, the first at " << first % 96 << ", " << first / 96 << ": "
            << std::hex << a[first] << " against " << b[first];
        return out.str();
    }

    // The pixels of row y from x0 to x1 (exclusive).
    static std::vector<uint32_t> Row(int screen, int y, int x0, int x1) {
        std::vector<uint32_t> out;
        for (int x = x0; x < x1; ++x) out.push_back(At(screen, x, y));
        return out;
    }
};

TEST_F(RenderDrawTest, DrawGraphPlacesPixelForPixelAndClips) {
    const int screen = Screen(5, 4);
    const int graph = Solid(3, 2, kWhite);
    EXPECT_EQ(kit::DrawGraph(1, 1, graph, 1), 0);
    EXPECT_EQ(kit::DrawGraph(-2, 3, graph, 1), 0);  // only its top-right pixel is on screen
    for (int far : {INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1}) {
        EXPECT_EQ(kit::DrawGraph(far, 0, graph, 1), 0);
        EXPECT_EQ(kit::DrawGraph(0, far, graph, 1), 0);
        EXPECT_EQ(kit::DrawGraph(far, far, graph, 1), 0);
    }
    EXPECT_EQ(Picture(screen), Rows({".....", ".###.", ".###.", "#...."}));
}

TEST_F(RenderDrawTest, DrawRectGraphCutsClipsAndMirrors) {
    const int screen = Screen(4, 3);
    const int graph = Graph(4, 1, {kRed, kGreen, kBlue, kWhite});
    kit::DrawRectGraph(0, 0, 1, 0, 2, 1, graph, 1);
    EXPECT_EQ(Row(screen, 0, 0, 4), (std::vector<uint32_t>{kGreen, kBlue, kBlack, kBlack}));
    kit::DrawRectGraph(0, 1, 1, 0, 2, 1, graph, 1, 1, 0);
    EXPECT_EQ(Row(screen, 1, 0, 4), (std::vector<uint32_t>{kBlue, kGreen, kBlack, kBlack}));
    // A rectangle reaching left of the graph draws its inside part where it belongs, and
    // mirrored within the asked rectangle.
    kit::DrawRectGraph(0, 2, -1, 0, 3, 1, graph, 1);
    EXPECT_EQ(Row(screen, 2, 0, 4), (std::vector<uint32_t>{kBlack, kRed, kGreen, kBlack}));
    kit::DrawRectGraph(0, 2, -1, 0, 3, 1, graph, 1, 1, 0);
    EXPECT_EQ(Row(screen, 2, 0, 4), (std::vector<uint32_t>{kGreen, kRed, kGreen, kBlack}));
}

TEST_F(RenderDrawTest, DrawExtendGraphStretchesAndMirrors) {
    const int screen = Screen(4, 3);
    const int graph = Graph(2, 1, {kRed, kGreen});
    kit::DrawExtendGraph(0, 0, 4, 2, graph, 1);
    const std::vector<uint32_t> stretched{kRed, kRed, kGreen, kGreen};
    EXPECT_EQ(Row(screen, 0, 0, 4), stretched);
    EXPECT_EQ(Row(screen, 1, 0, 4), stretched);
    kit::DrawExtendGraph(4, 2, 0, 3, graph, 1);  // right to left
    EXPECT_EQ(Row(screen, 2, 0, 4), (std::vector<uint32_t>{kGreen, kGreen, kRed, kRed}));
    // An empty rectangle draws nothing.
    kit::DrawExtendGraph(1, 0, 1, 3, graph, 1);
    EXPECT_EQ(Row(screen, 2, 0, 4), (std::vector<uint32_t>{kGreen, kGreen, kRed, kRed}));
}

TEST_F(RenderDrawTest, BilinearSamplingBlendsNeighboursAndStopsAtTheEdges) {
    const int screen = Screen(4, 1);
    const int graph = Graph(2, 1, {kRed, kGreen});
    EXPECT_EQ(kit::SetDrawMode(kit::kDrawModeBilinear), 0);
    kit::DrawExtendGraph(0, 0, 4, 1, graph, 1);
    EXPECT_EQ(At(screen, 0, 0), kRed);
    EXPECT_TRUE(Near(At(screen, 1, 0), 0xFFBF4000)) << std::hex << At(screen, 1, 0);
    EXPECT_TRUE(Near(At(screen, 2, 0), 0xFF40BF00)) << std::hex << At(screen, 2, 0);
    EXPECT_EQ(At(screen, 3, 0), kGreen);
    // Pixel for pixel, bilinear sampling copies exactly.
    kit::DrawExtendGraph(1, 0, 3, 1, graph, 1);
    EXPECT_EQ(Row(screen, 0, 1, 3), (std::vector<uint32_t>{kRed, kGreen}));
    EXPECT_EQ(kit::SetDrawMode(3), -1);
}

TEST_F(RenderDrawTest, BilinearSamplingWeighsColoursByAlpha) {
    // Red next to a transparent pixel: the fringe stays red and fades, it does not darken.
    const int screen = Screen(4, 1, kWhite);
    const int graph = Graph(2, 1, {kRed, 0x00000000});
    kit::SetDrawMode(kit::kDrawModeBilinear);
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 255);
    kit::DrawExtendGraph(0, 0, 4, 1, graph, 1);
    EXPECT_EQ(At(screen, 0, 0), kRed);
    EXPECT_TRUE(Near(At(screen, 1, 0), 0xFFFF4040, 2)) << std::hex << At(screen, 1, 0);
    EXPECT_TRUE(Near(At(screen, 2, 0), 0xFFFFBFBF, 2)) << std::hex << At(screen, 2, 0);
    EXPECT_EQ(At(screen, 3, 0), kWhite);
}

TEST_F(RenderDrawTest, UprightAndTurnedBilinearSamplingAgree) {
    // Upright stretches take their own row path; the same placement turned by a hair goes the
    // turned way. Both sample the same taps, so the pixels agree within the rounding of the
    // order of the blends (a level or two). No edge passes through a pixel centre.
    std::vector<uint32_t> pixels(40 * 30);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t alpha = i % 7 == 0 ? 0u : (i % 5 == 0 ? 0x80u : 0xFFu);
        pixels[i] = (alpha << 24) | static_cast<uint32_t>(i * 2654435761u >> 8);
    }
    const int graph = Graph(40, 30, pixels);
    kit::SetDrawMode(kit::kDrawModeBilinear);
    for (int mode : {kit::kBlendModeNoBlend, kit::kBlendModeAlpha, kit::kBlendModeAdd}) {
        for (const double scale : {2.4, -1.7, 0.6}) {
            SCOPED_TRACE(testing::Message() << mode << " " << scale);
            kit::SetDrawBlendMode(mode, 200);
            const int upright = Screen(120, 90, 0xFF406080);
            kit::DrawRotaGraph3F(60.3f, 45.2f, 20.0f, 15.0f, scale, 1.3, 0.0, graph, 1);
            const int turned = Screen(120, 90, 0xFF406080);
            kit::DrawRotaGraph3F(60.3f, 45.2f, 20.0f, 15.0f, scale, 1.3, 1e-12, graph, 1);
            for (int y = 0; y < 90; ++y) {
                for (int x = 0; x < 120; ++x) {
                    ASSERT_TRUE(Near(At(upright, x, y), At(turned, x, y), 2))
                        << std::hex << At(upright, x, y) << " " << At(turned, x, y) << std::dec
                        << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(RenderDrawTest, TurnedDrawsOfTransparentPixels) {
    // Turned draws pass over runs whose taps are all transparent; drawn without transparency
    // the same pixels are black and must be drawn.
    const int graph = Solid(40, 40, 0x00000000u);
    kit::SetDrawMode(kit::kDrawModeBilinear);
    for (int mode : {kit::kBlendModeNoBlend, kit::kBlendModeAlpha}) {
        for (const int transFlag : {1, 0}) {
            SCOPED_TRACE(testing::Message() << mode << " " << transFlag);
            kit::SetDrawBlendMode(mode, 255);
            const int screen = Screen(64, 64, 0xFF808080u);
            kit::DrawRotaGraph3F(32.0f, 32.0f, 20.0f, 20.0f, 1.2, 1.2, 0.5, graph, transFlag);
            const uint32_t expected = transFlag == 1 ? 0xFF808080u : kBlack;
            for (int y = 20; y < 44; ++y) {
                for (int x = 20; x < 44; ++x) {
                    ASSERT_EQ(At(screen, x, y), expected) << std::hex << At(screen, x, y)
                                                          << std::dec << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(RenderDrawTest, TurnedBilinearVectorLoopsGiveThePixelsOfThePlainOnes) {
    // Turned bilinear draws run vector loops of the widest kind the processor has (each
    // pixel's taps from a padded copy, blended as sampled); the plain loops sample and blend
    // the same taps with the same arithmetic. Every blend the vector loops take, at full and
    // part weight, a picture with alpha and an opaque one, rows of every length (some cut by
    // the screen's edges) over a screen of uneven colours and alphas, with and without a draw
    // brightness. Loops the processor lacks fall back to the next narrower, so this holds on
    // every machine.
    constexpr int kSize = 40;
    std::vector<uint32_t> sprite(kSize * kSize), opaque(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const size_t i = static_cast<size_t>(y) * kSize + x;
            const uint32_t colour = static_cast<uint32_t>(i * 2654435761u) >> 8;
            const int d = std::abs(x - kSize / 2) + std::abs(y - kSize / 2);
            const uint32_t alpha = d < 12 ? 0xFFu : d < 20 ? static_cast<uint32_t>(255 - 12 * (d - 12)) : 0u;
            sprite[i] = (alpha << 24) | colour;
            opaque[i] = 0xFF000000u | colour;
        }
    }
    const int graphs[] = {Graph(kSize, kSize, sprite), Graph(kSize, kSize, opaque)};
    // Screens without alpha hold opaque pixels; the vector loops agree on other alphas too.
    std::vector<uint32_t> uneven(96 * 80), under(96 * 80);
    for (size_t i = 0; i < under.size(); ++i) {
        uneven[i] = static_cast<uint32_t>(i * 2246822519u + 7);
        under[i] = uneven[i] | 0xFF000000u;
    }
    struct Place {
        float x, y;
        double scaleX, scaleY, angle;
    };
    const Place places[] = {{48.0f, 40.0f, 1.0, 1.0, 0.3},   {47.3f, 41.6f, 1.7, 1.2, 2.2},
                            {10.0f, 12.0f, 1.5, 1.5, -0.9},  {90.0f, 70.0f, 2.0, 1.1, 4.0},
                            {48.0f, 40.0f, 0.6, 0.8, 1.1},   {30.5f, 60.25f, 1.3, -1.4, 0.05}};
    bool tinted = false;
    const auto draw = [&](kit::render::VectorCode code, const std::vector<uint32_t>& onto,
                          int graph, int mode, int param, const Place& at) {
        kit::render::LimitVectorCode(code);
        if (tinted) kit::SetDrawBright(200, 90, 255);
        const int screen = Screen(96, 80);
        Pixels(screen) = onto;
        kit::render::FindGraph(screen)->store->Touch();
        kit::SetDrawBlendMode(mode, param);
        kit::DrawRotaGraph3F(at.x, at.y, 20.0f, 20.0f, at.scaleX, at.scaleY, at.angle, graph, 1);
        kit::SetDrawBright(255, 255, 255);
        std::vector<uint32_t> pixels = Pixels(screen);
        kit::DeleteGraph(screen);
        return pixels;
    };
    kit::SetDrawMode(kit::kDrawModeBilinear);
    for (const bool tint : {false, true}) {
        tinted = tint;
        for (const int graph : graphs) {
            for (const int mode : {kit::kBlendModeNoBlend, kit::kBlendModeAlpha, kit::kBlendModeAdd,
                                   kit::kBlendModeSub}) {
                for (const int param : {255, 140}) {
                    for (const Place& at : places) {
                        SCOPED_TRACE(testing::Message() << "graph " << graph << " mode " << mode
                                                        << " param " << param << " at " << at.x
                                                        << ", " << at.y << " angle " << at.angle
                                                        << (tint ? " tinted" : ""));
                        using kit::render::VectorCode;
                        const auto plain = draw(VectorCode::kPlain, under, graph, mode, param, at);
                        const auto avx2 = draw(VectorCode::kAvx2, under, graph, mode, param, at);
                        ASSERT_NE(plain, under);
                        ASSERT_EQ(FirstDifference(draw(VectorCode::kAvx512, under, graph, mode, param, at), avx2), "");
                        ASSERT_EQ(FirstDifference(draw(VectorCode::kAvx512, uneven, graph, mode, param, at),
                                                  draw(VectorCode::kAvx2, uneven, graph, mode, param, at)),
                                  "");
                        for (size_t i = 0; i < plain.size(); ++i) {
                            ASSERT_TRUE(Near(avx2[i], plain[i], 2))
                                << std::hex << avx2[i] << " against " << plain[i] << std::dec
                                << " at " << i % 96 << ", " << i / 96;
                        }
                    }
                }
            }
        }
    }
    kit::render::LimitVectorCode(kit::render::VectorCode::kAvx512);
}

TEST_F(RenderDrawTest, TurnedSamplingFollowsChangesOfTheGraph) {
    // Turned bilinear draws read a copy kept with the graph; drawing into the graph (a screen),
    // or drawing it with the other transparency flag, must show in the next turned draw.
    const int picture = kit::MakeScreen(16, 16, 1);
    const int target = Screen(32, 32, kBlack);
    kit::SetDrawMode(kit::kDrawModeBilinear);
    for (const uint32_t colour : {0xFFFF0000u, 0xFF0000FFu, 0x80FF0000u}) {
        SCOPED_TRACE(testing::Message() << std::hex << colour);
        Pixels(picture).assign(16 * 16, colour);
        kit::render::FindGraph(picture)->store->Touch();
        for (const int transFlag : {1, 0}) {
            Pixels(target).assign(32 * 32, kBlack);
            kit::DrawRotaGraph3F(16.0f, 16.0f, 8.0f, 8.0f, 1.5, 1.5, 0.4, picture, transFlag);
            // Half-transparent red over black is half red.
            const uint32_t expected = transFlag == 0       ? (colour | 0xFF000000u)
                                      : colour >> 24 == 0x80 ? 0xFF800000u
                                                             : colour;
            EXPECT_TRUE(Near(At(target, 16, 16), expected)) << std::hex << At(target, 16, 16);
        }
    }
}

TEST_F(RenderDrawTest, SamplingNeverReadsBeyondADerivedGraph) {
    // A cell of green and blue inside a red parent: a sample that strays outside the cell,
    // on any path of the sampler, brings red into the picture. The parent is large, so that
    // even an index run far past the cell's row still reads red.
    constexpr int kSheetWidth = 256;
    std::vector<uint32_t> sheet(kSheetWidth * 300, kRed);
    for (int y = 4; y < 12; ++y) {
        for (int x = 4; x < 12; ++x) {
            sheet[static_cast<size_t>(y) * kSheetWidth + x] =
                (x + y) % 3 == 0 ? 0xC800FF00 : 0xFF0000FF;
        }
    }
    const int parent = Graph(kSheetWidth, 300, sheet);
    const int cell = kit::DerivationGraph(4, 4, 8, 8, parent);
    const int screen = Screen(64, 64);
    for (int mode : {kit::kDrawModeNearest, kit::kDrawModeBilinear}) {
        kit::SetDrawMode(mode);
        for (int step = 0; step < 40; ++step) {
            const double angle = step * 0.161;
            const double scale = 0.5 + (step % 7) * 0.9;
            const float x = 20.0f + static_cast<float>(step % 5) * 5.3f;
            kit::DrawRotaGraph3F(x, 31.7f, 4.5f, 3.25f, scale, scale * 1.1, angle, cell, 1,
                                 step % 2, step % 3 == 0);
            kit::DrawModiGraphF(2.5f, 3.0f, 60.0f, 1.0f + step, 55.0f, 61.0f, 4.0f, 50.0f - step,
                                cell, 1);
            kit::DrawTile(0, 0, 64, 8, step, -step, 0.7 + step * 0.05, angle, cell, 1);
        }
    }
    for (uint32_t p : Pixels(screen)) ASSERT_EQ(p & 0x00FF0000, 0u) << std::hex << p;
    // Mirrored stretches whose last sample lands a hair inside the cell's edge, where steps
    // rounded in the sampler's fast path could otherwise slip past it.
    const int strip = Screen(32, 32);
    kit::SetDrawMode(kit::kDrawModeBilinear);
    for (int i = 0; i < 2000; ++i) {
        const float edge = 25.0f + static_cast<float>(i) * 0.0001f;
        kit::DrawExtendGraphF(edge, 0.0f, 0.0f, 8.0f, cell, 1);
        kit::DrawExtendGraphF(0.0f, edge, 8.0f, 0.0f, cell, 1);
        for (uint32_t p : Pixels(strip)) ASSERT_EQ(p & 0x00FF0000, 0u) << std::hex << p << " " << i;
    }
}

TEST_F(RenderDrawTest, TurnedGraphsTurnClockwiseAboutTheirPivot) {
    const uint32_t a = 0xFF000011, b = 0xFF000022, c = 0xFF000033, d = 0xFF000044;
    const int screen = Screen(4, 4);
    const int graph = Graph(2, 2, {a, b, c, d});
    kit::DrawRotaGraph(2, 2, 1.0, std::numbers::pi / 2, graph, 1);
    EXPECT_EQ(Row(screen, 1, 1, 3), (std::vector<uint32_t>{c, a}));
    EXPECT_EQ(Row(screen, 2, 1, 3), (std::vector<uint32_t>{d, b}));
    EXPECT_EQ(Picture(screen), Rows({"....", ".##.", ".##.", "...."}));

    // Per-axis scale about the graph's point (0, 0), and the mirrored forms.
    const int wide = Screen(5, 4);
    const int dot = Solid(1, 1, kWhite);
    kit::DrawRotaGraph3(1, 1, 0, 0, 3.0, 2.0, 0.0, dot, 1);
    EXPECT_EQ(Picture(wide), Rows({".....", ".###.", ".###.", "....."}));
    const int strip = Screen(2, 1);
    const int pair = Graph(2, 1, {kRed, kGreen});
    kit::DrawRotaGraphF(1.0f, 0.5f, 1.0, 0.0, pair, 1, 1);
    EXPECT_EQ(Row(strip, 0, 0, 2), (std::vector<uint32_t>{kGreen, kRed}));
}

TEST_F(RenderDrawTest, FourCornerGraphsCoverEachPixelOnce) {
    // A rectangle given by four corners draws as the stretched graph.
    const int screen = Screen(4, 2);
    const int graph = Graph(2, 1, {kRed, kGreen});
    kit::DrawModiGraphF(0, 0, 4, 0, 4, 2, 0, 2, graph, 1);
    EXPECT_EQ(Row(screen, 1, 0, 4), (std::vector<uint32_t>{kRed, kRed, kGreen, kGreen}));

    // A skewed quadrilateral at half opacity: a pixel drawn twice along the diagonal would
    // come out brighter, one left out would stay black.
    const int big = Screen(12, 12);
    const int white = Solid(4, 4, kWhite);
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 128);
    kit::DrawModiGraphF(0.3f, 0.2f, 11.7f, 1.1f, 10.9f, 11.6f, 0.6f, 10.8f, white, 1);
    const uint32_t once = 0xFF808080;
    int covered = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const uint32_t p = At(big, x, y);
            ASSERT_TRUE(p == kBlack || p == once) << x << "," << y << " " << std::hex << p;
            covered += p == once;
        }
    }
    EXPECT_GT(covered, 100);
    // Quads with a point on the exact diagonal (x + y = 12 crosses pixel centres).
    const int square = Screen(12, 12);
    kit::DrawModiGraphF(0, 0, 12, 0, 12, 12, 0, 12, white, 1);
    for (uint32_t p : Pixels(square)) ASSERT_EQ(p, once);
    // Corners that fold the graph over itself: the bottom-right corner lies on the top-left
    // side of the diagonal, so the second triangle lies inside the first and is drawn over it.
    const int folded = Screen(12, 12);
    kit::DrawModiGraphF(0, 0, 12, 0, 3, 3, 0, 12, white, 1);
    EXPECT_EQ(At(folded, 5, 2), 0xFFBFBFBFu);  // inside both triangles: drawn twice
    EXPECT_EQ(At(folded, 1, 1), once);          // inside the first one only
}

TEST_F(RenderDrawTest, NeighbouringStretchedGraphsShareTheirEdge) {
    const int screen = Screen(6, 1);
    const int white = Solid(1, 1, kWhite);
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 128);
    kit::DrawExtendGraphF(0.0f, 0.0f, 2.5f, 1.0f, white, 1);
    kit::DrawExtendGraphF(2.5f, 0.0f, 6.0f, 1.0f, white, 1);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(At(screen, x, 0), 0xFF808080u) << x;
}

TEST_F(RenderDrawTest, DrawTileRepeatsFromItsOffset) {
    const int screen = Screen(5, 2);
    const int graph = Graph(2, 1, {kRed, kGreen});
    kit::DrawTile(0, 0, 5, 1, 1, 0, 1.0, 0.0, graph, 1);
    EXPECT_EQ(Row(screen, 0, 0, 5), (std::vector<uint32_t>{kGreen, kRed, kGreen, kRed, kGreen}));
    kit::DrawTile(0, 1, 5, 2, 0, 0, 2.0, 0.0, graph, 1);
    EXPECT_EQ(Row(screen, 1, 0, 5), (std::vector<uint32_t>{kRed, kRed, kGreen, kGreen, kRed}));
    // A half turn runs the pattern backwards from the corner.
    kit::DrawTile(0, 0, 5, 1, 0, 0, 1.0, std::numbers::pi, graph, 1);
    EXPECT_EQ(Row(screen, 0, 0, 5), (std::vector<uint32_t>{kGreen, kRed, kGreen, kRed, kGreen}));
}

TEST_F(RenderDrawTest, ShapesCoverTheirPixels) {
    const uint32_t white = kit::GetColor(255, 255, 255);
    struct Case {
        const char* name;
        int width, height;
        void (*draw)(uint32_t colour);
        std::string picture;
    };
    const Case cases[] = {
        {"filled box", 5, 4, [](uint32_t c) { kit::DrawBox(1, 1, 4, 3, c, 1); },
         Rows({".....", ".###.", ".###.", "....."})},
        {"box with corners swapped", 5, 4, [](uint32_t c) { kit::DrawBox(4, 3, 1, 1, c, 1); },
         Rows({".....", ".###.", ".###.", "....."})},
        {"box outline", 5, 4, [](uint32_t c) { kit::DrawBox(0, 0, 5, 4, c, 0); },
         Rows({"#####", "#...#", "#...#", "#####"})},
        {"empty box", 5, 4, [](uint32_t c) { kit::DrawBox(1, 1, 1, 3, c, 1); },
         Rows({".....", ".....", ".....", "....."})},
        {"line leaves its end out", 5, 3, [](uint32_t c) { kit::DrawLine(0, 0, 4, 0, c); },
         Rows({"####.", ".....", "....."})},
        {"sloped line", 5, 3, [](uint32_t c) { kit::DrawLine(0, 0, 4, 2, c); },
         Rows({"#....", ".##..", "...#."})},
        {"thick line", 6, 4, [](uint32_t c) { kit::DrawLine(0, 1, 5, 1, c, 3); },
         Rows({"#####.", "#####.", "#####.", "......"})},
        {"filled oval", 7, 5, [](uint32_t c) { kit::DrawOval(3, 2, 3, 2, c, 1); },
         Rows({"...#...", ".#####.", "#######", ".#####.", "...#..."})},
        {"oval outline", 7, 5, [](uint32_t c) { kit::DrawOval(3, 2, 3, 2, c, 0); },
         Rows({"...#...", ".##.##.", "#.....#", ".##.##.", "...#..."})},
        {"circle", 5, 5, [](uint32_t c) { kit::DrawCircle(2, 2, 1, c, 1); },
         Rows({".....", "..#..", ".###.", "..#..", "....."})},
        {"flat oval is a line", 5, 3, [](uint32_t c) { kit::DrawOval(2, 1, 2, 0, c, 1); },
         Rows({".....", "#####", "....."})},
        {"filled triangle", 5, 5, [](uint32_t c) { kit::DrawTriangle(0, 0, 4, 0, 2, 4, c, 1); },
         Rows({"####.", ".##..", ".##..", ".....", "....."})},
        {"triangle outline", 5, 5, [](uint32_t c) { kit::DrawTriangle(0, 0, 4, 0, 2, 4, c, 0); },
         Rows({"#####", ".#..#", ".#.#.", "..##.", "..#.."})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int screen = Screen(c.width, c.height);
        c.draw(white);
        EXPECT_EQ(Picture(screen), c.picture);
    }
}

TEST_F(RenderDrawTest, ShapesDrawEachPixelOnceUnderAlpha) {
    // Outlines and thick lines made of several spans must not blend a pixel twice.
    void (*const shapes[])(uint32_t) = {
        [](uint32_t c) { kit::DrawOval(10, 10, 8, 6, c, 0, 3); },
        [](uint32_t c) { kit::DrawOval(10, 10, 9, 3, c, 0); },
        [](uint32_t c) { kit::DrawLine(1, 18, 17, 3, c, 4); },
        [](uint32_t c) { kit::DrawTriangle(0, 0, 19, 2, 3, 15, c, 0); },
        [](uint32_t c) { kit::DrawBox(2, 2, 3, 9, c, 0); },
    };
    for (auto shape : shapes) {
        const int screen = Screen(20, 20);
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 128);
        shape(kit::GetColor(255, 255, 255));
        int drawn = 0;
        for (uint32_t p : Pixels(screen)) {
            ASSERT_TRUE(p == kBlack || p == 0xFF808080) << std::hex << p;
            drawn += p != kBlack;
        }
        EXPECT_GT(drawn, 5);
    }
}

TEST_F(RenderDrawTest, CoverageBitmapsDrawInOneColour) {
    const int screen = Screen(4, 2);
    // Two rows of four, five bytes apart; the colour's top byte plays no part.
    const uint8_t coverage[10] = {0, 128, 255, 64, 9, 255, 255, 255, 255, 9};
    kit::DrawCoverage(0, 0, coverage, 4, 2, 5, 0x12FF8000);
    EXPECT_EQ(At(screen, 0, 0), kBlack);
    EXPECT_TRUE(Near(At(screen, 1, 0), 0xFF804000)) << std::hex << At(screen, 1, 0);
    EXPECT_EQ(At(screen, 2, 0), 0xFFFF8000u);
    EXPECT_EQ(At(screen, 3, 1), 0xFFFF8000u);
    // Through the blend parameter and brightness, and clipped at the screen's corner.
    const int other = Screen(4, 2);
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 128);
    kit::SetDrawBright(255, 0, 255);
    kit::DrawCoverage(-2, -1, coverage, 4, 2, 5, 0xFFFFFF);
    EXPECT_TRUE(Near(At(other, 0, 0), 0xFF800080)) << std::hex << At(other, 0, 0);
    EXPECT_EQ(At(other, 2, 0), kBlack);
    EXPECT_EQ(At(other, 0, 1), kBlack);
    // Nothing for a missing bitmap, an empty one, a short pitch or far-off places.
    const std::string before = Picture(other);
    kit::DrawCoverage(0, 0, nullptr, 4, 2, 5, 0xFFFFFF);
    kit::DrawCoverage(0, 0, coverage, 0, 2, 5, 0xFFFFFF);
    kit::DrawCoverage(0, 0, coverage, 4, 2, 3, 0xFFFFFF);
    kit::DrawCoverage(INT_MAX, INT_MIN, coverage, 4, 2, 5, 0xFFFFFF);
    kit::DrawCoverage(INT_MIN, INT_MAX - 1, coverage, 4, 2, 5, 0xFFFFFF);
    EXPECT_EQ(Picture(other), before);
}

TEST_F(RenderDrawTest, CoverageRowsGiveThePixelsOfTheGeneralPath) {
    // Text goes straight from its coverage onto the screen; with the mask screen on (and
    // clear) it takes the general path. Runs of eight bytes that are empty, full or mixed.
    constexpr int kWidth = 37, kHeight = 3;
    std::vector<uint8_t> coverage(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const int run = (i % kWidth) / 8 + i / kWidth;
        coverage[static_cast<size_t>(i)] =
            run % 3 == 0 ? 0 : run % 3 == 1 ? 255 : static_cast<uint8_t>(i * 37);
    }
    ASSERT_EQ(kit::CreateMaskScreen(), 0);
    ASSERT_EQ(kit::FillMaskScreen(0), 0);
    for (const int mode : {kit::kBlendModeNoBlend, kit::kBlendModeAlpha}) {
        for (const int param : {255, 170}) {
            SCOPED_TRACE(testing::Message() << mode << " " << param);
            kit::SetDrawBlendMode(mode, param);
            std::vector<uint32_t> drawn[2];
            for (const int masked : {0, 1}) {
                const int screen = Screen(kWidth, kHeight, 0xFF305070);
                kit::SetUseMaskScreenFlag(masked);
                kit::DrawCoverage(0, 0, coverage.data(), kWidth, kHeight, kWidth, 0xC08040);
                kit::SetUseMaskScreenFlag(0);
                drawn[masked] = Pixels(screen);
            }
            EXPECT_EQ(drawn[0], drawn[1]);
        }
    }
}

TEST_F(RenderDrawTest, DrawAreaLimitsDrawingUntilTheScreenChanges) {
    const int screen = Screen(4, 4);
    const int white = Solid(4, 4, kWhite);
    EXPECT_EQ(kit::SetDrawArea(1, 1, 3, 3), 0);
    kit::DrawGraph(0, 0, white, 1);
    EXPECT_EQ(Picture(screen), Rows({"....", ".##.", ".##.", "...."}));
    kit::SetDrawArea(2, 2, 2, 4);  // empty: nothing at all
    kit::DrawBox(0, 0, 4, 4, kit::GetColor(255, 255, 255), 1);
    EXPECT_EQ(Picture(screen), Rows({"....", ".##.", ".##.", "...."}));
    kit::SetDrawScreen(screen);  // resets the area
    kit::DrawBox(0, 0, 4, 1, kit::GetColor(255, 255, 255), 1);
    EXPECT_EQ(Picture(screen), Rows({"####", ".##.", ".##.", "...."}));
}

TEST_F(RenderDrawTest, FarOffAndBrokenGeometryIsSafe) {
    const int screen = Screen(8, 8);
    const int graph = Solid(4, 4, kWhite);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const float bigF = 1e9f;
    for (int mode : {kit::kDrawModeNearest, kit::kDrawModeBilinear}) {
        kit::SetDrawMode(mode);
        EXPECT_EQ(kit::DrawRotaGraph(4, 4, 1.0, nan, graph, 1), 0);
        EXPECT_EQ(kit::DrawRotaGraphF(4, 4, inf, 0.5, graph, 1), 0);
        EXPECT_EQ(kit::DrawRotaGraphF(4, 4, 0.0, 0.5, graph, 1), 0);
        EXPECT_EQ(kit::DrawRotaGraph3F(bigF, -bigF, 2, 2, 1e300, 1e-300, 1.0, graph, 1), 0);
        EXPECT_EQ(kit::DrawModiGraphF(-bigF, -bigF, bigF, -bigF, 3, 3, -bigF, bigF, graph, 1), 0);
        EXPECT_EQ(kit::DrawModiGraphF(std::numeric_limits<float>::quiet_NaN(), 0, 4, 0, 4, 4, 0, 4,
                                      graph, 1),
                  0);
        EXPECT_EQ(kit::DrawExtendGraphF(-bigF, 2, 1e38f, 3, graph, 1), 0);
        EXPECT_EQ(
            kit::DrawTile(INT_MIN, INT_MIN, INT_MAX, 1, INT_MAX, INT_MIN, 1e-300, 1.0, graph, 1),
            0);
        EXPECT_EQ(kit::DrawTile(0, 0, 8, 8, 0, 0, 1.0, nan, graph, 1), 0);
    }
    const uint32_t colour = kit::GetColor(255, 255, 255);
    EXPECT_EQ(kit::DrawBox(INT_MIN, INT_MIN, INT_MAX, INT_MAX, colour, 0), 0);
    EXPECT_EQ(kit::DrawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, colour, 1), 0);
    EXPECT_EQ(kit::DrawLine(INT_MAX, INT_MIN, INT_MIN, INT_MAX, colour, 5), 0);
    EXPECT_EQ(kit::DrawOval(4, 4, INT_MAX, INT_MAX, colour, 0), 0);
    EXPECT_EQ(kit::DrawOval(INT_MIN, INT_MAX, INT_MAX, 3, colour, 1, 1000), 0);
    EXPECT_EQ(kit::DrawTriangle(INT_MIN, INT_MIN, INT_MAX, INT_MIN, 0, INT_MAX, colour, 1), 0);
    EXPECT_EQ(kit::DrawTriangle(INT_MIN, INT_MIN, INT_MAX, INT_MIN, 0, INT_MAX, colour, 0), 0);
    EXPECT_EQ(kit::DrawExtendGraph(INT_MIN, INT_MIN, INT_MAX, INT_MAX, graph, 1), 0);
    // The last one covers the whole screen.
    for (uint32_t p : Pixels(screen)) ASSERT_EQ(p, kWhite);
}

TEST_F(RenderDrawTest, UnknownGraphsDrawNothing) {
    const int screen = Screen(2, 2);
    const int graph = Solid(1, 1, kWhite);
    kit::DeleteGraph(graph);
    for (int handle : {0, -1, graph, 999999}) {
        EXPECT_EQ(kit::DrawGraph(0, 0, handle, 1), -1);
        EXPECT_EQ(kit::DrawExtendGraph(0, 0, 2, 2, handle, 1), -1);
        EXPECT_EQ(kit::DrawRotaGraph3F(0, 0, 0, 0, 1, 1, 0, handle, 1), -1);
        EXPECT_EQ(kit::DrawModiGraphF(0, 0, 2, 0, 2, 2, 0, 2, handle, 1), -1);
        EXPECT_EQ(kit::DrawRectGraph(0, 0, 0, 0, 1, 1, handle, 1), -1);
        EXPECT_EQ(kit::DrawTile(0, 0, 2, 2, 0, 0, 1, 0, handle, 1), -1);
    }
    EXPECT_EQ(Picture(screen), Rows({"..", ".."}));
}

}  // namespace
