// The variable database's section of a save body.
#include "gamedata/database_save.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/text_markers.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/save_buffer.h"
#include "platform/files/game_folder.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/error_recorder.h"
#include "support/fake_message_box.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::DataFileBodyWriter;

// The section as the two passes of the save writer produce it.
std::vector<uint8_t> WriteSection(Database& db) {
    // The size pass only counts bytes. Its end position sizes the buffer for the write pass, which
    // must stop at exactly that position without overrun. Only the first pass's return value is
    // checked.
    SaveBuffer::StartSizePass();
    EXPECT_TRUE(db.WriteSave());
    const int32_t size = SaveBuffer::position;
    SaveBuffer::StartWritePass(static_cast<size_t>(size));
    db.WriteSave();
    EXPECT_EQ(SaveBuffer::position, size);
    EXPECT_FALSE(SaveBuffer::writeOverrun);
    // The bytes are copied out before Release, which frees the buffer the section was written
    // into.
    std::vector<uint8_t> bytes = SaveBuffer::data;
    SaveBuffer::Release();
    return bytes;
}

class DatabaseSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Language 0 makes the reports compared below come out as the catalogue's Japanese texts.
        UiLanguage = 0;
        // The game folder points at the scratch folder, so the files MakeGameData writes are the
        // ones LoadDatabases reads. TearDown restores the previous folder.
        previousFolder_ = kit::GameFolder();
        kit::SetGameFolder(scratch_.Path());
        scratch_.MakeFolder("Data/BasicData");
        SaveStringsUtf8 = true;
        // Reading at the current body version keeps strings as written. Only older versions get
        // their text markers upgraded, as the last test shows.
        SaveBodyVersion = kCurrentSaveBodyVersion;
        SaveReadError = 0;
    }
    void TearDown() override {
        kit::SetGameFolder(previousFolder_);
        SaveBuffer::Release();
        SaveReadError = 0;
        // MakeGameData loads into these three globals, so they are emptied for the next test.
        SystemDatabase = Database();
        UserDatabase = Database();
        VariableDatabase = Database();
        UiLanguage = 1;
    }

    // Makes the game's data: a variable database of these types, loaded with its snapshot.
    void MakeGameData(const std::vector<ruvo_test::DbTypeWithDefinition>& types) {
        const std::string folder = scratch_ / "Data/BasicData";
        // Four system types: the loader gives types 1 to 3 spare rows.
        const ruvo_test::DbTypeWithDefinition small = ruvo_test::MakeDbType("t", {1}, 1);
        const ruvo_test::DbFiles plain = ruvo_test::MakeDbFiles({small, small, small, small});
        ruvo_test::WriteDatabaseFiles(folder, "SysDataBase", plain);
        ruvo_test::WriteDatabaseFiles(folder, "DataBase", plain);
        // Only the variable database's files are written in the counted form, with the counted
        // bytes passed to the writer as given.
        ruvo_test::DataFileWrapOptions counted;
        counted.form = DataFileForm::kCounted;
        counted.countedBytes = {0x85};
        ruvo_test::WriteDatabaseFiles(folder, "CDataBase", ruvo_test::MakeDbFiles(types), counted);
        // Loads all three databases into the globals. The given types end up in VariableDatabase.
        LoadDatabases(false);
    }

    ruvo_test::ScratchFolder scratch_;
    ruvo_test::ScopedErrorRecorder errors_;
    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService boxService_{boxes_};
    std::string previousFolder_;
};

TEST_F(DatabaseSaveTest, WritesTheSectionInTheMinusTwoForm) {
    // A hand-built database with one type: item code 1000 is a number, code 2000 a string, over
    // two rows.
    Database db;
    DatabaseTypeData type;
    // Whatever marker the type holds, writing it rewrites the marker to -2, as checked below.
    type.FormMarker = -1;
    type.DataNameMode = 3;
    type.ItemCodes = {1000, 2000};
    type.Rows.assign(2, DatabaseRow());
    type.Rows[0].Numbers = {7};
    type.Rows[0].Strings = {"ab"};
    type.Rows[1].Strings.clear();  // short rows are extended before they are written
    db.Types.push_back(type);
    // The leading byte 111 and the type count 1 come first. Then come the marker -2, the name mode
    // 3, the item count 2, the two codes and the row count 2. Last are row 0's number 7 and string
    // "ab", then row 1's 0 and empty string.
    const std::vector<uint8_t> expected = DataFileBodyWriter()
                                              .Byte(111)
                                              .I32(1)
                                              .I32(-2)
                                              .I32(3)
                                              .I32(2)
                                              .I32(1000)
                                              .I32(2000)
                                              .I32(2)
                                              .I32(7)
                                              .String("ab")
                                              .I32(0)
                                              .String("")
                                              .Bytes();
    EXPECT_EQ(WriteSection(db), expected);
    EXPECT_EQ(db.Types[0].FormMarker, -2);
    // Row 1 had no cells at all. Writing padded it in place to one number 0 and one empty string,
    // which are the 0 and "" in the bytes.
    EXPECT_EQ(db.Types[0].Rows[1].Numbers, (std::vector<int32_t>{0}));
    EXPECT_EQ(DatabaseSaveMode, 0);
}

TEST_F(DatabaseSaveTest, ReadsTheSectionBackWithTheGamesDefinitions) {
    // The variable database is loaded from the files, changed in memory and written. Reading it
    // back must give the changed cells, not the files' values.
    MakeGameData({ruvo_test::MakeDbType("v0", {1, 2, 1}, 3, 1), ruvo_test::MakeDbType("v1", {2}, 2, 2)});
    VariableDatabase.SetNumber(0, 2, 2, -77);
    VariableDatabase.SetString(1, 1, 0, "変わった");
    VariableDatabase.Types[0].DataNameMode = 1;
    SaveBuffer::AssignForReading(WriteSection(VariableDatabase));

    Database loaded;
    // With true, the read also loads the definitions from the game data and reports a missing
    // database. A read with false, as below, does neither.
    loaded.ReadSave(true);
    EXPECT_EQ(SaveReadError, 0);
    EXPECT_EQ(DatabaseSaveMode, 0);
    ASSERT_EQ(loaded.Types.size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(loaded.Types[t].ItemCodes, VariableDatabase.Types[t].ItemCodes);
        ASSERT_EQ(loaded.Types[t].Rows.size(), VariableDatabase.Types[t].Rows.size());
        for (size_t r = 0; r < loaded.Types[t].Rows.size(); ++r) {
            EXPECT_EQ(loaded.Types[t].Rows[r].Numbers, VariableDatabase.Types[t].Rows[r].Numbers);
            EXPECT_EQ(loaded.Types[t].Rows[r].Strings, VariableDatabase.Types[t].Rows[r].Strings);
        }
    }
    EXPECT_EQ(loaded.Types[0].DataNameMode, 1);
    EXPECT_EQ(loaded.GetNumber(0, 2, 2), -77);
    ASSERT_EQ(loaded.Definitions.size(), 2u);  // read again from the counted-form .project
    EXPECT_EQ(loaded.Definitions[1].Name, "v1");
    // The defaults come from the game's files, because the save section carries none.
    EXPECT_EQ(loaded.Definitions[0].ItemDefaults, (std::vector<int32_t>{100, 0, 102}));
    EXPECT_TRUE(errors_.errors().empty());
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(DatabaseSaveTest, RepairsTheLayoutOfASaveFromOlderGameData) {
    // The save was made when type 0 had three items and the database one type.
    Database old;
    old.Types.push_back(DatabaseTypeData());
    old.Types[0].ItemCodes = {1000, 2000, 1001};
    old.Types[0].Rows.assign(2, DatabaseRow());
    old.Types[0].Rows[1].Numbers = {5, 6};
    old.Types[0].Rows[1].Strings = {"s"};
    const std::vector<uint8_t> section = WriteSection(old);

    // The game data now has four items in type 0 and a second type. The save's values are placed
    // into this layout by item code.
    MakeGameData({ruvo_test::MakeDbType("v0", {1, 2, 1, 1}, 1), ruvo_test::MakeDbType("v1", {2, 1}, 3, 4)});
    SaveBuffer::AssignForReading(section);
    Database loaded;
    loaded.ReadSave(true);
    EXPECT_EQ(SaveReadError, 0);
    ASSERT_EQ(loaded.Types.size(), 2u);
    EXPECT_EQ(loaded.Types[0].ItemCodes, (std::vector<int32_t>{1000, 2000, 1001, 1002}));
    // Code 1000 keeps 5, and code 1001, now item 2, keeps 6 from the old row 1.
    EXPECT_EQ(loaded.GetNumber(0, 1, 0), 5);
    EXPECT_EQ(loaded.GetNumber(0, 1, 2), 6);
    EXPECT_EQ(loaded.GetNumber(0, 1, 3), 103);  // the new item holds its default in every row
    // Row 0 was empty in the old save and also gets the new item's default.
    EXPECT_EQ(loaded.GetNumber(0, 0, 3), 103);
    std::string text;
    loaded.GetString(text, 0, 1, 1);
    EXPECT_EQ(text, "s");
    // The type the save lacked is there as the game's data gives it: its rows and their values.
    EXPECT_EQ(loaded.Types[1].ItemCodes, (std::vector<int32_t>{2000, 1000}));
    const DatabaseTypeData& data = VariableDatabase.Types[1];
    ASSERT_EQ(loaded.Types[1].Rows.size(), 3u);
    for (size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(loaded.Types[1].Rows[r].Numbers, data.Rows[r].Numbers) << r;
        EXPECT_EQ(loaded.Types[1].Rows[r].Strings, data.Rows[r].Strings) << r;
    }
    EXPECT_EQ(loaded.GetNumber(1, 2, 1), data.Rows[2].Numbers[0]);
    EXPECT_EQ(loaded.Definitions.size(), 2u);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DatabaseSaveTest, ASaveWithoutDatabaseIsReportedOnce) {
    MakeGameData({ruvo_test::MakeDbType("v0", {1}, 1)});
    // A body whose type count is 0: the save holds no database at all.
    SaveBuffer::AssignForReading(DataFileBodyWriter().Byte(111).I32(0).Bytes());
    Database loaded;
    loaded.ReadSave(true);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1,
              "セーブデータにDB情報が存在しません！\r\n ※「セーブデータへの書き込み」機能で新規作成されたデータにはDB情報は書き込まれません");
    EXPECT_TRUE(loaded.Types.empty());
    EXPECT_TRUE(loaded.Definitions.empty());
    // A missing database is reported, but it is not treated as a damaged body.
    EXPECT_EQ(SaveReadError, 0);

    // Read for a save slot's variables alone: no report, and no types.
    SaveBuffer::AssignForReading(DataFileBodyWriter().Byte(111).I32(0).Bytes());
    Database slot;
    slot.ReadSave(false);
    EXPECT_EQ(errors_.errors().size(), 1u);
    EXPECT_TRUE(slot.Types.empty());
}

TEST_F(DatabaseSaveTest, DamagedSectionsStopWithTheReadError) {
    MakeGameData({ruvo_test::MakeDbType("v0", {1, 2}, 2)});
    const std::vector<uint8_t> full = WriteSection(VariableDatabase);
    // Every proper prefix of a valid section, from empty up to one byte short, must fail.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        SaveReadError = 0;
        SaveBuffer::AssignForReading(std::vector<uint8_t>(full.begin(), full.begin() + length));
        Database loaded;
        loaded.ReadSave(true);
        EXPECT_EQ(SaveReadError, 1);
        // A failed read leaves no definitions behind and does not change the save mode.
        EXPECT_TRUE(loaded.Definitions.empty());
        EXPECT_EQ(DatabaseSaveMode, 0);
    }
    // The cases are, in turn: type counts of INT_MAX and -3; a row count of INT_MAX after a number
    // item; the same after an item code 0; and a -9 where row 0's string is expected. Each must
    // stop with the read error.
    const std::vector<std::vector<uint8_t>> kHostile = {
        DataFileBodyWriter().Byte(111).I32(INT_MAX).Bytes(),
        DataFileBodyWriter().Byte(111).I32(-3).Bytes(),
        DataFileBodyWriter().Byte(111).I32(1).I32(-2).I32(0).I32(1).I32(1000).I32(INT_MAX).Bytes(),
        DataFileBodyWriter().Byte(111).I32(1).I32(-2).I32(0).I32(1).I32(0).I32(INT_MAX).Bytes(),
        DataFileBodyWriter().Byte(111).I32(1).I32(-2).I32(0).I32(1).I32(2000).I32(1).I32(-9).Bytes(),
    };
    for (const auto& bytes : kHostile) {
        SaveReadError = 0;
        SaveBuffer::AssignForReading(bytes);
        Database loaded;
        loaded.ReadSave(false);
        EXPECT_EQ(SaveReadError, 1);
    }
}

TEST_F(DatabaseSaveTest, OlderBodiesHaveTheirTextMarkersUpgraded) {
    MakeGameData({ruvo_test::MakeDbType("v0", {2}, 1)});
    const std::string oldMarker = "a\x01\x1F" "b";  // a literal backslash of older bodies
    VariableDatabase.SetString(0, 0, 0, oldMarker);
    // Written at the current version, so the bytes keep the old marker unchanged.
    const std::vector<uint8_t> section = WriteSection(VariableDatabase);
    // Only the version in force while reading differs between the two runs. Version 124 gets the
    // marker upgraded on read, and 125 keeps the bytes as written.
    for (int16_t version : {124, 125}) {
        SCOPED_TRACE(version);
        SaveBodyVersion = version;
        SaveBuffer::AssignForReading(section);
        Database loaded;
        loaded.ReadSave(true);
        std::string text;
        loaded.GetString(text, 0, 0, 0);
        EXPECT_EQ(text, version < 125 ? UpgradeTextMarkers(oldMarker) : oldMarker);
    }
    EXPECT_EQ(UpgradeTextMarkers(oldMarker), "a\x01\x02\x01" "b");
}

}  // namespace
