// CSV export and import of database types.
#include "gamedata/database_csv.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/text_limit.h"
#include "gamedata/data_read_buffer.h"
#include "support/error_recorder.h"
#include "support/scratch_folder.h"

namespace {

// One type of the given codes and item names with rowCount rows of zeros and empty strings.
Database MakeDatabase(const std::vector<int32_t>& codes, const std::vector<std::string>& names, int32_t rowCount) {
    // Rows is cleared so that SetDataCount(0, rowCount) alone decides how many rows type 0 has.
    // Types and Definitions are pushed together so that index 0 names the same type in both lists,
    // which every call with type 0 below relies on.
    Database db;
    db.Kind = Database::kUserDb;
    DatabaseTypeData type;
    type.ItemCodes = codes;
    type.Rows.clear();
    DatabaseTypeDef def;
    def.ItemNames = names;
    db.Types.push_back(type);
    db.Definitions.push_back(def);
    db.SetDataCount(0, rowCount);
    return db;
}

class DatabaseCsvTest : public ::testing::Test {
protected:
    void SetUp() override { UiLanguage = 0; }
    // DataStringsUtf8 is reset because parsing a CSV sets it from the text's encoding (see
    // TakesTheTextsEncoding), so one test's encoding does not carry over into the next.
    void TearDown() override {
        UiLanguage = 1;
        DataStringsUtf8 = 0;
    }
    ruvo_test::ScratchFolder scratch_;
    ruvo_test::ScopedErrorRecorder errors_;
};

TEST_F(DatabaseCsvTest, ExportWritesTheTextByteForByteAndImportReadsItBack) {
    Database db = MakeDatabase({1000, 2000, 1001}, {"a", "b", "c"}, 2);
    db.SetNumber(0, 0, 0, 1);
    db.SetString(0, 0, 1, "x");
    db.SetNumber(0, 0, 2, 2);
    db.SetNumber(0, 1, 0, 3);
    db.SetString(0, 1, 1, "y");
    db.SetNumber(0, 1, 2, 4);
    const std::string path = scratch_ / "out.csv";
    // Arguments 0, 0, 2 mean type 0, first row 0 and two rows. Columns follow ItemCodes order, and
    // with codes {1000, 2000, 1001} item 1 is the string item, so row 0 is written as 1,"x",2.
    // Strings are quoted, numbers are bare, and every cell ends in a comma.
    db.ExportCsv(path, 0, 0, 2);
    EXPECT_EQ(scratch_.Read("out.csv"), "\xEF\xBB\xBF\"a\",\"b\",\"c\",\r\n1,\"x\",2,\r\n3,\"y\",4,\r\n");

    // The store flag off counts rows and changes nothing; on, it writes the same values.
    Database copy = MakeDatabase({1000, 2000, 1001}, {"a", "b", "c"}, 2);
    // Import takes type 0 from row 0 with a limit of 10 rows. The file holds two data rows after
    // its header line, so both calls return 2.
    EXPECT_EQ(copy.ImportCsv(path, 0, 0, 10, false), 2);
    EXPECT_EQ(copy.GetNumber(0, 1, 2), 0);
    EXPECT_EQ(copy.ImportCsv(path, 0, 0, 10, true), 2);
    EXPECT_EQ(copy.Types[0].Rows[0].Numbers, db.Types[0].Rows[0].Numbers);
    EXPECT_EQ(copy.Types[0].Rows[1].Numbers, db.Types[0].Rows[1].Numbers);
    EXPECT_EQ(copy.Types[0].Rows[1].Strings, db.Types[0].Rows[1].Strings);
    EXPECT_TRUE(errors_.errors().empty());

    // Quotes, commas and line breaks inside a value, items of neither kind and negative numbers.
    Database tricky = MakeDatabase({2000, 3500, 1000}, {"名前", "x"}, 1);
    tricky.SetString(0, 0, 0, "say \"hi\", then\r\nbye");
    tricky.SetNumber(0, 0, 2, -5);
    tricky.ExportCsv(path, 0, 0, 1);
    // The header has one cell per item, but the row skips the 3500 item, so -5 lands in the second
    // column. Quotes inside a value are doubled, and the CR LF stays inside the quoted cell.
    EXPECT_EQ(scratch_.Read("out.csv"), "\xEF\xBB\xBF\"名前\",\"x\",\"\",\r\n\"say \"\"hi\"\", then\r\nbye\",-5,\r\n");
    // back has no item names; the import maps cells by item code alone.
    Database back = MakeDatabase({2000, 3500, 1000}, {}, 1);
    EXPECT_EQ(back.ImportCsv(path, 0, 0, 1, true), 1);
    EXPECT_EQ(back.Types[0].Rows[0].Strings[0], "say \"hi\", then\r\nbye");
    // The number lands in column 1, which is the item of neither kind: dropped.
    EXPECT_EQ(back.GetNumber(0, 0, 2), 0);
}

TEST_F(DatabaseCsvTest, ParsesQuotedFieldsAndMarkers) {
    struct Case { const char* what; std::string line; std::string value; };
    const Case kCases[] = {
        {"comma", "\"a,b\",", "a,b"},
        {"doubled quote", "\"say \"\"hi\"\"\",", "say \"hi\""},
        {"line feed", "\"one\ntwo\",", "one\r\ntwo"},
        {"CR LF", "\"one\r\ntwo\",", "one\r\ntwo"},
        {"unquoted", "plain text,", "plain text"},
        {"bytes after the closing quote", "\"x\"junk,", "x"},
        {"unquoted quote", "ab\"c,", "abc"},
        {"marker", std::string("\x01\x03" "AB,", 5), std::string("\x01\x03" "AB", 4)},
        {"marker holding a comma and a quote", std::string("\"\x01\x03,\"\",", 7), std::string("\x01\x03,\"", 4)},
        {"marker cut off by the end", std::string("a\x01\x0F", 3), std::string("a\x01\x0F", 3)},
        {"marker byte last", std::string("a\x01", 2), std::string("a\x01", 2)},
        {"unquoted at the end", "tail", "tail"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Database db = MakeDatabase({2000}, {"s"}, 1);
        // Each case is one data line after the header "s", with type 0, row 0, a limit of 5 and
        // store on. The first cell goes to the single string item: a lone LF becomes CR LF, and
        // bytes after a closing quote or a stray quote are dropped. A 0x01 byte is copied raw
        // together with the bytes the cases show kept with it, so a comma or quote among them
        // neither ends the cell nor closes the quotes.
        EXPECT_EQ(gamedata::ParseDatabaseCsv(db, "\"s\",\n" + c.line, 0, 0, 5, true), 1);
        EXPECT_EQ(db.Types[0].Rows[0].Strings[0], c.value);
    }

    struct NumberCase { const char* field; int32_t value; };
    const NumberCase kNumbers[] = {{" -12abc", -12}, {"abc", 0}, {"+7", 7}, {"99999999999", INT_MAX},
                                   {"-99999999999", INT_MIN}, {"", 0}, {"\t42", 42}};
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(c.field);
        Database db = MakeDatabase({1000}, {"n"}, 1);
        // 99 is set first so the "abc" and empty cases prove the cell is written as 0 rather than
        // skipped. Leading blanks and a sign are taken, text after the digits is ignored, and
        // out-of-range values clamp to INT_MAX or INT_MIN.
        db.SetNumber(0, 0, 0, 99);
        gamedata::ParseDatabaseCsv(db, std::string("h\n") + c.field + ",\n", 0, 0, 5, true);
        EXPECT_EQ(db.GetNumber(0, 0, 0), c.value);
    }
}

TEST_F(DatabaseCsvTest, ACellPastTheTextSizeLimitIsReportedAndKeepsItsText) {
    Database db = MakeDatabase({2000, 2001}, {"s", "t"}, 1);
    db.SetString(0, 0, 0, "old");
    // The first cell is one byte over kMaxScriptTextBytes. It is reported once, with the limit in
    // line1, and the stored "old" is kept while the row still counts.
    const std::string csv = "h\n" + std::string(kMaxScriptTextBytes + 1, 'a') + ",short,\n";
    EXPECT_EQ(gamedata::ParseDatabaseCsv(db, csv, 0, 0, 5, true), 1);
    EXPECT_EQ(db.Types[0].Rows[0].Strings[0], "old");
    EXPECT_EQ(db.Types[0].Rows[0].Strings[1], "short");  // the next cell is read
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_NE(errors_.errors()[0].line1.find(std::to_string(kMaxScriptTextBytes)), std::string::npos);
}

TEST_F(DatabaseCsvTest, CountsRowsWithinTheLimit) {
    Database db = MakeDatabase({1000}, {"n"}, 8);
    const std::string five = "h\n1,\n2,\n3,\n4,\n5,\n";
    EXPECT_EQ(gamedata::ParseDatabaseCsv(db, five, 0, 1, 3, true), 3);
    EXPECT_EQ(db.GetNumber(0, 1, 0), 1);
    EXPECT_EQ(db.GetNumber(0, 3, 0), 3);
    EXPECT_EQ(db.GetNumber(0, 4, 0), 0);
    // A last line with neither newline nor comma still counts, so 6 and 7 go to rows 0 and 1.
    EXPECT_EQ(gamedata::ParseDatabaseCsv(db, "h\n6,\n7", 0, 0, 10, true), 2);
    EXPECT_EQ(db.GetNumber(0, 1, 0), 7);
    // A limit of 0 reads nothing, and a text that is only a header counts 0 rows.
    EXPECT_EQ(gamedata::ParseDatabaseCsv(db, "h\n8,\n", 0, 0, 0, true), 0);
    EXPECT_EQ(gamedata::ParseDatabaseCsv(db, "only a header", 0, 0, 5, true), 0);
    // This 11-byte text has a NUL line after row 9, and the count stops there, so "10," is not
    // counted.
    EXPECT_EQ(gamedata::ParseDatabaseCsv(db, std::string("h\n9,\n\0\n10,\n", 11), 0, 0, 5, true), 1);

    // Rows, types and columns that do not exist are dropped; the count is the file's.
    Database small = MakeDatabase({1000}, {"n"}, 1);
    EXPECT_EQ(gamedata::ParseDatabaseCsv(small, five, 0, 0, 10, true), 5);
    EXPECT_EQ(small.GetDataCount(0), 1);
    EXPECT_EQ(small.GetNumber(0, 0, 0), 1);
    // Type 4 does not exist; nothing is stored, but the count is still 5.
    EXPECT_EQ(gamedata::ParseDatabaseCsv(small, five, 4, 0, 10, true), 5);
    EXPECT_EQ(gamedata::ParseDatabaseCsv(small, "h\n1,2,3,4\n", 0, 0, 10, true), 1);
    // A negative first row still counts all five lines and reports no error.
    EXPECT_EQ(gamedata::ParseDatabaseCsv(small, five, 0, -3, 10, true), 5);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DatabaseCsvTest, TakesTheTextsEncoding) {
    // Each text is detected as UTF-8 (with or without BOM) or as CP932, and DataStringsUtf8
    // records which. The stored string is the same UTF-8 text in every case.
    CodePageIndex = 1;
    struct Case { const char* what; std::string text; int utf8; };
    const Case kCases[] = {
        {"BOM", "\xEF\xBB\xBFh\n\"剣\",\n", 1},
        {"UTF-8 without BOM", "h\n\"剣\",\n", 1},
        {"CP932", "h\n\"\x8C\x95\",\n", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Database db = MakeDatabase({2000}, {"s"}, 1);
        EXPECT_EQ(gamedata::ParseDatabaseCsv(db, c.text, 0, 0, 1, true), 1);
        EXPECT_EQ(DataStringsUtf8, c.utf8);
        EXPECT_EQ(db.Types[0].Rows[0].Strings[0], "剣");
    }
}

TEST_F(DatabaseCsvTest, AMissingFileIsReported) {
    Database db = MakeDatabase({1000}, {"n"}, 1);
    const std::string path = scratch_ / "none.csv";
    // A missing file returns 0 rows and records one error with flushSaveSlots set.
    EXPECT_EQ(db.ImportCsv(path, 0, 0, 5, true), 0);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, "読み込みエラー");
    EXPECT_EQ(errors_.errors()[0].line2, "データファイル " + path + " がありません");
    EXPECT_TRUE(errors_.errors()[0].flushSaveSlots);

    // A file that cannot be made is left alone silently.
    db.ExportCsv(scratch_ / "no/such/folder/out.csv", 0, 0, 1);
    // The count is still 1, so the failed export added no error.
    EXPECT_EQ(errors_.errors().size(), 1u);
}

}  // namespace
