/*
 * Tests how a picture's filter entries become kit filter calls and how they are applied to a copy
 * made for that picture alone. ApplyFilters draws the shared image into FilterScreen, cuts new
 * cells from it and swaps them into ImageHandle and DivisionHandles. The shared handles are parked
 * in UnfilteredImage and UnfilteredDivisions. ReleaseImages swaps them back, frees the copy and
 * empties Filters. ReapplyFilters and a save read rebuild the copy by running the stored entries
 * in order. Pictures that cannot take a copy keep their shared image.
 */
#include "display/picture_filters.h"

#include <gtest/gtest.h>

#include <climits>

#include "display/picture_fixture.h"
#include "gamedata/save_buffer.h"
#include "platform/render/draw.h"
#include "platform/render/graph_filter.h"

namespace ruvo_test {
namespace {

using PictureFiltersTest = PictureTest;

// A 40 x 30 picture: a colour gradient under a checker of 8-pixel squares, so that every
// filter, blurs included, changes it visibly.
uint32_t Gradient(int x, int y) {
    // Blue alternates on 8-pixel squares: at (25, 20), 3 + 2 is odd, giving 0xE0. Red is at most
    // 39 * 6 = 234 and green at most 29 * 8 = 232, so every channel fits a byte.
    const uint32_t blue = ((x / 8 + y / 8) % 2) != 0 ? 0xE0u : 0x40u;
    return 0xFF000000u | (static_cast<uint32_t>(x * 6) << 16) | (static_cast<uint32_t>(y * 8) << 8) | blue;
}

// The entry is pushed before ApplyFilters runs, the same order the picture code is tested with.
// The list therefore already holds the entry being applied.
void AddFilter(PictureSlot& p, std::vector<int32_t> entry) {
    p.Filters.push_back(entry);
    p.ApplyFilters(entry);
}

TEST(PictureFilterCallTest, EntriesBecomeKitFilterCalls) {
    struct Case {
        std::vector<int32_t> entry;
        bool applies;
        int type;
        std::array<int, 5> params;
    };
    // Hue-relative values wrap into -180 to 179: 200 becomes -160, -200 becomes 160, and 540
    // becomes -180. INT_MIN becomes -128, since 2147483648 leaves 128 modulo 360. Blur radius
    // steps 8, 16, 32 and stops at 32. A negative strength gives 0, and INT_MAX passes through
    // without overflow. Levels clamp inputs to 0 to 255 and add 100 in the middle. Missing values
    // of a short entry read as 0. Kinds 4 and 6 and an empty entry make no call.
    const Case cases[] = {
        {{0, 200, 10, -20, 0}, true, kit::kGraphFilterHsb, {0, -160, 10, -20, 0}},
        {{0, -200, 0, 0, 0}, true, kit::kGraphFilterHsb, {0, 160, 0, 0, 0}},
        {{0, 540, 0, 0, 0}, true, kit::kGraphFilterHsb, {0, -180, 0, 0, 0}},
        {{0, INT_MIN, 0, 0, 0}, true, kit::kGraphFilterHsb, {0, -128, 0, 0, 0}},
        {{1, 400, 5, 6, 0}, true, kit::kGraphFilterHsb, {1, 400, 5, 6, 0}},
        {{2, 5, 0, 0, 0}, true, kit::kGraphFilterGauss, {8, 300, 0, 0, 0}},
        {{2, 9, 0, 0, 0}, true, kit::kGraphFilterGauss, {16, 900, 0, 0, 0}},
        {{2, 13, 0, 0, 0}, true, kit::kGraphFilterGauss, {32, 1820, 0, 0, 0}},
        {{2, 20, 0, 0, 0}, true, kit::kGraphFilterGauss, {32, 3360, 0, 0, 0}},
        {{2, -4, 0, 0, 0}, true, kit::kGraphFilterGauss, {8, 0, 0, 0, 0}},
        {{2, INT_MAX, 0, 0, 0}, true, kit::kGraphFilterGauss, {32, INT_MAX, 0, 0, 0}},
        {{3, 0, 0, 0, 0}, true, kit::kGraphFilterInvert, {0, 0, 0, 0, 0}},
        {{5, -10, 300, -10, 300}, true, kit::kGraphFilterLevel, {0, 255, 100, 0, 255}},
        {{5, 20}, true, kit::kGraphFilterLevel, {20, 0, 100, 0, 0}},  // short entry from a save
        {{4, 1, 2, 3, 4}, false, 0, {}},
        {{6, 1, 2, 3, 4}, false, 0, {}},
        {{}, false, 0, {}},
    };
    for (const Case& c : cases) {
        const PictureFilterCall call = PictureFilterCallFor(c.entry);
        EXPECT_EQ(call.applies, c.applies) << ::testing::PrintToString(c.entry);
        // Type and parameters are checked only for entries that produce a call.
        if (!c.applies) continue;
        EXPECT_EQ(call.type, c.type) << ::testing::PrintToString(c.entry);
        EXPECT_EQ(call.params, c.params) << ::testing::PrintToString(c.entry);
    }
}

TEST_F(PictureFiltersTest, AFilterChangesOnlyThePicturesOwnCopy) {
    folder_.Put("Data/a.png", PngBytes(40, 30, PaintPixels(40, 30, Gradient)));
    PictureSlot& one = PictureNumbered(1);
    Show(one, "a.png", {.dx = 2, .dy = 2});
    PictureSlot& two = PictureNumbered(2);
    Show(two, "a.png", {.dx = 2, .dy = 2});
    PictureSlot& first = Pictures.Items[0];
    PictureSlot& second = Pictures.Items[1];
    const int32_t shared = first.ImageHandle;
    const std::vector<int32_t> sharedCells = first.DivisionHandles;
    const int graphs = kit::GetGraphNum();

    // The five new graphs are the full-size copy plus its four 20 x 15 cells, which are the 40 x
    // 30 image cut 2 x 2.
    AddFilter(first, {3, 0, 0, 0, 0});
    ASSERT_NE(first.FilterScreen, -1);
    EXPECT_EQ(first.ImageHandle, first.FilterScreen);
    EXPECT_EQ(first.UnfilteredImage, shared);
    EXPECT_EQ(first.UnfilteredDivisions, sharedCells);
    ASSERT_EQ(first.DivisionHandles.size(), 4u);
    EXPECT_EQ(kit::GetGraphNum(), graphs + 5);
    // The copy is inverted, cells included; the shared image and the other picture are not.
    EXPECT_EQ(PixelAt(first.ImageHandle, 25, 20) & 0xFFFFFFu, ~Gradient(25, 20) & 0xFFFFFFu);
    EXPECT_EQ(PixelAt(shared, 25, 20), Gradient(25, 20));
    int w = 0;
    int h = 0;
    kit::GetGraphSize(first.DivisionHandles[3], &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 15);
    EXPECT_EQ(second.ImageHandle, shared);
    EXPECT_EQ(second.DivisionHandles, sharedCells);

    // A second filter goes onto the same copy; dropping both gives back the exact handles.
    const int32_t copy = first.FilterScreen;
    // A second entry is applied onto the existing copy rather than onto a fresh one, so
    // FilterScreen keeps its handle.
    AddFilter(first, {5, 0, 255, 0, 128});
    EXPECT_EQ(first.FilterScreen, copy);
    EXPECT_EQ(first.Filters.size(), 2u);
    // Releasing frees all five graphs of the copy and restores the very handles that picture two
    // still shares.
    first.ReleaseImages();
    EXPECT_EQ(first.ImageHandle, shared);
    EXPECT_EQ(first.DivisionHandles, sharedCells);
    EXPECT_EQ(first.FilterScreen, -1);
    EXPECT_TRUE(first.Filters.empty());
    EXPECT_EQ(kit::GetGraphNum(), graphs);

    // Without a copy the filter list is left alone.
    first.Filters = {{3, 0, 0, 0, 0}};
    first.ReleaseImages();
    EXPECT_EQ(first.Filters.size(), 1u);
}

TEST_F(PictureFiltersTest, TextsShapesAndCopiesThatCannotBeMadeKeepTheirImage) {
    PictureSlot& text = PictureNumbered(1);
    ShowTextPicture(text, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, 0, "abc");
    AddFilter(Pictures.Items[0], {3, 0, 0, 0, 0});
    EXPECT_EQ(Pictures.Items[0].FilterScreen, -1);

    PictureSlot& box = PictureNumbered(2);
    Show(box, "<SQUARE>", {.dx = 20, .dy = 10, .kind = 4});
    AddFilter(Pictures.Items[1], {3, 0, 0, 0, 0});
    EXPECT_EQ(Pictures.Items[1].FilterScreen, -1);

    PutImage("b.png", 8, 8);
    PictureSlot& image = PictureNumbered(3);
    Show(image, "b.png");
    PictureSlot& p = Pictures.Items[2];
    const int32_t shared = p.ImageHandle;
    // With a zero width no copy is made. The entry that AddFilter pushed is gone again, and only
    // the earlier one remains.
    p.ImageWidth = 0;  // the kit refuses a screen of this size
    p.Filters = {{0, 10, 0, 0, 0}};
    AddFilter(p, {3, 0, 0, 0, 0});
    EXPECT_EQ(p.ImageHandle, shared);
    EXPECT_EQ(p.FilterScreen, -1);
    EXPECT_EQ(p.Filters, (std::vector<std::vector<int32_t>>{{0, 10, 0, 0, 0}}));
}

TEST_F(PictureFiltersTest, ReapplyingRebuildsTheSameCopyFromAFreshImage) {
    folder_.Put("Data/a.png", PngBytes(40, 30, PaintPixels(40, 30, Gradient)));
    Show(PictureNumbered(1), "a.png");
    PictureSlot& p = Pictures.Items[0];
    AddFilter(p, {1, 200, 0, 0, 0});
    AddFilter(p, {3, 0, 0, 0, 0});
    const uint32_t filtered = PixelAt(p.ImageHandle, 30, 10);
    const int32_t oldCopy = p.FilterScreen;
    // The image was loaded anew (the copy released by the caller).
    for (const int32_t cell : p.DivisionHandles) kit::DeleteGraph(cell);
    kit::DeleteGraph(oldCopy);
    p.ImageHandle = p.UnfilteredImage;
    p.DivisionHandles = p.UnfilteredDivisions;
    p.ReapplyFilters();
    EXPECT_NE(p.FilterScreen, -1);
    EXPECT_NE(p.FilterScreen, oldCopy);
    EXPECT_EQ(p.Filters.size(), 2u);
    // Both stored entries ran again in order, so the hue-then-invert pixel comes out as before.
    EXPECT_EQ(PixelAt(p.ImageHandle, 30, 10), filtered);
}

TEST_F(PictureFiltersTest, EveryFilterGolden) {
    folder_.Put("Data/a.png", PngBytes(40, 30, PaintPixels(40, 30, Gradient)));
    const std::vector<std::vector<int32_t>> filters = {
        {},                    // the original
        {0, 120, 0, 0, 0},     // hue relative
        {1, 200, 0, 0, 0},     // hue absolute
        {2, 5, 0, 0, 0},       // blur
        {2, 9, 0, 0, 0},
        {2, 13, 0, 0, 0},
        {3, 0, 0, 0, 0},       // invert
        {5, 40, 200, 0, 255},  // levels
        {3, 0, 0, 0, 0},       // invert, then released back to the original
    };
    std::vector<int32_t> images;
    for (size_t i = 0; i < filters.size(); ++i) {
        Show(PictureNumbered(static_cast<int32_t>(i) + 1), "a.png");
        PictureSlot& p = Pictures.Items[i];
        if (!filters[i].empty()) AddFilter(p, filters[i]);
    }
    // The last picture's invert copy is dropped, so it draws the original image.
    Pictures.Items.back().ReleaseImages();
    const int screen = kit::MakeScreen(160, 120);
    kit::SetDrawScreen(screen);
    for (size_t i = 0; i < Pictures.Items.size(); ++i) {
        // The pictures are laid out four to a row of 40 x 30 tiles: index 8 lands in column 0, row
        // 2, at y = 60.
        kit::DrawGraph(static_cast<int>(i % 4) * 40, static_cast<int>(i / 4) * 30, Pictures.Items[i].ImageHandle, 1);
    }
    // The draw target is set back to the back screen before the golden compare and the later pixel
    // reads.
    kit::SetDrawScreen(kit::kScreenBack);
    EXPECT_TRUE(CompareGolden(screen, "picture_filters"));
    // Released to the original: the same pixels as the unfiltered picture.
    for (int y = 0; y < 30; ++y) {
        // Rows 60 to 89 hold the released picture and rows 0 to 29 the unfiltered one; these must
        // match pixel for pixel.
        for (int x = 0; x < 40; ++x) ASSERT_EQ(PixelAt(screen, x, 60 + y), PixelAt(screen, x, y));
    }
    kit::DeleteGraph(screen);
}

TEST_F(PictureFiltersTest, ALoadedSaveBuildsTheFilteredCopyAgain) {
    folder_.Put("Data/a.png", PngBytes(40, 30, PaintPixels(40, 30, Gradient)));
    Show(PictureNumbered(1), "a.png", {.dx = 2, .dy = 2});
    PictureSlot& p = Pictures.Items[0];
    AddFilter(p, {5, 0, 255, 0, 127});
    AddFilter(p, {3, 0, 0, 0, 0});
    SaveBodyVersion = kCurrentSaveBodyVersion;
    // The size pass only advances position. The write pass then fills a buffer of exactly that
    // size, so WriteSave runs twice with the same state.
    SaveBuffer::StartSizePass();
    p.WriteSave();
    SaveBuffer::StartWritePass(static_cast<size_t>(SaveBuffer::position));
    p.WriteSave();
    std::vector<uint8_t> bytes = SaveBuffer::data;
    SaveBuffer::Release();

    PictureSlot back;
    SaveReadError = 0;
    SaveBuffer::AssignForReading(std::move(bytes));
    // Reading the save loads the image again and rebuilds a copy of its own. That copy gets a
    // handle different from the one p still holds, while its four cells and pixels match.
    ASSERT_TRUE(back.ReadSave(true));
    SaveBuffer::Release();
    EXPECT_NE(back.FilterScreen, -1);
    EXPECT_NE(back.FilterScreen, p.FilterScreen);
    EXPECT_EQ(back.Filters, p.Filters);
    EXPECT_EQ(back.DivisionHandles.size(), 4u);
    EXPECT_EQ(PixelAt(back.ImageHandle, 33, 21), PixelAt(p.ImageHandle, 33, 21));
    // The read picture is outside Pictures, so its copy is freed here rather than by the fixture's
    // reset.
    back.ReleaseImages();
}

}  // namespace
}  // namespace ruvo_test
