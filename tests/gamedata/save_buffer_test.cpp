/*
 * Tests for SaveBuffer, a block of static state that runs in three modes: a size pass that only
 * moves `position` to count bytes, a write pass that stores into an image of a given size, and
 * reading, where every read checks against `size` and sets `SaveReadError` on failure. The order
 * the writer needs is a size pass, then a write pass sized by its count, then reads from the
 * finished image. Texts carry a length prefix of one, two or four bytes that counts the trailing
 * NUL. A write pass started with a leading offset also tracks whether each later byte was stored
 * exactly once and in order, and keeps the XOR of the bytes it stored. The fixture resets every
 * shared global around each test, because each test leaves state behind.
 */
#include "gamedata/save_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/text.h"
#include "support/noise_bytes.h"

namespace {

class SaveBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Release drops any image a previous test left, so each test starts with no data and
        // position 0.
        SaveBuffer::Release();
        SaveReadError = 0;
        SaveStringsUtf8 = true;
    }
    void TearDown() override {
        SaveBuffer::Release();
        SaveReadError = 0;
        SaveStringsUtf8 = true;
        // The legacy-text test sets the code page, so it is put back to index 1 whatever a test
        // chose.
        CodePageIndex = 1;
    }
    // Runs a section writer as the save writer does: a size pass, then a write pass into an image
    // of exactly the counted size.
    static std::vector<uint8_t> WriteTwice(const std::function<void()>& writer) {
        SaveBuffer::StartSizePass();
        writer();
        // The count the size pass leaves in `position` is the whole image length; in the first
        // test it is 29 bytes.
        const int32_t counted = SaveBuffer::position;
        EXPECT_TRUE(SaveBuffer::data.empty()) << "the size pass stored something";
        SaveBuffer::StartWritePass(static_cast<size_t>(counted));
        writer();
        // The write pass must end exactly where the size pass did, or the two passes disagree on
        // the layout.
        EXPECT_EQ(SaveBuffer::position, counted);
        EXPECT_FALSE(SaveBuffer::writeOverrun);
        // Leaves the buffer out of size-pass mode before the image is copied and the reads that
        // follow.
        SaveBuffer::sizePass = false;
        // Copied out first because Release empties `data`.
        std::vector<uint8_t> image = SaveBuffer::data;
        SaveBuffer::Release();
        return image;
    }
};

TEST_F(SaveBufferTest, BothPassesAgreeAndTheImageReadsBack) {
    const std::vector<uint8_t> block = {9, 8, 7};
    const std::vector<uint8_t> image = WriteTwice([&] {
        SaveBuffer::WriteU8(0xAB);
        SaveBuffer::WriteI16(-2);
        SaveBuffer::WriteI32(0x12345678);
        SaveBuffer::WriteBytes(block);
        SaveBuffer::WriteString16("title");
        SaveBuffer::WriteString32("");
        SaveBuffer::WriteString8("go");
        SaveBuffer::WriteString8("");
    });
    // Multi-byte values are little-endian: -2 as i16 is FE FF, and 0x12345678 is stored as 78 56
    // 34 12. Each text prefix counts its NUL, so "title" gets 6 and the empty text gets 1.
    const std::vector<uint8_t> expected = {
        0xAB, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 9, 8, 7,  //
        6, 0, 't', 'i', 't', 'l', 'e', 0,                    // i16 prefix = length + 1
        1, 0, 0, 0, 0,                                       // an empty text: prefix 1 and its NUL
        3, 'g', 'o', 0,                                      //
        1, 0,
    };
    EXPECT_EQ(image, expected);

    SaveBuffer::AssignForReading(image);
    EXPECT_EQ(SaveBuffer::ReadU8(), 0xAB);
    EXPECT_EQ(SaveBuffer::ReadI16(), -2);
    EXPECT_EQ(SaveBuffer::ReadI32(), 0x12345678);
    std::vector<uint8_t> readBlock(3);
    EXPECT_TRUE(SaveBuffer::ReadBytes(readBlock));
    EXPECT_EQ(readBlock, block);
    EXPECT_EQ(SaveBuffer::ReadString16(), "title");
    // `lastItemSize` holds the prefix of the last text read, which is the stored byte count with
    // the NUL: 5 + 1 for "title".
    EXPECT_EQ(SaveBuffer::lastItemSize, 6);
    EXPECT_EQ(SaveBuffer::ReadString32(), "");
    EXPECT_EQ(SaveBuffer::ReadString8(), "go");
    EXPECT_EQ(SaveBuffer::ReadString8(), "");
    // All 29 bytes are consumed, so nothing was skipped or read twice.
    EXPECT_EQ(SaveBuffer::position, SaveBuffer::size);
    EXPECT_EQ(SaveReadError, 0);
}

TEST_F(SaveBufferTest, AReadPastTheEndFailsWithoutMoving) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<bool()> read;
    };
    std::string text;
    int16_t i16 = 0;
    int32_t i32 = 0;
    uint8_t u8 = 0;
    // Each case holds too few bytes for its read. For example, the string32 prefix 0xFFFFFFFF is
    // -1, the string16 prefix 0x8000 is -32768, and the cut cases promise more bytes than follow.
    const std::vector<Case> kCases = {
        {"u8", {}, [&] { return SaveBuffer::ReadU8(u8); }},
        {"i16", {1}, [&] { return SaveBuffer::ReadI16(i16); }},
        {"i32", {1, 2, 3}, [&] { return SaveBuffer::ReadI32(i32); }},
        {"bytes", {1, 2}, [&] { std::vector<uint8_t> out(3, 0xEE); bool ok = SaveBuffer::ReadBytes(out);
                                // A failed ReadBytes must also zero its output, so a leftover 0xEE
                                // counts as a wrong result here.
                                return ok || out != std::vector<uint8_t>(3, 0); }},
        {"string32 cut", {4, 0, 0, 0, 'a', 'b', 'c'}, [&] { return SaveBuffer::ReadString32(text); }},
        {"string32 negative", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, [&] { return SaveBuffer::ReadString32(text); }},
        {"string16 negative", {0x00, 0x80, 'a'}, [&] { return SaveBuffer::ReadString16(text); }},
        {"string8 cut", {5, 'a', 0}, [&] { return SaveBuffer::ReadString8(text); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SaveReadError = 0;
        SaveBuffer::AssignForReading(c.bytes);
        EXPECT_FALSE(c.read());
        EXPECT_EQ(SaveReadError, 1);
        EXPECT_EQ(SaveBuffer::position, 0);
    }
    // Ending exactly at `size` is fine; `size` counts, not the length of the image.
    SaveReadError = 0;
    SaveBuffer::AssignForReading({1, 2, 3, 4, 5, 6});
    // With `size` 5 over a 6-byte image, the i32 takes bytes 0 to 3 and the u8 takes byte 4. The
    // next u8 returns 0, sets the error and leaves `position` at 5.
    SaveBuffer::size = 5;
    EXPECT_EQ(SaveBuffer::ReadI32(), 0x04030201);
    EXPECT_EQ(SaveBuffer::ReadU8(), 5);
    EXPECT_EQ(SaveReadError, 0);
    EXPECT_EQ(SaveBuffer::ReadU8(), 0);
    EXPECT_EQ(SaveReadError, 1);
    EXPECT_EQ(SaveBuffer::position, 5);
    // A `size` beyond the image never lets a read leave it.
    SaveReadError = 0;
    SaveBuffer::AssignForReading({1, 2});
    // The image is 2 bytes, so the i32 still fails and returns 0 even though `size` claims 100.
    SaveBuffer::size = 100;
    EXPECT_EQ(SaveBuffer::ReadI32(), 0);
    EXPECT_EQ(SaveReadError, 1);
}

// A one-byte prefix can hold at most 255, which is 254 characters plus the NUL. So 255 or 300
// characters are both cut to 254.
TEST_F(SaveBufferTest, OneBytePrefixTextsAreCutToFit) {
    const std::string kFits(254, 'a');
    const std::string kTooLong(300, 'b');
    const std::string kLimit(255, 'c');
    const std::vector<uint8_t> image = WriteTwice([&] {
        SaveBuffer::WriteString8(kFits);
        SaveBuffer::WriteString8(kLimit);
        SaveBuffer::WriteString8(kTooLong);
        SaveBuffer::WriteI32(77);
    });
    // The 254-character text gets prefix 255, the largest the byte holds.
    EXPECT_EQ(image[0], 255);
    SaveBuffer::AssignForReading(image);
    EXPECT_EQ(SaveBuffer::ReadString8(SaveText::kRaw), kFits);
    EXPECT_EQ(SaveBuffer::ReadString8(SaveText::kRaw), kLimit.substr(0, 254));
    EXPECT_EQ(SaveBuffer::ReadString8(SaveText::kRaw), kTooLong.substr(0, 254));
    EXPECT_EQ(SaveBuffer::ReadI32(), 77);  // the fields after a long text stay in step
    EXPECT_EQ(SaveReadError, 0);
}

TEST_F(SaveBufferTest, LegacyTextsAreConvertedButAdvanceByTheStoredCount) {
    CodePageIndex = 1;
    const std::string stored = Utf8ToLocale("ゲーム", LocaleNames[1]);  // 6 bytes in CP932
    ASSERT_EQ(stored.size(), 6u);
    const std::vector<uint8_t> image = WriteTwice([&] {
        SaveBuffer::WriteString16(stored);
        SaveBuffer::WriteString8(stored);
        SaveBuffer::WriteU8(42);
    });
    SaveStringsUtf8 = false;
    SaveBuffer::AssignForReading(image);
    EXPECT_EQ(SaveBuffer::ReadString16(), "ゲーム");
    // The stored bytes set both the size and the step: 6 CP932 bytes plus NUL give 7, and
    // `position` moves to 9 (2 + 7). It does not move by the length of the converted UTF-8 text.
    EXPECT_EQ(SaveBuffer::lastItemSize, 7);
    EXPECT_EQ(SaveBuffer::position, 9);
    EXPECT_EQ(SaveBuffer::ReadString8(SaveText::kRaw), stored);  // move-route texts stay raw
    EXPECT_EQ(SaveBuffer::ReadU8(), 42);
    // Text read up to its first NUL; the rest of the stored bytes is stepped over.
    SaveStringsUtf8 = true;
    // Prefix 5 covers 'a', NUL, 'z', 'z', NUL. The text stops at the first NUL, but the read still
    // moves 4 + 5 bytes, to the 9.
    SaveBuffer::AssignForReading({5, 0, 0, 0, 'a', 0, 'z', 'z', 0, 9});
    EXPECT_EQ(SaveBuffer::ReadString32(), "a");
    EXPECT_EQ(SaveBuffer::ReadU8(), 9);
}

// The i32 would cover bytes 1 to 4 of a 3-byte image. None of it is stored, not even the part that
// fits, yet `position` still advances to 5.
TEST_F(SaveBufferTest, AWritePassThatOutrunsItsImageStoresNothingOutside) {
    SaveBuffer::StartWritePass(3);
    SaveBuffer::WriteU8(1);
    SaveBuffer::WriteI32(-1);  // would end at 5
    EXPECT_TRUE(SaveBuffer::writeOverrun);
    EXPECT_EQ(SaveBuffer::position, 5);
    EXPECT_EQ(SaveBuffer::data, (std::vector<uint8_t>{1, 0, 0}));
}

// A write pass into unfilled memory: the bytes before its start are zero whatever the kept
// memory held, and its image counts as whole only when every byte after them was stored once,
// in order.
TEST_F(SaveBufferTest, AnUnfilledWritePassIsWholeOnlyWhenItStoredEveryByteInOrder) {
    struct Case {
        const char* name;
        std::function<void()> write;  // into an image of 4 bytes after a start of 2
        bool whole;
    };
    // Each write targets bytes 2 to 5. "Stepped over" never stores byte 4. "Written twice" stores
    // byte 3 twice and never stores byte 5. "Moved after" stores every byte but leaves `position`
    // changed after its last store.
    const std::vector<Case> kCases = {
        {"every byte", [] { SaveBuffer::WriteI16(0x0201); SaveBuffer::WriteU8(3); SaveBuffer::WriteU8(4); }, true},
        {"one short", [] { SaveBuffer::WriteI16(0x0201); SaveBuffer::WriteU8(3); }, false},
        {"past the end", [] { SaveBuffer::WriteI16(0x0201); SaveBuffer::WriteI16(0x0403); SaveBuffer::WriteU8(5); }, false},
        {"a byte stepped over",
         [] { SaveBuffer::WriteI16(0x0201); SaveBuffer::position += 1; SaveBuffer::WriteU8(4); }, false},
        {"a byte written twice, one never",
         [] { SaveBuffer::WriteI16(0x0201); SaveBuffer::position -= 1; SaveBuffer::WriteI16(0x0302);
              SaveBuffer::position += 1; }, false},
        {"position moved after the last store",
         [] { SaveBuffer::WriteI32(0x04030201); SaveBuffer::position = 6; SaveBuffer::position = 2; }, false},
        {"nothing", [] {}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The kept memory holds bytes of an earlier image.
        SaveBuffer::StartWritePass(16);
        // Filling with 0xA5 makes any reused byte visible. Zeros in bytes 0 and 1 then show that
        // the whole pass clears its leading bytes.
        std::fill(SaveBuffer::data.begin(), SaveBuffer::data.end(), uint8_t{0xA5});
        SaveBuffer::Release();

        SaveBuffer::StartWholeWritePass(6, 2);
        ASSERT_EQ(SaveBuffer::data.size(), 6u);
        EXPECT_EQ(SaveBuffer::data[0], 0);
        EXPECT_EQ(SaveBuffer::data[1], 0);
        EXPECT_EQ(SaveBuffer::position, 2);
        c.write();
        EXPECT_EQ(SaveBuffer::WroteWholeImage(), c.whole);
        if (c.whole) {
            EXPECT_EQ(SaveBuffer::data, (std::vector<uint8_t>{0, 0, 1, 2, 3, 4}));
            // Only the stored bytes count, not the two zeroed leading ones: 1 ^ 2 ^ 3 ^ 4 is 4.
            EXPECT_EQ(SaveBuffer::storedXor, 1 ^ 2 ^ 3 ^ 4);
        }
        SaveBuffer::Release();
    }
    // A size pass never counts as a whole image.
    SaveBuffer::StartSizePass();
    EXPECT_FALSE(SaveBuffer::WroteWholeImage());
}

// The XOR of the bytes a write pass stored, short stores and long ones (taken part by part)
// alike, is the XOR of its image.
TEST_F(SaveBufferTest, AWritePassKeepsTheXorOfWhatItStored) {
    // The writes mix short values, a 64-byte span, the full 100000-byte block and a 16385-byte
    // span at offset 7, so long stores of odd lengths and starts are folded in.
    const std::vector<uint8_t> block = ruvo_test::NoiseBytes(100000, 3);
    const auto writer = [&] {
        SaveBuffer::WriteU8(0x5A);
        SaveBuffer::WriteI32(0x12345678);
        SaveBuffer::WriteString32("some text");
        SaveBuffer::WriteBytes(std::span(block).first(64));
        SaveBuffer::WriteBytes(block);
        SaveBuffer::WriteBytes(std::span(block).subspan(7, 16385));
        SaveBuffer::WriteI16(-3);
    };
    // Both passes start at 3, so the counted `position` already includes the three leading bytes
    // and serves as the full image size.
    SaveBuffer::StartSizePass(3);
    writer();
    const auto counted = static_cast<size_t>(SaveBuffer::position);
    SaveBuffer::StartWholeWritePass(counted, 3);
    writer();
    ASSERT_TRUE(SaveBuffer::WroteWholeImage());
    // The leading bytes are zero, so the XOR of the stored bytes equals the XOR of the whole
    // image.
    EXPECT_EQ(SaveBuffer::storedXor, XorOfBytes(SaveBuffer::data));
    // Lengths on either side of 64, taken from offset 5, check XorOfBytes against a plain
    // byte-by-byte fold.
    for (size_t length : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}}) {
        uint8_t folded = 0;
        for (size_t i = 0; i < length; ++i) folded ^= block[5 + i];
        EXPECT_EQ(XorOfBytes(std::span(block).subspan(5, length)), folded) << length;
    }
}

}  // namespace
