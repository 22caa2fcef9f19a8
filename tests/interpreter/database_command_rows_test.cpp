// The CSV command (251) and the row command (252): how many rows move, grow or go, the paths a
// script may name, and the data-name index kept in step.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/files/game_folder.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {
namespace {

// Base address of the variable database's cells; type 0 row r item 0 is kVarDb + r × 100.
constexpr int32_t kVarDb = 1100000000;

// Packs the database at bit 8, the mode at bit 12 and the name bits at bit 16, e.g. Opt(2, 1, 3) =
// 512 + 4096 + 196608 = 201216. For CSV, mode 0 imports and 1 exports; for rows, 0 inserts, 1
// removes and 2 copies.
int32_t Opt(int32_t db, int32_t mode, int32_t names = 0) { return (db << 8) | (mode << 12) | (names << 16); }

// A game folder of its own; the variable database's type 0 (number, number, string) named
// "Party" with rows "p0", "p1", ...; the name index put back afterwards.
class DatabaseRowsTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        kit::SetGameFolder(folder_.Path());
        // The globals are refreshed so that paths the commands build point into the scratch
        // folder.
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + "Data/";
        DatabaseTypeDef& def = VariableDatabase.Definitions[0];
        def.Name = "Party";
        def.ItemNames = {"HP", "MP", "Title"};
        // Item 0's default of 7 is what fresh rows hold, which lets the tests tell new rows from
        // filled ones.
        def.ItemDefaults = {7, 0, 0};
        for (size_t i = 0; i < def.DataNames.size(); ++i) def.DataNames[i] = "p" + std::to_string(i);
        // Rebuilt after naming so that lookups by name see "Party" and the row names.
        BuildDatabaseNameIndex();
    }
    void TearDown() override {
        DatabaseNameIndex = savedIndex_;
        InterpreterTest::TearDown();
    }
    static void Run(EventCommand command) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({command}));
        Frame(interpreter);
    }
    static EventCommand Csv(int32_t type, int32_t first, int32_t option, int32_t count, const std::string& path,
                            std::vector<std::string> names = {}) {
        // The path becomes the command's first string; any names follow it.
        names.insert(names.begin(), path);
        return MakeCommand(kCmdDatabaseCsv, {type, first, 0, option, count}, std::move(names));
    }
    static EventCommand Rows(int32_t type, int32_t row, int32_t operation, int32_t count, std::vector<std::string> names = {}) {
        // Name bits 2 are set only when names are passed; the row name then sits at index 2.
        const int32_t option = Opt(0, operation, names.empty() ? 0 : 2);
        return MakeCommand(kCmdDatabaseRows, {type, row, 0, option, count}, std::move(names));
    }
    // Gives row i of type 0 the number i x 10 in item 0.
    static void Number(int32_t rows) {
        VariableDatabase.SetDataCount(0, rows);
        for (int32_t i = 0; i < rows; ++i) VariableDatabase.SetNumber(0, i, 0, i * 10);
    }
    // -99 means the name is absent from the index; a row that was removed keeps its name at -1.
    static int32_t DataName(const std::string& name) {
        const auto& names = DatabaseNameIndex[0].dataNames[0];
        const auto found = names.find(name);
        return found == names.end() ? -99 : found->second;
    }
    // A CSV file of `rows` lines below its header: row k holds 100 + k, 0 and "t<k>".
    void PutCsv(const std::string& path, int rows) const {
        // UTF-8 byte-order mark, then the quoted item names; each line ends in a comma and CR LF,
        // the layout an export writes.
        std::string text = "\xEF\xBB\xBF\"HP\",\"MP\",\"Title\",\r\n";
        for (int k = 0; k < rows; ++k) text += std::to_string(100 + k) + ",0,\"t" + std::to_string(k) + "\",\r\n";
        folder_.Put(path, text);
    }

    // Declared before folder_, so it is built first and destroyed after the scratch folder.
    ScopedGameFolder scopedFolder_;
    ScratchFolder folder_;
    ScopedErrorRecorder errors_;

private:
    // Copied when the fixture is built, before SetUp renames anything, so TearDown brings back the
    // index as it was before the test.
    std::array<DatabaseNames, 3> savedIndex_ = DatabaseNameIndex;
};

TEST_F(DatabaseRowsTest, ImportsGrowTheTypeToTheRowsTheFileFills) {
    PutCsv("in.csv", 7);
    struct Case {
        int32_t first, count, rowsAfter, lastFilled;
    };
    // With a seven-line file the import takes the smaller of the count and the lines: from 5 with
    // count 10 it fills rows 5 to 11 and grows the type to 12; with count 3 it fills 5 to 7 (8
    // rows); from 0 it fills 0 to 2 and the type keeps its 6 rows.
    const Case kCases[] = {{5, 10, 12, 11}, {5, 3, 8, 7}, {0, 3, 6, 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.count);
        // Emptied and regrown so that every row starts from the defaults.
        VariableDatabase.SetDataCount(0, 0);
        VariableDatabase.SetDataCount(0, 6);
        Run(Csv(0, c.first, Opt(0, 0), c.count, "in.csv"));
        EXPECT_EQ(VariableDatabase.GetDataCount(0), c.rowsAfter);
        for (int32_t row = 0; row < c.rowsAfter; ++row) {
            const bool filled = row >= c.first && row <= c.lastFilled;
            // Row r takes file line r − first, whose item 0 is 100 + that line number.
            EXPECT_EQ(GetVariable(kVarDb + row * 100), filled ? 100 + row - c.first : 7) << row;
        }
        std::string title;
        VariableDatabase.GetString(title, 0, c.lastFilled, 2);
        EXPECT_EQ(title, "t" + std::to_string(c.lastFilled - c.first));
    }
    EXPECT_TRUE(errors_.errors().empty());

    // Far rows neither overflow nor make more rows than a type may hold.
    SetV(9, 2000000000);
    // 2000009 reads variable 9, so row and count are both 2000000000; their sum would overflow and
    // the import does nothing.
    Run(Csv(0, 2000009, Opt(0, 0), 2000009, "in.csv"));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 6);
    Run(Csv(0, 9998, Opt(0, 0), 10, "in.csv"));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), kMaxVariableDbRows);
    // Only rows up to the limit are filled: row 9999 receives the file's second line, 101.
    EXPECT_EQ(GetVariable(kVarDb + 9999 * 100), 101);
}

TEST_F(DatabaseRowsTest, ExportsStopAtTheLastRowAndMakeTheirFolders) {
    Number(10);
    // Only rows 8 and 9 exist from row 8, so two lines are written; the missing "out" folder is
    // created.
    Run(Csv(0, 8, Opt(0, 1), 100, "out/rows.csv"));
    EXPECT_EQ(folder_.Read("out/rows.csv"), "\xEF\xBB\xBF\"HP\",\"MP\",\"Title\",\r\n80,0,\"\",\r\n90,0,\"\",\r\n");
    // The user database by type and row names.
    UserDatabase.Definitions[0].Name = "Items";
    UserDatabase.Definitions[0].DataNames.resize(10);
    UserDatabase.Definitions[0].DataNames[3] = "u3";
    BuildDatabaseNameIndex();
    UserDatabase.SetNumber(0, 3, 1, 12);
    // Name bits 3 take the type and row from "Items" and "u3", overriding the numbers 5 and 0, so
    // row 3 with item 1 at 12 is exported.
    Run(Csv(5, 0, Opt(2, 1, 3), 1, "user.csv", {"Items", "u3", ""}));
    EXPECT_NE(folder_.Read("user.csv").find("0,12,\"\",\r\n"), std::string::npos);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DatabaseRowsTest, MyGamesPathsRoundTripBelowTheDocuments) {
    ScratchFolder documents;
    const char* previous = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("XDG_DOCUMENTS_DIR", documents.Path().c_str(), 1);
    CurrentGameInfo.GameTitle() = "Quest";
    Number(3);
    Run(Csv(0, 0, Opt(0, 1), 3, "<<MYGAMES>>/csv/rows.csv"));
    EXPECT_NE(documents.Read("My Games/Quest/csv/rows.csv").find("20,0,"), std::string::npos);
    VariableDatabase.SetDataCount(0, 0);
    // The same file is found with or without a slash after the marker.
    Run(Csv(0, 0, Opt(0, 0), 3, "<<MYGAMES>>csv/rows.csv"));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 3);
    EXPECT_EQ(GetVariable(kVarDb + 200), 20);
    EXPECT_TRUE(errors_.errors().empty());
    // Leaving the game's folder through ".." is refused with one report, and no file appears.
    Run(Csv(0, 0, Opt(0, 1), 3, "<<MYGAMES>>../rows.csv"));
    EXPECT_EQ(errors_.errors().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(documents / "My Games/rows.csv"));
    if (previous != nullptr) {
        ::setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
}

TEST_F(DatabaseRowsTest, PathsOutsideTheGameFolderAreRefused) {
    ScratchFolder outside;
    // A link inside the game folder that points outside it; writing through it must be refused
    // too.
    ASSERT_EQ(::symlink(outside.Path().c_str(), (folder_ / "link").c_str()), 0);
    PutCsv("in.csv", 2);
    for (const std::string path : {"../x.csv", "link/x.csv", "/tmp/x.csv", "a/./x.csv"}) {
        SCOPED_TRACE(path);
        errors_.Clear();
        Run(Csv(0, 0, Opt(0, 1), 5, path));
        Run(Csv(0, 0, Opt(0, 0), 5, path));
        // Each path is refused for export and import alike, one report each, with the path as the
        // second line.
        ASSERT_EQ(errors_.errors().size(), 2u);
        EXPECT_EQ(errors_.errors()[0].line1,
                  TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"));
        EXPECT_EQ(errors_.errors()[0].line2, path);
    }
    EXPECT_EQ(outside.CountEntries(), 0u);
    // A count of 0 tests no path at all; a comma or a blank in a name is allowed.
    errors_.Clear();
    // With a count of 0 nothing is moved, so even "../" passes unchecked.
    Run(Csv(0, 0, Opt(0, 1), 0, "../x.csv"));
    Run(Csv(0, 0, Opt(0, 1), 1, "a b,c.csv"));
    EXPECT_TRUE(errors_.errors().empty());
    // The helper's "<missing>" answer would mean the file was never written.
    EXPECT_NE(folder_.Read("a b,c.csv"), "<missing>");
}

TEST_F(DatabaseRowsTest, WrongDatabasesAndNegativeNumbersAreReported) {
    struct Case {
        EventCommand command;
        std::u16string line1;
    };
    const Case kCases[] = {
        {Csv(0, 0, Opt(3, 1), 5, "x.csv"), u"DB操作：CSV読み書き　データベース指定がおかしいです"},
        {MakeCommand(kCmdDatabaseRows, {0, 0, 0, Opt(1, 0), 3}), u"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"},
        {Csv(-1, 0, Opt(0, 1), 5, "x.csv"), u"DB操作：タイプ番号がマイナスです！"},
        {Rows(-1, 0, 0, 3), u"DB操作：タイプ番号がマイナスです！"},
        {Rows(7, 0, 0, 3, {"", "", "p1", ""}), u"【DB操作】 タイプ%d  には以下のデータ名は存在しません"},
        {Rows(7, 0, 0, 3), u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"},
    };
    for (const Case& c : kCases) {
        errors_.Clear();
        Run(c.command);
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line1, FormatText(TranslateText(c.line1), 7));
    }
    // No failed command changed the rows or wrote a file.
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 10);
    EXPECT_EQ(folder_.CountEntries(), 0u);
}

TEST_F(DatabaseRowsTest, InsertAndRemoveMoveTheRowsAndTheirNames) {
    Number(5);
    VariableDatabase.Definitions[0].DataNames.resize(5);
    // Three default rows go in at row 2: old row 3 moves to 6, and its name follows.
    Run(Rows(0, 2, 0, 3));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 8);
    EXPECT_EQ(GetVariable(kVarDb + 600), 30);  // old row 3
    EXPECT_EQ(GetVariable(kVarDb + 300), 7);   // a new row holds the defaults
    EXPECT_EQ(DataName("p3"), 6);
    EXPECT_EQ(DataName("p1"), 1);

    // By name: "p3" names row 6 now; 10 from there are the rows 6 and 7.
    Run(Rows(0, 0, 1, 10, {"", "", "p3", ""}));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 6);
    EXPECT_EQ(DataName("p3"), -1);
    EXPECT_EQ(DataName("p4"), -1);
    EXPECT_EQ(DataName("p2"), 5);
    EXPECT_TRUE(errors_.errors().empty());

    // A type can only fill up to its limit.
    VariableDatabase.SetDataCount(0, 9990);
    Run(Rows(0, 0, 0, 50));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), kMaxVariableDbRows);
    Run(Rows(0, 0, 0, 1));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), kMaxVariableDbRows);
    SetV(9, 2000000000);
    // A remove count of 2000000000 from row 100 just leaves the first 100 rows.
    Run(Rows(0, 100, 1, 2000009));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 100);
}

TEST_F(DatabaseRowsTest, CopiesGrowTheTypeAndKeepTheNames) {
    Number(5);
    VariableDatabase.SetString(0, 0, 2, "first");
    Run(Rows(0, 3, 2, -4));  // a negative source is row 0
    EXPECT_EQ(GetVariable(kVarDb + 300), 0);
    std::string title;
    VariableDatabase.GetString(title, 0, 3, 2);
    EXPECT_EQ(title, "first");
    // Copying row 4 into row 12 grows the type to 13; the rows between get the defaults, and the
    // names stay where they were.
    Run(Rows(0, 12, 2, 4));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 13);
    EXPECT_EQ(GetVariable(kVarDb + 1200), 40);
    EXPECT_EQ(GetVariable(kVarDb + 800), 7);
    EXPECT_EQ(DataName("p3"), 3);
    EXPECT_TRUE(errors_.errors().empty());

    // The target row 10000 is past the limit and the source row 13 is past the last row; each is
    // refused with one report, and the type keeps its 13 rows.
    for (const auto& [row, source] : {std::pair{10000, 0}, std::pair{2, 13}}) {
        errors_.Clear();
        Run(Rows(0, row, 2, source));
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line1,
                  FormatText(TranslateText(u"DB操作：データのコピー　タイプ%d データ%d コピー元%d は範囲外です"), 0, row, source));
    }
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 13);
}

}  // namespace
}  // namespace ruvo_test
