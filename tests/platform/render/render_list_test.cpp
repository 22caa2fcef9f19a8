// With more than one render thread, draws wait in a list until their pixels are needed: a draw
// shows what its source, its mask and its coverage held when it was asked for, whatever happens
// to them before the list runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image_codec.h"
#include "platform/render/draw.h"
#include "platform/render/draw_coverage.h"
#include "platform/render/graph.h"
#include "platform/render/graph_filter.h"
#include "platform/render/render_list.h"
#include "platform/render/render_threads.h"
#include "platform/render/window.h"
#include "render_test_util.h"

namespace {

class RenderListTest : public ruvo_test::RenderTest {
protected:
    // Draws are recorded only when more than one thread draws.
    void SetUp() override {
        kit::render::SetRenderThreads(2);
        RenderTest::SetUp();
    }
    void TearDown() override {
        kit::render::SetRenderThreads(0);
        RenderTest::TearDown();
    }

    static std::vector<uint32_t> Row(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return {a, b, c, d};
    }
};

TEST_F(RenderListTest, DrawsWaitUntilTheirPixelsAreRead) {
    const int screen = Screen(4, 1, 0xFF000000u);
    const int source = Graph(4, 1, Row(0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu));
    ASSERT_EQ(kit::DrawGraph(0, 0, source, 0), 0);
    EXPECT_NE(kit::render::PendingStore(), nullptr);
    // A capture reads the screen: what waits is drawn first.
    const int soft = kit::MakeSoftImage(4, 1);
    ASSERT_EQ(kit::GetDrawScreenSoftImage(0, 0, 4, 1, soft), 0);
    EXPECT_EQ(kit::render::PendingStore(), nullptr);
    EXPECT_EQ(Pixels(screen), Row(0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu));
}

// Each change happens to the source after the draw was asked for and before the list runs.
TEST_F(RenderListTest, ADrawShowsItsSourceAsItWasWhenAskedFor) {
    const std::vector<uint32_t> before = Row(0xFF102030u, 0xFF405060u, 0x80708090u, 0xFFA0B0C0u);
    const std::vector<uint32_t> after(4, 0xFFFFFFFFu);
    struct Case {
        const char* name;
        std::function<void(int source)> change;
    };
    const Case cases[] = {
        {"filtered", [](int source) { kit::GraphFilter(source, kit::kGraphFilterInvert); }},
        {"made again from a file image",
         [&](int source) {
             kit::Image image{4, 1, after, true};
             std::vector<std::byte> png;
             ASSERT_TRUE(kit::EncodePng(image.View(), png, true));
             ASSERT_EQ(kit::ReCreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()), source),
                       0);
         }},
        {"deleted", [](int source) { kit::DeleteGraph(source); }},
        {"drawn into",
         [](int source) {
             const int screen = kit::GetDrawScreen();
             const int into = kit::MakeScreen(4, 1, 1);
             kit::SetDrawScreen(into);
             kit::DrawGraph(0, 0, source, 1);
             kit::SetDrawScreen(screen);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetKit();
        const int screen = Screen(4, 1, 0xFF000000u);
        const int source = Graph(4, 1, before);
        // A copy without transparency reads the source's pixels; a turned bilinear blend its premultiplied and
        // padded copies.
        const auto draw = [&] {
            kit::SetDrawMode(kit::kDrawModeNearest);
            kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
            kit::DrawGraph(0, 0, source, 0);
            kit::SetDrawMode(kit::kDrawModeBilinear);
            kit::SetDrawBlendMode(kit::kBlendModeAlpha, 255);
            kit::DrawRotaGraph3F(2.f, 0.5f, 2.f, 0.5f, 1.0, 1.0, 1e-9, source, 1);
        };
        draw();
        const std::vector<uint32_t> expected = Pixels(screen);
        // The same draws again, then the change, then the pixels.
        Pixels(screen).assign(4, 0xFF000000u);
        kit::render::FindGraph(screen)->store->Touch();
        draw();
        ASSERT_NE(kit::render::PendingStore(), nullptr);
        c.change(source);
        EXPECT_EQ(Pixels(screen), expected);
    }
}

// A turned bilinear draw reads a padded copy of its source, premultiplied unless drawn
// without transparency: the second draw makes the copy anew while the first still waits.
TEST_F(RenderListTest, OneSourceDrawnWithAndWithoutTransparencyInOneList) {
    const auto scene = [&](bool runBetween) {
        ResetKit();
        const int screen = Screen(8, 2, 0xFF000000u);
        const int source = Graph(4, 2, {0x80FF8040u, 0xFF20C060u, 0x40FFFFFFu, 0xFF000080u,
                                        0xC0804020u, 0x10F0F0F0u, 0xFF406080u, 0x80808080u});
        kit::SetDrawMode(kit::kDrawModeBilinear);
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 255);
        kit::DrawRotaGraph3F(2.f, 1.f, 2.f, 1.f, 1.0, 1.0, 1e-9, source, 1);
        if (runBetween) kit::render::FlushDraws();
        kit::DrawRotaGraph3F(6.f, 1.f, 2.f, 1.f, 1.0, 1.0, 1e-9, source, 0);
        return Pixels(screen);
    };
    EXPECT_EQ(scene(false), scene(true));
}

TEST_F(RenderListTest, AScreenDrawnOntoItselfSeesTheDrawsBeforeIt) {
    const int screen = Screen(8, 1, 0xFF000000u);
    const int left = kit::DerivationGraph(0, 0, 4, 1, screen);
    ASSERT_GT(left, 0);
    kit::DrawBox(0, 0, 2, 1, 0xFF0000, 1);  // waits
    kit::DrawGraph(2, 0, left, 0);          // copies the first four pixels, box included
    kit::DrawBox(7, 0, 8, 1, 0x0000FF, 1);
    const uint32_t red = 0xFFFF0000u, black = 0xFF000000u, blue = 0xFF0000FFu;
    EXPECT_EQ(Pixels(screen),
              (std::vector<uint32_t>{red, red, red, red, black, black, black, blue}));
}

TEST_F(RenderListTest, CoverageAndMaskAreThoseOfTheMomentOfTheDraw) {
    const int screen = Screen(4, 1, 0xFF000000u);
    {
        std::vector<uint8_t> coverage{255, 0, 255, 0};
        kit::DrawCoverage(0, 0, coverage.data(), 4, 1, 4, 0xFFFFFF);
    }  // the bitmap is gone before the list runs
    kit::CreateMaskScreen();
    kit::FillMaskScreen(1);
    kit::SetUseMaskScreenFlag(1);
    kit::DrawBox(0, 0, 4, 1, 0x00FF00, 1);  // masked away
    kit::FillMaskScreen(0);
    kit::SetUseMaskScreenFlag(0);
    const uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
    EXPECT_EQ(Pixels(screen), Row(white, black, white, black));
}

// Many small draws across the bands' edges, every kind of draw, on the threads and on one;
// on one thread both made at once and recorded after a clear of the screen (a frame).
TEST_F(RenderListTest, SmallDrawsOnTheBandsGiveThePixelsOfOneThread) {
    const auto scene = [&](int threads, bool cleared) {
        kit::render::SetRenderThreads(threads);
        ResetKit();
        std::vector<uint32_t> tile(12 * 12);
        for (size_t i = 0; i < tile.size(); ++i) {
            tile[i] = (i % 5 == 0 ? 0x40000000u : 0xFF000000u) | static_cast<uint32_t>(i * 40503u);
        }
        const int chip = Graph(12, 12, tile);
        // Black, as the clear leaves it.
        const int screen = Screen(320, 240, 0xFF000000u);
        if (cleared) kit::ClearDrawScreen();
        std::vector<uint8_t> coverage(9 * 14);
        for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = static_cast<uint8_t>(i * 37);
        for (int i = 0; i < 400; ++i) {
            const int x = (i * 53) % 310 - 4;
            const int y = (i * 29) % 236 - 4;
            kit::SetDrawBlendMode(i % 3 == 0 ? kit::kBlendModeAdd : kit::kBlendModeAlpha, 90 + i % 160);
            kit::SetDrawMode(i % 2 == 0 ? kit::kDrawModeNearest : kit::kDrawModeBilinear);
            switch (i % 8) {
                case 0: kit::DrawGraph(x, y, chip, 1); break;
                case 1: kit::DrawRectGraph(x, y, 2, 3, 9, 8, chip, 1, 1, 0); break;
                case 2: kit::DrawRotaGraph3F(x + 0.5f, y + 0.25f, 6, 6, 1.7, 0.8, i * 0.3, chip, 1); break;
                case 3: kit::DrawCoverage(x, y, coverage.data(), 9, 14, 9, 0xC08040); break;
                case 4: kit::DrawBox(x, y, x + 17, y + 11, 0x30A0F0, i % 16 == 4 ? 1 : 0); break;
                case 5: kit::DrawLine(x, y, x + 30, y + 45, 0xF0F030, 1 + i % 3); break;
                case 6: kit::DrawOval(x, y, 9, 14, 0x80FF80, 1, 1); break;
                default:
                    kit::DrawModiGraphF(x, y, x + 20.f, y + 3.f, x + 18.f, y + 25.f, x - 2.f, y + 16.f,
                                        chip, 1);
                    break;
            }
            if (i == 200) kit::SetDrawArea(20, 37, 290, 201);
        }
        kit::DrawTile(0, 100, 90, 180, 3, 5, 1.5, 0.2, chip, 1);
        return Pixels(screen);
    };
    const std::vector<uint32_t> one = scene(1, false);
    for (const auto& [threads, cleared] : {std::pair{1, true}, {2, false}, {2, true}, {4, false}}) {
        SCOPED_TRACE(std::to_string(threads) + (cleared ? " threads, cleared" : " threads"));
        const std::vector<uint32_t> other = scene(threads, cleared);
        ASSERT_EQ(other.size(), one.size());
        size_t differing = 0;
        for (size_t p = 0; p < one.size(); ++p) differing += other[p] != one[p] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

// A frame that clears its screen and draws what the last one drew, from sources of the same
// pixels, onto a screen unchanged since, is found drawn and not drawn again; any change in
// between has it drawn anew. The source is drawn half transparent, so a frame wrongly left out
// (or drawn over the last one without the clear) shows. So on the threads and on one thread
// (also the count while the threads are set aside on a busy machine).
TEST_F(RenderListTest, AFrameDrawnAsTheLastOneIsFoundDrawn) {
    const std::vector<uint32_t> first = {0xFF2040C0u, 0xFFC04020u, 0xFF20C040u, 0xFFFFFFFFu};
    const std::vector<uint32_t> second = {0xFF808080u, 0xFF102030u, 0xFFE0D0C0u, 0xFF00FF00u};
    const auto frame = [](int source, int x) {
        kit::ClearDrawScreen();
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 128);
        kit::DrawGraph(x, 0, source, 1);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::FinishDraws();
    };
    struct Case {
        const char* name;
        std::function<int(int screen, int source)> between;  // the second frame's x
        bool foundDrawn;
    };
    const Case cases[] = {
        {"nothing changed", [](int, int) { return 1; }, true},
        {"drawn elsewhere", [](int, int) { return 2; }, false},
        {"the source filtered",
         [](int, int source) {
             kit::GraphFilter(source, kit::kGraphFilterInvert);
             return 1;
         },
         false},
        {"the source made again",
         [&](int, int source) {
             kit::Image image;
             image.width = 4;
             image.height = 1;
             image.pixels = second;
             std::vector<std::byte> png;
             EXPECT_TRUE(kit::EncodePng(image.View(), png, true));
             kit::ReCreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()), source);
             return 1;
         },
         false},
        {"the screen drawn on between the frames",
         [](int, int) {
             kit::DrawBox(0, 0, 8, 2, 0xFFFFFF, 1);
             kit::FinishDraws();
             return 1;
         },
         false},
        {"the screen read back",
         [](int screen, int) {
             const int copy = kit::MakeGraph(8, 2);
             kit::GetDrawScreenGraph(0, 0, 8, 2, copy);
             EXPECT_NE(screen, copy);
             return 1;
         },
         true},
    };
    for (const int threads : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            kit::render::SetRenderThreads(threads);
            ResetKit();
            const int source = Graph(4, 1, first);
            const int screen = Screen(8, 2);
            frame(source, 1);
            const uint64_t foundBefore = kit::render::ListsFoundDrawn();
            const int x = c.between(screen, source);
            kit::SetDrawScreen(screen);
            frame(source, x);
            EXPECT_EQ(kit::render::ListsFoundDrawn() - foundBefore, c.foundDrawn ? 1u : 0u);
            const std::vector<uint32_t> shown = Pixels(screen);
            // The same frame drawn on a screen of its own.
            const int fresh = Screen(8, 2);
            frame(source, x);
            EXPECT_EQ(shown, Pixels(fresh));
        }
    }
}

// The window is handed the back screen's pixels at every flip, also when a frame was found
// drawn (its pixels then are those already handed over).
TEST_F(RenderListTest, EveryFlipPresentsTheBackScreen) {
    const int source = Graph(4, 1, {0xFF2040C0u, 0xFFC04020u, 0xFF20C040u, 0xFFFFFFFFu});
    kit::SetDrawScreen(kit::kScreenBack);
    const auto backScreen = [] {
        const kit::ScreenSize size = kit::GetGraphModeSize();
        const int copy = kit::MakeGraph(size.width, size.height);
        kit::GetDrawScreenGraph(0, 0, size.width, size.height, copy);
        return Pixels(copy);
    };
    const int steps[] = {10, 10, 20, 20, -1, 20, 20};  // -1: the source is inverted
    for (const int x : steps) {
        SCOPED_TRACE(x);
        if (x < 0) {
            kit::GraphFilter(source, kit::kGraphFilterInvert);
            continue;
        }
        kit::ClearDrawScreen();
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 128);
        kit::DrawGraph(x, 5, source, 1);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        const int presented = kit::GetPresentedFrameCount();
        kit::ScreenFlip();
        EXPECT_EQ(kit::GetPresentedFrameCount(), presented + 1);
        EXPECT_EQ(kit::ReadPresentedFrame().pixels, backScreen());
    }
}

}  // namespace
