/*
 * Tests Pictures, the list of picture slots kept sorted by Number. FindPictureIndex returns the
 * lower bound of a number: a coarse step through Samples, rebuilt by RebuildPictureSampleIndex,
 * then a fine search, and it must stay correct after inserts made since the rebuild.
 * UpdatePictures advances every record once, removes erased ones unless a command is still queued,
 * and rebuilds the draw order by layer while layers are in use. The save section is written in a
 * size pass and a write pass, then restored with checks on its leading count. Clear drops the
 * records and frees the image table only when asked.
 */
#include "display/picture_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "display/picture_fixture.h"
#include "gamedata/save_buffer.h"

namespace ruvo_test {
namespace {

constexpr int kKeepColour = 0x1000000;

class PictureListTest : public PictureTest {
protected:
    // Records numbered 10, 20, 30 ... (count of them), each a shown text picture.
    static void FillNumbered(int count) {
        // Text pictures need no file. The sample index is rebuilt after filling so lookups start
        // from a matching coarse step.
        Pictures.Items.clear();
        for (int i = 0; i < count; ++i) {
            PictureSlot s((i + 1) * 10);
            s.IsText = 1;
            s.Hidden = 0;
            s.RemainingFrames = -1;
            s.Text.SourceText = "p";
            Pictures.Items.push_back(s);
        }
        Pictures.RebuildPictureSampleIndex();
    }
    // The picture section written from Pictures, with the body version of the writer.
    static std::vector<uint8_t> WriteSection() {
        SaveBodyVersion = kCurrentSaveBodyVersion;
        SaveBuffer::StartSizePass();
        Pictures.WriteSave();
        SaveBuffer::StartWritePass(static_cast<size_t>(SaveBuffer::position));
        Pictures.WriteSave();
        // The bytes are copied out before Release, so the returned section outlives the buffer.
        std::vector<uint8_t> bytes = SaveBuffer::data;
        SaveBuffer::Release();
        return bytes;
    }
    static bool Restore(std::vector<uint8_t> bytes) {
        // The error flag is reset first, so a failure seen afterwards comes from this read alone.
        SaveReadError = 0;
        SaveStringsUtf8 = true;
        SaveBuffer::AssignForReading(std::move(bytes));
        return Pictures.RestoreFromSave(1);
    }
};

TEST_F(PictureListTest, LookupFindsTheLowerBound) {
    int32_t index = -1;
    // In an empty list every number maps to index 0.
    EXPECT_EQ(FindPictureIndex(5, index), 0);
    EXPECT_EQ(index, 0);

    FillNumbered(40);
    EXPECT_EQ(Pictures.Count, 40);
    EXPECT_EQ(Pictures.Samples[0], Pictures.Items[1].Number);
    EXPECT_EQ(Pictures.Samples[30], Pictures.Items[38].Number);
    struct Case {
        int32_t number;
        int32_t index;
    };
    // A number between two records maps to the later one: 25 gives 2, the index of 30. A number
    // above all records gives the size, 40.
    const Case kCases[] = {{-5, 0}, {10, 0}, {20, 1}, {25, 2}, {390, 38}, {400, 39}, {401, 40}, {100000, 40}};
    for (const Case& c : kCases) EXPECT_EQ(FindPictureIndex(c.number, index), c.index) << c.number;

    // After inserts the coarse step still never lands past the true place.
    Pictures.Items.insert(Pictures.Items.begin() + 2, PictureSlot{21});
    Pictures.Items.insert(Pictures.Items.begin(), PictureSlot{1});
    EXPECT_EQ(FindPictureIndex(21, index), 3);
    EXPECT_EQ(FindPictureIndex(390, index), 40);

    FillNumbered(1);
    for (const int32_t sample : Pictures.Samples) EXPECT_EQ(sample, 10);

    // Against the plain lower bound, over a large list with many inserts since the rebuild.
    FillNumbered(3000);
    uint32_t x = 99;
    for (int k = 0; k < 500; ++k) {
        // The inserted numbers end in 5, so none equals an existing multiple of 10. Each is placed
        // at its own lower bound, which keeps the list sorted.
        x = x * 1103515245u + 12345u;
        const int32_t number = static_cast<int32_t>((x >> 8) % 31000) * 10 + 5;
        Pictures.Items.insert(Pictures.Items.begin() + FindPictureIndex(number, index), PictureSlot{number});
    }
    // The sweep starts below the smallest record and ends above the largest, 309995, checking
    // every seventh number against std::lower_bound.
    for (int32_t number = -3; number < 310100; number += 7) {
        const auto expected = std::lower_bound(Pictures.Items.begin(), Pictures.Items.end(), number,
                                               [](const PictureSlot& p, int32_t v) { return p.Number < v; });
        ASSERT_EQ(FindPictureIndex(number, index), expected - Pictures.Items.begin()) << number;
    }
}

TEST_F(PictureListTest, UpdateRemovesErasedRunsAndUpdatesEveryRecordOnce) {
    FillNumbered(10);
    for (PictureSlot& p : Pictures.Items) {
        p.RemainingFrames = p.TotalFrames = 10;
    }
    Pictures.Items[5].Erased = 1;
    Pictures.Items[6].Erased = 1;
    Pictures.Items[8].Erased = 1;
    // Erase with a delay of 5 queues a command, so this record survives while erased.
    Pictures.Items[8].Erase(0, 5, kKeepColour);  // a queued command keeps it
    Pictures.Items[9].Erased = 1;
    PictureOrderDirty = 0;
    UpdatePictures();
    ASSERT_EQ(Pictures.Items.size(), 7u);
    const std::vector<int32_t> numbers = [] {
        std::vector<int32_t> n;
        for (const PictureSlot& p : Pictures.Items) n.push_back(p.Number);
        return n;
    }();
    // The updates removed 60, 70 and 100. Every kept record went from 10 to 9 frames, so removing
    // records mid-pass neither skipped nor repeated one.
    EXPECT_EQ(numbers, (std::vector<int32_t>{10, 20, 30, 40, 50, 80, 90}));
    for (const PictureSlot& p : Pictures.Items) EXPECT_EQ(p.RemainingFrames, 9) << p.Number;
    EXPECT_EQ(PictureOrderDirty, 1);
    EXPECT_EQ(Pictures.Count, 7);

    // Once its queue has run, the erased record goes too.
    for (int i = 0; i < 6; ++i) UpdatePictures();
    EXPECT_EQ(Pictures.Items.size(), 6u);
}

TEST_F(PictureListTest, TheDrawOrderFollowsLayersWhileTheyAreInUse) {
    FillNumbered(4);
    Pictures.Items[0].Layer = 2;
    Pictures.Items[2].Layer = 1;
    PictureLayersInUse = 1;
    PictureOrderDirty = 1;
    UpdatePictures();
    // Layer 0 records 1 and 3 come first in index order, then record 2 on layer 1, then record 0
    // on layer 2.
    EXPECT_EQ(PictureDrawOrder, (std::vector<int32_t>{1, 3, 2, 0}));
    EXPECT_EQ(PictureLayersInUse, 1);
    EXPECT_EQ(PictureOrderDirty, 0);

    // A save without layers read over layered pictures: the next update drops the layer mode.
    const std::vector<uint8_t> plain = [] {
        FillNumbered(3);
        return WriteSection();
    }();
    FillNumbered(4);
    Pictures.Items[0].Layer = 2;
    // The layered list is cleared before the read so that the restored records alone decide the
    // layer mode.
    Pictures.Clear(1);
    ASSERT_TRUE(Restore(plain));
    EXPECT_EQ(Pictures.Items.size(), 3u);
    UpdatePictures();
    EXPECT_EQ(PictureLayersInUse, 0);
}

TEST_F(PictureListTest, RestoringASectionChecksItsCount) {
    FillNumbered(3);
    Pictures.Items[1].Erased = 1;
    Pictures.Items[1].Erasing = 1;
    const std::vector<uint8_t> section = WriteSection();
    ASSERT_TRUE(Restore(section));
    // Record 20 was erased, so the two left are 10 and 30.
    ASSERT_EQ(Pictures.Items.size(), 2u);  // the erased record is dropped
    EXPECT_EQ(Pictures.Items[1].Number, 30);
    EXPECT_EQ(Pictures.Count, 2);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool result;
        size_t left;
        uint8_t error;
    };
    // The count is a little-endian 16-bit value. 0xFF 0xFF reads as negative and fails without
    // setting the error flag. A lone byte, or a count of 32767 over four bytes, sets the error
    // flag. None of these failing cases touches the three records already in the list.
    const Case kCases[] = {
        {"count 0", {0, 0}, true, 0, 0},
        {"negative count", {0xFF, 0xFF}, false, 3, 0},
        {"one byte", {1}, false, 3, 1},
        {"count beyond the bytes", {0xFF, 0x7F, 0, 0, 0, 0}, false, 3, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FillNumbered(3);
        EXPECT_EQ(Restore(c.bytes), c.result);
        EXPECT_EQ(Pictures.Items.size(), c.left);
        EXPECT_EQ(SaveReadError, c.error);
    }

    // A record cut short: the read fails and keeps only whole records.
    std::vector<uint8_t> cut = section;
    // The last 10 bytes fall inside the second record. The first, whole record is kept and the
    // error flag is set.
    cut.resize(cut.size() - 10);
    FillNumbered(5);
    EXPECT_FALSE(Restore(cut));
    EXPECT_EQ(SaveReadError, 1);
    EXPECT_EQ(Pictures.Items.size(), 1u);
}

TEST_F(PictureListTest, MoreThan32767PicturesSaveTheFirstAndReportTheRest) {
    FillNumbered(40000);
    SaveBodyVersion = kCurrentSaveBodyVersion;
    SaveBuffer::StartSizePass();
    Pictures.WriteSave();
    const int32_t size = SaveBuffer::position;
    SaveBuffer::StartWritePass(static_cast<size_t>(size));
    Pictures.WriteSave();
    ASSERT_EQ(errors_.errors().size(), 1u);
    // 40000 - 32767 = 7233 records are left out. That number appears in the single report, and
    // 0xFF 0x7F is the count 32767.
    EXPECT_NE(errors_.errors()[0].line1.find("7233"), std::string::npos);
    EXPECT_EQ(SaveBuffer::data[0], 0xFF);
    EXPECT_EQ(SaveBuffer::data[1], 0x7F);
    std::vector<uint8_t> bytes = SaveBuffer::data;
    SaveBuffer::Release();
    ASSERT_TRUE(Restore(bytes));
    EXPECT_EQ(Pictures.Items.size(), 32767u);
}

TEST_F(PictureListTest, ClearReleasesTheImagesOnlyWhenAsked) {
    PutImage("a.png", 20, 20);
    const int before = kit::GetGraphNum();
    Show(PictureNumbered(1), "a.png", {.dx = 2, .dy = 2});
    // Clear(0) drops the records but leaves the row and its five graphs (the image and four cells)
    // in place. Clear(1) frees them.
    Pictures.Clear(0);
    EXPECT_TRUE(Pictures.Items.empty());
    EXPECT_EQ(PictureImages.Size(), 1u);
    EXPECT_EQ(kit::GetGraphNum(), before + 5);
    Pictures.Clear(1);
    EXPECT_EQ(PictureImages.Size(), 0u);
    EXPECT_EQ(kit::GetGraphNum(), before);
    EXPECT_EQ(Pictures.Count, 0);
}

}  // namespace
}  // namespace ruvo_test
