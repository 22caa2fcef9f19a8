/*
 * Tests how common events are loaded into the global CommonEvents list, both from CommonEvent.dat
 * and from separate .common files. The test writers build the bytes, and the fixture puts them in
 * a scratch game folder. The fixture swaps the process-exit hook for a recorder and fakes message
 * boxes, so a failed load shows up as a recorded box or exit code and the test run goes on. The
 * cases cover each stored form, level marks that end a record early, unknown marks, damaged
 * records and counts, every truncation, and inserting .common records at an index. Before and
 * after each test the list is reset to one default event.
 */
#include "common/process_exit.h"
#include "gamedata/common_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "platform/files/game_folder.h"
#include "support/common_event_writer.h"
#include "support/error_recorder.h"
#include "support/event_writer.h"
#include "support/fake_message_box.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::CommonEventDatOptions;
using ruvo_test::CommonEventRecordOptions;
using ruvo_test::DataFileBodyWriter;
using ruvo_test::MakeCommonEvent;
using ruvo_test::WriteCommonEventDat;
using ruvo_test::WriteCommonEventFile;

// Holds the codes that RecordExit receives in place of a real process exit. SetUp clears it, so
// each test sees only its own exits.
std::vector<int> gExitCodes;
void RecordExit(int code) { gExitCodes.push_back(code); }

// Options with some fields set.
template <class Set>
CommonEventDatOptions Dat(Set set) {
    // The kind letter is set before `set` runs, so a case can still override it. 'C' is also the
    // letter the tests pass to WrapDataFile for hand-built bodies.
    CommonEventDatOptions options;
    options.wrap.kindLetter = 'C';
    set(options);
    return options;
}
template <class Set>
CommonEventRecordOptions Record(Set set) {
    // Unlike Dat, this presets nothing; every record option not touched by `set` keeps its
    // default.
    CommonEventRecordOptions options;
    set(options);
    return options;
}

// Converts bytes to a string because ScratchFolder::Put takes the file contents as a string.
std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The box text expected when the version or end byte is of another kind, or a level mark is
// unknown. It goes through TranslateText, as the loader's text does, so it matches under any
// active catalog.
const char* VersionText() {
    return TranslateText(
        u"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。");
}

// boxes_ is declared before scopedBoxes_, which refers to it, so it is built first and destroyed
// last. Tests reset recorded boxes by assigning a fresh FakeMessageBox to boxes_, and the service
// keeps pointing at that same object.
class CommonEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetGameFolder(game_.Path());
        gExitCodes.clear();
        // The previous hook is kept so TearDown can put it back; with RecordExit installed, a
        // fatal load returns to the test instead of ending the run.
        previousHook_ = SetProcessExitHook(&RecordExit);
        // Starting from one default event lets tests check whether a failed load left the list
        // alone.
        CommonEvents.assign(1, CommonEvent());
    }
    void TearDown() override {
        SetProcessExitHook(previousHook_);
        CommonEvents.assign(1, CommonEvent());
        // Resets the global string flag that a load may change, for example the legacy-string
        // .common file, so the next test starts from 0.
        DataStringsUtf8 = 0;
    }
    // Puts a CommonEvent.dat into the basic data folder and loads it.
    bool LoadDat(const std::vector<uint8_t>& file) {
        // Written under Data/, but LoadCommonEvents takes a path relative to Data/. The full Data/
        // path is what the damaged-file box names, as DamagedText shows.
        game_.Put("Data/BasicData/CommonEvent.dat", Bytes(file));
        return LoadCommonEvents("BasicData/CommonEvent.dat");
    }
    std::string DamagedText() const {
        return FormatText(TranslateText(u"コモンイベントファイル \"%s\"が破損しています。"),
                          "Data/BasicData/CommonEvent.dat");
    }
    // The id is not compared, because the loader numbers records by position (see
    // IdsFollowThePosition). Of the commands, only the count, the first one's strings and the end
    // marker in the last one's first int argument are checked.
    static void ExpectSameRecord(const CommonEvent& read, const CommonEvent& written) {
        EXPECT_EQ(read.name, written.name);
        EXPECT_EQ(read.trigger, written.trigger);
        EXPECT_EQ(read.conditionVar, written.conditionVar);
        EXPECT_EQ(read.conditionValue, written.conditionValue);
        EXPECT_EQ(read.numberArgCount, written.numberArgCount);
        EXPECT_EQ(read.stringArgCount, written.stringArgCount);
        ASSERT_EQ(read.commands.size(), written.commands.size());
        EXPECT_EQ(read.commands[0].stringArgs, written.commands[0].stringArgs);
        EXPECT_EQ(read.commands.back().intArgs[0], kEndMarker);
        EXPECT_EQ(read.extraBytes, written.extraBytes);
        EXPECT_EQ(read.memo, written.memo);
        EXPECT_EQ(read.argNames, written.argNames);
        EXPECT_EQ(read.argKinds, written.argKinds);
        EXPECT_EQ(read.argChoiceTexts, written.argChoiceTexts);
        EXPECT_EQ(read.argChoiceValues, written.argChoiceValues);
        EXPECT_EQ(read.argDefaults, written.argDefaults);
        EXPECT_EQ(read.extraInt, written.extraInt);
        EXPECT_EQ(read.selfVarNames, written.selfVarNames);
        EXPECT_EQ(read.extraText1, written.extraText1);
        EXPECT_EQ(read.extraText2, written.extraText2);
        EXPECT_EQ(read.returnVariable, written.returnVariable);
    }

    ruvo_test::ScratchFolder game_;
    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService scopedBoxes_{boxes_};
    ruvo_test::ScopedErrorRecorder errors_;

private:
    // Restored in TearDown, so later tests get the process-exit behaviour they started with.
    ProcessExitHook previousHook_ = nullptr;
};

TEST_F(CommonEventTest, DefaultsAsTheListStartsWith) {
    const CommonEvent event;
    // These defaults matter later. Stored lists shorter than 11 names, 10 choice lists or 5
    // defaults are padded up to these sizes.
    EXPECT_EQ(event.trigger, 0x20);
    EXPECT_EQ(event.conditionVar, 2000000);
    EXPECT_EQ(event.returnVariable, -1);
    EXPECT_EQ(event.commands.size(), 1u);
    EXPECT_EQ(event.extraBytes, std::vector<uint8_t>{0});
    EXPECT_EQ(event.argNames.size(), 11u);
    EXPECT_EQ(event.argKinds, std::vector<uint8_t>(10, 0));
    EXPECT_EQ(event.argChoiceTexts.size(), 10u);
    EXPECT_EQ(event.argChoiceValues.size(), 10u);
    EXPECT_EQ(event.argDefaults, std::vector<int32_t>(5, 0));
    EXPECT_EQ(event.selfVarNames.size(), 100u);
}

TEST_F(CommonEventTest, LoadsEveryStoredForm) {
    const std::vector<CommonEvent> written = {MakeCommonEvent(0, "歩く"), MakeCommonEvent(1, "走る", 5)};
    struct Case {
        const char* what;
        CommonEventDatOptions options;
    };
    const Case kCases[] = {
        {"plain UTF-8", {}},
        {"plain CP932", Dat([](auto& o) { o.wrap.utf8 = false; })},
        {"scrambled", Dat([](auto& o) { o.wrap.form = DataFileForm::kScrambled, o.wrap.seeds = {9, 8, 7}; })},
        {"counted", Dat([](auto& o) {
             o.wrap.form = DataFileForm::kCounted, o.wrap.seeds = {1, 0, 0}, o.wrap.countedBytes = {5, 5, 5};
         })},
        {"version 0xCA, trailer 0x8F", Dat([](auto& o) { o.version = 0xCA, o.trailer = 0x8F; })},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Three old events beforehand, and exactly two after, show that a .dat load replaces the
        // list instead of merging into it.
        CommonEvents.assign(3, MakeCommonEvent(9, "old"));
        ASSERT_TRUE(LoadDat(WriteCommonEventDat(written, c.options)));
        ASSERT_EQ(CommonEvents.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(CommonEvents[i].id, static_cast<int32_t>(i));
            ExpectSameRecord(CommonEvents[i], written[i]);
        }
        EXPECT_TRUE(boxes_.shown().empty());
        EXPECT_TRUE(gExitCodes.empty());
        // After a successful load the shared read buffer is emptied, so the file's bytes are not
        // kept.
        EXPECT_TRUE(DataReadBuffer.Bytes().empty());  // released
    }
}

TEST_F(CommonEventTest, RecordsEndAtTheirLevelMark) {
    // The first record ends with 0x8E after its memo, the second goes up to 0x92; both are read
    // into default records.
    const CommonEvent first = MakeCommonEvent(0, "one");
    const CommonEvent second = MakeCommonEvent(1, "two");
    DataFileBodyWriter body;
    // The body is a leading version byte, a record count, the records, then a trailing end byte.
    // This body uses 0x91 at both ends, and the other tests use 0x90.
    body.Byte(0x91).I32(2);
    ruvo_test::WriteCommonEventRecord(body, first, Record([](auto& o) { o.levels = 1; }));
    // Level 5 is the full record, so only the second one reaches its return variable 15. The first
    // stops after level 1 and keeps the defaults for everything later.
    ruvo_test::WriteCommonEventRecord(body, second, Record([](auto& o) { o.levels = 5; }));
    body.Byte(0x91);
    ASSERT_TRUE(LoadDat(ruvo_test::WrapDataFile(body.Bytes(), DataFileForm::kPlain, 'C', true)));
    ASSERT_EQ(CommonEvents.size(), 2u);
    EXPECT_EQ(CommonEvents[0].memo, "メモ");
    EXPECT_EQ(CommonEvents[0].returnVariable, -1);
    EXPECT_EQ(CommonEvents[0].selfVarNames, std::vector<std::string>(100));
    EXPECT_EQ(CommonEvents[0].argNames, std::vector<std::string>(11));
    EXPECT_EQ(CommonEvents[1].returnVariable, 15);
    EXPECT_TRUE(boxes_.shown().empty());

    // Levels 2 to 4 as the last one.
    for (const int levels : {2, 3, 4}) {
        SCOPED_TRACE(levels);
        CommonEvents.assign(1, CommonEvent());
        // With levels 2 to 4, extraInt 44 appears from level 3 and extraText1 from level 4. The
        // return variable stays -1 because it is only reached at level 5.
        ASSERT_TRUE(LoadDat(WriteCommonEventDat({second}, Dat([levels](auto& o) { o.record.levels = levels; }))));
        EXPECT_EQ(CommonEvents[0].argDefaults, second.argDefaults);
        EXPECT_EQ(CommonEvents[0].extraInt, levels >= 3 ? 44 : 0);
        EXPECT_EQ(CommonEvents[0].extraText1, levels >= 4 ? "extra1" : "");
        EXPECT_EQ(CommonEvents[0].extraText2, "");
        EXPECT_EQ(CommonEvents[0].returnVariable, -1);
    }
}

TEST_F(CommonEventTest, ReadsTheStoredListsOverTheirDefaults) {
    CommonEvent event = MakeCommonEvent(0, "lists");
    event.argNames = {"a", "b"};         // fewer than 11: the rest stay empty
    event.argKinds = {4};                // exactly as stored
    event.argChoiceTexts = {{"x"}};      // fewer than 10
    event.argChoiceValues.assign(12, {1});  // more than 10
    event.argDefaults = {3};
    event.extraBytes.clear();            // no memo stored
    // No memo is stored below, so this preset memo on the one existing default event survives the
    // load.
    CommonEvents[0].memo = "kept";
    ASSERT_TRUE(LoadDat(WriteCommonEventDat({event})));
    const CommonEvent& read = CommonEvents[0];
    EXPECT_EQ(read.argNames, (std::vector<std::string>{"a", "b", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(read.argKinds, std::vector<uint8_t>{4});
    EXPECT_EQ(read.argChoiceTexts.size(), 10u);
    EXPECT_EQ(read.argChoiceTexts[0], std::vector<std::string>{"x"});
    EXPECT_EQ(read.argChoiceValues, std::vector<std::vector<int32_t>>(12, {1}));
    EXPECT_EQ(read.argDefaults, (std::vector<int32_t>{3, 0, 0, 0, 0}));
    EXPECT_TRUE(read.extraBytes.empty());
    EXPECT_EQ(read.memo, "kept");
}

TEST_F(CommonEventTest, UnknownLevelMarksShowTheVersionMessage) {
    struct Case {
        const char* what;
        CommonEventRecordOptions record;
        int32_t returnVariable;  // what the record reaches
        int32_t extraInt;
    };
    // The load still succeeds (EXPECT_TRUE below) and shows one version box. The record's reach
    // depends on where the unknown mark sits, as each case's expected returnVariable and extraInt
    // show.
    const Case kCases[] = {
        // At step 12 the record goes on as if the mark announced level 2.
        {"0x93 after level 1", Record([](auto& o) { o.markAfterLevel[0] = 0x93; }), 15, 44},
        // Later, the record ends there.
        {"0x93 at step 18", Record([](auto& o) { o.levels = 2, o.markAfterLevel[1] = 0x93; }), -1, 0},
        {"0x8E at step 21", Record([](auto& o) { o.levels = 3, o.markAfterLevel[2] = 0x8E; }), -1, 44},
        {"0x8F at step 23", Record([](auto& o) { o.levels = 4, o.markAfterLevel[3] = 0x8F; }), -1, 44},
        {"0x93 as the final mark", Record([](auto& o) { o.markAfterLevel[4] = 0x93; }), 15, 44},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CommonEvents.assign(1, CommonEvent());
        boxes_ = FakeMessageBox();
        std::vector<uint8_t> body;
        DataFileBodyWriter out;
        // The minimal wrapper around one record: a version byte 0x90, a count of 1, then the same
        // byte as the end byte.
        out.Byte(0x90).I32(1);
        ruvo_test::WriteCommonEventRecord(out, MakeCommonEvent(0, "v"), c.record);
        out.Byte(0x90);
        EXPECT_TRUE(LoadDat(ruvo_test::WrapDataFile(out.Bytes(), DataFileForm::kPlain, 'C', true)));
        ASSERT_EQ(boxes_.shown().size(), 1u);
        EXPECT_EQ(boxes_.shown()[0].text, VersionText());
        EXPECT_EQ(boxes_.shown()[0].caption, TranslateText(u"読み込み失敗"));
        EXPECT_EQ(CommonEvents[0].returnVariable, c.returnVariable);
        EXPECT_EQ(CommonEvents[0].extraInt, c.extraInt);
    }
}

TEST_F(CommonEventTest, DamagedRecordsFailWithTheErrorBox) {
    struct Case {
        const char* what;
        CommonEventRecordOptions record;
    };
    // A zero byte where a start or level mark belongs counts as damage, not as another version:
    // the load fails with the "Error" box.
    const Case kCases[] = {
        {"start mark 0", Record([](auto& o) { o.startMark = 0; })},
        {"level mark 0 at step 12", Record([](auto& o) { o.markAfterLevel[0] = 0; })},
        {"level mark 0 at step 18", Record([](auto& o) { o.markAfterLevel[1] = 0; })},
        {"level mark 0 at step 21", Record([](auto& o) { o.markAfterLevel[2] = 0; })},
        {"level mark 0 at step 23", Record([](auto& o) { o.markAfterLevel[3] = 0; })},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        boxes_ = FakeMessageBox();
        // Three records, the second damaged: the first stays loaded.
        DataFileBodyWriter out;
        out.Byte(0x90).I32(3);
        ruvo_test::WriteCommonEventRecord(out, MakeCommonEvent(0, "good"));
        ruvo_test::WriteCommonEventRecord(out, MakeCommonEvent(77, "bad"), c.record);
        ruvo_test::WriteCommonEventRecord(out, MakeCommonEvent(2, "after"));
        out.Byte(0x90);
        EXPECT_FALSE(LoadDat(ruvo_test::WrapDataFile(out.Bytes(), DataFileForm::kPlain, 'C', true)));
        ASSERT_EQ(boxes_.shown().size(), 1u);
        EXPECT_EQ(boxes_.shown()[0].text, DamagedText());
        EXPECT_EQ(boxes_.shown()[0].caption, "Error");
        EXPECT_EQ(CommonEvents[0].name, "good");
        // The damaged record was written with id 77, yet slot 1 still has id 1. Its slot is
        // assigned before the damage is found.
        EXPECT_EQ(CommonEvents[1].id, 1);  // ids stay indexes, also of the damaged record
    }

    // Commands: a count of 0 cannot carry the end marker; a count beyond the bytes is damaged too.
    for (const int32_t count : {0, -1, 1 << 30}) {
        boxes_ = FakeMessageBox();
        DataFileBodyWriter out;
        // A minimal hand-built record up to its name "n" and then the command count under test.
        // The 40 bytes of 0x8E ensure bytes still follow the count.
        out.Byte(0x90).I32(1).Byte(1).I32(0).Byte(0).I32(0).I32(0).Byte(0).Byte(0).String("n").I32(count);
        out.Raw(std::vector<uint8_t>(40, 0x8E));
        EXPECT_FALSE(LoadDat(ruvo_test::WrapDataFile(out.Bytes(), DataFileForm::kPlain, 'C', true)));
        EXPECT_EQ(boxes_.shown().size(), 1u);
    }
}

// Each failure refuses the game, so each tells the user why: a version or end byte of another
// kind is another version of the data; a file that ends early, down to one of the header alone,
// is damaged.
TEST_F(CommonEventTest, WrongVersionTrailerOrCountFail) {
    const std::vector<CommonEvent> events = {MakeCommonEvent(0, "a")};
    const std::vector<uint8_t> whole = WriteCommonEventDat(events);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool damaged;
    };
    // In the default plain form the first 10 bytes are the header and byte 11 the version. Cuts at
    // 9, 10 and 11 bytes all end before the count, and each counts as damage, not as another
    // version.
    const Case kCases[] = {
        {"other version", WriteCommonEventDat(events, Dat([](auto& o) { o.version = 0x92; })), false},
        {"other end byte", WriteCommonEventDat(events, Dat([](auto& o) { o.trailer = 0xC9; })), false},
        {"header alone", std::vector<uint8_t>(whole.begin(), whole.begin() + 10), true},
        {"header and version", std::vector<uint8_t>(whole.begin(), whole.begin() + 11), true},
        {"header cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 9), true},
        {"end byte missing", std::vector<uint8_t>(whole.begin(), whole.end() - 1), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        boxes_ = FakeMessageBox();
        EXPECT_FALSE(LoadDat(c.file));
        ASSERT_EQ(boxes_.shown().size(), 1u);
        EXPECT_EQ(boxes_.shown()[0].text, c.damaged ? DamagedText() : std::string(VersionText()));
    }
    boxes_ = FakeMessageBox();

    // A count that the file cannot hold: damaged, and the list is left alone.
    CommonEvents.assign(4, CommonEvent());
    DataFileBodyWriter out;
    // A count of 0x7FFFFFFF followed by only 100 bytes is refused before the list is resized, so
    // the four events stay.
    out.Byte(0x90).I32(0x7FFFFFFF).Raw(std::vector<uint8_t>(100, 1));
    EXPECT_FALSE(LoadDat(ruvo_test::WrapDataFile(out.Bytes(), DataFileForm::kPlain, 'C', true)));
    EXPECT_EQ(CommonEvents.size(), 4u);
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, DamagedText());

    // Count 0: an empty list and success.
    EXPECT_TRUE(LoadDat(WriteCommonEventDat({})));
    EXPECT_TRUE(CommonEvents.empty());
}

TEST_F(CommonEventTest, IdsFollowThePosition) {
    ASSERT_TRUE(LoadDat(WriteCommonEventDat({MakeCommonEvent(5, "a"), MakeCommonEvent(6, "b"), MakeCommonEvent(7, "c")})));
    ASSERT_EQ(CommonEvents.size(), 3u);
    EXPECT_EQ(CommonEvents[2].id, 2);
    EXPECT_EQ(CommonEvents[2].name, "c");
}

TEST_F(CommonEventTest, MissingFileShowsTheReadError) {
    EXPECT_FALSE(LoadCommonEvents("BasicData/CommonEvent.dat"));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    // The read error's text, then the file that is missing.
    const std::string& text = boxes_.shown()[0].text;
    EXPECT_TRUE(text.starts_with(TranslateText(u"コモンイベントデータの読み込みに失敗しました"))) << text;
    EXPECT_NE(text.find("Data/BasicData/CommonEvent.dat"), std::string::npos) << text;
    EXPECT_EQ(boxes_.shown()[0].caption, TranslateText(u"読み込みエラー"));
    EXPECT_EQ(CommonEvents.size(), 1u);
}

TEST_F(CommonEventTest, AFailedSumCheckEndsTheProcess) {
    const CommonEventDatOptions options = Dat([](auto& o) {
        // A scrambled file whose check sum does not match records exit code 1 and one error.
        // Because RecordExit returns, LoadDat then reports false.
        o.wrap.form = DataFileForm::kScrambled, o.wrap.seeds = {1, 2, 3}, o.wrap.correctSum = false;
    });
    EXPECT_FALSE(LoadDat(WriteCommonEventDat({MakeCommonEvent(0, "a")}, options)));
    EXPECT_EQ(gExitCodes, std::vector<int>{1});
    EXPECT_EQ(errors_.errors().size(), 1u);
}

TEST_F(CommonEventTest, CommonFilesInsertAndGrowTheList) {
    CommonEvents.assign(5, MakeCommonEvent(0, "existing"));
    game_.Put("Data/three.common",
              Bytes(WriteCommonEventFile({MakeCommonEvent(0, "x"), MakeCommonEvent(0, "y"), MakeCommonEvent(0, "ぜ")})));
    // Inserting 3 records at index 10 into a list of 5 grows it to 13. Slots 5 to 9 become default
    // records, and every id is renumbered to its position.
    EXPECT_EQ(LoadCommonEventFile("Data/three.common", 10), 3);
    ASSERT_EQ(CommonEvents.size(), 13u);
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(CommonEvents[i].id, static_cast<int32_t>(i));
    EXPECT_EQ(CommonEvents[4].name, "existing");
    EXPECT_EQ(CommonEvents[7].name, "");  // a default record
    EXPECT_EQ(CommonEvents[7].returnVariable, -1);
    EXPECT_EQ(CommonEvents[10].name, "x");
    EXPECT_EQ(CommonEvents[12].name, "ぜ");
    ExpectSameRecord(CommonEvents[11], MakeCommonEvent(0, "y"));

    // Overwriting inside the list, legacy strings.
    game_.Put("Data/legacy.common", Bytes(WriteCommonEventFile({MakeCommonEvent(0, "ソ")}, false)));
    // An index inside the list overwrites in place without growing it. The `false` argument makes
    // the writer store legacy strings, which still read back as "ソ".
    EXPECT_EQ(LoadCommonEventFile("Data/legacy.common", 1), 1);
    EXPECT_EQ(CommonEvents.size(), 13u);
    EXPECT_EQ(CommonEvents[1].name, "ソ");
    EXPECT_EQ(CommonEvents[1].id, 1);
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(CommonEventTest, CommonFilesRefuseWhatTheyCannotLoad) {
    // Four zero bytes where the magic belongs, then filler.
    game_.Put("Data/zero.common", std::string(4, '\0').append(40, '\1'));
    game_.Put("Data/good.common", Bytes(WriteCommonEventFile({MakeCommonEvent(0, "x")})));
    std::vector<uint8_t> huge = WriteCommonEventFile({MakeCommonEvent(0, "x")});
    // Overwrites two bytes of the count that follows the four-byte magic, so it claims far more
    // records than the file holds.
    huge[4] = 0xFF;
    huge[7] = 0x7F;
    game_.Put("Data/huge.common", Bytes(huge));
    game_.Put("outside.common", Bytes(WriteCommonEventFile({MakeCommonEvent(0, "x")})));
    struct Case {
        const char* path;
        int32_t insertIndex;
    };
    const Case kCases[] = {
        {"Data/zero.common", 0},       // wrong magic
        {"Data/none.common", 0},       // missing
        {"Data/good.common", -1},      // negative index
        {"Data/huge.common", 0},       // count beyond the bytes
        {"Data/good.common", INT32_MAX},  // the index and the count overflow
        {"../outside.common", 0},      // outside the game folder
        {"/etc/passwd", 0},
    };
    // Each refused .common load returns -1, leaves this two-event list unchanged and shows no box
    // (checked after the loop).
    CommonEvents.assign(2, MakeCommonEvent(0, "before"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoadCommonEventFile(c.path, c.insertIndex), -1);
        EXPECT_EQ(CommonEvents.size(), 2u);
        EXPECT_EQ(CommonEvents[1].name, "before");
    }
    EXPECT_TRUE(boxes_.shown().empty());

    // A damaged record stops the load; the records before it stay.
    DataFileBodyWriter out;
    // A .common file is the magic as a 32-bit value, then the record count, then the records.
    out.I32(0x030C386D).I32(2);
    ruvo_test::WriteCommonEventRecord(out, MakeCommonEvent(0, "first"));
    ruvo_test::WriteCommonEventRecord(out, MakeCommonEvent(55, "second"),
                                      Record([](auto& o) { o.markAfterLevel[0] = 0; }));
    game_.Put("Data/damaged.common", Bytes(out.Bytes()));
    // The first record has already been stored at index 0 when the second proves damaged. Slot 1
    // keeps its position id even though that record was written with 55.
    EXPECT_EQ(LoadCommonEventFile("Data/damaged.common", 0), -1);
    EXPECT_EQ(CommonEvents[0].name, "first");
    EXPECT_EQ(CommonEvents[1].id, 1);
}

TEST_F(CommonEventTest, EveryTruncationFailsCleanly) {
    const std::vector<CommonEvent> events = {MakeCommonEvent(0, "a", 3), MakeCommonEvent(1, "b")};
    const std::vector<uint8_t> dat = WriteCommonEventDat(
        events, Dat([](auto& o) { o.wrap.form = DataFileForm::kScrambled, o.wrap.seeds = {3, 1, 4}; }));
    for (size_t length = 0; length < dat.size(); ++length) {
        SCOPED_TRACE(length);
        // Assigns the bytes straight to the read buffer and calls the reader, skipping the file,
        // so every prefix is tried without disk access.
        DataReadBuffer.Assign(std::vector<uint8_t>(dat.begin(), dat.begin() + length));
        // Even a cut scrambled file must fail without reaching the process exit; gExitCodes is
        // checked empty at the end.
        EXPECT_FALSE(gamedata::ReadCommonEventData("CommonEvent.dat"));
    }
    const std::vector<uint8_t> file = WriteCommonEventFile(events);
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        DataReadBuffer.Assign(std::vector<uint8_t>(file.begin(), file.begin() + length));
        EXPECT_EQ(gamedata::ReadCommonEventFile(0), -1);
    }
    DataReadBuffer.Assign(file);
    // The whole file reads back both records, which shows the prefixes failed because they were
    // cut and not because of how they were built.
    EXPECT_EQ(gamedata::ReadCommonEventFile(0), 2);
    EXPECT_TRUE(gExitCodes.empty());
}

}  // namespace
