/*
 * Checks ReplayRecord's run-length coding of the per-frame game keys. Codes and Values are
 * parallel lists: codes up to 249 are run lengths of the key bits in Values, 250 is the seed
 * marker and 251 a seed check. RecordFrame extends or closes a run, and PlayFrame consumes runs in
 * place and reports the end through ReplayEnded and the error recorder. ReadSave and WriteSave
 * move the record through SaveBuffer.
 */
#include "state/replay_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "catalog/ui_language.h"
#include "common/random.h"
#include "gamedata/save_buffer.h"
#include "support/error_recorder.h"

namespace {

// One byte per game key, in the order PlayFrame writes them.
struct Frame {
    uint8_t up, down, left, right, confirm, cancel, sub, fourth;
};

Frame Play(ReplayRecord& record) {
    Frame f{};
    record.PlayFrame(f.up, f.down, f.left, f.right, f.confirm, f.cancel, f.sub, f.fourth);
    return f;
}

class ReplayRecordTest : public testing::Test {
protected:
    void SetUp() override {
        // ReplayEnded and SaveReadError are globals the record sets, so each test starts them at
        // 0.
        ReplayEnded = 0;
        SaveReadError = 0;
        UiLanguage = 1;
    }
    void TearDown() override {
        ReplayEnded = 0;
        SaveReadError = 0;
        SaveBuffer::Release();
    }
    ruvo_test::ScopedErrorRecorder errors_;
};

// A new record opens with the seed marker 250 carrying the current random seed.
TEST_F(ReplayRecordTest, StartsWithTheSeedMarker) {
    Random(kRandomSetSeed, 4242);
    const ReplayRecord record;
    EXPECT_EQ(record.Codes, std::vector<uint8_t>{250});
    EXPECT_EQ(record.Values, std::vector<int32_t>{4242});
    EXPECT_EQ(record.RunLength, 0);
}

// The run in progress stays in RunLength until it reaches 240 frames or the keys change. At that
// point its length goes to Codes and its keys to Values.
TEST_F(ReplayRecordTest, RecordsRunLengthsOfAtMost240Frames) {
    ReplayRecord record;
    for (int frame = 0; frame < 239; ++frame) record.RecordFrame(0x11);
    EXPECT_EQ(record.Codes, (std::vector<uint8_t>{250}));
    EXPECT_EQ(record.RunLength, 239);
    record.RecordFrame(0x11);  // the 240th frame closes the run
    EXPECT_EQ(record.Codes, (std::vector<uint8_t>{250, 240}));
    EXPECT_EQ(record.Values.back(), 0x11);
    EXPECT_EQ(record.RunLength, 0);
    record.RecordFrame(0x11);  // frame 241 of the same keys opens a new run
    EXPECT_EQ(record.RunLength, 1);
    record.RecordFrame(0x02);  // a change appends the run in progress
    EXPECT_EQ(record.Codes, (std::vector<uint8_t>{250, 240, 1}));
    EXPECT_EQ(record.Values.back(), 0x11);
    EXPECT_EQ(record.State, 0x02);
    EXPECT_EQ(record.RunLength, 1);
}

// The record holds three frames of 0x11, then two of 0x02. The sixth call finds no entry left, so
// it returns no keys, sets ReplayEnded and reports once. Playing decrements each code down to 0,
// so a record plays only once.
TEST_F(ReplayRecordTest, PlaysRunsThenReportsTheEnd) {
    ReplayRecord record;
    record.Codes = {250, 3, 2};
    record.Values = {777, 0x11, 0x02};
    for (int frame = 0; frame < 3; ++frame) {
        const Frame f = Play(record);
        EXPECT_EQ(f.up, 1);
        EXPECT_EQ(f.confirm, 1);
        EXPECT_EQ(f.down, 0);
    }
    for (int frame = 0; frame < 2; ++frame) {
        const Frame f = Play(record);
        EXPECT_EQ(f.down, 1);
        EXPECT_EQ(f.up + f.confirm, 0);
    }
    EXPECT_EQ(ReplayEnded, 0);
    EXPECT_TRUE(errors_.errors().empty());
    const Frame last = Play(record);
    EXPECT_EQ(last.down + last.up, 0);
    EXPECT_EQ(ReplayEnded, 1);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, "Replay Completed");
    EXPECT_TRUE(errors_.errors()[0].flushSaveSlots);
    EXPECT_EQ(record.FramesPlayed, 6);
    EXPECT_EQ(record.Codes, (std::vector<uint8_t>{250, 0, 0}));  // a record plays once
}

// Zero-length runs and code 252 are passed over. The first frame comes from code 245 with value
// 0x08 (right), which drops to 244 with Cursor on index 3, and code 255 is not reached.
TEST_F(ReplayRecordTest, PlaybackTakesCodesUpTo249AsRunsAndSkipsMarkers) {
    ReplayRecord record;
    record.Codes = {250, 0, 252, 245, 255};
    record.Values = {1, 0x01, 0x01, 0x08, 0x01};
    const Frame f = Play(record);
    EXPECT_EQ(f.right, 1);
    EXPECT_EQ(record.Codes[3], 244);
    EXPECT_EQ(record.Cursor, 3);
}

// Codes at index 0-9 are the marker, a mismatching check at index 1 and eight empty runs. Index 10
// matches the seed 1000. Index 11 mismatches and is reported, but play goes on to index 12.
TEST_F(ReplayRecordTest, SeedChecksFromTheEleventhEntryOnAreReported) {
    Random(kRandomSetSeed, 1000);
    ReplayRecord record;
    record.Codes = {250, 251};  // a mismatching check among the first ten is passed over
    record.Values = {1000, 5};
    for (int i = 0; i < 8; ++i) {
        record.Codes.push_back(0);
        record.Values.push_back(0);
    }
    record.Codes.insert(record.Codes.end(), {251, 251, 1});
    record.Values.insert(record.Values.end(), {1000, 99, 0x10});
    const Frame f = Play(record);
    EXPECT_EQ(f.confirm, 1);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, "Random Seed differs Saved=99 Current=1000");
    EXPECT_EQ(ReplayEnded, 0);
}

// Truncates each int to a byte, so 0xFF and 0xFE can be written as plain ints.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (const int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// A leading byte of 0 means no entries and keeps the record. A leading 1 is followed by a
// little-endian count and then the entries: each is a code byte with a one-byte value, except that
// 250 takes four little-endian bytes, here 0x12345678. That makes 7 bytes for two entries, so 0xEE
// is left unread.
TEST_F(ReplayRecordTest, ReadsBothFormsOfTheSaveSection) {
    ReplayRecord record;
    record.Codes = {250, 7};
    record.Values = {5, 0x01};
    SaveBuffer::AssignForReading(Bytes({0}));
    EXPECT_TRUE(record.ReadSave());
    EXPECT_EQ(SaveBuffer::position, 1);
    EXPECT_EQ(record.Codes, (std::vector<uint8_t>{250, 7}));  // no entries: the record stays

    SaveBuffer::AssignForReading(Bytes({1, 2, 0, 0, 0, 5, 0x10, 250, 0x78, 0x56, 0x34, 0x12, 0xEE}));
    EXPECT_TRUE(record.ReadSave());
    EXPECT_EQ(SaveBuffer::position, 1 + 4 + 7);
    EXPECT_EQ(record.Codes, (std::vector<uint8_t>{5, 250}));
    EXPECT_EQ(record.Values, (std::vector<int32_t>{0x10, 0x12345678}));
    EXPECT_EQ(SaveReadError, 0);
}

// Each truncated section makes ReadSave return false and set SaveReadError. In the cut-off value
// case the codes have already been replaced, as codesAfter shows. A count of 0x7FFFFFFF is far
// beyond the bytes given, and 0xFFFFFFFE reads as -2.
TEST_F(ReplayRecordTest, ATruncatedSectionFailsTheRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> codesAfter;
    };
    const Case kCases[] = {
        {"no bytes", {}, {250}},
        {"count cut off", Bytes({1, 2, 0}), {250}},
        {"count beyond the bytes left", Bytes({1, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0x10}), {250}},
        {"negative count", Bytes({1, 0xFE, 0xFF, 0xFF, 0xFF, 5, 0x10}), {250}},
        {"entry value cut off", Bytes({1, 2, 0, 0, 0, 5, 0x10, 250, 1, 2}), {5, 250}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SaveReadError = 0;
        ReplayRecord record;
        record.Values = {9};
        SaveBuffer::AssignForReading(c.bytes);
        EXPECT_FALSE(record.ReadSave());
        EXPECT_EQ(SaveReadError, 1);
        EXPECT_EQ(record.Codes, c.codesAfter);
    }
}

// WriteSave puts out the single leading byte 0 in both the size pass and the write pass. data[0]
// is set to 0xAA first, to show that the byte really is written.
TEST_F(ReplayRecordTest, WritesNoEntriesInEitherPass) {
    ReplayRecord record;
    SaveBuffer::StartSizePass();
    record.WriteSave();
    ASSERT_EQ(SaveBuffer::position, 1);
    SaveBuffer::StartWritePass(1);
    SaveBuffer::data[0] = 0xAA;
    record.WriteSave();
    EXPECT_EQ(SaveBuffer::position, 1);
    EXPECT_EQ(SaveBuffer::data[0], 0);
}

}  // namespace
