/*
 * Tests three ways of reloading picture graphics. ReloadGraphics gives every picture new handles
 * and releases the old ones. ReloadPictureImages(0) reads the files again into the same handles.
 * ReleaseImageByName drops one cached image and reloads the pictures that used it. Each test
 * records handles before the call and afterwards checks, through FindGraph, which of them still
 * exist; it then reads pixels to see whether the stored filters were applied again to the fresh
 * image.
 */
#include "display/picture_reload.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "display/picture_fixture.h"
#include "platform/render/graph_state.h"
#include "state/run_state.h"

namespace ruvo_test {
namespace {

class PictureReloadTest : public PictureTest {
protected:
    // Screenshot captures made by a test are held in CurrentSystemState and not by the fixture, so
    // they are released here before the base teardown runs.
    void TearDown() override {
        CurrentSystemState.ReleaseCaptures();
        PictureTest::TearDown();
    }
    // A handle counts as alive while the render layer still finds a graph for it; this is how a
    // test checks that old handles were released.
    static bool Alive(int32_t graph) { return kit::render::FindGraph(graph) != nullptr; }
    // The entry is both stored in Filters and applied, as a filter command would leave the slot,
    // so a reload has a list to apply again.
    static void Filter(PictureSlot& p, std::vector<int32_t> entry) {
        p.Filters.push_back(entry);
        p.ApplyFilters(entry);
    }
};

TEST_F(PictureReloadTest, NewHandlesKeepEveryPictureAsItWas) {
    // Filter 3 is the inversion, so this colour becomes 0xEF, 0xDF, 0xCF per channel (0xFF minus
    // 0x10, 0x20, 0x30), which is what the checks below read.
    PutImage("a.png", 100, 60, 0xFF102030u);
    PutImage("gone.png", 10, 10);
    // A 100 x 60 image cut 2 x 2 gives four cells of 50 x 30, checked on the last cell after the
    // reload.
    Show(PictureNumbered(1), "a.png", {.dx = 2, .dy = 2});
    Show(PictureNumbered(2), "a.png");
    Show(PictureNumbered(3), "gone.png");
    Show(PictureNumbered(4), "<SQUARE>", {.dx = 30, .dy = 20, .kind = 4});
    CurrentSystemState.ScreenShotSoftImage = kit::MakeSoftImage(16, 12);
    CurrentSystemState.ScreenShotGraph = kit::CreateGraphFromSoftImage(CurrentSystemState.ScreenShotSoftImage);
    // The capture picture is cut 2 x 1, so it must come back with two cell handles.
    Show(PictureNumbered(5), "<SCREENSHOT>", {.dx = 2, .dy = 1});
    PictureSlot& filtered = Pictures.Items[1];
    Filter(filtered, {3, 0, 0, 0, 0});
    // Picture 1 gets a movie position other than the default -1, so the reload marks it for a
    // movie restore; picture 3 keeps -1 and stays unmarked.
    Pictures.Items[0].MoviePosition = 0;
    ASSERT_TRUE(errors_.errors().empty());
    const int32_t oldImage = Pictures.Items[0].ImageHandle;
    const int32_t oldCopy = filtered.FilterScreen;
    const int32_t oldCapture = CurrentSystemState.ScreenShotGraph;
    // The file disappears only after its picture is shown, so the reload of picture 3 fails on the
    // missing file.
    std::filesystem::remove(folder_ / "Data/gone.png");

    ReloadGraphics();
    const PictureSlot& cut = Pictures.Items[0];
    EXPECT_NE(cut.ImageHandle, oldImage);
    EXPECT_FALSE(Alive(oldImage));
    ASSERT_EQ(cut.DivisionHandles.size(), 4u);
    int w = 0;
    int h = 0;
    // Each cell of the reloaded cut is still 100 / 2 by 60 / 2.
    kit::GetGraphSize(cut.DivisionHandles[3], &w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(cut.MovieRestorePending, 1);
    EXPECT_EQ(Pictures.Items[2].MovieRestorePending, 0);
    // The filtered picture has a fresh copy of the new image, filtered again; the old one is gone.
    EXPECT_NE(filtered.FilterScreen, -1);
    EXPECT_NE(filtered.FilterScreen, oldCopy);
    EXPECT_FALSE(Alive(oldCopy));
    // UnfilteredImage points at the cached graph found for a.png in PictureImages, and the
    // filtered copy is built from it.
    EXPECT_EQ(filtered.UnfilteredImage, PictureImages.Graphs[static_cast<size_t>(PictureImages.Find("a.png", 1, 1))]);
    EXPECT_EQ(PixelAt(filtered.ImageHandle, 5, 5) & 0xFFFFFFu, 0xEFDFCFu);
    // A file that has gone leaves -1, without a report.
    EXPECT_EQ(Pictures.Items[2].ImageHandle, -1);
    EXPECT_TRUE(errors_.errors().empty());
    // The shape has no image to reload.
    EXPECT_EQ(Pictures.Items[3].Shape, 0);
    // The capture picture shows the capture made again from its soft image; the old one is released.
    const PictureSlot& capture = Pictures.Items[4];
    EXPECT_NE(CurrentSystemState.ScreenShotGraph, oldCapture);
    EXPECT_FALSE(Alive(oldCapture));
    EXPECT_EQ(capture.ImageHandle, CurrentSystemState.ScreenShotGraph);
    ASSERT_EQ(capture.DivisionHandles.size(), 2u);
    EXPECT_TRUE(Alive(capture.DivisionHandles[1]));
    // A full reload also sets the tile refresh request.
    EXPECT_EQ(CurrentRun.TileRefreshRequest, 1);
}

TEST_F(PictureReloadTest, InPlaceKeepsHandlesAndFilteredCopies) {
    PutImage("a.png", 20, 20, 0xFF102030u);
    Show(PictureNumbered(1), "a.png");
    Show(PictureNumbered(2), "a.png");
    PictureSlot& filtered = Pictures.Items[1];
    Filter(filtered, {3, 0, 0, 0, 0});
    Pictures.Items[0].MoviePosition = 1200;
    const int32_t image = Pictures.Items[0].ImageHandle;
    const int32_t copy = filtered.FilterScreen;
    PutImage("a.png", 20, 20, 0xFF405060u);

    // The handles recorded above are compared afterwards: the image handle and the filter copy
    // must keep their numbers.
    ReloadPictureImages(0);
    EXPECT_EQ(Pictures.Items[0].ImageHandle, image);
    // The file was overwritten with a new colour before the call, so the old handle now holds the
    // new pixels.
    EXPECT_EQ(PixelAt(image, 3, 3), 0xFF405060u);  // read again into the same handle
    EXPECT_EQ(filtered.FilterScreen, copy);
    EXPECT_EQ(PixelAt(copy, 3, 3) & 0xFFFFFFu, 0xEFDFCFu);  // neither rebuilt nor filtered again
    // As with ReloadGraphics, a movie position other than -1 marks the slot for a movie restore.
    EXPECT_EQ(Pictures.Items[0].MovieRestorePending, 1);
}

TEST_F(PictureReloadTest, ReleasingANameReloadsItsPicturesWithTheirFilters) {
    PutImage("a.png", 20, 20, 0xFF102030u);
    Show(PictureNumbered(1), "a.png");
    Show(PictureNumbered(2), "a.png");
    PictureSlot& filtered = Pictures.Items[1];
    Filter(filtered, {5, 0, 255, 0, 127});  // levels halve, then invert
    Filter(filtered, {3, 0, 0, 0, 0});
    const int32_t row = PictureImages.Graphs[0];
    const int32_t copy = filtered.FilterScreen;
    PutImage("a.png", 20, 20, 0xFF406080u);

    // The name is given as "a.PNG" and still matches the cached "a.png", so the lookup ignores
    // letter case.
    EXPECT_TRUE(ReleaseImageByName("a.PNG"));
    // Both the cached graph and the filtered copy made from it are released.
    EXPECT_FALSE(Alive(row));
    EXPECT_FALSE(Alive(copy));
    // The cache again holds exactly one entry: the image read back from the rewritten file.
    ASSERT_EQ(PictureImages.Size(), 1u);
    EXPECT_EQ(Pictures.Items[0].ImageHandle, PictureImages.Graphs[0]);
    EXPECT_EQ(PixelAt(Pictures.Items[0].ImageHandle, 1, 1), 0xFF406080u);
    EXPECT_EQ(filtered.UnfilteredImage, PictureImages.Graphs[0]);
    const uint32_t p = PixelAt(filtered.ImageHandle, 1, 1);
    // Levels first (0x40 -> 0x20 ...), then the inversion.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 255 - 0x20, 1);
    // Blue 0x80 halves to 0x40 and then inverts to 0xBF; the tolerance of one allows for rounding
    // in the levels step.
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 255 - 0x40, 1);
    // Replaying the filters on the fresh image does not add them to the list a second time.
    EXPECT_EQ(filtered.Filters.size(), 2u);
}

}  // namespace
}  // namespace ruvo_test
