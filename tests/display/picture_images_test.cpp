/*
 * Tests PictureImages, the table that shows draw their image handles from. Each row pairs a name
 * with its cut, and a show of the same name and cut reuses the row's graphs. A show that asks for
 * another cut, or that fails to load, behaves as the cases below trace. Rows are freed by
 * UpdatePictures once no picture uses their name. Other cases cover error reports for missing or
 * escaping paths and oversized cuts, the screen capture name, reads from an archive of the data
 * folder, and movie pictures that loop by name.
 */
#include "display/picture_images.h"

#include <gtest/gtest.h>

#include "archive/archive_layer.h"
#include "catalog/ui_language.h"
#include "display/picture_fixture.h"
#include "platform/movie/movie.h"
#include "platform/system/clock.h"
#include "support/archive_writer.h"
#include "support/fake_clock.h"
#include "support/movie_writer.h"

namespace ruvo_test {
namespace {

using PictureImagesTest = PictureTest;

TEST_F(PictureImagesTest, ShowsOfOneNameAndCutShareARow) {
    PutImage("a.png", 64, 32);
    const int before = kit::GetGraphNum();
    PictureSlot& one = PictureNumbered(1);
    Show(one, "a.png", {.dx = 2, .dy = 2});
    PictureSlot& two = PictureNumbered(2);
    Show(two, "a.png", {.dx = 2, .dy = 2});
    ASSERT_EQ(PictureImages.Size(), 1u);
    EXPECT_EQ(Pictures.Items[0].ImageHandle, Pictures.Items[1].ImageHandle);
    EXPECT_EQ(Pictures.Items[0].DivisionHandles, Pictures.Items[1].DivisionHandles);
    EXPECT_EQ(Pictures.Items[1].DivisionHandles.size(), 4u);
    EXPECT_EQ(Pictures.Items[1].CellWidth, 32);
    EXPECT_EQ(Pictures.Items[1].CellHeight, 16);
    // The five graphs are the whole 64 x 32 image and its four 32 x 16 cells, shared by both
    // pictures.
    EXPECT_EQ(kit::GetGraphNum(), before + 5);

    // An uncut show of the same file does not reuse the 2 x 2 row. It adds a row of its own with
    // two graphs: the image and its single cell.
    Show(PictureNumbered(3), "a.png");
    EXPECT_EQ(PictureImages.Size(), 2u);
    EXPECT_EQ(kit::GetGraphNum(), before + 7);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(PictureImagesTest, ADivisionBeyondTheImageReportsAndCutsOneCell) {
    PutImage("wide.png", 200, 100);
    const int language = UiLanguage;
    // Language 0 selects the untranslated message compared below. The original language is
    // restored at the end.
    UiLanguage = 0;
    for (int round = 0; round < 2; ++round) {
        errors_.Clear();
        PictureSlot& p = PictureNumbered(round + 1);
        Show(p, "wide.png", {.dx = 300, .dy = 1});
        ASSERT_EQ(errors_.errors().size(), 1u) << round;  // the same division loads and reports again
        EXPECT_EQ(errors_.errors()[0].line1,
                  "分割数が画像サイズより大きすぎます！ 横300分割 縦1分割  サイズX=200 Y=100");
        EXPECT_EQ(p.Erased, 0);
        EXPECT_EQ(p.DivisionsX, 1);
        EXPECT_EQ(p.CellWidth, 200);
        EXPECT_EQ(p.DivisionHandles.size(), 1u);
    }
    // Each round left its own row cut into 1, not the asked 300. The second show's cut therefore
    // matched no row and loaded again.
    EXPECT_EQ(PictureImages.DivisionsX, (std::vector<int32_t>{1, 1}));
    UiLanguage = language;
}

TEST_F(PictureImagesTest, MissingFilesAreReportedAtEveryShowAndUnsafeNamesAreMissing) {
    PutImage("a.png", 8, 8);
    folder_.Put("outside.png", PngBytes(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu)));
    struct Case {
        std::string name;
        bool reported;
    };
    // The relative path climbing out of the data folder and the absolute path are both treated as
    // missing. The empty name and the error marker load nothing and report nothing.
    const Case kCases[] = {{"missing.png", true}, {"../outside.png", true}, {folder_ / "outside.png", true},
                           {"", false},           {"<<ERROR>>", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The repeated 0 checks that a failed name is not remembered: the second immediate show
        // reads and reports again.
        for (int delay : {0, 0, 5}) {
            errors_.Clear();
            PictureSlot slot(7);
            Show(slot, c.name, {.delay = delay});
            EXPECT_EQ(errors_.errors().size(), c.reported ? 1u : 0u);
            if (c.reported) {
                EXPECT_EQ(errors_.errors()[0].line1, Tr(u"【ピクチャ表示】ファイル読み込みエラー"));
            }
            if (delay == 0) {
                EXPECT_EQ(slot.Erased, 1);
            }
            // A delayed show that fails to load leaves nothing queued.
            if (delay > 0 && c.reported) {
                EXPECT_TRUE(slot.DelayedCommandArgs.empty());
            }
        }
    }
    // No case, the reported ones included, leaves a row in the table.
    EXPECT_EQ(PictureImages.Size(), 0u);
}

TEST_F(PictureImagesTest, TheScreenCaptureIsShownWithoutAFile) {
    PictureSlot& p = PictureNumbered(1);
    Show(p, "<SCREENSHOT>");
    EXPECT_EQ(p.Erased, 0);
    // The capture name is stored as a row like a file, but its graph is the system state's
    // screenshot graph.
    EXPECT_EQ(p.CaptureKind, 2);
    ASSERT_EQ(PictureImages.Size(), 1u);
    EXPECT_EQ(PictureImages.Names[0], "<SCREENSHOT>");
    EXPECT_NE(CurrentSystemState.ScreenShotGraph, -1);
    EXPECT_EQ(PictureImages.Graphs[0], CurrentSystemState.ScreenShotGraph);
    EXPECT_EQ(p.ImageHandle, CurrentSystemState.ScreenShotGraph);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(PictureImagesTest, AnImageIsReleasedAtTheEndOfTheFrameItsLastUserGaveItUp) {
    PutImage("a.png", 16, 16);
    PutImage("b.png", 40, 20);
    const int before = kit::GetGraphNum();
    Show(PictureNumbered(1), "a.png");
    Show(PictureNumbered(2), "a.png");
    Show(PictureNumbered(3), "b.png");
    Show(PictureNumbered(4), "b.png", {.dx = 4, .dy = 2});  // two cuts of one file
    UpdatePictures();
    ASSERT_EQ(PictureImages.Size(), 3u);

    // Picture 3's row (b.png uncut) outlives its only user, because picture 4 still shows b.png in
    // another cut.
    PictureNumbered(1).Erase(0, 0, 0x1000000);
    PictureNumbered(3).Erase(0, 0, 0x1000000);
    UpdatePictures();
    EXPECT_EQ(Pictures.Items.size(), 2u);
    EXPECT_EQ(PictureImages.Size(), 3u);  // both names still shown by pictures 2 and 4

    PictureNumbered(2).Erase(0, 0, 0x1000000);
    PictureNumbered(4).Erase(0, 0, 0x1000000);
    EXPECT_EQ(PictureImages.Size(), 3u);  // only at the end of the frame
    UpdatePictures();
    EXPECT_TRUE(Pictures.Items.empty());
    EXPECT_EQ(PictureImages.Size(), 0u);
    EXPECT_EQ(kit::GetGraphNum(), before);
}

TEST_F(PictureImagesTest, EraseAndShowInOneFrameKeepTheLoadedImage) {
    PutImage("a.png", 16, 16);
    PictureSlot& p = PictureNumbered(1);
    Show(p, "a.png");
    UpdatePictures();
    const int32_t handle = Pictures.Items[0].ImageHandle;
    Pictures.Items[0].Erase(0, 0, 0x1000000);
    // The erase and the new show fall in one frame, so the row loaded earlier is reused. The cell
    // width stays 16 though the file is now 30 x 30.
    PutImage("a.png", 30, 30);  // replaced meanwhile: not read again
    Show(Pictures.Items[0], "a.png");
    UpdatePictures();
    ASSERT_EQ(Pictures.Items.size(), 1u);
    EXPECT_EQ(Pictures.Items[0].ImageHandle, handle);
    EXPECT_EQ(Pictures.Items[0].CellWidth, 16);
    EXPECT_EQ(PictureImages.Size(), 1u);
}

TEST_F(PictureImagesTest, PicturesAreServedFromAnArchiveOfTheDataFolder) {
    ArchiveWriteOptions options;
    options.keyString = "picture key";
    ArchiveWriter writer(options);
    ASSERT_TRUE(writer.AddFile("Picture/packed.png", PngBytes(48, 24, std::vector<uint32_t>(48 * 24, 0xFF00FF00u)),
                               ArchiveCoding::kLz));
    // The archive sits next to the data folder under the name Data.ruvo. The extension, key and
    // priority set below make reads of the Data folder look inside it.
    ASSERT_TRUE(WriteBytesToFile(folder_ / "Data.ruvo", writer.Build()));
    SetUseDXArchiveFlag(true);
    SetDXArchiveExtension("ruvo");
    SetDXArchiveKeyString("picture key");
    SetDXArchivePriority(0);

    PictureSlot& p = PictureNumbered(1);
    Show(p, "Picture/packed.png", {.dx = 2, .dy = 1});
    EXPECT_EQ(p.Erased, 0);
    EXPECT_EQ(p.ImageWidth, 48);
    EXPECT_EQ(p.CellWidth, 24);
    // The packed name counts as present: the call returns true and records no error.
    EXPECT_TRUE(ReportPictureFileMissing("Picture/packed.png"));
    EXPECT_TRUE(errors_.errors().empty());

    // The archive layer is closed and switched off so later tests read plain files.
    CloseArchiveLayer();
    SetUseDXArchiveFlag(false);
}


TEST_F(PictureImagesTest, MoviePicturesPlayAtOnceAndLoopByTheirName) {
    FakeClock clock;
    kit::ScopedClock useClock(clock);
    MovieSpec spec;
    spec.frames = 30;
    spec.sound = false;
    folder_.MakeFolder("Data");
    // Both movies share the same 30-frame spec without sound. Only the name ending in _loop
    // differs.
    ASSERT_TRUE(WriteTestMovie(folder_ / "Data/m_loop.ogv", spec));
    ASSERT_TRUE(WriteTestMovie(folder_ / "Data/m.ogv", spec));

    PictureSlot& looping = PictureNumbered(1);
    Show(looping, "m_loop.ogv");
    PictureSlot& once = PictureNumbered(2);
    Show(once, "m.ogv");
    for (const PictureSlot& p : Pictures.Items) {
        EXPECT_EQ(p.IsMovie, 1);
        EXPECT_EQ(p.MoviePlayState, 1);
        EXPECT_EQ(p.ImageWidth, 64);
        EXPECT_EQ(kit::GetMovieStateToGraph(p.ImageHandle), 1);
    }
    EXPECT_EQ(Pictures.Items[0].MovieLoop, 1);
    EXPECT_EQ(Pictures.Items[1].MovieLoop, 0);
    // The looping row carries 3 and the plain one 1 in the table's movie flags.
    EXPECT_EQ(PictureImages.MovieFlags, (std::vector<int32_t>{3, 1}));
    // Property 22 of the movie shown once reads 999.
    EXPECT_EQ(GetPictureProperty(Pictures.Items[1], 22), 999);

    UpdatePictures();
    clock.AdvanceMs(1200);
    kit::UpdateMovieGraphs();  // both reach their end
    UpdatePictures();
    // The looping movie was restarted at position 0 during the same update that saw its end. The
    // movie played once stops at state 0, and property 21 reads 999.
    EXPECT_EQ(Pictures.Items[0].MoviePlayState, 1);  // restarted in the same frame
    EXPECT_EQ(Pictures.Items[0].MoviePosition, 0);
    EXPECT_EQ(Pictures.Items[1].MoviePlayState, 0);
    EXPECT_EQ(GetPictureProperty(Pictures.Items[1], 21), 999);
    EXPECT_TRUE(errors_.errors().empty());
}

}  // namespace
}  // namespace ruvo_test
