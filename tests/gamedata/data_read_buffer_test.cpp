/*
 * Checks DataBuffer's little-endian reads and length-prefixed strings, conversion of non-UTF-8
 * strings through the code page CodePageIndex selects, and the lasting failure state on damaged
 * input together with CheckCount's bounds. Each test sets the DataStringsUtf8 and CodePageIndex
 * globals it relies on.
 */
#include "gamedata/data_read_buffer.h"

#include <gtest/gtest.h>

#include "common/globals.h"

namespace {

TEST(DataBuffer, ReadsLittleEndianValuesAndStrings) {
    DataStringsUtf8 = 1;
    DataBuffer buffer;
    // String reads a 32-bit length that counts the terminating zero, so 3 yields "ab" and 2 yields
    // "x".
    buffer.Assign({0xFF, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 3, 0, 0, 0, 'a', 'b', 0, 2, 0, 0, 0, 'x', 0});
    EXPECT_EQ(buffer.SignedByte(), -1);
    EXPECT_EQ(buffer.U16(), 0x1234);
    EXPECT_EQ(buffer.I32(), 0x12345678);
    EXPECT_EQ(buffer.String(), "ab");
    EXPECT_EQ(buffer.String(), "x");
    EXPECT_TRUE(buffer.AtEnd());
    EXPECT_FALSE(buffer.Failed());
}

TEST(DataBuffer, ConvertsLegacyStringsFromTheGamesCodePage) {
    DataStringsUtf8 = 0;
    CodePageIndex = 1;
    DataBuffer buffer;
    buffer.Assign({3, 0, 0, 0, 0x83, 0x5C, 0});  // "ソ" in CP932, trail byte 0x5C
    EXPECT_EQ(buffer.String(), "ソ");
    CodePageIndex = 5;
    buffer.Assign({2, 0, 0, 0, 0xFC, 0});  // "ü" in code page 1252
    EXPECT_EQ(buffer.String(), "ü");
    // No fixture here, so the globals are put back by hand for later tests.
    CodePageIndex = 1;
    DataStringsUtf8 = 1;
}

TEST(DataBuffer, DamagedDataFailsAndNeverOverruns) {
    const std::vector<std::vector<uint8_t>> kStrings = {
        {0, 0, 0, 0},                // length 0: below 1
        {0xFF, 0xFF, 0xFF, 0xFF},    // negative length
        {9, 0, 0, 0, 'a'},           // longer than the bytes left
        {1, 0},                      // the length itself cut off
    };
    for (const auto& bytes : kStrings) {
        DataBuffer buffer;
        buffer.Assign(bytes);
        EXPECT_EQ(buffer.String(), "");
        EXPECT_TRUE(buffer.Failed());
        // Once failed, later reads return zero instead of reading on.
        EXPECT_EQ(buffer.I32(), 0);  // stays failed
    }
    DataBuffer buffer;
    buffer.Assign({1, 2, 3, 4, 5, 6, 7, 8});
    // Two items of 4 bytes fit the 8 bytes, three would need 12; a negative count and one whose
    // product overflows are refused as well.
    EXPECT_TRUE(buffer.CheckCount(2, 4));
    EXPECT_FALSE(buffer.CheckCount(3, 4));
    buffer.Assign({1, 2, 3, 4});
    EXPECT_FALSE(buffer.CheckCount(-1, 1));
    buffer.Assign({1, 2, 3, 4});
    EXPECT_FALSE(buffer.CheckCount(INT64_MAX, 4));
}

}  // namespace
