#include "platform/text/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/text/unicode.h"

namespace {

struct RoundTrip {
    int codePage;
    const char* utf8;
    std::string_view bytes;
};

// Characters with a known Windows encoding, both ways. 0x5C as a trail byte (ソ, 表) must
// stay part of its character, and 0x5C on its own is the backslash, not the yen sign.
constexpr RoundTrip kRoundTrips[] = {
    {932, "ソ", "\x83\x5C"},
    {932, "表", "\x95\x5C"},
    {932, "\\", "\x5C"},
    {932, "~", "\x7E"},
    {932, "ソ\\表a", "\x83\x5C\x5C\x95\x5C"
                     "a"},
    {932, "あｱ", "\x82\xA0\xB1"},
    {932, "～＼∥－", "\x81\x60\x81\x5F\x81\x61\x81\x7C"},  // the Windows forms, not JIS
    {932, "①ⅰ髙", "\x87\x40\xFA\x40\xFB\xFC"},          // NEC and IBM extensions
    {949, "가한", "\xB0\xA1\xC7\xD1"},
    {936, "中", "\xD6\xD0"},
    {950, "中", "\xA4\xA4"},
    {1252, "éü€", "\xE9\xFC\x80"},
};

TEST(CodePage, ConvertsBothWaysLikeWindows) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.utf8);
        const std::u16string wide = kit::Utf8ToUtf16(c.utf8);
        EXPECT_EQ(kit::CodePageToUtf16(c.bytes, c.codePage), wide);
        EXPECT_EQ(kit::CodePageToUtf8(c.bytes, c.codePage), c.utf8);
        EXPECT_EQ(kit::Utf16ToCodePage(wide, c.codePage), c.bytes);
    }
}

TEST(CodePage, ZeroAndUnknownCodePagesAreJapanese) {
    struct Case {
        int asked;
        int used;
    };
    constexpr Case kCases[] = {{0, 932}, {932, 932}, {936, 936}, {949, 949}, {950, 950},
                               {1252, 1252}, {65001, 932}, {-1, 932}, {437, 932}};
    for (const Case& c : kCases) EXPECT_EQ(kit::ResolveCodePage(c.asked), c.used) << c.asked;
    EXPECT_EQ(kit::CodePageToUtf16("\x83\x5C", 0), u"ソ");
    EXPECT_EQ(kit::Utf16ToCodePage(u"表", 12345), "\x95\x5C");
}

TEST(CodePage, BadBytesBecomeReplacementAndConversionGoesOn) {
    struct Case {
        int codePage;
        std::string_view bytes;
        std::u16string_view wide;
    };
    const Case kCases[] = {
        {932, "a\x81\x20"
              "b",
         u"a\uFFFD b"},                         // no such trail byte
        {932, "a\x83", u"a\uFFFD"},             // lead byte cut off by the end
        {932, "\x83\nx", u"\uFFFD\nx"},         // lead byte without a trail: the line feed stays
        {932, "\xEF\x40\x83\x5C", u"\uFFFD@ソ"},  // a lead byte with no characters
        {949, "\xFF"
              "A",
         u"\uFFFDA"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(kit::CodePageToUtf16(c.bytes, c.codePage), c.wide);
        EXPECT_EQ(kit::CodePageToUtf8(c.bytes, c.codePage), kit::Utf16ToUtf8(c.wide));
    }
}

TEST(CodePage, SingleBytesMapAsTheWindowsConverterMapsThem) {
    struct Case {
        int codePage;
        unsigned char byte;
        char16_t unit;
    };
    constexpr Case kCases[] = {
        {932, 0x80, 0x0080},  {932, 0xA0, 0xF8F0},  {932, 0xFD, 0xF8F1},  {932, 0xFE, 0xF8F2},
        {932, 0xFF, 0xF8F3},  {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D}, {1252, 0x8F, 0x008F},
        {1252, 0x90, 0x0090}, {1252, 0x9D, 0x009D},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << int(c.byte));
        // Between other characters, so that the conversion goes on after the byte.
        const std::string bytes = std::string("a") + char(c.byte) + (c.codePage == 932 ? "\x83\x5C" : "\xE9");
        const std::u16string wide = std::u16string(u"a") + c.unit + (c.codePage == 932 ? u"ソ" : u"é");
        EXPECT_EQ(kit::CodePageToUtf16(bytes, c.codePage), wide);
        EXPECT_EQ(kit::CodePageToUtf8(bytes, c.codePage), kit::Utf16ToUtf8(wide));
        EXPECT_EQ(kit::Utf16ToCodePage(wide, c.codePage), bytes);
    }
    // The private-use points stand for CP932 bytes only.
    EXPECT_EQ(kit::Utf16ToCodePage(u"\uF8F0", 1252), "?");
    EXPECT_EQ(kit::Utf16ToCodePage(u"\u0081", 932), "?");
}

TEST(CodePage, UnconvertibleCharactersBecomeQuestionMarks) {
    const std::u16string loneHigh{u'a', char16_t(0xD800), u'b'};
    const std::u16string loneLowAtEnd{u'a', char16_t(0xDC00)};
    EXPECT_EQ(kit::Utf16ToCodePage(u"a€b", 932), "a?b");
    EXPECT_EQ(kit::Utf16ToCodePage(u"a\U0001F600b", 932), "a?b");  // one character, one mark
    EXPECT_EQ(kit::Utf16ToCodePage(loneHigh, 932), "a?b");
    EXPECT_EQ(kit::Utf16ToCodePage(loneLowAtEnd, 1252), "a?");
    EXPECT_EQ(kit::Utf16ToCodePage(u"中é", 1252), "?\xE9");
    EXPECT_EQ(kit::Utf16ToCodePage(u"é", 932), "?");
}

TEST(CodePage, LongTextsGrowTheirOutput) {
    // Half-width kana: one byte in, three bytes of UTF-8 out.
    const std::string kana(5000, '\xB1');
    std::string expected;
    for (int i = 0; i < 5000; ++i) expected += "ｱ";
    EXPECT_EQ(kit::CodePageToUtf8(kana, 932), expected);
    EXPECT_EQ(kit::CodePageToUtf16(kana, 932), std::u16string(5000, u'ｱ'));
    EXPECT_EQ(kit::Utf16ToCodePage(std::u16string(5000, u'ｱ'), 932), kana);
    const std::string bad(3000, '\xFD');  // every byte replaced, each by U+F8F1 in three bytes
    EXPECT_EQ(kit::CodePageToUtf8(bad, 932).size(), 9000u);
}

TEST(CodePage, ThreadsConvertIndependently) {
    // Each thread alternates code pages and directions; a converter shared between threads
    // would mix up their shift states and outputs.
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                const RoundTrip& c = kRoundTrips[static_cast<size_t>(i + t) % std::size(kRoundTrips)];
                if (kit::CodePageToUtf8(c.bytes, c.codePage) != c.utf8 ||
                    kit::Utf16ToCodePage(kit::Utf8ToUtf16(c.utf8), c.codePage) != c.bytes) {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
