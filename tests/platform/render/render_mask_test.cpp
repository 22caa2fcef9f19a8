// The mask screen: filling, mask images in their three modes, and the mask test applied to
// every kind of drawing while it is switched on.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/render/draw.h"
#include "platform/render/draw_coverage.h"
#include "platform/files/game_folder.h"
#include "platform/render/graph.h"
#include "platform/render/graph_filter.h"
#include "platform/image/image_codec.h"
#include "platform/render/mask.h"
#include "platform/render/window.h"
#include "render_test_util.h"
#include "support/scratch_folder.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

class RenderMaskTest : public ruvo_test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        kit::SetGraphMode(4, 2, 32);
        kit::SetGameFolder(game_.Path());
        // A mask image of two pixels: black, then white.
        kit::Image image{2, 1, {kBlack, kWhite}, false};
        std::vector<std::byte> png;
        ASSERT_TRUE(kit::EncodePng(image.View(), png));
        game_.Put("mask.png", std::string(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    void TearDown() override {
        RenderTest::TearDown();
        kit::SetGraphMode(640, 480, 32);
    }

    // Fills a fresh 4 x 2 screen white through the mask and returns its picture.
    static std::string DrawnThrough() {
        const int screen = Screen(4, 2);
        kit::DrawBox(0, 0, 4, 2, kit::GetColor(255, 255, 255), 1);
        return Picture(screen);
    }

    ruvo_test::ScratchFolder game_;
};

TEST_F(RenderMaskTest, FilledMaskHoldsDrawingBackWhileInUse) {
    EXPECT_EQ(kit::FillMaskScreen(1), -1);  // no mask screen yet
    EXPECT_EQ(kit::CreateMaskScreen(), 0);
    EXPECT_EQ(kit::FillMaskScreen(1), 0);
    EXPECT_EQ(DrawnThrough(), Rows({"####", "####"}));  // not in use yet
    kit::SetUseMaskScreenFlag(1);
    EXPECT_EQ(DrawnThrough(), Rows({"....", "...."}));
    kit::FillMaskScreen(0);
    EXPECT_EQ(DrawnThrough(), Rows({"####", "####"}));
    kit::FillMaskScreen(7);  // any non-zero value sets
    kit::DeleteMaskScreen();
    EXPECT_EQ(DrawnThrough(), Rows({"####", "####"}));
}

TEST_F(RenderMaskTest, MaskImagesWriteTheirBitsByMode) {
    kit::CreateMaskScreen();
    kit::SetUseMaskScreenFlag(1);
    const int mask = kit::LoadMask("mask.png");
    ASSERT_GT(mask, 0);
    int w = 0, h = 0;
    EXPECT_EQ(kit::GetMaskSize(&w, &h, mask), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    struct Case {
        const char* name;
        int fill, x, y, mode;
        std::string picture;
    };
    const Case cases[] = {
        // White leaves the screen alone: only the black pixel opens the filled mask.
        {"white transparent", 1, 1, 0, kit::kMaskTransWhite, Rows({".#..", "...."})},
        // Black leaves it alone: only the white pixel closes the clear mask.
        {"black transparent", 0, 1, 1, kit::kMaskTransBlack, Rows({"####", "##.#"})},
        {"both written", 1, 2, 0, kit::kMaskTransNone, Rows({"..#.", "...."})},
        {"clipped at the edge", 1, 3, 1, kit::kMaskTransNone, Rows({"....", "...#"})},
        {"far outside", 1, INT_MIN, INT_MAX, kit::kMaskTransNone, Rows({"....", "...."})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FillMaskScreen(c.fill);
        EXPECT_EQ(kit::DrawMask(c.x, c.y, mask, c.mode), 0);
        EXPECT_EQ(DrawnThrough(), c.picture);
    }
    EXPECT_EQ(kit::DrawMask(0, 0, mask, 3), -1);
    // Mask images can be released with DeleteGraph too; stale handles do nothing.
    EXPECT_EQ(kit::DeleteGraph(mask), 0);
    for (int stale : {0, -1, mask}) {
        EXPECT_EQ(kit::GetMaskSize(&w, &h, stale), -1);
        EXPECT_EQ(kit::DrawMask(0, 0, stale, kit::kMaskTransNone), -1);
        EXPECT_EQ(kit::DeleteMask(stale), -1);
    }
    EXPECT_EQ(kit::LoadMask("missing.png"), -1);
}

TEST_F(RenderMaskTest, EveryKindOfDrawingPassesTheMask) {
    kit::CreateMaskScreen();
    const int mask = kit::LoadMask("mask.png");
    kit::FillMaskScreen(0);
    kit::DrawMask(0, 0, mask, kit::kMaskTransNone);  // holds back pixel (1, 0)
    kit::SetUseMaskScreenFlag(1);
    const int white = Solid(4, 2, kWhite);
    void (*const draws[])(int) = {
        [](int g) { kit::DrawGraph(0, 0, g, 0); },
        [](int g) { kit::DrawGraph(0, 0, g, 1); },
        [](int g) { kit::DrawExtendGraph(0, 0, 4, 2, g, 1); },
        [](int g) { kit::DrawRotaGraph(2, 1, 1.0, 0.0001, g, 0); },
        [](int g) { kit::DrawModiGraphF(0, 0, 4, 0, 4, 2, 0, 2, g, 1); },
        [](int g) { kit::DrawTile(0, 0, 4, 2, 0, 0, 1.0, 0.0, g, 1); },
        [](int g) { kit::DrawRectGraph(0, 0, 0, 0, 4, 2, g, 1, 1, 0); },
        [](int g) { kit::DrawBlendGraph(0, 0, g, 1, g, 0, 64); },
        [](int) { kit::DrawLine(0, 0, 4, 0, kit::GetColor(255, 255, 255)); },
        [](int) {
            static const uint8_t full[8] = {255, 255, 255, 255, 255, 255, 255, 255};
            kit::DrawCoverage(0, 0, full, 4, 2, 4, 0xFFFFFF);
        },
    };
    for (int mode : {kit::kBlendModeNoBlend, kit::kBlendModeAdd, kit::kBlendModeMul}) {
        kit::SetDrawBlendMode(mode, 255);
        for (size_t i = 0; i < std::size(draws); ++i) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " draw " << i);
            const int screen = Screen(4, 2, mode == kit::kBlendModeMul ? kWhite : kBlack);
            Pixels(screen)[1] = 0xFF123456;
            draws[i](white);
            EXPECT_EQ(At(screen, 1, 0), 0xFF123456u);
            if (mode != kit::kBlendModeMul) {
                EXPECT_EQ(At(screen, 0, 0), kWhite);
            }
        }
    }
}

}  // namespace
