#include "common/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// The bytes of a text in a heap block of exactly their size and without a terminator, so
// that AddressSanitizer reports any read past the end.
class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view text) : bytes_(text.begin(), text.end()) {}
    std::string_view View() const { return {bytes_.data(), bytes_.size()}; }

private:
    std::vector<char> bytes_;
};

std::string Numbered(const char* prefix, int i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", i);
    return prefix + std::string(digits);
}

// call(i) converts the i-th of eleven texts of equal length and returns the ring pointer.
// The texts are longer than a string's inline buffer, so the slots hold heap blocks.
template <class Call>
void ExpectRingOfTen(Call call) {
    const auto* first = call(0);
    const std::basic_string firstText(first);
    for (int i = 1; i <= 9; ++i) call(i);
    EXPECT_EQ(std::basic_string(first), firstText) << "overwritten before the tenth further call";
    const auto* eleventh = call(10);
    EXPECT_EQ(eleventh, first) << "the eleventh call must reuse the first call's slot";
    EXPECT_NE(std::basic_string(first), firstText);
}

TEST(TextRings, ResultStaysValidForNineFurtherCalls) {
    {
        SCOPED_TRACE("Utf8ToWide");
        ExpectRingOfTen([](int i) {
            return Utf8ToWide(Numbered("a text longer than any inline buffer ", i).c_str());
        });
    }
    {
        SCOPED_TRACE("WideToUtf8");
        ExpectRingOfTen([](int i) {
            return WideToUtf8(Utf8ToWide(Numbered("文字列の変換結果の文字列", i).c_str()));
        });
    }
    {
        SCOPED_TRACE("Utf8ToLocale");
        ExpectRingOfTen([](int i) {
            return Utf8ToLocale(Numbered("表示する文字列の変換結果", i).c_str(), "jpn_jpn.932");
        });
    }
    {
        SCOPED_TRACE("WideToLocale");
        ExpectRingOfTen([](int i) {
            return WideToLocale(Utf8ToWide(Numbered("ソースの文字列の変換結果", i).c_str()), "jpn_jpn.932");
        });
    }
    {
        SCOPED_TRACE("IntToText");
        ExpectRingOfTen([](int i) { return IntToText(1000 + i); });
    }
}

TEST(TextRings, EachFunctionAndThreadHasItsOwnRing) {
    const char16_t* wide = Utf8ToWide("kept");
    const char* number = IntToText(-7);
    for (int i = 0; i < 20; ++i) {
        WideToUtf8(u"other");
        Utf8ToLocale("other", "ENU_USA.1252");
    }
    std::thread worker([] {
        for (int i = 0; i < 20; ++i) {
            Utf8ToWide("worker text");
            IntToText(123456);
        }
    });
    worker.join();
    EXPECT_EQ(std::u16string(wide), u"kept");
    EXPECT_STREQ(number, "-7");
}

TEST(LocaleToUtf8, PicksTheCodePageFromTheLocale) {
    struct Case {
        const char* bytes;
        const char* locale;
        const char* utf8;
    };
    constexpr Case kCases[] = {
        {"\x83\x5C\x95\x5C"
         "a\\",
         "jpn_jpn.932", "ソ表a\\"},
        {"\xE9\x80", "ENU_USA.1252", "é€"},
        {"\xE9\x80", "DEU_DEU.1252", "é€"},
        {"\xC7\xD1", "KOR_KOR.949", "한"},
        {"\xA4\xA4", "cht_hkg.950", "中"},
        {"\xD6\xD0", "chs_chn.936", "中"},
        {"\x83\x5C", "", "ソ"},           // no ".": the system's code page, Japanese
        {"\x83\x5C", "jpn_jpn", "ソ"},
        {"\x83\x5C", "x.abc", "ソ"},       // no digits: code page 0
        {"\xE9", "a.1252.932", "é"},       // the first "." counts
        {"\xE9", "a.1252xyz", "é"},        // leading digits only
        {"a\x80", "jpn_jpn.932", "a\u0080"},  // the Windows converter's own single-byte mapping
        {"a\x81", "jpn_jpn.932", "a\uFFFD"},  // a lead byte cut off by the end
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.utf8);
        int byteLength = -1;
        EXPECT_EQ(LocaleToUtf8(c.bytes, &byteLength, c.locale), c.utf8);
        EXPECT_EQ(byteLength, static_cast<int>(std::string_view(c.utf8).size()));
    }
    int byteLength = 99;
    EXPECT_EQ(LocaleToUtf8("", &byteLength, "jpn_jpn.932"), "");
    EXPECT_EQ(byteLength, 0);
    EXPECT_EQ(LocaleToUtf8("\x95\x5C", nullptr, "jpn_jpn.932"), "表");
}

TEST(LocaleConversions, ToTheLocaleCodePage) {
    EXPECT_STREQ(Utf8ToLocale("ソ表\\", "jpn_jpn.932"), "\x83\x5C\x95\x5C\x5C");
    EXPECT_STREQ(Utf8ToLocale("é€中", "ENU_USA.1252"), "\xE9\x80?");
    EXPECT_STREQ(Utf8ToLocale("한", "KOR_KOR.949"), "\xC7\xD1");
    EXPECT_STREQ(WideToLocale(u"ソ", ""), "\x83\x5C");
    // A byte-order mark is dropped in front of text, converted when it is all there is.
    EXPECT_STREQ(WideToLocale(u"\uFEFFab", "ENU_USA.1252"), "ab");
    EXPECT_STREQ(WideToLocale(u"\uFFFEab", "ENU_USA.1252"), "ab");
    EXPECT_STREQ(WideToLocale(u"\uFEFF", "ENU_USA.1252"), "?");
    EXPECT_STREQ(WideToUtf8(Utf8ToWide("a\xC3(")), "a\uFFFD(");
}

TEST(LocaleToUtf8KeepCodes, CopiesMarkersByteForByte) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view utf8;
    };
    // The marker 01 03 05 95 carries a byte that would be a lead byte in code page 932.
    const Case kCases[] = {
        {"no marker", "\x83\x5C\x95\x5C", "ソ表"},
        {"marker kept", "\x83\x5C\x01\x03\x05\x95\x95\x5C", "ソ\x01\x03\x05\x95表"},
        {"markers back to back", "\x01\x02\x01\x01\x02\x01\x83\x5C", "\x01\x02\x01\x01\x02\x01ソ"},
        // A length byte of 16 or more: the whole text is converted plainly.
        {"length 16", "\x83\x5C\x01\x10\x05\x95\x5C", "ソ\x01\x10\x05表"},
        {"length 255", "\x01\xFF\x95\x5C", "\x01\uF8F3表"},
        // Markers cut off by the end of the text are copied as far as they go.
        {"0x01 last", "\x83\x5C\x01", "ソ\x01"},
        {"length past end", "\x83\x5C\x01\x0F\x05\x95", "ソ\x01\x0F\x05\x95"},
        {"empty", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ExactBuffer buffer(c.text);
        EXPECT_EQ(LocaleToUtf8KeepCodes(buffer.View(), "jpn_jpn.932"), c.utf8);
    }
}

TEST(IsValidUtf8, FollowsTheLeadBytes) {
    struct Case {
        const char* text;
        bool valid;
    };
    constexpr Case kCases[] = {
        {"", true},
        {"aé漢😀", true},
        {"\xC3\x28", false},
        {"\xC0\xAF", true},          // overlong forms pass
        {"\xED\xA0\x80", true},      // so do surrogates
        {"\xE3\x81", false},         // cut off by the terminator
        {"\xF0\x9F\x98", false},
        {"\xE3\x81\xC1", false},     // second follower not a continuation byte
        {"\x80", false},
        {"\xF8\x88\x80\x80\x80", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
    EXPECT_FALSE(IsValidUtf8(nullptr));
}

TEST(DisplayWidth, MeasuresAndCuts) {
    struct WidthCase {
        const char* text;
        int width;
    };
    constexpr WidthCase kWidths[] = {
        {"ab", 2}, {"漢", 2}, {"ｶ", 1}, {"ﾟ", 1}, {"ￜ", 1}, {"｡", 2}, {"a\nb", 2},
        {"é😀", 4}, {"\x7F\x80", 0}, {"a\xE3\x81", 3},
    };
    for (const WidthCase& c : kWidths) EXPECT_EQ(Utf8DisplayWidth(c.text), c.width) << c.text;

    struct WrapCase {
        std::string_view text;
        int maxWidth;
        bool addDots;
        std::string_view result;
    };
    constexpr WrapCase kWraps[] = {
        {"abcdef", 4, true, "abcd.."},
        {"abcdef", 6, true, "abcdef"},
        {"abc漢d", 4, true, "abc.."},  // a two-wide character never crosses the limit
        {"abc漢d", 4, false, "abc"},
        {"漢字", 3, true, "漢"},       // the last character was walked over: no dots
        {"漢字a", 3, true, "漢.."},
        {"｡｡｡", 2, false, "｡｡"},     // U+FF61 counts 1 here
        {"a\nb", 2, false, "a\nb"},
        {"", 5, true, ""},
        {"abc", 0, true, ""},
        {"a\xE3\x81", 5, true, "a\xE3\x81"},  // character cut off by the end
        {"a\xEF\xBD", 5, false, "a\xEF\xBD"},
    };
    for (const WrapCase& c : kWraps) {
        SCOPED_TRACE(c.text);
        const ExactBuffer buffer(c.text);
        EXPECT_EQ(WrapTextToWidth(buffer.View(), 0, c.maxWidth, c.addDots), c.result);
    }
}

TEST(IntToText, Decimal) {
    EXPECT_STREQ(IntToText(0), "0");
    EXPECT_STREQ(IntToText(-15), "-15");
    EXPECT_STREQ(IntToText(INT_MAX), "2147483647");
    EXPECT_STREQ(IntToText(INT_MIN), "-2147483648");
}

TEST(ReplaceAll, NeverSearchesInsertedText) {
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", ""), "abc");
    EXPECT_EQ(ReplaceAll("%d = %s!", "%d = %s", ""), "!");
    EXPECT_EQ(ReplaceAll("abc", "x", "y"), "abc");
    EXPECT_EQ(ReplaceAll("abc", "", "y"), "abc");
    EXPECT_EQ(ReplaceAllWide(u"表表", u"表", u"表表"), u"表表表表");
    EXPECT_EQ(ReplaceAllWide(u"abc", u"", u"y"), u"abc");
}

TEST(FindInCodedText, SkipsMarkersForShortPatterns) {
    // A four-byte marker (01 03 02 'a') between plain text.
    const std::string text = std::string("\x01\x03\x02") + "axa";
    struct Case {
        std::string_view pattern;
        int start;
        int found;
    };
    const Case kCases[] = {
        {"a", 0, 5},             // the 'a' inside the marker is not text
        {"xa", 0, 4},
        {"\x02", 0, -1},
        {"\x01", 0, 0},          // a pattern starting with 0x01 finds the marker itself
        {"\x02"
         "axa",
         0, 2},                  // four bytes or more: plain search
        {"a", -5, 5},
        {"a", 6, -1},
        {"a", 100, -1},
        {"", 0, -1},
        {"axaxa", 0, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " from " << c.start);
        const ExactBuffer buffer(text);
        EXPECT_EQ(FindInCodedText(buffer.View(), c.pattern, c.start), c.found);
    }
    // Markers cut off by the end of the text.
    for (std::string_view cut : {std::string_view("b\x01"), std::string_view("b\x01\x0F"),
                                 std::string_view("b\x01\x0F\x05x")}) {
        const ExactBuffer buffer(cut);
        EXPECT_EQ(FindInCodedText(buffer.View(), "x", 0), -1);
    }
}

TEST(StripControlCodes, LeavesWhatAReaderSees) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view stripped;
    };
    const Case kCases[] = {
        {"code 9", "\x01\x02\x09"
                   "base,hidden]rest",
         "baserest"},
        {"backslash", "a\x01\x02\x01"
                      "b",
         "a\\b"},
        {"code 23", "a\x01\x02\x17"
                    "hidden]b",
         "ab"},
        {"code 34", "a\x01\x02\x22"
                    "hidden]b",
         "ab"},
        {"other code", "a\x01\x04\x05xyb", "ab"},
        {"code 9 without comma", "\x01\x02\x09"
                                 "base",
         "base"},
        {"code 9 without bracket", "\x01\x02\x09"
                                   "base,hid",
         "base"},
        {"code 23 without bracket", "a\x01\x02\x17"
                                    "hidden",
         "a"},
        {"0x01 last", "a\x01", "a"},
        {"no code byte", "a\x01\x02", "a"},
        {"length past end", "a\x01\x0F\x05x", "a"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ExactBuffer buffer(c.text);
        EXPECT_EQ(StripControlCodes(buffer.View()), c.stripped);
    }
}

TEST(Base64Encode, Rfc4648Vectors) {
    struct Case {
        std::string_view bytes;
        const char* encoded;
    };
    constexpr Case kCases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                               {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                               {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}};
    for (const Case& c : kCases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(Base64Encode(bytes, static_cast<int>(c.bytes.size())), c.encoded) << c.bytes;
    }
    const std::vector<unsigned char> many(300, 0xAB);
    const std::string encoded = Base64Encode(many.data(), 300);
    EXPECT_EQ(encoded.size(), 400u);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Base64Encode(nullptr, 5), "");
}

TEST(UrlEncode, KeepsOnlyTheSafeCharacters) {
    EXPECT_EQ(UrlEncode("a b/ü"), "a+b%2F%C3%BC");
    EXPECT_EQ(UrlEncode("Az09*.-_&="), "Az09*.-_&=");
    EXPECT_EQ(UrlEncode("%+?~\x01"), "%25%2B%3F%7E%01");
}

}  // namespace
