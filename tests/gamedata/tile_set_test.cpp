// TileSetData.dat and the upgrade of its older format levels.
#include "common/process_exit.h"
#include "gamedata/tile_set.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "support/data_file_writer.h"
#include "support/error_recorder.h"
#include "support/fake_message_box.h"
#include "support/scratch_folder.h"
#include "support/tile_set_writer.h"

namespace {

using ruvo_test::TileSetRecord;
using ruvo_test::WrapDataFile;

// Holds the codes passed to the process exit hook, so the damaged-file path is seen without ending
// the test run. SetUp clears it.
std::vector<int> gDamagedExits;
void RecordDamagedExit(int code) { gDamagedExits.push_back(code); }

// A record with `autotiles` autotile chips and `baseTiles` base chips: tag i holds i + 1, flag i
// holds flagOf(i).
TileSetRecord MakeRecord(const std::string& name, size_t autotiles, size_t baseTiles, int32_t (*flagOf)(size_t)) {
    TileSetRecord record;
    record.name = name;
    // Every record carries 32 image names whatever its level, and the reader keeps only as many as
    // that level holds.
    for (size_t i = 0; i < 32; ++i) record.imageFiles.push_back(name + "-image" + std::to_string(i) + ".png");
    for (size_t i = 0; i < autotiles + baseTiles; ++i) {
        // Tags start at 1, so a tag of 0 in the result marks a slot the upgrade inserted.
        record.tags.push_back(static_cast<uint8_t>(i + 1));
        record.flags.push_back(flagOf(i));
    }
    return record;
}

// SmallFlags gives 0x10 to every third chip and 1 or 2 to the rest, so all fit one byte. WideFlags
// gives 0x100, 0x10 or 0x4000 + i, and the last needs more than a byte.
int32_t SmallFlags(size_t i) { return i % 3 == 0 ? 0x10 : static_cast<int32_t>(i % 3); }
int32_t WideFlags(size_t i) { return i % 4 == 0 ? 0x100 : i % 4 == 1 ? 0x10 : 0x4000 + static_cast<int32_t>(i); }

class TileSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiLanguage = 0;
        gDamagedExits.clear();
        // The box texts below are compared in UI language 0. The hook swap is undone in TearDown.
        previousExit_ = SetProcessExitHook(&RecordDamagedExit);
    }
    void TearDown() override {
        SetProcessExitHook(previousExit_);
        UiLanguage = 1;
        DataStringsUtf8 = 0;
        // Resets the text flag and the shared read buffer so no file from one test reaches the
        // next.
        DataReadBuffer.Assign({});
    }
    bool Read(TileSetList& list, std::vector<uint8_t> file) {
        // The bytes go through the shared DataReadBuffer, so no file on disk is read here.
        DataReadBuffer.Assign(std::move(file));
        return gamedata::ReadTileSetFile(list, "Data/BasicData/TileSetData.dat");
    }
    static std::vector<uint8_t> File(uint8_t version, const std::vector<TileSetRecord>& records, uint8_t trailer = 0xCF,
                                     bool utf8 = true) {
        // Trailer 0xCF is the one the reader accepts; the test that passes 0xD2 expects the read
        // to fail.
        return WrapDataFile(ruvo_test::TileSetDataBody(version, records, trailer, utf8), DataFileForm::kPlain, 'M', utf8);
    }

    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService boxService_{boxes_};
    ruvo_test::ScopedErrorRecorder errors_;

private:
    ProcessExitHook previousExit_ = nullptr;
};

TEST_F(TileSetTest, OlderLevelsAreBroughtToTheCurrentLayout) {
    struct Case {
        uint8_t version;
        size_t autotiles;  // in the file
        int32_t (*flagOf)(size_t);
        size_t imageNames;  // read from the file; the others are empty
    };
    // Every level ends in the current 72-chip layout: 32 autotile slots, then 40 base chips. For
    // example, 0xD1 stores 16 autotiles, so slots 16 to 31 are new and hold 0.
    const Case kCases[] = {{0xCF, 8, SmallFlags, 8}, {0xD0, 8, WideFlags, 8}, {0xD1, 16, WideFlags, 16},
                           {0xD2, 32, WideFlags, 32}, {0xD3, 32, WideFlags, 32}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        for (bool utf8 : {true, false}) {
            const TileSetRecord record = MakeRecord("タイル", c.autotiles, 40, c.flagOf);
            TileSetList list;
            // Filled beforehand so that names the file lacks can be seen to be emptied, not kept.
            list.TileSets[0].ImageFiles.fill("stale.png");
            ASSERT_TRUE(Read(list, File(c.version, {record}, 0xCF, utf8)));
            ASSERT_EQ(list.TileSets.size(), 1u);
            const TileSet& set = list.TileSets[0];
            EXPECT_EQ(set.Name, "タイル");
            for (size_t i = 0; i < 32; ++i) {
                EXPECT_EQ(set.ImageFiles[i], i < c.imageNames ? record.imageFiles[i] : "") << i;
            }
            ASSERT_EQ(set.TileTags.size(), 72u);
            ASSERT_EQ(set.TileFlags.size(), 72u);
            const bool twoLevelsBack = c.version <= 0xD0;
            for (size_t chip = 0; chip < 72; ++chip) {
                SCOPED_TRACE(chip);
                // Chips 0 to autotiles - 1 and 32 on come from the file; the slots between are new.
                const bool fromFile = chip < c.autotiles || chip >= 32;
                // Base chips follow the file's autotiles. For example, chip 40 at level 0xD1 takes
                // entry 40 - 32 + 16 = 24.
                const size_t source = chip < c.autotiles ? chip : chip - 32 + c.autotiles;
                EXPECT_EQ(set.TileTags[chip], fromFile ? record.tags[source] : 0);
                int32_t flags = fromFile ? c.flagOf(source) : 0;
                if (c.version == 0xCF) flags &= 0xFF;  // one byte each at level 1
                // At 0xCF and 0xD0, a flag with 0x10 or 0x100 also gains 0x200; SmallFlags' 0x10
                // becomes 0x210.
                if (twoLevelsBack && (flags & 0x110) != 0) flags |= 0x200;
                EXPECT_EQ(set.TileFlags[chip], flags);
            }
        }
    }
    // The last file read in the loop is a 0xD3 one, after which the level reads 4.
    EXPECT_EQ(TileSetFormatLevel, 4);
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(TileSetTest, TheListTakesTheFilesCountOverWhatItHeld) {
    std::vector<TileSetRecord> five;
    // The list is resized to the file's record count, up or down and down to zero.
    for (int i = 0; i < 5; ++i) five.push_back(MakeRecord("set" + std::to_string(i), 32, 2, WideFlags));
    TileSetList list;
    ASSERT_TRUE(Read(list, File(0xD3, five)));
    EXPECT_EQ(list.TileSets.size(), 5u);
    EXPECT_EQ(list.TileSets[4].Name, "set4");
    ASSERT_TRUE(Read(list, File(0xD3, {five[0], five[1], five[2]})));
    EXPECT_EQ(list.TileSets.size(), 3u);
    ASSERT_TRUE(Read(list, File(0xD3, {})));
    EXPECT_TRUE(list.TileSets.empty());

    TileSet fresh;
    EXPECT_EQ(fresh.TileTags.size(), 32u);
    // A default set has 32 chips, with tag 31 in the last slot and every flag 0.
    EXPECT_EQ(fresh.TileTags[31], 31);
    EXPECT_EQ(fresh.TileFlags, std::vector<int32_t>(32, 0));
}

TEST_F(TileSetTest, DamageShowsItsBoxesAndKeepsWhatWasRead) {
    // A record without its 0xFF marker: a box, and its tags and flags are still read.
    TileSetRecord marked = MakeRecord("a", 32, 4, WideFlags);
    // 0xFE stands where the reader looks for the 0xFF marker.
    marked.marker = 0xFE;
    TileSetList list;
    EXPECT_TRUE(Read(list, File(0xD2, {marked, MakeRecord("b", 32, 1, WideFlags)})));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, "タイルセットのロードに失敗しました、ファイル破損の可能性があります");
    EXPECT_EQ(boxes_.shown()[0].caption, "");
    // Record "a" has 36 chips at a level with 32 autotile slots, so chip 35 comes straight from
    // the file after the missing marker.
    EXPECT_EQ(list.TileSets[0].TileFlags[35], WideFlags(35));
    EXPECT_EQ(list.TileSets[1].Name, "b");

    // A wrong trailer keeps the records read.
    EXPECT_FALSE(Read(list, File(0xD2, {MakeRecord("c", 32, 1, WideFlags)}, 0xD2)));
    ASSERT_EQ(boxes_.shown().size(), 2u);
    EXPECT_EQ(boxes_.shown()[1].text, "タイルセットデータの読み込みに失敗しました");
    EXPECT_EQ(boxes_.shown()[1].caption, "ファイル読み込みエラー");
    EXPECT_EQ(boxes_.shown()[1].buttons, kit::MessageBoxButtons::kOkCancel);
    EXPECT_EQ(list.TileSets.size(), 1u);
    EXPECT_EQ(list.TileSets[0].Name, "c");

    // An unknown version changes nothing and says nothing.
    EXPECT_FALSE(Read(list, File(0xD4, {MakeRecord("d", 32, 1, WideFlags)})));
    EXPECT_EQ(list.TileSets[0].Name, "c");
    EXPECT_EQ(boxes_.shown().size(), 2u);

    // A byte sum that disagrees with the header: the damaged-file exit.
    ruvo_test::DataFileWrapOptions options;
    options.form = DataFileForm::kScrambled;
    options.seeds = {1, 2, 3};
    options.correctSum = false;
    // The scrambled body's sum is made wrong, so the exit hook gets code 1. The hook returns, so
    // the read reports failure.
    EXPECT_FALSE(Read(list, WrapDataFile(ruvo_test::TileSetDataBody(0xD3, {}), options)));
    EXPECT_EQ(gDamagedExits, (std::vector<int>{1}));
}

TEST_F(TileSetTest, ShortOldRecordsArePaddedBeforeTheInsertion) {
    // Level 0xCF with 3 chips: the chips are padded to 8 autotile slots and then widened to 32.
    // Chip 0's 0x10 becomes 0x210.
    TileSetRecord record = MakeRecord("short", 3, 0, SmallFlags);
    TileSetList list;
    ASSERT_TRUE(Read(list, File(0xCF, {record})));
    std::vector<uint8_t> tags(32, 0);
    tags[0] = 1;
    tags[1] = 2;
    tags[2] = 3;
    EXPECT_EQ(list.TileSets[0].TileTags, tags);
    std::vector<int32_t> flags(32, 0);
    flags[0] = 0x210;
    flags[1] = 1;
    flags[2] = 2;
    EXPECT_EQ(list.TileSets[0].TileFlags, flags);
}

TEST_F(TileSetTest, EveryTruncatedOrHostileFileIsReadSafely) {
    const std::vector<TileSetRecord> records = {MakeRecord("a", 8, 3, SmallFlags), MakeRecord("b", 8, 1, SmallFlags)};
    for (uint8_t version : {uint8_t{0xCF}, uint8_t{0xD1}, uint8_t{0xD3}}) {
        const std::vector<uint8_t> file = File(version, records);
        // Every cut-short file fails and never yields more sets than the two records written.
        for (size_t length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(length);
            TileSetList list;
            EXPECT_FALSE(Read(list, std::vector<uint8_t>(file.begin(), file.begin() + length)));
            EXPECT_LE(list.TileSets.size(), 2u);
        }
    }
    // Builds a 0xD3 file with one name, 32 empty image names, and the set count and the two counts
    // given as arguments. Huge or negative values must fail and leave at most one set.
    const auto body = [](int32_t count, int32_t tags, int32_t flags) {
        ruvo_test::DataFileBodyWriter out;
        out.Byte(0xD3).I32(count);
        out.String("n");
        for (int i = 0; i < 32; ++i) out.String("");
        out.Byte(0xFF).I32(tags).Byte(0).I32(flags).Byte(0xCF);
        return WrapDataFile(out.Bytes(), DataFileForm::kPlain, 'M', true);
    };
    for (auto [count, tags, flags] : {std::tuple{INT_MAX, 0, 0}, std::tuple{-1, 0, 0}, std::tuple{1, INT_MAX, 0},
                                      std::tuple{1, -2, 0}, std::tuple{1, 0, INT_MAX}, std::tuple{1, 0, INT_MIN}}) {
        TileSetList list;
        EXPECT_FALSE(Read(list, body(count, tags, flags)));
        EXPECT_LE(list.TileSets.size(), 1u);
    }
}

TEST_F(TileSetTest, LoadsFromTheDataFolder) {
    ruvo_test::ScratchFolder scratch;
    const std::string previous = DataFolderPath;
    DataFolderPath = scratch.Path() + "/Data/";
    TileSetList list;
    EXPECT_FALSE(list.Load(BasicDataFolderName + "TileSetData.dat"));  // missing: kept, silently
    // The fresh list holds one default set, which a missing file leaves in place.
    EXPECT_EQ(list.TileSets.size(), 1u);
    const std::vector<uint8_t> file =
        WrapDataFile(ruvo_test::TileSetDataBody(0xD3, {MakeRecord("disk", 32, 2, WideFlags)}), DataFileForm::kScrambled,
                     'M', true, {7, 0, 9});
    scratch.Put("Data/BasicData/TileSetData.dat", std::string(file.begin(), file.end()));
    EXPECT_TRUE(list.Load(BasicDataFolderName + "TileSetData.dat"));
    EXPECT_EQ(list.TileSets[0].Name, "disk");
    // 32 autotiles plus 2 base chips give 34 flags, with no padding at the current level.
    EXPECT_EQ(list.TileSets[0].TileFlags.size(), 34u);
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_TRUE(gDamagedExits.empty());
    DataFolderPath = previous;
}

}  // namespace
