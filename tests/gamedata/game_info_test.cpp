/*
 * Checks how GameInfo loads the basic game settings from a Game.dat image. A writer helper builds
 * that image and places it in the shared DataReadBuffer. The tests cover defaults and out-of-range
 * indexing, lists that are shorter or longer than the defaults, code page and language selection,
 * the corrections made after a good load, how damage is reported, the version warning, loading
 * from disk and protected forms. Loading writes globals such as UiLanguage, CodePageIndex,
 * DataStringsUtf8 and RuntimeVersion, so the fixture puts them back after each test. Message boxes
 * go to a fake service and errors go to a recorder, so each test can inspect exactly what would
 * have been shown.
 */
#include "gamedata/game_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "gamedata/data_read_buffer.h"
#include "common/runtime_version.h"
#include "support/error_recorder.h"
#include "support/fake_message_box.h"
#include "support/game_dat_writer.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::GameDatContent;

// Members are built in declaration order. boxes_ exists before boxService_ routes message boxes to
// it, and the service is destroyed first at the end of the test.
class GameInfoTest : public ::testing::Test {
protected:
    // Resets every global that a load or a test body can change, so one test's code page, language
    // or string mode cannot leak into the next. RuntimeVersion goes back to the value captured
    // when the fixture was built.
    void TearDown() override {
        UiLanguage = 1;
        CodePageIndex = 1;
        DataStringsUtf8 = 0;
        RuntimeVersion = savedRuntimeVersion_;
    }

    // Loads the content through the loader's in-memory path.
    int LoadContent(const GameDatContent& content, bool showMessages = false) {
        // The loader reads only the bytes in DataReadBuffer. The path string is the name it
        // reports, as the damage test shows with its own name.
        DataReadBuffer.Assign(ruvo_test::WriteGameDat(content));
        return info_.LoadFromReadBuffer("Data/BasicData/Game.dat", showMessages);
    }

    GameInfo info_;
    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService boxService_{boxes_};
    ruvo_test::ScopedErrorRecorder errors_;

private:
    // Captured during construction, before any test body assigns RuntimeVersion.
    int savedRuntimeVersion_ = RuntimeVersion;
};

TEST_F(GameInfoTest, DefaultsAndAddressing) {
    // Set before constructing, because the default title expected below is the language-0 text.
    UiLanguage = 0;
    GameInfo info;
    // Default list sizes: bytes take indices 0 to 34, shorts 0 to 22 and strings 0 to 13. Any
    // index outside these is treated as out of range by the checks at the end.
    EXPECT_EQ(info.SettingBytes.size(), 35u);
    EXPECT_EQ(info.SettingShorts.size(), 23u);
    EXPECT_EQ(info.SettingStrings.size(), 14u);
    EXPECT_EQ(info.SettingByte(0), 32);
    EXPECT_EQ(info.SettingByte(4), 60);
    EXPECT_EQ(info.SettingByte(32), 1);
    EXPECT_EQ(info.SettingShort(13), 64);  // move speed 6, the hero's row
    EXPECT_EQ(info.SettingShort(14), 64);
    EXPECT_EQ(info.GameDataVersion(), 10000);
    EXPECT_EQ(info.GameScreenWidth(), 640);
    EXPECT_EQ(info.GameScreenHeight(), 480);
    // A new GameInfo stamps the current RuntimeVersion as its editor version.
    EXPECT_EQ(info.EditorVersion(), RuntimeVersion);
    EXPECT_EQ(info.SettingShort(22), 1000);
    EXPECT_EQ(info.GameTitle(), "新規ゲーム名");
    // -1 means nothing has been loaded yet. A load sets it to 1 for UTF-8 data or 0 for legacy
    // strings.
    EXPECT_EQ(info.Utf8Data, -1);
    // Outside the lists: reads give 0 or "", writes vanish.
    info.SettingByte(99) = 5;
    // Index 99 is past the 35 bytes, so the write above went to a discarded slot and reading gives
    // 0.
    EXPECT_EQ(info.SettingByte(99), 0);
    EXPECT_EQ(info.SettingShort(-1), 0);
    EXPECT_EQ(info.SettingString(14), "");
}

// Values at indices 33, 12 and 21 lie beyond the shortened lists of 30 bytes, 10 strings and 20
// shorts. They must survive the load, because only the entries the file holds are overwritten.
TEST_F(GameInfoTest, ShortListsKeepCurrentValuesAndLongOnesGrow) {
    info_.SettingByte(33) = 77;
    info_.SettingString(12) = "kept";
    info_.SettingShort(21) = 555;
    GameDatContent content = ruvo_test::DefaultGameDatContent("Short");
    content.bytes.resize(30);
    content.strings.resize(10);
    content.shorts.resize(20);
    ASSERT_EQ(LoadContent(content), 1);
    EXPECT_EQ(info_.GameTitle(), "Short");
    EXPECT_EQ(info_.SettingByte(33), 77);
    EXPECT_EQ(info_.SettingString(12), "kept");
    EXPECT_EQ(info_.SettingShort(21), 555);
    // The byte list is not shrunk to the file's 30 entries.
    EXPECT_EQ(info_.SettingBytes.size(), 35u);
    EXPECT_EQ(info_.Utf8Data, 1);

    content = ruvo_test::DefaultGameDatContent("Long");
    // Growing to 40 bytes makes indices 35 to 39 valid. The string and short pushed below land at
    // indices 14 and 23.
    content.bytes.resize(40, 0);
    content.bytes[39] = -3;
    content.strings.push_back("fifteenth");
    content.shorts.push_back(31000);
    ASSERT_EQ(LoadContent(content), 1);
    EXPECT_EQ(info_.SettingByte(39), -3);
    // Entries the file holds are still read normally after the list grows.
    EXPECT_EQ(info_.SettingByte(4), 60);
    EXPECT_EQ(info_.SettingString(14), "fifteenth");
    EXPECT_EQ(info_.SettingShort(23), 31000);
}

// Byte 17 picks the code page and byte 20 picks the language. Values 0 and 1 and negative values
// all map to code page index 1, with the language taken from byte 20. Values 2 and 5 keep their
// own index and force language 1, and 10 and 127 fall back to index 1 with language 1.
TEST_F(GameInfoTest, CodePageAndLanguageComeFromBytes17And20) {
    struct Case {
        int8_t codePage;
        int8_t language;
        int codePageIndex;
        int uiLanguage;
    };
    const Case kCases[] = {
        {0, 0, 1, 0}, {0, 1, 1, 1}, {-4, 0, 1, 0}, {1, 1, 1, 1}, {1, 0, 1, 0},
        {2, 0, 2, 1},  // any code page from 2 on is English, whatever byte 20 holds
        {5, 0, 5, 1},
        {10, 0, 1, 1},  // beyond the table of locales: the Japanese code page
        {127, 0, 1, 1},
    };
    for (const Case& c : kCases) {
        // Tags any failure with the code page and language pair being tested.
        SCOPED_TRACE(testing::Message() << int(c.codePage) << "/" << int(c.language));
        GameDatContent content = ruvo_test::DefaultGameDatContent();
        content.bytes[17] = c.codePage;
        content.bytes[20] = c.language;
        ASSERT_EQ(LoadContent(content), 1);
        EXPECT_EQ(CodePageIndex, c.codePageIndex);
        EXPECT_EQ(UiLanguage, c.uiLanguage);
    }
    // Legacy strings are converted from the code page the same file names.
    GameDatContent legacy = ruvo_test::DefaultGameDatContent("ゲームの題名");
    // Without the UTF-8 wrap, strings are written in the legacy encoding. Byte 17 set to 1 makes
    // the loader decode them with the same code page, so the title comes back unchanged.
    legacy.wrap.utf8 = false;
    legacy.bytes[17] = 1;
    ASSERT_EQ(LoadContent(legacy), 1);
    EXPECT_EQ(info_.GameTitle(), "ゲームの題名");
    EXPECT_EQ(info_.Utf8Data, 0);
}

// With byte 21 set to 1, the stored size is clamped: 100x50 and -5x0 rise to 150x100, 2000x1500
// drops to 1920x1440, and 800x600 is kept. With byte 21 set to 0, the size is tile size times 20
// by 15, so 16 gives 320x240 and 48 gives 960x720.
TEST_F(GameInfoTest, CorrectionsOfAGoodLoad) {
    struct Case {
        int8_t tileSize;
        int8_t customScreen;
        int16_t width;
        int16_t height;
        int16_t expectedWidth;
        int16_t expectedHeight;
    };
    const Case kCases[] = {
        {32, 1, 100, 50, 150, 100},  {32, 1, 2000, 1500, 1920, 1440}, {32, 1, -5, 0, 150, 100},
        {32, 1, 800, 600, 800, 600}, {16, 0, 1000, 1000, 320, 240},   {48, 0, 640, 480, 960, 720},
        {0, 0, 640, 480, 640, 480},  // a tile size of 0 would give an empty screen
        {-8, 0, 640, 480, 640, 480},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.tileSize) << " " << c.width << "x" << c.height);
        GameDatContent content = ruvo_test::DefaultGameDatContent();
        content.bytes[0] = c.tileSize;
        content.bytes[21] = c.customScreen;
        content.shorts[16] = c.width;
        content.shorts[17] = c.height;
        ASSERT_EQ(LoadContent(content), 1);
        EXPECT_EQ(info_.GameScreenWidth(), c.expectedWidth);
        EXPECT_EQ(info_.GameScreenHeight(), c.expectedHeight);
    }

    GameDatContent speeds = ruvo_test::DefaultGameDatContent();
    // Speeds below 1 are raised to 1, so 0 and -7 both become 1. Short 0 is outside that rule and
    // keeps -2.
    speeds.shorts[1] = 0;
    speeds.shorts[14] = -7;
    speeds.shorts[0] = -2;  // not a speed
    ASSERT_EQ(LoadContent(speeds), 1);
    EXPECT_EQ(info_.SettingShort(1), 1);
    EXPECT_EQ(info_.SettingShort(14), 1);
    EXPECT_EQ(info_.SettingShort(0), -2);

    // For legacy-string files, a stored data version such as 10000 or 12000 is replaced by 229
    // while 250 is kept. A UTF-8 file keeps 10000.
    struct VersionCase {
        bool utf8;
        int16_t stored;
        int16_t expected;
    };
    for (const VersionCase& c : {VersionCase{false, 10000, 229}, VersionCase{true, 10000, 10000},
                                 VersionCase{false, 250, 250}, VersionCase{false, 12000, 229}}) {
        GameDatContent content = ruvo_test::DefaultGameDatContent();
        content.wrap.utf8 = c.utf8;
        content.shorts[15] = c.stored;
        ASSERT_EQ(LoadContent(content), 1);
        EXPECT_EQ(info_.GameDataVersion(), c.expected) << c.utf8 << " " << c.stored;
    }
    // None of these corrections counts as an error.
    EXPECT_TRUE(errors_.errors().empty());
}

// Each case damages the file in one way: a trailer byte other than 0xC2, a trailer offset outside
// the file, or a cut inside the shorts. Each must return 0, record exactly one error that asks for
// the save slots to be flushed, and skip the corrections. Custom screen byte 21 would otherwise
// raise width 100 to 150.
TEST_F(GameInfoTest, DamagedFilesAreReportedAndLeftUncorrected) {
    UiLanguage = 0;
    struct Case {
        const char* name;
        uint8_t trailer;
        std::optional<int32_t> trailerOffset;
        bool cutInShorts;
    };
    const Case kCases[] = {
        {"trailer C1", 0xC1, std::nullopt, false},
        {"trailer C5", 0xC5, std::nullopt, false},
        {"trailer offset past the end", 0xC2, 100000, false},
        {"negative trailer offset", 0xC2, -1, false},
        {"cut inside the shorts", 0xC2, std::nullopt, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        errors_.Clear();
        // A fresh object per case, so values from an earlier case cannot pass for values that were
        // read.
        GameInfo info;
        GameDatContent content = ruvo_test::DefaultGameDatContent("Damaged");
        content.trailer = c.trailer;
        content.trailerOffset = c.trailerOffset;
        content.bytes[21] = 1;
        content.shorts[16] = 100;
        std::vector<uint8_t> file = ruvo_test::WriteGameDat(content);
        if (c.cutInShorts) file.resize(file.size() - 30);  // shorts 0-11 remain
        DataReadBuffer.Assign(file);
        EXPECT_EQ(info.LoadFromReadBuffer("Game.dat", false), 0);
        EXPECT_EQ(info.GameTitle(), "Damaged");    // what was read stays
        // When the cut falls inside the shorts, short 16 is never reached, so the default 640
        // remains.
        EXPECT_EQ(info.GameScreenWidth(), c.cutInShorts ? 640 : 100);  // read, but not corrected
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_TRUE(errors_.errors()[0].flushSaveSlots);
        EXPECT_EQ(errors_.errors()[0].line1,
                  "基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めませんでした。");
    }
    // Cut inside the strings: the strings before the cut are kept.
    GameInfo info;
    GameDatContent content = ruvo_test::DefaultGameDatContent("First");
    content.strings[1] = std::string(40, 'x');
    std::vector<uint8_t> file = ruvo_test::WriteGameDat(content);
    // Ten header bytes, the byte count and 35 bytes, the string count, then "First" with its
    // length word and terminator (6 bytes). The cut leaves only the second string's length word
    // and 20 of its 40 characters.
    file.resize(10 + 4 + 35 + 4 + 4 + 6 + 4 + 20);
    DataReadBuffer.Assign(file);
    EXPECT_EQ(info.LoadFromReadBuffer("Game.dat", true), 0);
    EXPECT_EQ(info.GameTitle(), "First");
    // The string cut partway through is not kept; it stays empty.
    EXPECT_EQ(info.SettingString(1), "");
    // Huge counts are damage, not allocations.
    for (const size_t countAt : {size_t{10}, size_t{10 + 4 + 35}}) {
        std::vector<uint8_t> huge = ruvo_test::WriteGameDat(ruvo_test::DefaultGameDatContent());
        huge[countAt + 3] = 0x7F;
        DataReadBuffer.Assign(huge);
        EXPECT_EQ(info.LoadFromReadBuffer("Game.dat", false), 0);
    }
    // Damage goes to the error recorder, not to a box, even though one load above passed true for
    // showing messages.
    EXPECT_TRUE(boxes_.shown().empty());
}

// RuntimeVersion 330 is older than data version 331 in short 18. The box shows both values divided
// by 100, as 3.31 and 3.30, and loading still succeeds.
TEST_F(GameInfoTest, TheVersionWarning) {
    UiLanguage = 0;
    RuntimeVersion = 330;
    GameDatContent content = ruvo_test::DefaultGameDatContent();
    content.shorts[18] = 331;
    ASSERT_EQ(LoadContent(content, true), 1);  // loads on after the box
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text,
              "編集されたゲームデータのバージョンよりGame.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。"
              "\r\nその場合は新しいGame.exeを使用してください。\r\n\r\nゲームデータのバージョン:3.31\r\nGame.exeのバージョン:3.30");
    EXPECT_EQ(boxes_.shown()[0].caption, "エラー");
    EXPECT_EQ(boxes_.shown()[0].buttons, kit::MessageBoxButtons::kOk);

    // The remaining three loads show no box. The first passes false for showing messages, the
    // second has equal versions and the third has older data (305), so the box count stays at 1.
    ASSERT_EQ(LoadContent(content, false), 1);  // no messages allowed
    content.shorts[18] = 330;
    ASSERT_EQ(LoadContent(content, true), 1);  // equal versions
    content.shorts[18] = 305;
    ASSERT_EQ(LoadContent(content, true), 1);
    EXPECT_EQ(boxes_.shown().size(), 1u);
}

TEST_F(GameInfoTest, LoadingFromDiskAndTheFailureBox) {
    UiLanguage = 0;
    ruvo_test::ScratchFolder folder;
    const std::vector<uint8_t> file = ruvo_test::WriteGameDat(ruvo_test::DefaultGameDatContent("On disk"));
    folder.Put("Data/BasicData/Game.dat", std::string(file.begin(), file.end()));
    // The file was stored as Data/BasicData/Game.dat but is requested in lower case, so the lookup
    // has to ignore letter case.
    EXPECT_EQ(info_.Load(folder / "data/basicdata/game.dat", true), 1);  // any letter case
    EXPECT_EQ(info_.GameTitle(), "On disk");
    // After the file is read into DataReadBuffer and loaded, the buffer is emptied.
    EXPECT_EQ(DataReadBuffer.Size(), 0u);  // the buffer is freed

    const std::string missing = folder / "Missing/Game.dat";
    // A missing file returns 0. The failure box appears only when messages are allowed, uses OK
    // and Cancel, and records no error.
    EXPECT_EQ(info_.Load(missing, false), 0);
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_EQ(info_.Load(missing, true), 0);
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, "基本情報データ " + missing +
                                          " の読み込みに失敗しました。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・"
                                          "ファイルが存在しない。\r\n・実行ファイルのバージョンが古い。");
    EXPECT_EQ(boxes_.shown()[0].caption, "読み込みエラー");
    EXPECT_EQ(boxes_.shown()[0].buttons, kit::MessageBoxButtons::kOkCancel);
    EXPECT_TRUE(errors_.errors().empty());
}

// The scrambled form loads with only the seeds stored in the file.
TEST_F(GameInfoTest, ProtectedForms) {
    GameDatContent content = ruvo_test::DefaultGameDatContent("Scrambled");
    content.wrap.form = DataFileForm::kScrambled;
    content.wrap.seeds = {3, 'M', 200};
    ASSERT_EQ(LoadContent(content), 1);
    EXPECT_EQ(info_.GameTitle(), "Scrambled");

    content.wrap.form = DataFileForm::kEncrypted;
    content.strings[0] = "Encrypted";
    {
        // The protection values exist only inside this block. The buffer is refilled here, but the
        // second load runs after the block closes, when the values are gone.
        ScopedProtectionConstants standIns(ruvo_test::StandInProtectionConstants());
        const std::vector<uint8_t> file = ruvo_test::WriteGameDat(content);
        DataReadBuffer.Assign(file);
        ASSERT_EQ(info_.LoadFromReadBuffer("Game.dat", true), 1);
        EXPECT_EQ(info_.GameTitle(), "Encrypted");
        // Without the protection values the same file is refused.
        DataReadBuffer.Assign(file);
    }
    EXPECT_EQ(info_.LoadFromReadBuffer("Game.dat", true), 0);
    // One box, that the data is protected, naming the file: not the box of a missing file.
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text,
              FormatText(TranslateText(u"データ %s は、このプレイヤーでは読み込めない形式で保護されています。\r\n保護されたデータの読み込みに必要な値がこのプレイヤーにはありません。"),
                         "Game.dat"));
    // The failed load leaves the title from the earlier successful one.
    EXPECT_EQ(info_.GameTitle(), "Encrypted");
}

}  // namespace
