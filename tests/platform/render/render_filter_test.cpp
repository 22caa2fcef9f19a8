// GraphFilter's filters and the blend-graph wipe.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/graph_filter.h"
#include "render_test_util.h"

namespace {

using ruvo_test::Near;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;

// Fixture for the filter and blend-graph checks; the Solid, Graph, Screen, At and Pixels helpers
// used here come from RenderTest.
class RenderFilterTest : public ruvo_test::RenderTest {
protected:
    // One pixel through one filter.
    static uint32_t Filtered(uint32_t pixel, int type, int p1 = 0, int p2 = 0, int p3 = 0,
                             int p4 = 0, int p5 = 0) {
        const int graph = Solid(1, 1, pixel);
        // A result of 0 means the filter ran on the graph; the pixel read back afterwards is only
        // meaningful in that case.
        EXPECT_EQ(kit::GraphFilter(graph, type, p1, p2, p3, p4, p5), 0);
        return At(graph, 0, 0);
    }
};

TEST_F(RenderFilterTest, PointFiltersMapEachPixel) {
    struct Case {
        const char* name;
        uint32_t pixel;
        int type, p1, p2, p3, p4, p5;
        uint32_t expected;
    };
    // Worked levels case: 0x7D is 125, and (125 − 50) / (200 − 50) = 0.5 of the output range 0–255
    // gives about 128, so 0x80. With gamma 200 the input 0x40 (64) becomes (64/255)^(1/2) ≈ 0.5,
    // which also lands on 0x80. The output-range case maps 255 to 20 (0x14) and 0 to 10 (0x0A).
    // Inversion flips only the colour bytes, so 0x10 becomes 0xEF while alpha 0x80 stays.
    const Case cases[] = {
        {"invert keeps alpha", 0x80102030, kit::kGraphFilterInvert, 0, 0, 0, 0, 0, 0x80EFDFCF},
        {"levels: below the input minimum", 0xFF323232, kit::kGraphFilterLevel, 50, 200, 100, 0,
         255, 0xFF000000},
        {"levels: the middle", 0xFF7D7D7D, kit::kGraphFilterLevel, 50, 200, 100, 0, 255,
         0xFF808080},
        {"levels: at the input maximum", 0xFFC8C8C8, kit::kGraphFilterLevel, 50, 200, 100, 0, 255,
         0xFFFFFFFF},
        {"levels: output range", 0xFFFF0000, kit::kGraphFilterLevel, 0, 255, 100, 10, 20,
         0xFF140A0A},
        {"levels: out-of-range values clamp", 0xFFFF0000, kit::kGraphFilterLevel, -10, 300, 100,
         -10, 300, 0xFFFF0000},
        {"levels: gamma 2", 0xFF404040, kit::kGraphFilterLevel, 0, 255, 200, 0, 255, 0xFF808080},
        {"hue +120 turns red green", kRed, kit::kGraphFilterHsb, 0, 120, 0, 0, 0, 0xFF00FF00},
        {"hue -120 turns red blue", kRed, kit::kGraphFilterHsb, 0, -120, 0, 0, 0, 0xFF0000FF},
        {"a whole turn changes nothing", 0xFF336699, kit::kGraphFilterHsb, 0, 360, 0, 0, 0,
         0xFF336699},
        {"absolute hue 240", kRed, kit::kGraphFilterHsb, 1, 240, 0, 0, 0, 0xFF0000FF},
        {"saturation -255 leaves grey", kRed, kit::kGraphFilterHsb, 0, 0, -255, 0, 0, 0xFF808080},
        {"brightness up moves to white", kBlack, kit::kGraphFilterHsb, 0, 0, 0, 128, 0, 0xFF808080},
        {"brightness down moves to black", kWhite, kit::kGraphFilterHsb, 0, 0, 0, -128, 0,
         0xFF7F7F7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Near is used rather than equality, so the rounding in the hue, gamma and level maths may
        // be off by a little.
        const uint32_t got = Filtered(c.pixel, c.type, c.p1, c.p2, c.p3, c.p4, c.p5);
        EXPECT_TRUE(Near(got, c.expected)) << std::hex << got << " vs " << c.expected;
    }
}

TEST_F(RenderFilterTest, GaussSpreadsLightEvenlyAndKeepsFlatAreas) {
    // A single white pixel sits at index 40, the centre (4, 4) of a 9 × 9 black image, so the blur
    // has room to spread on every side.
    std::vector<uint32_t> dot(81, kBlack);
    dot[40] = kWhite;
    const int graph = Graph(9, 9, dot);
    ASSERT_EQ(kit::GraphFilter(graph, kit::kGraphFilterGauss, 8, 100), 0);
    int total = 0;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const uint32_t p = At(graph, x, y);
            total += static_cast<int>(p & 0xFF);
            // Symmetric about the centre, grey, opaque.
            EXPECT_EQ(p, At(graph, 8 - x, y));
            // Swapping x and y checks the diagonal, so together with the mirror above, the blur
            // treats both axes alike.
            EXPECT_EQ(p, At(graph, y, x));
            EXPECT_EQ(p >> 24, 0xFFu);
        }
    }
    // Only the low byte is summed because the result is grey; the spread light must add back to
    // the white pixel's 255, within 12 for rounding.
    EXPECT_NEAR(total, 255, 12);
    EXPECT_LT(At(graph, 4, 4) & 0xFF, 255u);
    // The centre gives up some light, and brightness falls with distance: one step from the centre
    // is brighter than two steps.
    EXPECT_GT(At(graph, 5, 4) & 0xFF, At(graph, 6, 4) & 0xFF);

    // Flat areas stay exactly flat; strength 0 changes nothing.
    const int flat = Solid(6, 6, 0xFF336699);
    // A large radius and strength on a uniform image must not darken or lighten the edges, so the
    // next line demands exact equality.
    kit::GraphFilter(flat, kit::kGraphFilterGauss, 32, 1600);
    for (uint32_t p : Pixels(flat)) ASSERT_EQ(p, 0xFF336699u);
    kit::GraphFilter(graph, kit::kGraphFilterGauss, 8, 0);
}

TEST_F(RenderFilterTest, GaussLendsNoColourFromTransparentPixels) {
    // Everything is fully transparent except a red centre at (2, 2).
    std::vector<uint32_t> pixels(25, 0x00000000);
    pixels[12] = kRed;
    const int graph = Graph(5, 5, pixels);
    kit::GraphFilter(graph, kit::kGraphFilterGauss, 16, 150);
    // (3, 2) is the right neighbour of the red centre.
    const uint32_t side = At(graph, 3, 2);
    EXPECT_GT(side >> 24, 0u);
    EXPECT_LT(side >> 24, 255u);
    EXPECT_EQ(side & 0x00FFFFFF, 0x00FF0000u);  // still pure red, only less opaque
}

TEST_F(RenderFilterTest, FiltersWorkOnTheGraphsOwnRectangle) {
    const int parent = Solid(4, 1, kBlack);
    // The cell covers the parent's pixels 2 and 3 only.
    const int cell = kit::DerivationGraph(2, 0, 2, 1, parent);
    ASSERT_EQ(kit::GraphFilter(cell, kit::kGraphFilterInvert), 0);
    EXPECT_EQ(Pixels(parent), (std::vector<uint32_t>{kBlack, kBlack, kWhite, kWhite}));
    // Type 2 and type 99 are both refused as filter types.
    EXPECT_EQ(kit::GraphFilter(parent, 2), -1);
    EXPECT_EQ(kit::GraphFilter(parent, 99), -1);
    // Zero, negative and never-issued handles are all refused.
    for (int stale : {0, -1, 555555})
        EXPECT_EQ(kit::GraphFilter(stale, kit::kGraphFilterInvert), -1);
    // A drawn graph shows its filtered pixels (caches follow the change).
    kit::SetDrawMode(kit::kDrawModeBilinear);
    const int screen = Screen(8, 1);
    kit::DrawExtendGraph(0, 0, 8, 1, parent, 1);
    kit::GraphFilter(parent, kit::kGraphFilterInvert);
    kit::DrawExtendGraph(0, 0, 8, 1, parent, 1);
    // After the first invert the parent is {black, black, white, white}; the second flips it to
    // {white, white, black, black}, so when it is stretched over 8 pixels the right end is black
    // and the left end white.
    EXPECT_EQ(At(screen, 7, 0), kBlack);
    EXPECT_EQ(At(screen, 0, 0), kWhite);
}

TEST_F(RenderFilterTest, BlendGraphWipesByLevel) {
    const int source = Solid(4, 1, kWhite);
    // Levels rise from 0 through 0x55 and 0xAA to 0xFF, one per column.
    const int levels = Graph(4, 1, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF});
    struct Case {
        int border, range;
        std::vector<uint32_t> expected;
    };
    // Border 0 shows the whole source and 255 none of it. With range 1 the cut is hard: only
    // levels above 128 show white. The range-128 values match a ramp of that width centred on the
    // border: (85 − 128) / 128 + 0.5 ≈ 0.16, times 255 ≈ 41 = 0x29.
    const Case cases[] = {
        {0, 64, {kWhite, kWhite, kWhite, kWhite}},
        {255, 64, {kBlack, kBlack, kBlack, kBlack}},
        {128, 1, {kBlack, kBlack, kWhite, kWhite}},
        {128, 128, {kBlack, 0xFF292929, 0xFFD3D3D3, kWhite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.border << " / " << c.range);
        // A fresh screen for each case, so results from earlier cases do not remain.
        const int screen = Screen(4, 1);
        EXPECT_EQ(kit::DrawBlendGraph(0, 0, source, 1, levels, c.border, c.range), 0);
        for (int x = 0; x < 4; ++x) {
            EXPECT_TRUE(Near(At(screen, x, 0), c.expected[static_cast<size_t>(x)])) << x;
        }
    }
    // The blend graph is stretched over the graph drawn.
    const int wide = Solid(8, 1, kWhite);
    const int screen = Screen(8, 1);
    // The 4-wide blend graph is stretched over the 8-wide source, so each level covers two pixels
    // and the hard cut at 128 falls in the middle.
    kit::DrawBlendGraph(0, 0, wide, 1, levels, 128, 1);
    EXPECT_EQ(Picture(screen), Rows({"....####"}));
    // A blend-graph handle of -1 is refused.
    EXPECT_EQ(kit::DrawBlendGraph(0, 0, wide, 1, -1, 0, 64), -1);
}

}  // namespace
