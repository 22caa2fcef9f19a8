/*
 * Runs each LeadingInt32 case twice, once with the default blank set and once with
 * LeadingBlanks::kSpaceAndTab, expecting a leading signed decimal, 0 when no digit follows, and
 * values beyond int32 clamped to its limits.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "common/text.h"

namespace {

TEST(LeadingInt32Test, ReadsAsTheRuntimeDoesAndSaturates) {
    struct Case {
        std::string_view text;
        int32_t all;       // kWhiteSpace
        // Only space and tab are skipped here, so "\r\n 12" and "\v\f9" read as 0.
        int32_t spaceTab;  // kSpaceAndTab
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"42xyz", 42, 42},
        {" \t-17 8", -17, -17},
        {"+5", 5, 5},
        {"--5", 0, 0},
        {"\r\n 12", 12, 0},
        {"\v\f9", 9, 0},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483647, 2147483647},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"-99999999999999999999999", INT32_MIN, INT32_MIN},
        {"99999999999999999999999", INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingInt32(c.text), c.all) << c.text;
        EXPECT_EQ(LeadingInt32(c.text, LeadingBlanks::kSpaceAndTab), c.spaceTab) << c.text;
    }
}

}  // namespace
