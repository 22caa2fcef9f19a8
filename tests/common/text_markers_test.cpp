// The escape-code scanner, the marker layout and the conversions between marker forms.
#include "common/text_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

std::vector<std::pair<int, size_t>> Scan(std::string_view text, bool valueOnly = false) {
    std::vector<int> ids;
    std::vector<size_t> positions;
    ScanTextCodes(text, valueOnly, ids, positions);
    EXPECT_EQ(ids.size(), positions.size());
    std::vector<std::pair<int, size_t>> found;
    for (size_t i = 0; i < ids.size(); ++i) found.emplace_back(ids[i], positions[i]);
    return found;
}

using Found = std::vector<std::pair<int, size_t>>;

TEST(TextMarkers, NumbersAreWrittenInGroupsOfFourteenAndUp) {
    EXPECT_EQ(MakeTextMarker(kMarkerColor, 3), Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 0x11, 0x01}));
    EXPECT_EQ(MakeTextMarker(kMarkerColor, 9999).substr(3, 3), Bytes({0x10, 0x2A, 0x1D}));
    EXPECT_EQ(MakeTextMarker(kMarkerMoveX, 10000), Bytes({0x01, 0x05, 0x18, 0xAA, 0x1E, 0x01}));
    EXPECT_EQ(MakeTextMarker(kMarkerMoveX, 0).substr(3, 2), Bytes({0x0E, 0x0E}));
    EXPECT_EQ(MakeTextMarker(kMarkerLineSpacing, 1000).size(), 5u);  // no closing byte
    EXPECT_EQ(MakeTextMarker(kMarkerShadowOff), Bytes({0x01, 0x02, 0x29}));
    EXPECT_EQ(MakeTextMarker(8), "");  // never written

    // Every code that is written decodes back, and its length byte is its size less one.
    for (int code = 0; code < 64; ++code) {
        const std::string marker = MakeTextMarker(static_cast<uint8_t>(code), 1234);
        if (marker.empty()) continue;
        SCOPED_TRACE(code);
        ASSERT_EQ(marker.size(), static_cast<size_t>(TextMarkerLength(static_cast<uint8_t>(code))) + 1);
        const auto read = ReadTextMarker(marker, 0);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->code, code);
        EXPECT_EQ(read->size, marker.size());
        for (char c : read->args.substr(0, read->args.size() - 1)) EXPECT_GE(static_cast<unsigned char>(c), 14);
    }
    EXPECT_EQ(ReadThreeGroups(MakeTextMarker(kMarkerSpeed, 65535).substr(3)), 65535);
    EXPECT_EQ(ReadTwoGroups(MakeTextMarker(kMarkerFontSize, 999).substr(3)), 999);
    EXPECT_EQ(ReadThreeGroups("\x0E"), 0);  // cut short: no read past the end
}

TEST(TextMarkers, DamagedLengthBytesStepOneByte) {
    struct Case {
        std::string text;
        size_t step;
    };
    const Case cases[] = {
        {Bytes({0x01, 0x02, 0x05}), 3},
        {Bytes({0x01, 0xFF, 0x42}), 1},        // negative as a signed byte
        {Bytes({0x01, 0x80, 0x42}), 1},
        {Bytes({0x01, 0x01, 0x42}), 1},        // below 2
        {Bytes({0x01, 0x00}), 1},
        {Bytes({0x01}), 1},                    // length byte missing
        {Bytes({0x01, 0x06, 0x02, 0x0E}), 1},  // runs past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(TextMarkerStep(c.text, 0), c.step);
    }
}

TEST(ScanTextCodes, FindsCodesWithTheirPositions) {
    struct Case {
        std::string text;
        Found full;
        Found valueOnly;
    };
    const Case cases[] = {
        {"a\\\\v[1]b", {{kCodeBackslash, 1}}, {}},
        {"\\q", {{kCodeLoneBackslash, 0}}, {}},
        {"\\v0[5]", {}, {}},
        {"\\ab\\sx", {}, {}},
        {"x\\", {{kCodeLoneBackslash, 1}}, {}},
        {"\\v[", {}, {}},
        {"\\pic[", {}, {}},
        {"\\c[", {{kCodeColor, 0}}, {}},
        {"\\v[1", {{kCodeVariable, 0}}, {{kCodeVariable, 0}}},
        {"<X><L>", {{kCodeAlignLeft, 3}}, {}},
        {"<L", {}, {}},
        {"\\c[\\v[1]]\r", {{kCodeColor, 0}, {kCodeVariable, 3}, {kCodeCarriageReturn, 9}}, {{kCodeVariable, 3}}},
        {"\\v9[2]\\sysS[1]\\sys[1]\\cself[5]\\self[1]\\s[1]",
         {{19, 0}, {kCodeSystemString, 6}, {kCodeSystemValue, 14}, {kCodeCommonSelf, 21}, {kCodeSelf, 30},
          {kCodeString, 38}},
         {{19, 0}, {kCodeSystemString, 6}, {kCodeSystemValue, 14}, {kCodeCommonSelf, 21}, {kCodeSelf, 30},
          {kCodeString, 38}}},
        {"\\udb[1]\\cdb[1:2]\\sdb[1:2:3]", {{50, 0}, {51, 7}, {52, 16}}, {{50, 0}, {51, 7}, {52, 16}}},
        {"\\E\\N\\>\\<\\.\\!\\^\\A+\\A-\\sh+\\sh-\\A",
         {{105, 0}, {106, 2}, {112, 4}, {113, 6}, {116, 8}, {117, 10}, {120, 12}, {132, 14}, {133, 17},
          {148, 20}, {149, 24}},
         {}},
        {"\\font[1]\\f[2]\\f+[3]\\m[4]\\mx[5]\\my[6]\\-[7]",
         {{102, 0}, {103, 8}, {147, 13}, {104, 19}, {130, 24}, {131, 30}, {107, 36}},
         {}},
        {"\\r[\\sp[1]\\space[2]\\i[3]\\iS[4]\\img[\\imgS[\\isize[5]",
         {{108, 0}, {114, 3}, {122, 9}, {126, 18}, {137, 23}, {127, 29}, {142, 34}, {145, 40}},
         {}},
        {"\\ax[1]\\ay[2]\\cE[3]\\wE[4]\\cS[5]\\bx[6]\\pic[7]",
         {{135, 0}, {136, 6}, {141, 12}, {143, 18}, {144, 24}, {146, 30}, {150, 36}},
         {}},
        // A multi-byte character after a backslash: the backslash is literal, the character whole.
        {"\\\xE3\x81\x82\\E", {{kCodeLoneBackslash, 0}, {kCodeOutlineOn, 4}}, {}},
        // Markers are stepped over whole, however their bytes look.
        {Bytes({0x01, 0x05, 0x16, '\\', 'E', '\r'}) + "\\N", {{kCodeOutlineOff, 6}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(Scan(c.text), c.full);
        EXPECT_EQ(Scan(c.text, true), c.valueOnly);
    }
}

TEST(ScanTextCodes, DamagedMarkersNeverStall) {
    // A length byte of 0xFF once stepped nothing; bytes from 0x80 stepped backwards.
    EXPECT_EQ(Scan(Bytes({0x41, 0x01, 0xFF, 0x42})), Found{});
    EXPECT_EQ(Scan(Bytes({0x01, 0x90, '\\', 'E'})), (Found{{kCodeOutlineOn, 2}}));
    EXPECT_EQ(Scan(Bytes({0x01, 0x40, '\\', 'E'})), (Found{{kCodeOutlineOn, 2}}));  // past the end
}

TEST(UpgradeTextMarkers, GivesOldMarkersTheirLengthByte) {
    struct Case {
        std::string old;
        std::string current;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {Bytes({'a', 0x01, 0x1F, 'b'}), Bytes({'a', 0x01, 0x02, 0x01, 'b'})},
        {Bytes({0x01, 0x01}), Bytes({0x01, 0x02, 0x01})},
        // The old colour marker keeps its groups and its closing byte, which is stepped over.
        {Bytes({0x01, 0x02, 0x0E, 0x0E, 0x11, 0x01, 0x05}), Bytes({0x01, 0x06, 0x02, 0x0E, 0x0E, 0x11, 0x01, 0x05})},
        {Bytes({0x01, 0x07, 0x82, 0x01, 0x11, 0x10, 0x01}),
         Bytes({0x01, 0x03, 0x07, 0x82, 0x01, 0x04, 0x11, 0x10, 0x01})},
        {Bytes({0x01, 0x16, 0x0E, 0x0E, 0x0F}), Bytes({0x01, 0x05, 0x16, 0x0E, 0x0E, 0x0F})},
        {Bytes({0x01, 0x63, 'x'}), Bytes({0x01, 0x63, 'x'})},  // no old code: left
        {Bytes({0x41, 0x01, 0xFF, 0x42}), Bytes({0x41, 0x01, 0xFF, 0x42})},
        // Cut short: the header is upgraded, the rest walked as plain bytes.
        {Bytes({0x01, 0x02, 0x0E, 0x01, 0x05}), Bytes({0x01, 0x06, 0x02, 0x0E, 0x01, 0x02, 0x05})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.old));
        EXPECT_EQ(UpgradeTextMarkers(c.old), c.current);
    }
}

TEST(MarkersToEscapeText, TurnsPlainMarkersBackAndDropsFiveByteOnes) {
    const std::string color = MakeTextMarker(kMarkerColor, 3);
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"a" + MakeTextMarker(kMarkerBackslash) + "b" + MakeTextMarker(kMarkerAlignRight), "a\\b<R>"},
        {MakeTextMarker(kMarkerIcon, 5) + "x" + MakeTextMarker(kMarkerMoveX, 5010) + "y", "xy"},
        {"c" + color + "d", "c" + color + "d"},
        {MakeTextMarker(kMarkerImageNearest) + "f.png]" + MakeTextMarker(kMarkerShadowOn), "\\imgS[f.png]\\sh+"},
        // Removing a marker can join a new one; it is converted too.
        {Bytes({0x01, 0x01, 0x05, 0x16, 0x0E, 0x0E, 0x0E, 0x02, 0x0E}), "\\."},
        // A code without an escape text is left in place and the search goes on past it.
        {Bytes({0x01, 0x02, 0x63}) + MakeTextMarker(kMarkerPause), Bytes({0x01, 0x02, 0x63}) + "\\."},
        {Bytes({0x01, 0x02}), Bytes({0x01, 0x02})},
        {Bytes({0x41, 0x01, 0xFF, 0x42}), Bytes({0x41, 0x01, 0xFF, 0x42})},
        {Bytes({0x01, 0x05, 0x16}), ""},  // cut short: what is there goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(MarkersToEscapeText(c.text), c.escaped);
    }
    EXPECT_EQ(MarkersToLogText("a\nb" + MakeTextMarker(kMarkerBackslash)), "a\\nb\\");
}

TEST(RestoreBackslashes, TurnsLiteralBackslashMarkersIntoBackslashes) {
    const std::string marker = MakeTextMarker(kMarkerBackslash);
    EXPECT_EQ(RestoreBackslashes("a\\b" + marker + "c" + marker), "a\\b\\c\\");
    const std::string pause = MakeTextMarker(kMarkerPause);
    EXPECT_EQ(RestoreBackslashes(pause), pause);
}

}  // namespace
