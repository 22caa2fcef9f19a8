/*
 * Tests the cached image loader against PNG files written into a scratch game folder. It covers
 * cutting by cell count (mode 0) or by cell size (mode 1), and keeping the first division for a
 * name. It checks that failed loads report one error and leave no entry. It also covers the two
 * reload modes, clearing every handle, and divided loads that never touch the cache. The fixture
 * points the game folder and the absolute data path at the scratch folder, and empties the cache
 * before and after each test.
 */
#include "display/image_cache.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "platform/files/game_folder.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "support/error_recorder.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {
namespace {

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetGameFolder(folder_.Path());
        DataFolderPath = folder_.Path() + "/Data/";  // absolute, as start-up makes it
        // Emptying the cache first keeps an entry left by an earlier test from answering a lookup
        // here.
        ClearImageCache();
    }
    void TearDown() override { ClearImageCache(); }
    void PutImage(const std::string& name, int w, int h) {
        folder_.Put("Data/" + name, PngBytes(w, h, PaintPixels(w, h, [](int x, int y) {
                                                  // Each pixel's colour is x * 256 + y + 1, so a drawn
                                                  // cell's top-left pixel shows where it was cut:
                                                  // pixel (33, 0) reads 33 * 256 + 1 = 8449, and the +
                                                  // 1 makes pixel (0, 0) read 1 rather than 0.
                                                  return 0xFF000000u | static_cast<uint32_t>(x * 256 + y + 1);
                                              })));
    }
    static std::pair<int, int> Size(int handle) {
        // Both start at -1, so a size the call leaves unwritten reads as (-1, -1).
        int w = -1, h = -1;
        kit::GetGraphSize(handle, &w, &h);
        return {w, h};
    }

    ScopedGameFolder savedFolder_;
    ScratchFolder folder_;
};

TEST_F(ImageCacheTest, CutsCellsByCountOrBySizeAndKeepsTheFirstDivision) {
    PutImage("Chara/a.png", 100, 50);
    ASSERT_TRUE(LoadImageCached(3, 2, 0, "Chara/a.png"));
    const std::vector<int32_t>* handles = CachedImage("Chara/a.png");
    ASSERT_NE(handles, nullptr);
    // Index 0 holds the whole image and 1 to 6 the 3 x 2 cells, each 100 / 3 = 33 wide and 50 / 2
    // = 25 high.
    ASSERT_EQ(handles->size(), 7u);
    EXPECT_EQ(Size((*handles)[0]), std::make_pair(100, 50));
    for (size_t i = 1; i < 7; ++i) EXPECT_EQ(Size((*handles)[i]), std::make_pair(33, 25));
    // Cells start at x 0, 33, 66: the pixel colour encodes its position in the image.
    int screen = kit::MakeScreen(40, 40);
    kit::SetDrawScreen(screen);
    for (size_t i = 1; i <= 3; ++i) {
        kit::DrawGraph(0, 0, (*handles)[i], 0);
        // Cells 1 to 3 are the first row, so cell i starts at x = (i - 1) * 33, y = 0; cell 3
        // reads 66 * 256 + 1 = 16897.
        EXPECT_EQ(PixelAt(screen, 0, 0) & 0xFFFFFF, static_cast<uint32_t>((i - 1) * 33 * 256 + 1));
    }
    kit::DrawGraph(0, 0, (*handles)[4], 0);  // second row
    // Cell 4 starts the second row at (0, 25), which reads 0 * 256 + 25 + 1 = 26.
    EXPECT_EQ(PixelAt(screen, 0, 0) & 0xFFFFFF, static_cast<uint32_t>(25 + 1));
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);

    // Loaded again with another division: the same image with the first division.
    ASSERT_TRUE(LoadImageCached(32, 32, 1, "Chara/a.png"));
    // Still a single entry: the second request found the name and did not cut again.
    EXPECT_EQ(Images.ImageHandles.size(), 1u);
    EXPECT_EQ(CachedImage("Chara/a.png")->size(), 7u);

    // Mode 1 with a cell larger than the image: the whole image only.
    PutImage("big.png", 20, 20);
    ASSERT_TRUE(LoadImageCached(32, 32, 1, "big.png"));
    EXPECT_EQ(CachedImage("big.png")->size(), 1u);
    // big.png is the second entry, after Chara/a.png.
    EXPECT_EQ(CachedImageIndex("big.png"), 1);
}

// Covers a missing file, a video extension, unreadable bytes, a name climbing out of Data and an
// absolute path. Each must report one error whose first line is the translated text and leave no
// entry.
TEST_F(ImageCacheTest, FailedLoadsReportAndLeaveNoEntry) {
    ScopedErrorRecorder errors;
    folder_.Put("Data/film.OGV", "not an image");
    folder_.Put("Data/bad.png", "not an image");
    folder_.Put("secret.png", PngBytes(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu)));
    struct Case {
        const char* name;
        const char16_t* firstLine;
    } cases[] = {
        {"missing.png", u"■LoadGraphic error:以下のファイルが見つかりません"},
        {"film.OGV", u"■LoadGraphic error:動画ファイルは読み込めません"},
        {"bad.png", u"【アクセスエラー】ファイルにアクセスできませんでした。 "},
        {"../secret.png", u"■LoadGraphic error:以下のファイルが見つかりません"},
        {"C:\\img\\a.png", u"■LoadGraphic error:以下のファイルが見つかりません"},
    };
    for (const Case& c : cases) {
        errors.Clear();
        EXPECT_FALSE(LoadImageCached(1, 1, 0, c.name)) << c.name;
        ASSERT_EQ(errors.errors().size(), 1u) << c.name;
        EXPECT_EQ(errors.errors()[0].line1, TranslateText(c.firstLine)) << c.name;
        EXPECT_EQ(CachedImageIndex(c.name), -1) << c.name;
    }
    EXPECT_TRUE(Images.ImageHandles.empty());
    // An empty name also fails; its errors are not checked.
    EXPECT_FALSE(LoadImageCached(1, 1, 0, ""));
}

TEST_F(ImageCacheTest, ClearAndReloadManageTheHandles) {
    PutImage("t.png", 64, 32);
    const int before = kit::GetGraphNum();
    ASSERT_TRUE(LoadImageCached(32, 32, 1, "t.png"));
    // Mode 1 with 32 x 32 cells on a 64 x 32 image: the whole image plus two cells, three new
    // handles.
    EXPECT_EQ(kit::GetGraphNum(), before + 3);
    const int32_t whole = (*CachedImage("t.png"))[0];

    // Mode 0 keeps the handles and shows the new pixels.
    folder_.Put("Data/t.png", PngBytes(64, 32, std::vector<uint32_t>(64 * 32, 0xFF102030u)));
    ReloadImageCache(0);
    EXPECT_EQ((*CachedImage("t.png"))[0], whole);
    EXPECT_EQ(PixelAt(whole, 5, 5), 0xFF102030u);
    // Mode 1 makes new handles and cuts again.
    ReloadImageCache(1);
    EXPECT_NE((*CachedImage("t.png"))[0], whole);
    EXPECT_EQ(CachedImage("t.png")->size(), 3u);
    // The handle count is unchanged, so the handles of the earlier cut are deleted when the new
    // ones are made.
    EXPECT_EQ(kit::GetGraphNum(), before + 3);
    // A file that no longer loads drops the image's cells on a mode-1 reload.
    folder_.Put("Data/t.png", "broken");
    ReloadImageCache(1);
    // The entry stays and can be looked up, but its list of handles is now empty.
    EXPECT_TRUE(CachedImage("t.png")->empty());

    EXPECT_TRUE(ClearImageCache());
    EXPECT_EQ(kit::GetGraphNum(), before);
    EXPECT_TRUE(Images.Images.empty());
}

TEST_F(ImageCacheTest, DividedImagesAreNotCached) {
    ScopedErrorRecorder errors;
    PutImage("win.png", 64, 64);
    std::vector<int32_t> cells{99};
    // The caller's vector is replaced, so the 99 put in before does not survive; the cache itself
    // stays empty.
    const int32_t whole = LoadDividedImage(2, 2, &cells, false, "win.png");
    ASSERT_GT(whole, 0);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0], whole);
    EXPECT_EQ(Size(cells[4]), std::make_pair(32, 32));
    EXPECT_TRUE(Images.Images.empty());

    // With the fourth argument true a failed load returns -1 without reporting; with false it
    // reports one error.
    EXPECT_EQ(LoadDividedImage(1, 1, nullptr, true, "none.png"), -1);
    EXPECT_TRUE(errors.errors().empty());
    EXPECT_EQ(LoadDividedImage(1, 1, nullptr, false, "none.png"), -1);
    EXPECT_EQ(errors.errors().size(), 1u);
}

}  // namespace
}  // namespace ruvo_test
