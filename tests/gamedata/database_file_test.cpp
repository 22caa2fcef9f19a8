// Reading the database files (.dat and .project) and the name indexes.
#include "common/process_exit.h"
#include "gamedata/database_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "archive/protection_constants.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "platform/files/game_folder.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/error_recorder.h"
#include "support/fake_message_box.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::DataFileBodyWriter;
using ruvo_test::DataFileWrapOptions;
using ruvo_test::DbFiles;
using ruvo_test::DbTypeOpening;
using ruvo_test::DbTypeRecord;
using ruvo_test::MakeDbFiles;
using ruvo_test::MakeDbType;
using ruvo_test::WrapDataFile;

// Exit codes passed to the process exit hook. They are recorded instead of ending the test run and
// are cleared in SetUp.
std::vector<int> gExits;
void RecordExit(int code) { gExits.push_back(code); }

// SetUp installs RecordExit as the exit hook; TearDown restores the previous hook and resets
// UiLanguage, DataStringsUtf8 and the shared DataReadBuffer, so no state leaks into the next test.
class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiLanguage = 0;
        gExits.clear();
        previousExit_ = SetProcessExitHook(&RecordExit);
    }
    void TearDown() override {
        SetProcessExitHook(previousExit_);
        UiLanguage = 1;
        DataStringsUtf8 = 0;
        DataReadBuffer.Assign({});
    }

    // The in-memory path of Database::Load: false when the .project would not be read.
    static bool ReadPair(Database& db, const std::vector<uint8_t>& dat, std::vector<uint8_t> project) {
        // Both files pass through the one global DataReadBuffer in turn. The .dat must come first,
        // because ReadDatabaseValues both fills db's types and yields the ProjectKey that
        // unscrambles the .project. The name and path passed here are the ones damage messages
        // cite, as in the "BasicData/Test" box text checked below.
        DataReadBuffer.Assign(dat);
        gamedata::ProjectKey key;
        if (!gamedata::ReadDatabaseValues(db, "BasicData/Test", "Data/BasicData/Test.dat", key)) return false;
        // project is a by-value parameter, so unscrambling in place touches only this function's
        // vector.
        gamedata::DescrambleProjectFile(project, key);
        DataReadBuffer.Assign(std::move(project));
        gamedata::ReadDatabaseDefinitions(db);
        return true;
    }

    // Boxes go to boxes_ through the scoped service and reported errors go to errors_, where each
    // test reads them.
    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService boxService_{boxes_};
    ruvo_test::ScopedErrorRecorder errors_;

private:
    // The hook in place before SetUp, put back by TearDown.
    ProcessExitHook previousExit_ = nullptr;
};

// Four types opening in the three forms: n = item count; -1; -2 and -7 with a data-name mode.
DbFiles FourFormsFiles() {
    DbFiles files;
    DbTypeRecord plain;
    // A type written with its item count is read back as form marker -2 with data-name mode 0, as
    // the first test checks for type 0.
    plain.opening = DbTypeOpening::kItemCount;
    plain.itemCodes = {2000, 1000, 1001};  // the numbers come first in each row
    DatabaseRow row;
    row.Numbers = {5, -6};
    row.Strings = {"剣"};
    plain.rows = {row, row};
    plain.rows[1].Numbers = {7, 8};
    plain.rows[1].Strings = {""};
    DbTypeRecord minusOne;
    minusOne.marker = -1;
    minusOne.itemCodes = {1000};
    DatabaseRow one;
    one.Numbers = {42};
    // The -1 type has a single number item, so its row holds no strings.
    one.Strings.clear();
    minusOne.rows = {one};
    DbTypeRecord minusTwo;
    minusTwo.marker = -2;
    minusTwo.dataNameMode = 1;
    minusTwo.itemCodes = {2000, 2001};
    DatabaseRow two;
    two.Strings = {"a", "b"};
    minusTwo.rows = {two};
    DbTypeRecord minusSeven;
    minusSeven.marker = -7;
    // The -7 type is written with no item codes and no rows; it is read back with both lists empty
    // but keeps its data-name mode.
    minusSeven.dataNameMode = 20003;
    files.types = {plain, minusOne, minusTwo, minusSeven};

    // Each type gets a definition of three items. ItemDefaults depend on t (0, 10+t, 20+t) so a
    // test can tell which record was read; for type 2 they are {0, 12, 22}.
    for (int t = 0; t < 4; ++t) {
        DatabaseTypeDef def;
        def.Name = "型" + std::to_string(t);
        def.Memo = "メモ";
        def.ItemNames = {"名前", "攻撃", "防御"};
        def.DataNames = {"データ0", "データ1"};
        def.ItemSpecialTexts = {"s0", "s1", "s2"};
        def.ItemSelectionTexts = {{"x", "y"}, {}, {"z"}};
        def.ItemSelectionValues = {{1, 2}, {3}, {}};
        def.ItemDefaults = {0, 10 + t, 20 + t};
        files.definitions.push_back(def);
        // Only three special kinds are written per type; the reader pads the list to 100 with
        // zeros.
        files.specialKinds.push_back({1, 2, 3});
    }
    return files;
}

TEST_F(DatabaseFileTest, ReadsTypeRecordsInTheirThreeFormsInBothEncodings) {
    for (bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "CP932");
        const DbFiles files = FourFormsFiles();
        Database db;
        db.Kind = Database::kUserDb;
        // The same loop body runs with the .dat and the .project built in UTF-8 and then in CP932.
        ASSERT_TRUE(ReadPair(db, WrapDataFile(ruvo_test::DatabaseDatBody(files, utf8), DataFileForm::kPlain, 'M', utf8),
                             ruvo_test::DatabaseProjectBytes(files, utf8)));
        // The version byte of the body is kept in DatabaseFormatVersion, and the detected encoding
        // in DataStringsUtf8.
        EXPECT_EQ(DatabaseFormatVersion, 0xC3);
        EXPECT_EQ(DataStringsUtf8, utf8 ? 1 : 0);
        ASSERT_EQ(db.Types.size(), 4u);
        EXPECT_EQ(db.Types[0].FormMarker, -2);
        EXPECT_EQ(db.Types[0].DataNameMode, 0);
        EXPECT_EQ(db.Types[1].FormMarker, -1);
        EXPECT_EQ(db.Types[1].DataNameMode, 0);
        EXPECT_EQ(db.Types[2].FormMarker, -2);
        EXPECT_EQ(db.Types[2].DataNameMode, 1);
        EXPECT_EQ(db.Types[3].FormMarker, -7);
        EXPECT_EQ(db.Types[3].DataNameMode, 20003);
        EXPECT_EQ(db.Types[3].ItemCodes.size(), 0u);
        EXPECT_EQ(db.Types[3].Rows.size(), 0u);

        // Codes {2000, 1000, 1001} put the string at item 0 and numbers at items 1 and 2, so
        // Numbers {5, -6} read back at items 1 and 2 of row 0.
        EXPECT_EQ(db.GetNumber(0, 0, 1), 5);
        EXPECT_EQ(db.GetNumber(0, 0, 2), -6);
        EXPECT_EQ(db.GetNumber(0, 1, 2), 8);
        std::string text;
        db.GetString(text, 0, 0, 0);
        EXPECT_EQ(text, "剣");
        EXPECT_EQ(db.GetNumber(1, 0, 0), 42);
        db.GetString(text, 2, 0, 1);
        EXPECT_EQ(text, "b");

        ASSERT_EQ(db.Definitions.size(), 4u);
        const DatabaseTypeDef& def = db.Definitions[1];
        EXPECT_EQ(def.Name, "型1");
        EXPECT_EQ(def.Memo, "メモ");
        EXPECT_EQ(def.ItemNames, files.definitions[1].ItemNames);
        EXPECT_EQ(def.DataNames, files.definitions[1].DataNames);
        EXPECT_EQ(def.ItemSpecialTexts, files.definitions[1].ItemSpecialTexts);
        EXPECT_EQ(def.ItemSelectionTexts, files.definitions[1].ItemSelectionTexts);
        EXPECT_EQ(def.ItemSelectionValues, files.definitions[1].ItemSelectionValues);
        EXPECT_EQ(def.ItemDefaults, (std::vector<int32_t>{0, 11, 21}));
        // Three kinds were written; the rest of the 100 entries read 0.
        ASSERT_EQ(def.ItemSpecialKinds.size(), 100u);
        EXPECT_EQ(def.ItemSpecialKinds[2], 3);
        EXPECT_EQ(def.ItemSpecialKinds[3], 0);
    }
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DatabaseFileTest, VersionAndTrailerBytesDecideWhatIsRead) {
    // 0xC0: the .project records end after the memo and every default is 0.
    DbFiles files = FourFormsFiles();
    files.version = 0xC0;
    Database old;
    ASSERT_TRUE(ReadPair(old, WrapDataFile(ruvo_test::DatabaseDatBody(files), DataFileForm::kPlain, 'M', true),
                         ruvo_test::DatabaseProjectBytes(files)));
    ASSERT_EQ(old.Definitions.size(), 4u);
    EXPECT_EQ(old.Definitions[3].DataNames, files.definitions[3].DataNames);
    // Type 3's written defaults are {0, 13, 23}, but at 0xC0 they are not in the file, so all read
    // 0.
    EXPECT_EQ(old.Definitions[3].ItemDefaults, (std::vector<int32_t>{0, 0, 0}));
    // The selection texts are still sized to the type's 3 items.
    EXPECT_EQ(old.Definitions[3].ItemSelectionTexts.size(), 3u);

    // A leading version byte out of range loads nothing and shows nothing.
    files.version = 0xBF;
    Database none;
    // The empty .project is never read, because ReadPair returns false right after
    // ReadDatabaseValues.
    EXPECT_FALSE(ReadPair(none, WrapDataFile(ruvo_test::DatabaseDatBody(files), DataFileForm::kPlain, 'M', true), {}));
    EXPECT_TRUE(none.Types.empty());
    EXPECT_TRUE(boxes_.shown().empty());

    // A bad trailer keeps the types read, shows the damage box and skips the .project.
    files.version = 0xC2;
    // The types are read before the trailer byte is checked, so all four are kept; Definitions
    // stays empty because ReadPair stops before the .project.
    files.trailer = 0xC4;
    Database damaged;
    EXPECT_FALSE(ReadPair(damaged, WrapDataFile(ruvo_test::DatabaseDatBody(files), DataFileForm::kPlain, 'M', true), {}));
    EXPECT_EQ(damaged.Types.size(), 4u);
    EXPECT_TRUE(damaged.Definitions.empty());
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, "データベースファイル\nBasicData/Testが\n破損しているか、バージョンが古い可能性があります。");
    EXPECT_EQ(boxes_.shown()[0].caption, "MsgBox");
}

TEST_F(DatabaseFileTest, ProtectedFormsUnscrambleTheProjectWithTheirSeedByte) {
    // ScopedProtectionConstants puts these constants in place for the scope of this test.
    const ProtectionConstants standIn = ruvo_test::StandInProtectionConstants();
    ScopedProtectionConstants constants(standIn);
    struct Case {
        const char* what;
        DataFileForm form;
        std::vector<uint8_t> countedBytes;
        std::array<uint8_t, 3> seeds;
    };
    // Each form is expected to make the reader derive the same seed from the wrapped .dat that
    // ProjectSeedOf derives from the writing options and version.
    const Case kCases[] = {
        {"scrambled", DataFileForm::kScrambled, {}, {9, 8, 7}},
        {"counted, signed seed 0x85", DataFileForm::kCounted, {0x85, 1, 2}, {3, 0, 0}},
        {"counted, seed 0: plain .project", DataFileForm::kCounted, {0x00}, {0, 0, 0}},
        {"counted without bytes: the version byte seeds", DataFileForm::kCounted, {}, {0, 0, 0}},
        {"encrypted", DataFileForm::kEncrypted, {}, {1, 2, 3}},
        {"encrypted without seeds", DataFileForm::kEncrypted, {}, {0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const DbFiles files = FourFormsFiles();
        DataFileWrapOptions options;
        options.form = c.form;
        options.countedBytes = c.countedBytes;
        options.seeds = c.seeds;
        std::vector<uint8_t> project = ruvo_test::DatabaseProjectBytes(files);
        // The .project is scrambled with variant 2 for encrypted, 1 for counted and 0 for
        // scrambled, matching the form of the .dat.
        const int32_t variant = c.form == DataFileForm::kEncrypted ? 2 : c.form == DataFileForm::kCounted ? 1 : 0;
        ruvo_test::ScrambleProject(project, variant, ruvo_test::ProjectSeedOf(options, files.version));
        Database db;
        ASSERT_TRUE(ReadPair(db, WrapDataFile(ruvo_test::DatabaseDatBody(files), options), project));
        ASSERT_EQ(db.Definitions.size(), 4u);
        EXPECT_EQ(db.Definitions[2].Name, "型2");
        EXPECT_EQ(db.Definitions[2].ItemDefaults, (std::vector<int32_t>{0, 12, 22}));
        EXPECT_EQ(db.GetNumber(1, 0, 0), 42);
    }
    // No form fires the exit hook or shows a box.
    EXPECT_TRUE(gExits.empty());
    EXPECT_TRUE(boxes_.shown().empty());

    // A body whose byte sum disagrees with the header was altered: the damaged-file exit.
    DataFileWrapOptions options;
    options.form = DataFileForm::kScrambled;
    options.seeds = {4, 5, 6};
    // correctSum false writes a byte sum that disagrees with the body; the reader calls the exit
    // hook once with code 1.
    options.correctSum = false;
    Database db;
    EXPECT_FALSE(ReadPair(db, WrapDataFile(ruvo_test::DatabaseDatBody(FourFormsFiles()), options), {}));
    EXPECT_EQ(gExits, (std::vector<int>{1}));
}

TEST_F(DatabaseFileTest, HostileCountsNeverSizeAnythingBeyondTheFile) {
    const auto wrap = [](const DataFileBodyWriter& body) {
        return WrapDataFile(body.Bytes(), DataFileForm::kPlain, 'M', true);
    };
    struct Case { const char* what; DataFileBodyWriter body; };
    std::vector<Case> cases;
    // Each body is a version byte, some counts and the trailer 0xC3, with one count claiming far
    // more than the bytes that follow.
    cases.push_back({"type count", DataFileBodyWriter().Byte(0xC3).I32(INT_MAX).Byte(0xC3)});
    cases.push_back({"negative type count", DataFileBodyWriter().Byte(0xC3).I32(-1).Byte(0xC3)});
    cases.push_back({"item count", DataFileBodyWriter().Byte(0xC3).I32(1).I32(INT_MAX).I32(0).Byte(0xC3)});
    cases.push_back({"negative item count", DataFileBodyWriter().Byte(0xC3).I32(1).I32(-1).I32(-5).Byte(0xC3)});
    cases.push_back({"row count", DataFileBodyWriter().Byte(0xC3).I32(1).I32(1).I32(1000).I32(INT_MAX).Byte(0xC3)});
    // Item code 500 is neither a number nor a string item, so its rows read no bytes; two billion
    // of them are still refused.
    cases.push_back({"rows without bytes",
                     DataFileBodyWriter().Byte(0xC3).I32(1).I32(1).I32(500).I32(2'000'000'000).Byte(0xC3)});
    // A string length of INT_MAX inside a one-byte-short file must be refused before anything is
    // sized from it.
    cases.push_back({"string length", DataFileBodyWriter().Byte(0xC3).I32(1).I32(1).I32(2000).I32(1).I32(INT_MAX).Byte(0xC3)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database db;
        EXPECT_FALSE(ReadPair(db, wrap(c.body), {}));
        // Whatever count a body claims, no type ends up holding more than one row.
        for (const DatabaseTypeData& type : db.Types) EXPECT_LE(type.Rows.size(), 1u);
    }
    // Each refused body shows exactly one damage box.
    EXPECT_EQ(boxes_.shown().size(), cases.size());

    // Rows that take no bytes are fine in the numbers a game holds.
    Database fine;
    // 10000 rows of the bytes-free item 500 load, while the 2'000'000'000 case above is refused.
    // The .project here is only a definition count of 0.
    EXPECT_TRUE(ReadPair(fine, wrap(DataFileBodyWriter().Byte(0xC3).I32(1).I32(1).I32(500).I32(10000).Byte(0xC3)),
                         DataFileBodyWriter().I32(0).Bytes()));
    EXPECT_EQ(fine.GetDataCount(0), 10000);

    // .project counts beyond the lists of fixed length fill them and skip the surplus: what
    // follows is still read in its place.
    DbFiles files = FourFormsFiles();
    // 150 special kinds are written, more than the 100 slots.
    files.specialKinds[0].assign(150, 7);
    files.definitions[0].ItemSelectionTexts.push_back({"surplus"});
    files.definitions[0].ItemSelectionValues.push_back({9, 9});
    files.definitions[0].ItemSpecialTexts.push_back("fourth");
    Database db;
    ASSERT_TRUE(ReadPair(db, wrap(DataFileBodyWriter().Raw(ruvo_test::DatabaseDatBody(files))),
                         ruvo_test::DatabaseProjectBytes(files)));
    ASSERT_EQ(db.Definitions.size(), 4u);
    // Only the first 100 kinds are kept; the other 50 are skipped.
    EXPECT_EQ(db.Definitions[0].ItemSpecialKinds, std::vector<uint8_t>(100, 7));
    EXPECT_EQ(db.Definitions[0].ItemSelectionTexts.size(), 3u);
    EXPECT_EQ(db.Definitions[0].ItemSelectionValues.size(), 3u);
    // The fourth special text is kept, while selections stop at the 3 items; the defaults read
    // after the surplus still come back right.
    EXPECT_EQ(db.Definitions[0].ItemSpecialTexts.back(), "fourth");
    EXPECT_EQ(db.Definitions[0].ItemDefaults, (std::vector<int32_t>{0, 10, 20}));
    // Type 1's record follows type 0's surplus and still reads in its place.
    EXPECT_EQ(db.Definitions[1].Name, "型1");

    Database negative;
    // A definition count of -4 yields no definitions.
    DataReadBuffer.Assign(DataFileBodyWriter().I32(-4).Bytes());
    gamedata::ReadDatabaseDefinitions(negative);
    EXPECT_TRUE(negative.Definitions.empty());
}

TEST_F(DatabaseFileTest, EveryTruncatedFileIsReadSafely) {
    const DbFiles files = FourFormsFiles();
    // Every prefix shorter than the whole file is refused, in plain and scrambled forms alike.
    for (DataFileForm form : {DataFileForm::kPlain, DataFileForm::kScrambled}) {
        const std::vector<uint8_t> dat = WrapDataFile(ruvo_test::DatabaseDatBody(files), form, 'M', true, {1, 2, 3});
        for (size_t length = 0; length < dat.size(); ++length) {
            SCOPED_TRACE(length);
            Database db;
            EXPECT_FALSE(ReadPair(db, std::vector<uint8_t>(dat.begin(), dat.begin() + length), {}));
        }
    }
    // A cut file is refused as damaged; the byte-sum exit never fires for one.
    EXPECT_TRUE(gExits.empty());

    // Cut inside the header, right after it or one byte later: each is damaged, and says so.
    const std::vector<uint8_t> plain = WrapDataFile(ruvo_test::DatabaseDatBody(files), DataFileForm::kPlain, 'M', true);
    for (const size_t length : {9, 10, 11}) {
        SCOPED_TRACE(length);
        // boxes_ is reset on each pass so that exactly one box is counted per cut.
        boxes_ = FakeMessageBox();
        Database db;
        EXPECT_FALSE(ReadPair(db, std::vector<uint8_t>(plain.begin(), plain.begin() + length), {}));
        ASSERT_EQ(boxes_.shown().size(), 1u);
        EXPECT_EQ(boxes_.shown()[0].text, "データベースファイル\nBasicData/Testが\n破損しているか、バージョンが古い可能性があります。");
    }

    // A .project that ends early keeps the definitions read in full before the end.
    const std::vector<uint8_t> project = ruvo_test::DatabaseProjectBytes(files);
    size_t kept = 0;
    for (size_t length = 0; length <= project.size(); ++length) {
        SCOPED_TRACE(length);
        Database db;
        DataReadBuffer.Assign(std::vector<uint8_t>(project.begin(), project.begin() + length));
        gamedata::ReadDatabaseDefinitions(db);
        // Each longer prefix keeps at least as many definitions as the last, and every kept
        // definition is complete, down to its defaults.
        ASSERT_GE(db.Definitions.size(), kept);
        kept = db.Definitions.size();
        for (size_t t = 0; t < kept; ++t) EXPECT_EQ(db.Definitions[t].ItemDefaults, files.definitions[t].ItemDefaults);
    }
    // Only the full file yields all 4 definitions.
    EXPECT_EQ(kept, 4u);
}

class DatabaseFolderTest : public DatabaseFileTest {
protected:
    void SetUp() override {
        DatabaseFileTest::SetUp();
        // The game folder points at the scratch folder with Data/BasicData made, so Load finds
        // files by the names below it. TearDown restores the folder and empties the three global
        // databases.
        previousFolder_ = kit::GameFolder();
        kit::SetGameFolder(scratch_.Path());
        scratch_.MakeFolder("Data/BasicData");
    }
    void TearDown() override {
        kit::SetGameFolder(previousFolder_);
        SystemDatabase = Database();
        UserDatabase = Database();
        VariableDatabase = Database();
        DatabaseFileTest::TearDown();
    }
    std::string BasicData() const { return scratch_ / "Data/BasicData"; }

    ruvo_test::ScratchFolder scratch_;
    std::string previousFolder_;
};

TEST_F(DatabaseFolderTest, LoadsTheThreeDatabasesWithTheirSnapshotAndNameIndexes) {
    std::vector<ruvo_test::DbTypeWithDefinition> system;
    for (int t = 0; t < 5; ++t) system.push_back(MakeDbType("sys" + std::to_string(t), {2, 1}, 3, t));
    ruvo_test::WriteDatabaseFiles(BasicData(), "SysDataBase", MakeDbFiles(system));

    auto user = MakeDbType("敵", {1, 2, 1}, 8, 7);
    user.definition.DataNames[5] = user.definition.DataNames[2];  // two rows named alike
    DataFileWrapOptions counted;
    counted.form = DataFileForm::kCounted;
    // The counted form with byte 0x85 is used for both the user and the variable database, and
    // that seed shows up in ProjectSeed and VariableDbProjectSeed below.
    counted.countedBytes = {0x85};
    ruvo_test::WriteDatabaseFiles(BasicData(), "DataBase", MakeDbFiles({user}), counted);

    ruvo_test::WriteDatabaseFiles(BasicData(), "CDataBase",
                                  MakeDbFiles({MakeDbType("v0", {1, 2, 1}, 2), MakeDbType("v1", {2}, 4)}), counted);

    // LoadDatabases(false) loads all three databases, and the name index is built from them
    // afterwards.
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_TRUE(errors_.errors().empty());

    EXPECT_EQ(SystemDatabase.Kind, Database::kSystemDb);
    EXPECT_EQ(UserDatabase.Kind, Database::kUserDb);
    EXPECT_EQ(VariableDatabase.Kind, Database::kVariableDb);
    // System types 1 to 3 come back with 13 rows though 3 were written, and their DataNames grow
    // to match; types 0 and 4 keep 3.
    for (int32_t t = 0; t < 5; ++t) EXPECT_EQ(SystemDatabase.GetDataCount(t), t >= 1 && t <= 3 ? 13 : 3) << t;
    EXPECT_EQ(SystemDatabase.Definitions[2].DataNames.size(), 13u);
    EXPECT_EQ(SystemDatabase.GetNumber(2, 12, 1), 101);  // a spare row holds the default
    EXPECT_EQ(UserDatabase.GetDataCount(0), 8);
    EXPECT_EQ(UserDatabase.GetNumber(0, 4, 2), ruvo_test::MadeNumber(7, 4, 1));
    EXPECT_EQ(UserDatabase.ProjectSeed, 0x85);
    EXPECT_EQ(UserDatabase.Definitions[0].Name, "敵");
    // DatabaseFileVariant is 1 after loading the counted-form files.
    EXPECT_EQ(DatabaseFileVariant, 1);

    EXPECT_EQ(VariableDbProjectSeed, 0x85);
    // The variable database's row counts, item kinds and defaults are kept in globals as a
    // snapshot.
    EXPECT_EQ(VariableDbRowCounts, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(VariableDbItemKinds, (std::vector<std::vector<int32_t>>{{1, 2, 1}, {2}}));
    EXPECT_EQ(VariableDbItemDefaults, (std::vector<std::vector<int32_t>>{{100, 0, 102}, {0}}));

    // Every database links to all three globals.
    for (Database* db : {&SystemDatabase, &UserDatabase, &VariableDatabase}) {
        EXPECT_EQ(db->SystemDb, &SystemDatabase);
        EXPECT_EQ(db->UserDb, &UserDatabase);
        EXPECT_EQ(db->VariableDb, &VariableDatabase);
    }
    // Here index 2 holds the user names, 0 holds the variable database (v1) and 1 holds the system
    // database (type 1 has the 13 rows).
    const DatabaseNames& userNames = DatabaseNameIndex[2];
    EXPECT_EQ(userNames.types.at("敵"), 0);
    EXPECT_EQ(userNames.itemNames[0].at("敵-item2"), 2);
    EXPECT_EQ(userNames.dataNames[0].at("敵-data2"), 2);  // the lower of rows 2 and 5
    EXPECT_EQ(DatabaseNameIndex[0].types.at("v1"), 1);
    EXPECT_EQ(DatabaseNameIndex[1].dataNames[1].size(), 4u);  // three names and the spare rows' ""

    // Rows 3 and 4 removed: their names name no row, later rows move up.
    ShiftDatabaseNameIndex(2, 0, 3, -2);
    EXPECT_EQ(userNames.dataNames[0].at("敵-data3"), -1);
    EXPECT_EQ(userNames.dataNames[0].at("敵-data4"), -1);
    EXPECT_EQ(userNames.dataNames[0].at("敵-data6"), 4);
    EXPECT_EQ(userNames.dataNames[0].at("敵-data1"), 1);
    // Shifting by +3 from row 1 moves data1 to row 4; data0, below row 1, stays 0.
    ShiftDatabaseNameIndex(2, 0, 1, 3);
    EXPECT_EQ(userNames.dataNames[0].at("敵-data1"), 4);
    EXPECT_EQ(userNames.dataNames[0].at("敵-data0"), 0);
    ShiftDatabaseNameIndex(3, 0, 0, 1);  // no such database or type: nothing happens
    ShiftDatabaseNameIndex(2, 7, 0, 1);
    ShiftDatabaseNameIndex(-1, 0, 0, 1);

    // Skipping the variable database keeps it and takes the snapshot again.
    VariableDatabase.Types[1].Rows.pop_back();
    // pop_back left type 1 with 3 rows. LoadDatabases(true) does not reload the variable database;
    // it only takes the counts again.
    LoadDatabases(true);
    EXPECT_EQ(VariableDbRowCounts, (std::vector<int32_t>{2, 3}));
}

TEST_F(DatabaseFolderTest, AMissingFileEndsTheProgram) {
    // With no files, Load shows one box and calls the exit hook with 1. RecordExit returns, so the
    // test goes on.
    UserDatabase.Load("BasicData/DataBase");
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text,
              "データベースファイル読み込みに失敗、強制終了します。\n\r\n\r"
              "Data/BasicData/DataBase.dat\r\nのファイルがあるか確認してください");
    EXPECT_EQ(boxes_.shown()[0].caption, "読み込みエラー");
    EXPECT_EQ(gExits, (std::vector<int>{1}));

    // The .dat alone: the .project is missing.
    const DbFiles files = MakeDbFiles({MakeDbType("t", {1}, 1)});
    const std::vector<uint8_t> dat = WrapDataFile(ruvo_test::DatabaseDatBody(files), DataFileForm::kPlain, 'M', true);
    scratch_.Put("Data/BasicData/DataBase.dat", std::string(dat.begin(), dat.end()));
    // The second box names the missing .project path, and the exit hook is called with 1 again.
    UserDatabase.Load("BasicData/DataBase");
    ASSERT_EQ(boxes_.shown().size(), 2u);
    EXPECT_NE(boxes_.shown()[1].text.find("Data/BasicData/DataBase.project"), std::string::npos);
    EXPECT_EQ(gExits, (std::vector<int>{1, 1}));
}

}  // namespace
