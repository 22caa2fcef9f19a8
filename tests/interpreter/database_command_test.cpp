// The database command (250): cells by number and by name, names and counts, resets, reports,
// and the speed-up pass's rewriting of names into numbers.
#include <gtest/gtest.h>

#include <climits>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/text_limit.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "interpreter/interpreter_fixture.h"

namespace ruvo_test {
namespace {

// Option word: form, calculation, database (0 variable, 1 system, 2 user), mode, name bits.
int32_t Opt(int32_t form, int32_t calc, int32_t db, int32_t mode, int32_t names = 0) {
    return form | (calc << 4) | (db << 8) | (mode << 12) | (names << 16);
}
constexpr int32_t kVarDb = 1100000000;
constexpr int32_t kUserDb = 1000000000;
constexpr int32_t kString1 = 3000001;

// Each database's type 0 (items: number, number, string; 10 rows) gets names; the name index
// and the load-time row counts are built for it and put back afterwards.
class DatabaseCommandTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        Name(VariableDatabase, "Party", "p");
        Name(UserDatabase, "Items", "u");
        Name(SystemDatabase, "Sys", "s");
        // A second variable type that the user database's names do not know.
        VariableDatabase.SetTypeCount(2);
        VariableDatabase.SetItemLayout(1, {1}, 1, {0});
        UserDatabase.SetTypeCount(2);
        UserDatabase.Definitions[1].Name = "Weapons";
        BuildDatabaseNameIndex();
        VariableDbRowCounts = {10, 1};
    }
    void TearDown() override {
        DatabaseNameIndex = savedIndex_;
        VariableDbRowCounts = savedCounts_;
        InterpreterTest::TearDown();
    }
    static void Name(Database& db, const std::string& type, const std::string& prefix) {
        DatabaseTypeDef& def = db.Definitions[0];
        def.Name = type;
        def.ItemNames = {prefix + "HP", prefix + "MP", prefix + "Title"};
        def.ItemDefaults = {7, 0, 0};
        def.DataNames.clear();
        for (int i = 0; i < 10; ++i) def.DataNames.push_back(prefix + std::to_string(i));
    }
    // Runs commands as a map event's list (never prepared).
    static void Run(std::initializer_list<EventCommand> commands) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List(commands));
        Frame(interpreter);
    }
    static EventCommand Db(int32_t type, int32_t data, int32_t item, int32_t option, int32_t value,
                           std::vector<std::string> strings = {}) {
        return MakeCommand(250, {type, data, item, option, value}, std::move(strings));
    }
    static int32_t Cell(int32_t base, int32_t type, int32_t data, int32_t item) {
        return GetVariable(base + type * 1000000 + data * 100 + item);
    }

    ScopedErrorRecorder errors_;

private:
    std::array<DatabaseNames, 3> savedIndex_ = DatabaseNameIndex;
    std::vector<int32_t> savedCounts_ = VariableDbRowCounts;
};

TEST_F(DatabaseCommandTest, CalculationsOnCellsWrapAndNeverTrap) {
    struct Case {
        int32_t calc, start, operand, expected;
    };
    const Case kCases[] = {
        {0, 5, 9, 9},         {1, INT_MAX, 1, INT_MIN}, {2, 5, 9, -4},        {3, 65536, 65536, 0},
        {4, 7, 0, 7},         {4, -7, 2, -3},           {4, INT_MIN, -1, INT_MIN}, {5, 7, 0, 0},
        {5, -7, 3, -1},       {5, INT_MIN, -1, 0},      {6, 3, 8, 8},         {7, 3, 8, 3},
        {8, 3, 8, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.calc << " " << c.start << " " << c.operand);
        SetVariable(kVarDb + 2 * 100, c.start);
        SetV(1, c.operand);
        // Written into the variable database, then read back into a variable with the same sum.
        Run({Db(0, 2, 0, Opt(0, c.calc, 0, 0), 2000001)});
        EXPECT_EQ(Cell(kVarDb, 0, 2, 0), c.expected);
        SetV(2, c.start);
        UserDatabase.SetNumber(0, 4, 1, c.operand);
        Run({Db(0, 4, 1, Opt(0, c.calc, 2, 1), 2000002)});
        EXPECT_EQ(V(2), c.expected);
    }
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DatabaseCommandTest, StringCellsSetAndAppendByTextVariableOrIndirection) {
    SetStringVariable(kString1, "B");
    SetV(3, kString1);
    Run({Db(0, 1, 2, Opt(2, 0, 0, 0), 0, {"A"}),               // text
         Db(0, 1, 2, Opt(0, 1, 0, 0), kString1),               // append a string variable
         Db(0, 1, 2, Opt(1, 1, 0, 0), 2000003),                // append through a variable number
         Db(0, 1, 2, Opt(0, 3, 0, 0), kString1)});             // multiply: nothing for texts
    std::string text;
    VariableDatabase.GetString(text, 0, 1, 2);
    EXPECT_EQ(text, "ABB");
    EXPECT_TRUE(errors_.errors().empty());

    // Reading a string cell appends it to a string variable.
    Run({Db(0, 1, 2, Opt(0, 1, 0, 1), kString1)});
    EXPECT_EQ(GetStringVariable(kString1), "BABB");
}

// A cell or variable that would pass the size limit of texts by an append keeps what it held.
TEST_F(DatabaseCommandTest, AppendsPastTheTextSizeLimitAreReportedAndChangeNothing) {
    const std::string half(kMaxScriptTextBytes / 2 + 1, 'a');
    SetStringVariable(kString1, half);
    VariableDatabase.SetString(0, 1, 2, half);
    Run({Db(0, 1, 2, Opt(0, 1, 0, 0), kString1),    // the cell += the variable
         Db(0, 1, 2, Opt(0, 1, 0, 1), kString1)});   // the variable += the cell
    std::string text;
    VariableDatabase.GetString(text, 0, 1, 2);
    EXPECT_TRUE(text == half);
    EXPECT_TRUE(GetStringVariable(kString1) == half);
    ASSERT_EQ(errors_.errors().size(), 2u);
    EXPECT_NE(errors_.errors()[1].line1.find(std::to_string(kMaxScriptTextBytes)), std::string::npos);
}

TEST_F(DatabaseCommandTest, KindMismatchesAreReportedAndWriteNothing) {
    SetStringVariable(kString1, "x");
    SetV(3, kString1);
    struct Case {
        EventCommand command;
        std::u16string line1;
    };
    const Case kCases[] = {
        {Db(0, 1, 0, Opt(0, 0, 0, 0), kString1), u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"},
        {Db(0, 1, 2, Opt(0, 0, 0, 0), 2000001), u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"},
        {Db(0, 1, 0, Opt(1, 0, 0, 0), 2000003), u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"},
        {Db(0, 1, 0, Opt(2, 0, 0, 0), 0, {"t"}), u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"},
        {Db(0, 1, 0, Opt(0, 0, 2, 1), kString1), u"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"},
    };
    for (const Case& c : kCases) {
        errors_.Clear();
        Run({c.command});
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line1, TranslateText(c.line1));
    }
    EXPECT_EQ(Cell(kVarDb, 0, 1, 0), 0);
    EXPECT_EQ(GetStringVariable(kString1), "x");
    // Reading a string cell into a number variable names the cell and the target.
    errors_.Clear();
    Run({Db(0, 1, 2, Opt(0, 0, 2, 1), 2000001)});
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1,
              FormatText(TranslateText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"),
                         kUserDb + 102, 2000001));
}

TEST_F(DatabaseCommandTest, NamesAreFoundInTheSelectedDatabaseButModeZeroWritesTheVariableOne) {
    // The user database's names give type 0, row 3, item 1; the write goes to the variable database.
    Run({Db(9, 9, 9, Opt(0, 0, 2, 0, 7), 55, {"", "Items", "u3", "uMP"})});
    EXPECT_EQ(Cell(kVarDb, 0, 3, 1), 55);
    EXPECT_EQ(Cell(kUserDb, 0, 3, 1), 0);
    // With three strings the name bits are ignored and the numbers stand.
    Run({Db(0, 4, 1, Opt(0, 0, 2, 0, 7), 66, {"", "Nothing", "here"})});
    EXPECT_EQ(Cell(kVarDb, 0, 4, 1), 66);
    EXPECT_TRUE(errors_.errors().empty());

    struct Case {
        std::vector<std::string> names;
        std::string line1, line2;
    };
    const Case kCases[] = {
        {{"", "None", "u3", "uMP"}, TranslateText(u"【DB操作】 以下のタイプ名は存在しません"), "None"},
        {{"", "Items", "p3", "uMP"}, FormatText(TranslateText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません"), 0), "p3"},
        {{"", "Items", "u3", "pMP"},
         FormatText(TranslateText(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"), 0, 3), "pMP"},
    };
    for (const Case& c : kCases) {
        errors_.Clear();
        Run({Db(0, 0, 0, Opt(0, 0, 2, 0, 7), 77, c.names)});
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line1, c.line1);
        EXPECT_EQ(errors_.errors()[0].line2, c.line2);
        EXPECT_EQ(Cell(kVarDb, 0, 0, 0), 0);
    }
}

TEST_F(DatabaseCommandTest, NameQueriesGiveNumbersByNameAndNamesByNumber) {
    // Names may hold "\\d[n]", read as the item's number + n.
    UserDatabase.Definitions[0].ItemNames = {"uHP", "uMP", "Open\\d[7", "x", "Slot\\d[1]"};
    Run({Db(0, -3, -3, Opt(0, 0, 2, 1, 1), 2000001, {"", "Weapons", "", ""}),  // type number by name
         Db(0, 5, -3, Opt(0, 1, 2, 1, 2), 2000002, {"", "", "u5", ""}),      // data number by name, added
         Db(0, -3, -3, Opt(0, 0, 2, 1), kString1),                           // type name
         Db(0, 5, -3, Opt(0, 1, 2, 1), kString1),                            // data name, appended
         Db(0, -3, 4, Opt(0, 0, 2, 1), 3000002),                             // item name of item 4
         Db(0, -3, 2, Opt(0, 0, 2, 1), 3000003)});
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(V(2), 5);
    EXPECT_EQ(GetStringVariable(kString1), "Itemsu5");
    EXPECT_EQ(GetStringVariable(3000002), "Slot5");
    EXPECT_EQ(GetStringVariable(3000003), "Open[7");
    // The type name into a number variable is refused.
    errors_.Clear();
    Run({Db(0, -3, -3, Opt(0, 0, 2, 1), 2000001)});
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1,
              FormatText(TranslateText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)"), 2000001));
}

TEST_F(DatabaseCommandTest, CountsOfRowsAndItems) {
    SystemDatabase.SetDataCount(1, 14);
    Run({Db(0, -1, -1, Opt(0, 0, 2, 1), 2000001),   // both -1: the item count
         Db(0, -1, 0, Opt(0, 0, 2, 1), 2000002),    // the row count
         Db(1, -1, 0, Opt(0, 0, 1, 1), 2000003),    // the sound list without its ten spare rows
         Db(0, -1, 0, Opt(0, 1, 0, 1), 2000004)});  // added to the target
    EXPECT_EQ(V(1), 3);
    EXPECT_EQ(V(2), 10);
    EXPECT_EQ(V(3), 4);
    EXPECT_EQ(V(4), 10);
    EXPECT_TRUE(errors_.errors().empty());
    Run({Db(40, -1, 0, Opt(0, 0, 2, 1), 2000001)});
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, TranslateText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "));
    EXPECT_EQ(errors_.errors()[0].line2, FormatText(TranslateText(u"ユーザDB タイプ%d"), 40));
}

TEST_F(DatabaseCommandTest, ResetsTakeTypesAndRowsBackToTheirLoadedDefaults) {
    VariableDatabase.SetDataCount(0, 14);
    SetVariable(kVarDb + 300, 99);
    SetVariable(kVarDb + 1300, 98);
    SetVariable(kVarDb + 1200, 97);
    Run({Db(0, 3, -2, Opt(0, 0, 0, 0), 0)});  // row 3 alone
    EXPECT_EQ(Cell(kVarDb, 0, 3, 0), 7);
    EXPECT_EQ(Cell(kVarDb, 0, 13, 0), 98);
    Run({Db(0, -2, 0, Opt(0, 0, 0, 0), 0)});  // the whole type
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 10);
    EXPECT_EQ(Cell(kVarDb, 0, 2, 0), 7);
    EXPECT_TRUE(errors_.errors().empty());

    // A negative type, or one that the load did not have, is reported and nothing changes.
    VariableDatabase.SetTypeCount(3);
    VariableDatabase.SetDataCount(2, 4);
    for (int32_t type : {-1, 2}) {
        errors_.Clear();
        Run({Db(type, -2, 0, Opt(0, 0, 0, 0), 0)});
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line1,
                  FormatText(TranslateText(u"DB初期化:初期化しようとしたタイプ番号%dがありません"), type));
    }
    EXPECT_EQ(VariableDatabase.GetDataCount(2), 4);
}

TEST_F(DatabaseCommandTest, NegativeNumbersAreReportedTogetherAndWriteNothing) {
    SetV(1, -4);
    Run({Db(-1, 2000001, -1, Opt(0, 0, 0, 0), 5)});
    ASSERT_EQ(errors_.errors().size(), 2u);
    EXPECT_EQ(errors_.errors()[0].line1, TranslateText(u"DB操作：タイプ番号がマイナスです！"));
    EXPECT_EQ(errors_.errors()[1].line1, FormatText(TranslateText(u"DB操作：データ番号がマイナスです！ => データ %d"), -4));
    errors_.Clear();
    Run({Db(0, 0, -5, Opt(0, 0, 2, 1), 2000002)});
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, TranslateText(u"DB操作：内容番号がマイナスです！"));
}

TEST_F(DatabaseCommandTest, DatabasesBeyondTheThreeHaveNoCellsAndNoNames) {
    // Reads and name lookups are refused; a plain write still goes to the variable database.
    Run({Db(0, 1, 0, Opt(0, 0, 3, 1), 2000001), Db(0, 1, 0, Opt(0, 0, 5, 0, 1), 4, {"", "Party", "", ""})});
    ASSERT_EQ(errors_.errors().size(), 2u);
    EXPECT_EQ(errors_.errors()[0].line1, TranslateText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "));
    EXPECT_EQ(errors_.errors()[1].line1, TranslateText(u"【DB操作】 以下のタイプ名は存在しません"));
    Run({Db(0, 1, 0, Opt(0, 0, 9, 0), 8)});
    EXPECT_EQ(Cell(kVarDb, 0, 1, 0), 8);
}

TEST_F(DatabaseCommandTest, ThePassTurnsKnownNamesIntoNumbersForGood) {
    CommonEvents[1].commands = List({
        Db(9, 9, 9, Opt(0, 0, 2, 1, 7), 2000001, {"", "Items", "u6", "uMP"}),  // all names known
        Db(9, -3, -3, Opt(0, 0, 2, 1, 1), 2000002, {"", "Weapons", "", ""}),   // a type query keeps bit 16
        Db(1, 9, 0, Opt(0, 0, 0, 0, 2), 2000003, {"", "p4"}),                  // variable data names stay
    });
    UserDatabase.SetNumber(0, 6, 1, 31);
    OptimizeCommonEvents();
    const std::vector<EventCommand>& list = CommonEvents[1].commands;
    EXPECT_EQ(list[0].intArgs, (std::vector<int32_t>{250101, 0, 6, 1, Opt(0, 0, 2, 1), 2000001}));
    EXPECT_EQ(list[1].intArgs[1], 1);
    EXPECT_EQ(list[1].intArgs[4], Opt(0, 0, 2, 1, 1));
    EXPECT_EQ(list[2].intArgs[0], 250);
    EXPECT_EQ(list[2].intArgs[4], Opt(0, 0, 0, 0, 2));
    EventInterpreter interpreter;
    interpreter.Start(CommandListRef::Common(1), -1, 1);
    Frame(interpreter);
    EXPECT_EQ(V(1), 31);
    EXPECT_EQ(V(2), 1);
}

}  // namespace
}  // namespace ruvo_test
