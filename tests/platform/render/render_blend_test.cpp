// Golden pixels of every blend mode, the blend parameter, the draw brightness and the
// composition onto screens with alpha (the rules of render_blend.h).
#include <gtest/gtest.h>

#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "render_test_util.h"

namespace {

using ruvo_test::Near;

class RenderBlendTest : public ruvo_test::RenderTest {
protected:
    // One source pixel drawn onto one screen pixel.
    static uint32_t Blend(uint32_t screenPixel, uint32_t sourcePixel, int mode, int param,
                          int transFlag = 1, bool screenAlpha = false) {
        const int screen = Screen(1, 1, screenPixel, screenAlpha);
        const int source = Solid(1, 1, sourcePixel);
        EXPECT_EQ(kit::SetDrawBlendMode(mode, param), 0);
        EXPECT_EQ(kit::DrawGraph(0, 0, source, transFlag), 0);
        return At(screen, 0, 0);
    }
};

TEST_F(RenderBlendTest, EveryModeMeetsItsFormula) {
    // Screen (32, 64, 96); source (192, 128, 64).
    constexpr uint32_t kScreen = 0xFF204060;
    constexpr uint32_t kSource = 0xFFC08040;
    struct Case {
        const char* name;
        uint32_t source;
        int mode;
        int param;
        int transFlag;
        uint32_t expected;
        bool exact;
    };
    const Case cases[] = {
        {"no blend replaces", kSource, kit::kBlendModeNoBlend, 255, 1, 0xFFC08040, true},
        {"no blend ignores the parameter", kSource, kit::kBlendModeNoBlend, 0, 1, 0xFFC08040, true},
        {"no blend follows source alpha", 0x80C08040, kit::kBlendModeNoBlend, 0, 1, 0xFF706050,
         false},
        {"alpha at 255 replaces", kSource, kit::kBlendModeAlpha, 255, 1, 0xFFC08040, true},
        {"alpha at 128 halves", kSource, kit::kBlendModeAlpha, 128, 1, 0xFF706050, false},
        {"alpha at 0 keeps", kSource, kit::kBlendModeAlpha, 0, 1, kScreen, true},
        {"alpha of a transparent pixel keeps", 0x00C08040, kit::kBlendModeAlpha, 255, 1, kScreen,
         true},
        {"flag off ignores source alpha", 0x00C08040, kit::kBlendModeAlpha, 255, 0, 0xFFC08040,
         true},
        {"add", kSource, kit::kBlendModeAdd, 255, 1, 0xFFE0C0A0, true},
        // Pictures with alpha blend premultiplied: within a level of the formula.
        {"alpha of a half-transparent pixel", 0x80C08040, kit::kBlendModeAlpha, 255, 1,
         0xFF706050, false},
        {"add of a half-transparent pixel", 0x80C08040, kit::kBlendModeAdd, 255, 1, 0xFF808080,
         false},
        {"subtract of a half-transparent pixel", 0x80C08040, kit::kBlendModeSub, 255, 1,
         0xFF000040, false},
        {"add at 128", kSource, kit::kBlendModeAdd, 128, 1, 0xFF808080, false},
        {"subtract clamps at 0", kSource, kit::kBlendModeSub, 255, 1, 0xFF000020, true},
        {"multiply", kSource, kit::kBlendModeMul, 255, 1, 0xFF182018, true},
        {"multiply ignores the parameter", kSource, kit::kBlendModeMul, 0, 1, 0xFF182018, true},
        {"multiply skips transparent pixels", 0x00C08040, kit::kBlendModeMul, 255, 1, kScreen,
         true},
        {"inverted source", kSource, kit::kBlendModeInvSrc, 255, 1, 0xFF3F7FBF, true},
        {"multiply with alpha at 255", kSource, kit::kBlendModeMulA, 255, 1, 0xFF182018, true},
        {"multiply with alpha at 128", kSource, kit::kBlendModeMulA, 128, 1, 0xFF1C303C, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t got = Blend(kScreen, c.source, c.mode, c.param, c.transFlag);
        if (c.exact) {
            EXPECT_EQ(got, c.expected) << std::hex << got;
        } else {
            EXPECT_TRUE(Near(got, c.expected)) << std::hex << got << " vs " << c.expected;
        }
    }
}

TEST_F(RenderBlendTest, AddSaturatesEachChannel) {
    EXPECT_EQ(Blend(0xFF808080, 0xFFC08040, kit::kBlendModeAdd, 255), 0xFFFFFFC0u);
}

TEST_F(RenderBlendTest, UnknownModeIsRefusedAndParametersClamp) {
    EXPECT_EQ(kit::SetDrawBlendMode(7, 255), -1);
    EXPECT_EQ(kit::SetDrawBlendMode(-1, 255), -1);
    // A parameter above 255 acts as 255, one below 0 as 0.
    EXPECT_EQ(Blend(0xFF204060, 0xFFC08040, kit::kBlendModeAlpha, 1000), 0xFFC08040u);
    EXPECT_EQ(Blend(0xFF204060, 0xFFC08040, kit::kBlendModeAlpha, -5), 0xFF204060u);
}

TEST_F(RenderBlendTest, BrightnessScalesSourceColoursAndShapes) {
    kit::SetDrawBright(128, 255, 0);
    EXPECT_EQ(Blend(0xFF000000, 0xFFC08040, kit::kBlendModeNoBlend, 255), 0xFF608000u);
    const int screen = Screen(2, 1);
    kit::SetDrawBright(255, 128, 0);
    kit::DrawBox(0, 0, 2, 1, kit::GetColor(255, 255, 255), 1);
    EXPECT_EQ(At(screen, 1, 0), 0xFFFF8000u);
    // The brightness is clamped into 0..255.
    kit::SetDrawBright(300, -4, 255);
    kit::DrawBox(0, 0, 2, 1, kit::GetColor(100, 100, 100), 1);
    EXPECT_EQ(At(screen, 0, 0), 0xFF640064u);
}

TEST_F(RenderBlendTest, ScreensWithAlphaComposeOverTheirAlpha) {
    // A cleared alpha screen takes the source as it is: a copy is exact.
    EXPECT_EQ(Blend(0x00000000, 0x80C08040, kit::kBlendModeNoBlend, 255, 1, true), 0x80C08040u);
    EXPECT_EQ(Blend(0x00000000, 0x00C08040, kit::kBlendModeNoBlend, 255, 1, true), 0x00000000u);
    // Half over half: alpha 128 + 128 x 127 / 255 = 192.
    EXPECT_TRUE(
        Near(Blend(0x80204060, 0x80C08040, kit::kBlendModeAlpha, 255, 1, true), 0xC08B6B4B));
    // Additive changes the colour and keeps the screen's alpha.
    EXPECT_EQ(Blend(0x80204060, 0xFFC08040, kit::kBlendModeAdd, 255, 1, true), 0x80E0C0A0u);
    // An opaque screen stays opaque whatever is drawn.
    EXPECT_EQ(Blend(0xFF204060, 0x00C08040, kit::kBlendModeAdd, 255, 0, false) >> 24, 0xFFu);
}

TEST_F(RenderBlendTest, ColourOnAnOpaqueScreenIsTheSameAcrossRowPaths) {
    // The same blends on a wide row go through the vectorised loops; every pixel must agree
    // with the one-pixel result.
    const uint32_t sources[] = {0xFFC08040, 0x80C08040, 0x01FFFFFF, 0x00C08040, 0xFE102030};
    const int modes[] = {kit::kBlendModeNoBlend, kit::kBlendModeAlpha, kit::kBlendModeAdd,
                         kit::kBlendModeSub,     kit::kBlendModeMul,   kit::kBlendModeInvSrc,
                         kit::kBlendModeMulA};
    for (bool bright : {false, true}) {
        kit::SetDrawBright(bright ? 200 : 255, bright ? 90 : 255, 255);
        // At 255 groups of eight opaque or transparent pixels take shorter paths.
        for (int param : {200, 255}) {
            for (int mode : modes) {
                for (uint32_t source : sources) {
                    SCOPED_TRACE(testing::Message() << "mode " << mode << " source " << std::hex
                                                    << source << " bright " << bright << std::dec
                                                    << " param " << param);
                    const uint32_t single = Blend(0xFF204060, source, mode, param);
                    const int screen = Screen(37, 1, 0xFF204060);
                    const int row = Solid(37, 1, source);
                    kit::DrawGraph(0, 0, row, 1);
                    for (int x = 0; x < 37; ++x) ASSERT_EQ(At(screen, x, 0), single);
                }
            }
        }
    }
}

TEST_F(RenderBlendTest, BilinearDrawsBlendPremultipliedWithinOneLevel) {
    // A stretched or turned graph of one colour samples that colour everywhere; bilinear draws
    // of a graph with alpha blend its premultiplied form (the draw brightness applied to it),
    // which rounds differently from the straight colours of a copied draw by at most one level
    // per channel.
    const uint32_t sources[] = {0x80C08040, 0x01FFFFFF, 0xFE102030, 0xFFC08040, 0x40FF00FF};
    const int modes[] = {kit::kBlendModeNoBlend, kit::kBlendModeAlpha, kit::kBlendModeAdd,
                         kit::kBlendModeSub};
    struct Bright {
        int red, green, blue;
    };
    for (const Bright bright : {Bright{255, 255, 255}, Bright{200, 90, 255}, Bright{0, 128, 37}}) {
        for (int param : {255, 170}) {
            for (int mode : modes) {
                for (uint32_t source : sources) {
                    SCOPED_TRACE(testing::Message()
                                 << "mode " << mode << " source " << std::hex << source
                                 << std::dec << " param " << param << " bright " << bright.red
                                 << ", " << bright.green << ", " << bright.blue);
                    kit::SetDrawBright(bright.red, bright.green, bright.blue);
                    const uint32_t single = Blend(0xFF204060, source, mode, param);
                    const int screen = Screen(37, 24, 0xFF204060);
                    const int graph = Solid(10, 3, source);
                    kit::SetDrawMode(kit::kDrawModeBilinear);
                    kit::DrawExtendGraph(0, 0, 37, 3, graph, 1);
                    kit::DrawRotaGraph(18, 14, 2.0, 0.7, graph, 1);
                    kit::SetDrawMode(kit::kDrawModeNearest);
                    kit::SetDrawBright(255, 255, 255);
                    for (int x = 0; x < 37; ++x) {
                        ASSERT_TRUE(Near(At(screen, x, 1), single))
                            << std::hex << At(screen, x, 1) << " " << single << " at " << x;
                    }
                    // Inside the turned draw, away from its edges.
                    for (int x = 16; x < 21; ++x) {
                        ASSERT_TRUE(Near(At(screen, x, 14), single))
                            << std::hex << At(screen, x, 14) << " " << single << " at " << x;
                    }
                }
            }
        }
    }
}

}  // namespace
