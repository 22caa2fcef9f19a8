/*
 * Tests the range helpers for pictures. `ShowPictureRange` shows one image under every number in a
 * range, and `ApplyPictureRangeOp` runs an op code over a range, such as 1001/1002 for the mask
 * flag and 15/16 to copy or move a source picture onto each number. The fixture loads an 8x8
 * `a.png` and sets the current event, common event and line, which each show records in its
 * `LastShow` fields. `Numbers` and `At` read the live `Pictures.Items` list, which stays sorted by
 * number. The tests cover filling around existing pictures, the warnings and refusals for very
 * wide ranges, and the images and filters that copies hold or give up.
 */
#include "interpreter/picture_ranges.h"

#include <gtest/gtest.h>

#include <string>

#include "display/picture_fixture.h"
#include "interpreter/event_interpreter.h"

namespace ruvo_test {
namespace {

class PictureRangesTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        PutImage("a.png", 8, 8);
        CurrentEventId = 4;
        CurrentCommonId = -1;
        CurrentLine = 9;
    }
    static std::vector<int32_t> Numbers() {
        std::vector<int32_t> numbers;
        for (const PictureSlot& p : Pictures.Items) numbers.push_back(p.Number);
        return numbers;
    }
    // Relies on `FindPictureIndex` writing the slot index into `i`; callers only ask for numbers
    // already shown.
    static PictureSlot& At(int32_t number) {
        int32_t i = 0;
        FindPictureIndex(number, i);
        return Pictures.Items[static_cast<size_t>(i)];
    }
    // Shows `a.png` over `first..last` at opacity 255 and pattern 1, with only the x position
    // varied.
    static void ShowRange(int32_t first, int32_t last, int32_t x = 0) {
        PictureRangeShow show;
        show.x0 = x;
        show.opacity = 255;
        show.pattern = 1;
        ShowPictureRange(first, last, "a.png", show, false);
    }
};

TEST_F(PictureRangesTest, ShowsFillTheRangeAroundExistingPictures) {
    // Picture 3 exists before the wider show, so the fill around it can be checked.
    ShowRange(3, 3, 30);
    At(3).Layer = 7;  // survives the show in place
    PictureOrderDirty = 0;
    // Numbers 1, 2, 4 and 5 are made, and 3 keeps its own layer.
    ShowRange(1, 5);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(At(3).Layer, 7);
    for (const PictureSlot& p : Pictures.Items) {
        EXPECT_EQ(p.LastShowEvent, 4);
        EXPECT_EQ(p.LastShowCommon, -1);
        EXPECT_EQ(p.LastShowLine, 9);
        EXPECT_EQ(p.ImageName, "a.png");
    }
    // Nothing made, the order still marked stale.
    PictureOrderDirty = 0;
    // All of 2 to 4 already exist, so nothing is added, yet the order flag is still set.
    ShowRange(2, 4);
    EXPECT_EQ(PictureOrderDirty, 1);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(PictureRangesTest, WideRangesWarnAndTheWidestMakeNothing) {
    // 0..9999 is 10,000 pictures and passes silently; 0..10000 is 10,001, which warns but still
    // makes every picture.
    ShowRange(0, 9999);
    EXPECT_TRUE(errors_.errors().empty());
    Pictures.Clear(1);
    ShowRange(0, 10000);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, Tr(u"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"));
    EXPECT_EQ(errors_.errors()[0].line2, "0 - 10000");
    EXPECT_EQ(Pictures.Items.size(), 10001u);

    Pictures.Clear(1);
    errors_.Clear();
    // A span of almost the whole int32 range is refused: one error naming both ends, and no
    // pictures.
    ShowRange(-2147483647, 2147483646);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line2, "-2147483647 - 2147483646");
    EXPECT_TRUE(Pictures.Items.empty());

    ShowRange(1, 1);
    errors_.Clear();
    // Copying picture 1 onto 0..100000 is refused with one error, and only the source remains.
    ApplyPictureRangeOp(0, 100000, 15, 1, 0, 0, 0);  // 100,001 copies
    EXPECT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1}));
}

TEST_F(PictureRangesTest, EffectsAndMaskFlagsReachOnlyExistingPictures) {
    for (const int32_t n : {5, 12, 25}) ShowRange(n, n);
    // Only 12 lies in 10..20, so only it gets the mask flag; 5 and 25 stay unchanged and no
    // picture is created.
    ApplyPictureRangeOp(10, 20, 1001, 0, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 12, 25}));
    EXPECT_EQ(At(5).MaskUse, 0);
    EXPECT_EQ(At(12).MaskUse, 1);
    EXPECT_EQ(At(25).MaskUse, 0);
    // Setting the flag over the widest range and then applying 1002 leaves every mask flag at 0.
    ApplyPictureRangeOp(-2147483647, 2147483646, 1001, 0, 0, 0, 0);
    ApplyPictureRangeOp(-2147483647, 2147483646, 1002, 0, 0, 0, 0);
    for (const PictureSlot& p : Pictures.Items) EXPECT_EQ(p.MaskUse, 0);
}

TEST_F(PictureRangesTest, CopiesAndMovesOntoARange) {
    // 15 copies from picture 3 and keeps it; 16 moves it, so 3 is gone afterwards.
    for (const int op : {15, 16}) {
        Pictures.Clear(1);
        ShowRange(3, 3, 33);
        ShowRange(11, 11, 11);
        At(3).Layer = 2;
        CurrentLine = 20;
        ApplyPictureRangeOp(10, 12, op, 3, 0, 0, 0);
        EXPECT_EQ(Numbers(), op == 15 ? (std::vector<int32_t>{3, 10, 11, 12}) : (std::vector<int32_t>{10, 11, 12}))
            << op;
        for (const int32_t n : {10, 11, 12}) {
            EXPECT_EQ(At(n).X, 33.0) << n;
            EXPECT_EQ(At(n).Layer, 2) << n;
            EXPECT_EQ(At(n).LastShowLine, 20) << n;
        }
        if (op == 15) {
            EXPECT_EQ(At(3).LastShowLine, 9);
        }
        // Restores the line from `SetUp` so the next pass starts the same way.
        CurrentLine = 9;
    }

    // Onto numbers that all exist: replaced, never doubled.
    Pictures.Clear(1);
    ShowRange(10, 11, 1);
    ShowRange(20, 20, 20);
    // Both 10 and 11 exist; each is replaced by a copy of 20 with x 20, and the count stays at
    // three.
    ApplyPictureRangeOp(10, 11, 15, 20, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{10, 11, 20}));
    EXPECT_EQ(At(10).X, 20.0);

    // Onto itself: nothing; around itself: 6 and 8 made, 7 replaced by a copy of itself.
    Pictures.Clear(1);
    ShowRange(7, 7, 70);
    // Moving 7 onto itself changes nothing.
    ApplyPictureRangeOp(7, 7, 16, 7, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{7}));
    // Over 6..8, 7 is replaced by a copy of itself and 6 and 8 are new copies with x 70.
    ApplyPictureRangeOp(6, 8, 16, 7, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{6, 7, 8}));
    EXPECT_EQ(At(8).X, 70.0);

    // From a number without a picture: nothing, but the order is marked stale.
    PictureOrderDirty = 0;
    // Source 5 has no picture, so no target is touched.
    ApplyPictureRangeOp(20, 22, 15, 5, 0, 0, 0);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{6, 7, 8}));
    EXPECT_EQ(PictureOrderDirty, 1);
}

// A picture replaced by a copy gives its image up: copying over a picture that showed another
// image each time leaves no image behind.
TEST_F(PictureRangesTest, ACopyReleasesTheImageOfThePictureItReplaces) {
    // The graph count is taken after one show and one update, so the loop must return to it
    // exactly.
    ShowRange(1, 1);
    UpdatePictures();
    const int graphs = kit::GetGraphNum();
    PictureRangeShow show;
    show.opacity = 255;
    show.pattern = 1;
    for (int k = 0; k < 1000; ++k) {
        const std::string name = "b" + std::to_string(k) + ".png";
        PutImage(name, 2, 2);
        ShowPictureRange(2, 2, name, show, false);
        UpdatePictures();
        // Each pass overwrites 2 (showing a new image) with a copy of 1; after 1000 passes neither
        // graphs nor cached images may have grown.
        ApplyPictureRangeOp(2, 2, 15, 1, 0, 0, 0);
        UpdatePictures();
    }
    EXPECT_EQ(kit::GetGraphNum(), graphs);
    EXPECT_EQ(PictureImages.Size(), 1u);
    EXPECT_EQ(At(2).ImageName, "a.png");
    // The image both show stays.
    ApplyPictureRangeOp(2, 2, 15, 1, 0, 0, 0);
    UpdatePictures();
    EXPECT_EQ(PictureImages.Size(), 1u);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(PictureRangesTest, EveryCopyOfAFilteredPictureHasItsOwnFilteredCopy) {
    ShowRange(1, 1);
    PictureSlot& source = At(1);
    const int32_t shared = source.ImageHandle;
    // Gives the source one filter and applies it, so its `ImageHandle` points to a filtered screen
    // while `shared` stays the unfiltered image.
    source.Filters.push_back({3, 0, 0, 0, 0});
    source.ApplyFilters(source.Filters.back());
    ApplyPictureRangeOp(1, 3, 15, 1, 0, 0, 0);  // 1 itself is replaced by a copy of itself
    std::vector<int32_t> copies;
    for (const PictureSlot& p : Pictures.Items) {
        ASSERT_NE(p.FilterScreen, -1) << p.Number;
        EXPECT_EQ(p.UnfilteredImage, shared);
        EXPECT_EQ(p.Filters.size(), 1u);
        // The pixel at (2, 2) of each picture must carry the filtered colour, including the copy
        // that replaced 1 itself.
        EXPECT_EQ(PixelAt(p.ImageHandle, 2, 2) & 0xFFFFFFu, ~0x336699u & 0xFFFFFFu);
        copies.push_back(p.FilterScreen);
    }
    // Each copy holds its own filter screen and does not share one with its neighbour.
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_NE(copies[1], copies[2]);
    // Releasing 2's images returns it to the shared unfiltered image and leaves 3's filtered
    // pixels untouched.
    At(2).ReleaseImages();
    EXPECT_EQ(At(2).ImageHandle, shared);
    EXPECT_EQ(PixelAt(At(3).ImageHandle, 2, 2) & 0xFFFFFFu, ~0x336699u & 0xFFFFFFu);
}

}  // namespace
}  // namespace ruvo_test
