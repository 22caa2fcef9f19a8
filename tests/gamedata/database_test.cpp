// Cell access, row operations and data names of the databases.
#include "gamedata/database.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "platform/text/unicode.h"
#include "support/error_recorder.h"

namespace {

// A type of the given codes with rowCount rows: number slot s of row r holds r * 10 + s, string
// slot s holds "r<r>s<s>"; data names "d<r>", item names "i<k>", defaults 100 + k.
DatabaseTypeData MakeType(const std::vector<int32_t>& codes, int32_t rowCount) {
    // FitRow sizes the empty row to the item codes. With codes 1000, 2000, 1001 that is two number
    // slots and one string slot, so row 2 holds the numbers 20 and 21 and the string "r2s0".
    DatabaseTypeData type;
    type.ItemCodes = codes;
    type.Rows.clear();
    for (int32_t r = 0; r < rowCount; ++r) {
        DatabaseRow row;
        type.FitRow(row);
        for (size_t s = 0; s < row.Numbers.size(); ++s) row.Numbers[s] = r * 10 + static_cast<int32_t>(s);
        for (size_t s = 0; s < row.Strings.size(); ++s) row.Strings[s] = "r" + std::to_string(r) + "s" + std::to_string(s);
        type.Rows.push_back(row);
    }
    return type;
}

// Item k gets the name "i<k>" and the default 100 + k whatever its kind, and each row gets a data
// name "d<r>".
DatabaseTypeDef MakeDefinition(size_t itemCount, int32_t rowCount, std::string name = "type") {
    DatabaseTypeDef def;
    def.Name = std::move(name);
    for (size_t k = 0; k < itemCount; ++k) {
        def.ItemNames.push_back("i" + std::to_string(k));
        def.ItemDefaults.push_back(100 + static_cast<int32_t>(k));
    }
    for (int32_t r = 0; r < rowCount; ++r) def.DataNames.push_back("d" + std::to_string(r));
    return def;
}

// Three types; type 1 has items number, string, number over 4 rows.
Database MakeDatabase(uint32_t kind) {
    // All three types share the same codes and row count; only their definition names differ.
    Database db;
    db.Kind = kind;
    const std::vector<int32_t> codes = {1000, 2000, 1001};
    for (int t = 0; t < 3; ++t) {
        db.Types.push_back(MakeType(codes, 4));
        db.Definitions.push_back(MakeDefinition(codes.size(), 4, "type" + std::to_string(t)));
    }
    return db;
}

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiLanguage = 0;  // the catalogue answers with its Japanese keys
        // Reset so that each test counts only its own read errors.
        DbReadErrorCount = 0;
    }
    void TearDown() override { UiLanguage = 1; }
    ruvo_test::ScopedErrorRecorder errors_;
};

TEST_F(DatabaseTest, ReadsCellsAndAnswersMissingOnesWithDefaults) {
    // Each case is read twice, once as a number and once as a string, and must give the same
    // report both times.
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t type, data, item;
        int32_t number;
        const char* text;
        const char* report;  // line 1 of the one report expected, or nullptr for none
    };
    // For the number cell, item 2 is code 1001, number slot 1, so row 2 gives 2 * 10 + 1 = 21. A
    // number read of a string item in an existing row gives 0. For a missing row the default 100 +
    // k is answered, but only the user database reports it. Out-of-range items are reported in
    // every kind, INT_MIN included.
    const Case kCases[] = {
        {"number cell", Database::kUserDb, 1, 2, 2, 21, "<<ERROR>>", nullptr},
        {"string cell", Database::kUserDb, 1, 3, 1, 0, "r3s0", nullptr},
        {"type 5 of 3", Database::kUserDb, 5, 0, 0, 0, "<<ERROR>>", "【ユーザDB】エラー：存在しないタイプ番号 5 を読みに行っています"},
        {"negative type", Database::kSystemDb, -1, 0, 0, 0, "<<ERROR>>", "【システムDB】エラー：存在しないタイプ番号 -1 を読みに行っています"},
        {"data 10 of 4, user", Database::kUserDb, 1, 10, 2, 102, "<<ERROR>>",
         "【ユーザDB】エラー：タイプ 1 に存在しないデータ番号 10 を読みに行っています"},
        {"data 10 of 4, variable", Database::kVariableDb, 1, 10, 2, 102, "<<ERROR>>", nullptr},
        {"missing row, string item, variable", Database::kVariableDb, 1, 10, 1, 101, "", nullptr},
        {"missing row and item, variable", Database::kVariableDb, 1, -5, 9, 0, "<<ERROR>>", nullptr},
        {"item 3 of 3", Database::kUserDb, 1, 0, 3, 0, "<<ERROR>>", "エラー：存在しない内容番号を読みに行っています"},
        {"item INT_MIN", Database::kVariableDb, 1, 0, INT_MIN, 0, "<<ERROR>>", "エラー：存在しない内容番号を読みに行っています"},
        {"unknown kind", 7, 9, 0, 0, 0, "<<ERROR>>", "【Error DB】エラー：存在しないタイプ番号 9 を読みに行っています"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Database db = MakeDatabase(c.kind);
        for (int read = 0; read < 2; ++read) {
            // Recorder and counter are cleared before each read, so each read's report is checked
            // alone.
            errors_.Clear();
            DbReadErrorCount = 0;
            std::string text;
            std::u16string wide;
            if (read == 0) {
                EXPECT_EQ(db.GetNumber(c.type, c.data, c.item), c.number);
            } else {
                db.GetString(text, c.type, c.data, c.item, &wide);
                EXPECT_EQ(text, c.text);
                // The wide form is the UTF-16 of the same text, including the error and empty
                // answers.
                EXPECT_EQ(wide, kit::Utf8ToUtf16(c.text));
            }
            // A string read of a number item (and the reverse) is no error of its own.
            if (c.report == nullptr) {
                EXPECT_TRUE(errors_.errors().empty());
                EXPECT_EQ(DbReadErrorCount, 0);
            } else {
                ASSERT_EQ(errors_.errors().size(), 1u);
                EXPECT_EQ(errors_.errors()[0].line1, c.report);
                // Every report asks for the save slots to be flushed and raises the read error
                // counter by one.
                EXPECT_TRUE(errors_.errors()[0].flushSaveSlots);
                EXPECT_EQ(DbReadErrorCount, 1);
            }
        }
    }
    errors_.Clear();
    // An item past the end is reported with the type's item count, 3, in the second line.
    MakeDatabase(Database::kUserDb).GetNumber(1, 2, 7);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line2, "【ユーザDB】タイプ 1 データ番号2 項目7(Max3種)");
}

TEST_F(DatabaseTest, VariableDatabaseWithoutTypesReportsEveryAccess) {
    Database db;  // Kind 1, no types: a save made without database contents
    EXPECT_EQ(db.GetNumber(0, 0, 0), 0);
    std::string text;
    db.GetString(text, 0, 0, 0);
    EXPECT_EQ(text, "<<ERROR>>");
    // Writes are reported too, yet both setters still return true.
    EXPECT_TRUE(db.SetNumber(0, 0, 0, 5));
    EXPECT_TRUE(db.SetString(0, 0, 0, "x"));
    ASSERT_EQ(errors_.errors().size(), 4u);
    for (const auto& error : errors_.errors()) {
        EXPECT_EQ(error.line1, "【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！");
        EXPECT_EQ(error.line2, "※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません");
    }
    // The four reports raise the read error counter only to 1.
    EXPECT_EQ(DbReadErrorCount, 1);
    EXPECT_TRUE(db.Types.empty());
}

TEST_F(DatabaseTest, WritesOnlyExistingCellsOfTheMatchingKind) {
    Database db = MakeDatabase(Database::kUserDb);
    // Item 2 is a number item and item 1 a string item. Each setter accepts only its own kind.
    EXPECT_TRUE(db.SetNumber(1, 3, 2, -7));
    EXPECT_EQ(db.GetNumber(1, 3, 2), -7);
    EXPECT_TRUE(db.SetString(1, 3, 1, "neu"));
    std::string text;
    db.GetString(text, 1, 3, 1);
    EXPECT_EQ(text, "neu");
    struct Case { int32_t type, data, item; };
    // The refused cells are, in turn: a string item for a number write, type 3 of 3, a negative
    // type, row 4 of 4, a negative row, item 3 of 3, an INT_MIN item and an INT_MAX type.
    const Case kRefused[] = {{1, 0, 1}, {3, 0, 0}, {-1, 0, 0}, {1, 4, 0}, {1, -1, 0}, {1, 0, 3}, {1, 0, INT_MIN}, {INT_MAX, 0, 0}};
    for (const Case& c : kRefused) {
        SCOPED_TRACE(testing::Message() << c.type << "," << c.data << "," << c.item);
        EXPECT_FALSE(db.SetNumber(c.type, c.data, c.item, 1));
        EXPECT_EQ(db.GetNumberPtr(c.type, c.data, c.item), nullptr);
    }
    EXPECT_FALSE(db.SetString(1, 0, 0, "a number item"));
    EXPECT_FALSE(db.SetString(1, 9, 1, "no such row"));
    // A code naming a slot the row lacks (a damaged file) is no cell.
    db.Types[0].ItemCodes[2] = 1500;
    EXPECT_FALSE(db.SetNumber(0, 0, 2, 1));
    EXPECT_EQ(db.GetNumber(0, 0, 2), 0);
    // None of these refused writes, nor the read of the bad code, produces a report.
    EXPECT_TRUE(errors_.errors().empty());

    EXPECT_EQ(*db.GetNumberPtr(1, 2, 0), 20);
    // A missing type answers -1 for the data count and 0 for the item count. The item kind is 1
    // for a number item, 2 for a string item and -1 when missing.
    EXPECT_EQ(db.GetDataCount(1), 4);
    EXPECT_EQ(db.GetDataCount(3), -1);
    EXPECT_EQ(db.GetDataCount(-1), -1);
    EXPECT_EQ(db.GetItemCount(1), 3);
    EXPECT_EQ(db.GetItemCount(-2), 0);
    EXPECT_EQ(db.GetItemKind(1, 0), 1);
    EXPECT_EQ(db.GetItemKind(1, 1), 2);
    EXPECT_EQ(db.GetItemKind(1, 3), -1);
    EXPECT_EQ(db.GetItemKind(-1, 0), -1);
}

TEST_F(DatabaseTest, SetDataCountKeepsRowsDefinitionsAndDefaultsInStep) {
    Database db = MakeDatabase(Database::kUserDb);
    // Growing from 4 to 6 rows fits the new rows to the codes and fills them with defaults. The
    // data names are padded with empty names, so names and rows stay the same length.
    db.SetDataCount(1, 6);
    ASSERT_EQ(db.GetDataCount(1), 6);
    EXPECT_EQ(db.GetNumber(1, 3, 2), 31);  // old rows keep their values
    // Row 5 is new: item 0 holds its default 100 and item 2 its default 102.
    EXPECT_EQ(db.GetNumber(1, 5, 0), 100);
    EXPECT_EQ(db.GetNumber(1, 5, 2), 102);
    std::string text = "x";
    db.GetString(text, 1, 5, 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(db.Types[1].Rows[5].Numbers.size(), 2u);
    EXPECT_EQ(db.Types[1].Rows[5].Strings.size(), 1u);
    EXPECT_EQ(db.Definitions[1].DataNames, (std::vector<std::string>{"d0", "d1", "d2", "d3", "", ""}));

    // Shrinking cuts the trailing rows and their names together.
    db.SetDataCount(1, 2);
    EXPECT_EQ(db.GetDataCount(1), 2);
    EXPECT_EQ(db.Definitions[1].DataNames, (std::vector<std::string>{"d0", "d1"}));
    db.SetDataCount(1, -3);  // refused: a negative count would drop every row
    EXPECT_EQ(db.GetDataCount(1), 2);
    EXPECT_TRUE(errors_.errors().empty());

    // Type 3 is missing from a database of three. An empty database gets the longer message about
    // the missing database contents.
    db.SetDataCount(3, 1);
    Database empty;
    empty.Kind = Database::kUserDb;
    empty.SetDataCount(0, 1);
    ASSERT_EQ(errors_.errors().size(), 2u);
    EXPECT_EQ(errors_.errors()[0].line1, "このDBにタイプ3は存在しません、対象DBを間違えていないかご確認下さい");
    EXPECT_EQ(errors_.errors()[1].line1,
              "このDBにタイプ0は存在しません。そもそもDB情報そのものが見つかりません！\r\n ※「セーブデータへの書き込み」機能で新規作成されたデータにはDB情報は書き込まれません");
    EXPECT_EQ(DbReadErrorCount, 0);  // these reports are not read errors
}

TEST_F(DatabaseTest, VariableDatabaseRowsAreResetInsertedAndRemoved) {
    VariableDatabase = MakeDatabase(Database::kVariableDb);
    Database& db = VariableDatabase;

    db.Types[1].Rows[2].Strings[0] = "changed";
    // InitVariableDbData works on the global VariableDatabase. Row 2 of type 1 gets back the
    // defaults 100 and 102 and an empty string.
    InitVariableDbData(1, 2);
    EXPECT_EQ(db.Types[1].Rows[2].Numbers, (std::vector<int32_t>{100, 102}));
    EXPECT_EQ(db.Types[1].Rows[2].Strings, (std::vector<std::string>{""}));
    InitVariableDbData(1, 99);  // beyond the rows: ignored
    EXPECT_TRUE(errors_.errors().empty());
    // A missing type and a negative row are reported, unlike a row past the end.
    InitVariableDbData(7, 0);
    InitVariableDbData(1, -1);
    ASSERT_EQ(errors_.errors().size(), 2u);
    EXPECT_EQ(errors_.errors()[0].line1, "DB初期化:初期化しようとしたタイプ番号7がありません");
    EXPECT_EQ(errors_.errors()[1].line1, "DB初期化:初期化しようとしたデータ番号 -1 はマイナスです");

    // Inserting past the end first extends the type to the insertion point.
    ASSERT_TRUE(InsertVariableDbRows(0, 6, 2));
    // The type's 4 rows are first padded to 6, then 2 rows go in at 6, giving 8. The old row 3
    // keeps 30, 31, and row 6 holds the defaults.
    ASSERT_EQ(db.GetDataCount(0), 8);
    EXPECT_EQ(db.Types[0].Rows[3].Numbers, (std::vector<int32_t>{30, 31}));
    EXPECT_EQ(db.Types[0].Rows[6].Numbers, (std::vector<int32_t>{100, 102}));
    // Inserting inside the type shifts the old rows up: old row 1 (10, 11) is now row 2.
    ASSERT_TRUE(InsertVariableDbRows(0, 1, 1));
    EXPECT_EQ(db.Types[0].Rows[1].Numbers, (std::vector<int32_t>{100, 102}));
    EXPECT_EQ(db.Types[0].Rows[2].Numbers, (std::vector<int32_t>{10, 11}));

    // 4 + (kMaxVariableDbRows - 4) reaches the limit exactly, which is still allowed.
    EXPECT_TRUE(InsertVariableDbRows(2, 0, kMaxVariableDbRows - 4));
    EXPECT_EQ(db.GetDataCount(2), kMaxVariableDbRows);
    EXPECT_FALSE(InsertVariableDbRows(2, 0, 1));                 // 10001 rows
    EXPECT_FALSE(InsertVariableDbRows(1, kMaxVariableDbRows, 1));  // growing to data counts too
    EXPECT_FALSE(InsertVariableDbRows(1, 0, -1));
    EXPECT_FALSE(InsertVariableDbRows(-1, 0, 1));
    EXPECT_FALSE(InsertVariableDbRows(5, 0, 1));
    // Besides the refused inserts into other types, none of those into type 1 changed it: it still
    // has 4 rows.
    EXPECT_FALSE(InsertVariableDbRows(1, 0, INT_MAX));
    EXPECT_EQ(db.GetDataCount(1), 4);

    // Removing rows 1 and 2 of four leaves old rows 0 and 3, so row 1 now holds 30, 31.
    EXPECT_TRUE(RemoveVariableDbRows(1, 1, 2));
    ASSERT_EQ(db.GetDataCount(1), 2);
    EXPECT_EQ(db.Types[1].Rows[1].Numbers, (std::vector<int32_t>{30, 31}));
    EXPECT_TRUE(RemoveVariableDbRows(1, 1, INT_MAX));  // cut at the end
    EXPECT_EQ(db.GetDataCount(1), 1);
    // A one-row type has no row 1, so nothing is removed and the call fails.
    EXPECT_FALSE(RemoveVariableDbRows(1, 1, 1));
    EXPECT_FALSE(RemoveVariableDbRows(1, -1, 1));
    EXPECT_FALSE(RemoveVariableDbRows(9, 0, 1));
    EXPECT_EQ(db.Definitions[1].DataNames.size(), 4u);  // names are shifted apart
    // The global is emptied so later tests do not see this database.
    VariableDatabase = Database();
}

TEST_F(DatabaseTest, DataNamesFollowTheirModes) {
    Database user = MakeDatabase(Database::kUserDb);
    Database system = MakeDatabase(Database::kSystemDb);
    // Modes that name another database follow these pointers. The user database points at itself
    // for its own types.
    user.SystemDb = &system;
    user.UserDb = &user;
    for (int t = 3; t < 7; ++t) {
        user.Types.push_back(MakeType({2000}, 4));
        user.Definitions.push_back(MakeDefinition(1, 4));
        user.Definitions.back().DataNames = {"own0", "own1", "own2", "own3"};
    }
    // Type 2 has only three names, so asking for row 3 through it finds no name.
    user.Definitions[2].DataNames = {"two0", "two1", "two2"};
    user.Types[1].DataNameMode = 1;
    user.Types[3].DataNameMode = 2;
    user.Types[4].DataNameMode = 2;
    user.Types[5].DataNameMode = 10001;   // the system database's type 1
    user.Types[6].DataNameMode = 20005;   // its own type 5, whose mode is 10001: not the same
    system.Types[1].DataNameMode = 10001;  // the very mode that points at it

    struct Case { int32_t type, data; const char* name; };
    // Mode 0 takes the definition's name, and mode 1 the row's first string "r2s0". Types 3 and 4
    // both end at type 2's names. System type 1 names itself, so types 5 and 6, which lead there,
    // find no name.
    const Case kCases[] = {
        {0, 2, "d2"},        {1, 2, "r2s0"},     {3, 1, "two1"},     {4, 1, "two1"},
        {3, 3, "×NoData"},   {5, 0, "×NoData"},  {6, 0, "×NoData"},  {-1, 0, "×NoData"},
        {0, -1, "×NoData"},  {0, 4, "×NoData"},  {7, 0, "×NoData"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << "," << c.data);
        std::string name;
        user.GetDataName(name, c.type, c.data, 0);
        EXPECT_EQ(name, c.name);
    }
    // With the self reference gone, system type 1 uses its own data names, so user type 5's row 3
    // reads "d3".
    system.Types[1].DataNameMode = 0;
    std::string name;
    user.GetDataName(name, 5, 3, 0);
    EXPECT_EQ(name, "d3");
    user.Types[5].DataNameMode = 30001;  // the variable database: not set
    user.GetDataName(name, 5, 3, 0);
    EXPECT_EQ(name, "");
    // An unknown mode gives an empty name, as does a mode 1 row without strings.
    user.Types[5].DataNameMode = 77;
    user.GetDataName(name, 5, 3, 0);
    EXPECT_EQ(name, "");
    user.Types[1].Rows[2].Strings.clear();
    user.GetDataName(name, 1, 2, 0);
    EXPECT_EQ(name, "");

    user.GetTypeName(name, 2);
    EXPECT_EQ(name, "type2");
    // Type and item names answer ×NoData when out of range, with no report, as checked at the end.
    user.GetTypeName(name, 9);
    EXPECT_EQ(name, "×NoData");
    user.GetItemName(name, 0, 2);
    EXPECT_EQ(name, "i2");
    user.GetItemName(name, 0, 3);
    EXPECT_EQ(name, "×NoData");
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DatabaseTest, DataNameReferencesStopAfterFiftySteps) {
    // User type k names its rows by system type k, which names them by user type k + 1: user
    // type j is reached after 2j steps, system type j after 2j + 1.
    for (int32_t end : {25, 26}) {
        Database user;
        Database system;
        user.Kind = Database::kUserDb;
        system.Kind = Database::kSystemDb;
        for (Database* db : {&user, &system}) {
            db->SystemDb = &system;
            db->UserDb = &user;
        }
        for (int32_t k = 0; k <= end; ++k) {
            for (Database* db : {&user, &system}) {
                db->Types.push_back(MakeType({2000}, 1));
                db->Definitions.push_back(MakeDefinition(1, 1, "t"));
                db->Definitions.back().DataNames = {"name" + std::to_string(k)};
            }
            // Every user type but the last points at system type k (10000 + k). Each system type
            // points at user type k + 1 (20000 + k + 1).
            user.Types[static_cast<size_t>(k)].DataNameMode = k == end ? 0 : 10000 + k;
            system.Types[static_cast<size_t>(k)].DataNameMode = 20000 + k + 1;
        }
        std::string name;
        user.GetDataName(name, 0, 0, 0);
        EXPECT_EQ(name, end == 25 ? "name25" : "×LoopError") << end;
    }
    // A true cycle never ends by itself.
    Database a;
    Database b;
    a.Kind = Database::kUserDb;
    for (Database* db : {&a, &b}) {
        db->SystemDb = &b;
        db->UserDb = &a;
        db->Types.push_back(MakeType({2000}, 1));
        db->Definitions.push_back(MakeDefinition(1, 1));
    }
    // a's type 0 points at b's type 0, which points straight back.
    a.Types[0].DataNameMode = 10000;
    b.Types[0].DataNameMode = 20000;
    std::string name;
    a.GetDataName(name, 0, 0, 0);
    EXPECT_EQ(name, "×LoopError");
}

}  // namespace
