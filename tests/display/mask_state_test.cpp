/*
 * Tests the mask by drawing a full-screen red box through it onto a 640 x 480 screen and counting
 * the red pixels. A fill closes or opens the whole screen, and ShowMask then opens or closes one
 * image's area. It also checks that a centred mask is placed from its corner and that the record
 * of operations since the last fill rebuilds the mask. Missing or outside names are reported once
 * each. Reset empties Masks and the platform's graph and mask state before and after each test.
 */
#include "display/mask_state.h"

#include <gtest/gtest.h>

#include "common/globals.h"
#include "platform/files/game_folder.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/mask.h"
#include "support/error_recorder.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {
namespace {

// Pixels are compared whole, alpha included, so only exact red counts.
constexpr uint32_t kRed = 0xFFFF0000u;

class MaskStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetGameFolder(folder_.Path());
        DataFolderPath = folder_.Path() + "/Data/";  // absolute, as start-up makes it
        Reset();
        folder_.Put("Data/black.png", PngBytes(10, 10, std::vector<uint32_t>(100, 0xFF000000u)));
        folder_.Put("Data/white.png", PngBytes(10, 10, std::vector<uint32_t>(100, 0xFFFFFFFFu)));
        folder_.Put("Data/wide.png", PngBytes(100, 60, std::vector<uint32_t>(6000, 0xFF000000u)));
        screen_ = kit::MakeScreen(640, 480);
        kit::SetDrawScreen(screen_);
    }
    void TearDown() override { Reset(); }
    static void Reset() {
        Masks = MaskState();
        kit::InitGraph();
        kit::InitMask();
        kit::DeleteMaskScreen();
        kit::SetUseMaskScreenFlag(0);
        kit::SetDrawScreen(kit::kScreenBack);
    }
    // Draws a red box over the whole screen through the mask; the number of red pixels.
    int RedPixels() {
        kit::SetDrawScreen(screen_);
        kit::ClearDrawScreen();
        // The mask is switched on only for the box and off again before the pixels are read.
        SetMaskUse(1);
        kit::DrawBox(0, 0, 640, 480, kit::GetColor(255, 0, 0), 1);
        SetMaskUse(0);
        int red = 0;
        for (const uint32_t p : GraphImage(screen_).pixels) red += p == kRed ? 1 : 0;
        return red;
    }

    ScopedGameFolder savedFolder_;
    ScratchFolder folder_;
    int screen_ = -1;
};

TEST_F(MaskStateTest, MasksCutTheDrawing) {
    // Before any mask operation the mask cannot be switched on.
    SetMaskUse(1);
    EXPECT_EQ(Masks.MaskScreenInUse, 0);
    EXPECT_EQ(RedPixels(), 640 * 480);

    // Fill(1) closes the whole screen; the 10 x 10 black image at (20, 20) opens x and y 20 to 29,
    // so 100 pixels come through.
    Masks.Fill(1);
    Masks.ShowMask(20, 20, 0, 0, "black.png");
    EXPECT_EQ(RedPixels(), 100);
    EXPECT_EQ(PixelAt(screen_, 20, 20), kRed);
    EXPECT_EQ(PixelAt(screen_, 29, 29), kRed);
    EXPECT_NE(PixelAt(screen_, 30, 29), kRed);

    Masks.Fill(0);
    // Fill(0) opens everything; the white image with the third argument 1 closes its 10 x 10,
    // leaving 640 * 480 - 100 pixels.
    Masks.ShowMask(20, 20, 1, 0, "white.png");
    EXPECT_EQ(RedPixels(), 640 * 480 - 100);
    EXPECT_NE(PixelAt(screen_, 25, 25), kRed);
}

TEST_F(MaskStateTest, ACentredMaskIsDrawnFromItsCorner) {
    Masks.Fill(1);
    // The 100 x 60 image centred on (50, 40) is recorded and drawn from its corner (50 - 50, 40 -
    // 30) = (0, 10).
    Masks.ShowMask(50, 40, 0, 1, "wide.png");
    // Entry 0 is the fill; entry 1 is the centred show.
    ASSERT_EQ(Masks.RecordedOps.size(), 2u);
    EXPECT_EQ(Masks.RecordedOps[1], (std::array<int32_t, 3>{0, 10, 0}));
    EXPECT_EQ(RedPixels(), 6000);
    EXPECT_EQ(PixelAt(screen_, 0, 10), kRed);
}

TEST_F(MaskStateTest, TheRecordKeepsTheOperationsSinceTheLastFillAndRebuildsTheMask) {
    Masks.Fill(1);
    Masks.ShowMask(20, 20, 0, 0, "black.png");
    Masks.ShowMask(100, 100, 0, 0, "black.png");
    // One fill and two shows; RecordedNames uses the same indices as RecordedOps.
    EXPECT_EQ(Masks.RecordedOps.size(), 3u);
    EXPECT_EQ(Masks.RecordedNames[2], "black.png");
    const auto ops = Masks.RecordedOps;
    // Rebuilding replays the record without adding to it, and the two 10 x 10 openings give 200
    // red pixels.
    Masks.RestoreMasks();
    EXPECT_EQ(Masks.RecordedOps, ops);
    EXPECT_EQ(RedPixels(), 200);

    Masks.Fill(0);
    ASSERT_EQ(Masks.RecordedOps.size(), 1u);
    // A fill drops every earlier entry and starts the record again with a single marker entry.
    EXPECT_EQ(Masks.RecordedOps[0], (std::array<int32_t, 3>{MaskState::kFillMarker, -1, 0}));
}

TEST_F(MaskStateTest, MissingAndOutsideNamesAreReportedOnce) {
    ScopedErrorRecorder errors;
    folder_.Put("outside.png", PngBytes(10, 10, std::vector<uint32_t>(100, 0xFF000000u)));
    Masks.ShowMask(0, 0, 0, 0, "none.png");
    Masks.ShowMask(0, 0, 0, 0, "none.png");
    Masks.ShowMask(0, 0, 0, 0, "../outside.png");
    // Two errors: one for the first none.png (the repeat adds none) and one for the name outside
    // Data.
    EXPECT_EQ(errors.errors().size(), 2u);
    // Both failing names still leave an image entry, one per name.
    EXPECT_EQ(Masks.MaskImages.size(), 2u);
    Masks.DeleteAllMasks();
    EXPECT_TRUE(Masks.MaskImages.empty());
    // Deleting all masks leaves one record entry.
    EXPECT_EQ(Masks.RecordedOps.size(), 1u);
}

}  // namespace
}  // namespace ruvo_test
