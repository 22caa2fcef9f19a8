#include "platform/text/unicode.h"

#include <gtest/gtest.h>

namespace {

TEST(Unicode, RoundTripsEveryPlane) {
    const std::string text = "a\xC3\xBC\xE6\xBC\xA2\xF0\x9F\x98\x80";  // a, ü, 漢, U+1F600
    const std::u16string wide = kit::Utf8ToUtf16(text);
    EXPECT_EQ(wide, (std::u16string{u'a', 0x00FC, 0x6F22, 0xD83D, 0xDE00}));
    EXPECT_EQ(kit::Utf16ToUtf8(wide), text);
}

TEST(Unicode, MalformedInputBecomesReplacementCharacters) {
    struct Case { std::string utf8; std::u16string wide; };
    const Case kCases[] = {
        {"\xC3(", u"\uFFFD("},             // missing follower
        {"\xE6\xBC", u"\uFFFD\uFFFD"},     // cut off at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xF5\x80", u"\uFFFD\uFFFD"},     // above U+10FFFF
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(kit::Utf8ToUtf16(c.utf8), c.wide);
    }
    // Lone surrogates in UTF-16 become U+FFFD in UTF-8.
    EXPECT_EQ(kit::Utf16ToUtf8(std::u16string{0xD800, u'x', 0xDC00}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

}  // namespace
