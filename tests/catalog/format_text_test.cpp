/*
 * Tests fix what FormatText produces: printf-style conversions with flags, widths and precisions,
 * a percent sign that starts no conversion being dropped, and missing or mismatched arguments
 * giving empty text, zero or the argument's own digits instead of failing.
 */
#include "catalog/format_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(FormatText, ConversionsTheCatalogueUses) {
    EXPECT_EQ(FormatText("Line %d] ", 12), "Line 12] ");
    EXPECT_EQ(FormatText("%s%.2i.sav", "Save/SaveData", 3), "Save/SaveData03.sav");
    EXPECT_EQ(FormatText("[%5d]", 42), "[   42]");
    EXPECT_EQ(FormatText("[%-4s|% d]", "ab", 7), "[ab  | 7]");
    EXPECT_EQ(FormatText("%I64d", INT64_C(-9000000000)), "-9000000000");
    EXPECT_EQ(FormatText("%d.%02d", 3, 5), "3.05");
    EXPECT_EQ(FormatText("%x/%X/%u", 255, 255, -1), "ff/FF/4294967295");
    EXPECT_EQ(FormatText("%d", INT64_C(0x100000005)), "5");  // a plain %d prints an int
    // 2.25 is exact in binary, so the tie rounds to even and gives 2.2, not 2.3.
    EXPECT_EQ(FormatText("%.1f", 2.25), "2.2");
    EXPECT_EQ(FormatText("%c", 'A'), "A");
}

TEST(FormatText, PercentSignsThatStartNoConversion) {
    // The Game.ini key relies on "%]" printing "]".
    EXPECT_EQ(FormatText("Start_Window_Scale[x0.1%]=%d\n", 15), "Start_Window_Scale[x0.1]=15\n");
    EXPECT_EQ(FormatText("100%%"), "100%");
    // A lone percent sign at the end prints nothing.
    EXPECT_EQ(FormatText("50%"), "50");
    EXPECT_EQ(FormatText("１００％ %d", 1), "１００％ 1");  // the full-width sign is ordinary text
}

TEST(FormatText, WrongOrMissingArgumentsAreHarmless) {
    EXPECT_EQ(FormatText("%s and %d"), " and 0");
    EXPECT_EQ(FormatText("%d", "text"), "0");
    EXPECT_EQ(FormatText("%s", 17), "17");
    EXPECT_EQ(FormatText("%s", static_cast<const char*>(nullptr)), "");
    // Each star takes the next argument in order: width 4 pads 1, precision 2 cuts "abc" to "ab".
    EXPECT_EQ(FormatText("%*d|%.*s", 4, 1, 2, "abc"), "   1|ab");
    // An oversized width is capped, so the output is exactly the maximum field width long.
    EXPECT_EQ(FormatText("%99999999999d", 1).size(), static_cast<size_t>(catalog::kMaxFieldWidth));
}

}  // namespace
