// Text-code expansion: value codes, database codes, formatting markers, reports, the at-sign
// line and the frame.
#include "display/text_expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "common/text_markers.h"
#include "state/state_fixture.h"
#include "state/variable_access.h"
#include "support/error_recorder.h"

namespace {

using ruvo_test::ScopedErrorRecorder;

// Fixture that seeds variables, string variables and database names before each test, so every
// expected string below can be traced back to these values.
class TextExpandTest : public ruvo_test::StateTest {
protected:
    // The base setup runs before the seeding. Many expected outputs depend on these exact values,
    // so changing one of them changes several cases.
    void SetUp() override {
        StateTest::SetUp();
        // Variable 1 reads slot 2000001. So \v[1] is 5, and \v[\v[1]] becomes \v[5], which reads
        // 2000005 and gives 42.
        SetVariable(2000001, 5);
        SetVariable(2000005, 42);
        SetVariable(2000002, 8);
        // Read by \v1[3], which is why "a\v[ 2]b\v1[3]" gives "a8b31".
        SetVariable(2100003, 31);   // spare set 1
        SetVariable(1000013, 71);   // map 3, event 1, slot 3
        SetVariable(15000104, 14);  // common event 1, slot 4
        SetStringVariable(15000105, "cs");
        // String 1 holds a value code. It stays as "\v[2]" unless the text also triggers the
        // second scan.
        SetStringVariable(3000001, "\\v[2]");
        // String 2 holds a database code. The second scan turns it into "Ether", and nothing scans
        // that result again.
        SetStringVariable(3000002, "\\sdb[0:1]");
        // String 3 holds a three-part system database code. Its stored text "\v[1]" comes in on
        // the second scan and stays as written.
        SetStringVariable(3000003, "\\sdb[0:0:2]");
        SetStringVariable(1300000002, "\\v[1]");
        SetVariable(1000000100, 77);  // user database 0:1:0, a number item
        SetStringVariable(1000000102, "Sword");
        SetStringVariable(1000000202, "\\v[1]");
        for (Database* db : {&UserDatabase, &VariableDatabase, &SystemDatabase}) {
            // Only grows the list, to at least two types, so index 1 is valid and existing
            // definitions are kept.
            db->Definitions.resize(std::max<size_t>(db->Definitions.size(), 2));
            db->Definitions[1].Name = db == &UserDatabase ? "Hero" : db == &VariableDatabase ? "Flags" : "Sys";
            db->Definitions[0].Name = "Items";
            db->Definitions[0].DataNames = {"Potion", "Ether"};
        }
    }

    // The fixed 3 goes with eventId 1 so that \self codes read the map 3, event 1 slots seeded
    // above.
    static std::string Expand(const std::string& text, int eventId = 1, int commonId = 1) {
        return ExpandTextCodes(text, eventId, commonId, 3);
    }
    // The options overload takes event 1 and common 1 first, then the options, then the text last.
    static std::string ExpandWith(const TextExpandOptions& options, const std::string& text) {
        return ExpandTextCodes(1, 1, 3, options, text);
    }
};

TEST_F(TextExpandTest, ValueCodesReadTheirVariables) {
    struct Case {
        std::string text;
        std::string expanded;
    };
    // Three-part database codes read a stored item, two-part codes read a data name, and one-part
    // codes read a type name.
    const Case cases[] = {
        {"\\v[\\v[1]]", "42"},
        {"a\\v[ 2]b\\v1[3]", "a8b31"},
        {"\\v[-2000000]", "0"},  // forms variable number 0, a constant
        {"\\sys[0]", "0"},
        {"\\self[3]", "71"},
        {"\\cself[4]\\cself[5]", "14cs"},
        {"\\s[9]|", "|"},
        {"\\udb[0:1:0] \\udb[0:1:2]", "77 Sword"},
        {"\\udb[1] \\cdb[1] \\sdb[1]", "Hero Flags Sys"},
        {"\\udb[0:1]", "Ether"},
        // The colons are searched only up to the code's own bracket.
        {"\\udb[1]: HP", "Hero: HP"},
        {"\\udb[0:1", "\\udb[0:1"},  // unclosed: left as it is (reported)
    };
    ScopedErrorRecorder errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Expand(c.text), c.expanded);
    }
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_NE(errors.errors()[0].line1.find("db"), std::string::npos);
    EXPECT_EQ(Expand("\\self[3]", -1), "999993");  // event -1: variable number 999993, a constant
}

TEST_F(TextExpandTest, InsertedDatabaseStringsAreScannedOnceMore) {
    EXPECT_EQ(Expand("\\s[1]"), "\\v[2]");
    EXPECT_EQ(Expand("\\s[1]\\udb[0:0]"), "8Potion");
    EXPECT_EQ(Expand("\\udb[0:2:2]"), "5");
    // A type name or a number inserts nothing to scan again.
    EXPECT_EQ(Expand("\\s[1]\\udb[1]\\udb[0:1:0]"), "\\v[2]Hero77");
    // Never a third pass: what the second pass inserts stays as written.
    EXPECT_EQ(Expand("\\s[2]\\udb[0:0]"), "EtherPotion");
    EXPECT_EQ(Expand("\\s[3]\\udb[0:0]"), "\\v[1]Potion");
}

// FrameCallLog collects the names of frame calls. Picture 4 yields "<<NotFound>>", and value-only
// mode leaves \pic as written without another call, so the log holds exactly one entry.
TEST_F(TextExpandTest, PictureNamesComeFromThePictures) {
    std::vector<std::string> calls;
    FrameCallLog = &calls;
    EXPECT_EQ(Expand("[\\pic[4]]"), "[<<NotFound>>]");
    TextExpandOptions valueOnly;
    valueOnly.valueOnly = true;
    EXPECT_EQ(ExpandWith(valueOnly, "\\pic[4]"), "\\pic[4]");
    // The pointer is cleared before the local vector it points to goes out of scope.
    FrameCallLog = nullptr;
    EXPECT_EQ(calls, std::vector<std::string>{"PictureFileName"});
}

// Out-of-range values clamp here without a report. For example, \c[-3] gives 0, \f[1] gives 2 and
// \f[5000] gives 999. Move and place codes add 5000, so \mx[10] gives 5010 and \my[-6000] floors
// at 0.
TEST_F(TextExpandTest, FormattingCodesBecomeMarkers) {
    struct Case {
        std::string text;
        std::string expanded;
    };
    const Case cases[] = {
        {"a\\\\b\\q\r\n", "a" + MakeTextMarker(kMarkerBackslash) + "b" + MakeTextMarker(kMarkerBackslash) + "q\n"},
        {"\\c[3]", "\x01\x06\x02\x0E\x0E\x11\x01"},
        {"\\c[9999]", "\x01\x06\x02\x10\x2A\x1D\x01"},
        {"\\mx[5000]\\mx[-5000]", "\x01\x05\x18\xAA\x1E\x01\x01\x05\x18\x0E\x0E\x01"},
        {"\\c[-3]", MakeTextMarker(kMarkerColor, 0)},
        {"\\c[\\v[1]]", MakeTextMarker(kMarkerColor, 5)},
        {"\\f[1]\\f[5000]", MakeTextMarker(kMarkerFontSize, 2) + MakeTextMarker(kMarkerFontSize, 999)},
        {"\\m[9999]\\m[0]", MakeTextMarker(kMarkerLineHeight, 640) + MakeTextMarker(kMarkerLineHeight, 1)},
        {"\\-[150]\\-[-3]", MakeTextMarker(kMarkerLetterSpacing, 220) + MakeTextMarker(kMarkerLetterSpacing, 117)},
        {"\\sp[0]\\sp[70000]\\sp[7]",
         MakeTextMarker(kMarkerSpeed, 65535) + MakeTextMarker(kMarkerSpeed, 60000) + MakeTextMarker(kMarkerSpeed, 7)},
        {"\\space[-5]\\space[2000]", MakeTextMarker(kMarkerLineSpacing, 995) + MakeTextMarker(kMarkerLineSpacing, 2000)},
        {"\\i[12]\\iS[10000]\\isize[1000]",
         MakeTextMarker(kMarkerIcon, 12) + MakeTextMarker(kMarkerIconNearest, 9999) + MakeTextMarker(kMarkerIconSize, 999)},
        {"\\mx[10]\\my[-6000]\\ax[1]\\ay[2]\\bx[3]\\f+[-4]",
         MakeTextMarker(kMarkerMoveX, 5010) + MakeTextMarker(kMarkerMoveY, 0) + MakeTextMarker(kMarkerPlaceX, 5001) +
             MakeTextMarker(kMarkerPlaceY, 5002) + MakeTextMarker(kMarkerBreakX, 5003) +
             MakeTextMarker(kMarkerFontSizeStep, 4996)},
        {"\\cE[-1]\\cS[7]\\wE[9]",
         MakeTextMarker(kMarkerOutlineColor, 0) + MakeTextMarker(kMarkerShadowColor, 8) + MakeTextMarker(kMarkerOutlineWidth, 5)},
        {"\\E\\N\\>\\<\\.\\!\\^\\A+\\A-\\sh+\\sh-",
         MakeTextMarker(kMarkerOutlineOn) + MakeTextMarker(kMarkerOutlineOff) + MakeTextMarker(kMarkerInstantOn) +
             MakeTextMarker(kMarkerInstantOff) + MakeTextMarker(kMarkerPause) + MakeTextMarker(kMarkerWaitKey) +
             MakeTextMarker(kMarkerClose) + MakeTextMarker(kMarkerAntialiasOn) + MakeTextMarker(kMarkerAntialiasOff) +
             MakeTextMarker(kMarkerShadowOn) + MakeTextMarker(kMarkerShadowOff)},
        {"<L><C><R>\\r[a,b]\\img[f.png]\\imgS[g]",
         MakeTextMarker(kMarkerAlignLeft) + MakeTextMarker(kMarkerAlignCenter) + MakeTextMarker(kMarkerAlignRight) +
             MakeTextMarker(kMarkerRuby) + "a,b]" + MakeTextMarker(kMarkerImage) + "f.png]" +
             MakeTextMarker(kMarkerImageNearest) + "g]"},
        // "\<" right before "<L>": both codes, no stray bytes.
        {"\\<L>", MakeTextMarker(kMarkerInstantOff) + MakeTextMarker(kMarkerAlignLeft)},
        {"\\font[1]", MakeTextMarker(kMarkerFontSlot, 15)},
        // Carriage returns go before the code around them reads its number; other bytes stay.
        {"\\c[\r\n5]x\r\n", MakeTextMarker(kMarkerColor, 5) + "x\n"},
        {std::string("a\0b\r", 4), std::string("a\0b", 3)},
    };
    ScopedErrorRecorder errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Expand(c.text), c.expanded);
    }
    EXPECT_TRUE(errors.errors().empty());  // \-[150] reports in test play only
}

TEST_F(TextExpandTest, OutOfRangeFormattingCodesReport) {
    ScopedErrorRecorder errors;
    EXPECT_EQ(Expand("\\c[12000]"), MakeTextMarker(kMarkerColor, 9999));
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_NE(errors.errors()[0].line1.find("9999"), std::string::npos);
    EXPECT_NE(errors.errors()[0].line2.find("12000"), std::string::npos);

    // Clearing before each check makes the count cover only the next expansion.
    errors.Clear();
    // Slots map as n + 14, so \font[1] gave 15 and \font[5] gives 19. This one reports with an
    // empty second line.
    EXPECT_EQ(Expand("\\font[5]"), MakeTextMarker(kMarkerFontSlot, 19));
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line2, "");
    EXPECT_EQ(Expand("\\font[-14]\r"), MakeTextMarker(kMarkerFontSlot, 0));  // a slot byte of 0 stays

    errors.Clear();
    TestPlay = 1;
    EXPECT_EQ(Expand("\\-[150]"), MakeTextMarker(kMarkerLetterSpacing, 220));
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line2, "150");
}

// With no closing bracket, only the backslash and the next character count as the code. The
// bracket and everything after it stay as text, and each case reports once.
TEST_F(TextExpandTest, UnclosedCodesReplaceTheirFirstTwoCharacters) {
    ScopedErrorRecorder errors;
    struct Case {
        std::string text;
        std::string expanded;
    };
    const Case cases[] = {
        {"\\v[5 abc", "42[5 abc"},
        {"x\\c[3", "x" + MakeTextMarker(kMarkerColor, 3) + "[3"},
        {"\\c[", MakeTextMarker(kMarkerColor, 0) + "["},
        {"\\mx[2", MakeTextMarker(kMarkerMoveX, 5002) + "x[2"},  // the backslash and "m" only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        errors.Clear();
        EXPECT_EQ(Expand(c.text), c.expanded);
        ASSERT_EQ(errors.errors().size(), 1u);
        EXPECT_NE(errors.errors()[0].line1.find("]"), std::string::npos);
        EXPECT_EQ(errors.errors()[0].line3, "");
    }
}

// In value-only mode, value codes expand but formatting codes, escaped backslashes, CR/LF and
// alignment tags stay as written. \s[9] inserts nothing, so "Data/\s[9]x" becomes "Data/x".
TEST_F(TextExpandTest, ValueOnlyLeavesFormattingAsWritten) {
    TextExpandOptions options;
    options.valueOnly = true;
    EXPECT_EQ(ExpandWith(options, "\\c[\\v[1]]"), "\\c[5]");
    EXPECT_EQ(ExpandWith(options, "\\\\v[1]\r\n<L>\\E"), "\\\\v[1]\r\n<L>\\E");
    EXPECT_EQ(ExpandWith(options, "Data/\\s[9]x\\v[2].png"), "Data/x8.png");
}

// With atLine set, a first line starting with "@" is removed and its number goes to variable
// 9000000. A missing number gives 0, and a number too long to read reports once and gives 0. With
// no newline the text becomes empty and the value stays -7, and an "@" line later in the text is
// left alone.
TEST_F(TextExpandTest, AtSignLineSetsSystemValueZero) {
    struct Case {
        std::string text;
        std::string expanded;
        int value;  // system value 0 afterwards (it starts at -7)
        size_t reports;
    };
    const Case cases[] = {
        {"@12\nHi", "Hi", 12, 0},
        {"@\nHi", "Hi", 0, 0},
        {"@ -3x\nHi", "Hi", -3, 0},
        {"@1234567890\nHi", "Hi", 0, 1},
        {"@12", "", -7, 0},
        {"Hi\n@12\n", "Hi\n@12\n", -7, 0},
    };
    TextExpandOptions options;
    options.atLine = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedErrorRecorder errors;
        // Reset on every case, because an expansion may have written this variable.
        SetVariable(9000000, -7);
        EXPECT_EQ(ExpandWith(options, c.text), c.expanded);
        EXPECT_EQ(GetVariable(9000000), c.value);
        EXPECT_EQ(errors.errors().size(), c.reports);
    }
    // Without atLine, the "@" line stays in the text and the variable keeps -7.
    SetVariable(9000000, -7);
    EXPECT_EQ(Expand("@12\nHi"), "@12\nHi");
    EXPECT_EQ(GetVariable(9000000), -7);
}

// The prefix and suffix wrap the text only after the "@" line is removed, and the wrapped text is
// then expanded, so \v[1] in the prefix becomes 5. A null prefix adds only the suffix.
TEST_F(TextExpandTest, FrameIsAddedAfterTheAtSignLineAndExpanded) {
    const std::string prefix = "\\v[1]<";
    const std::string suffix = ">";
    TextExpandOptions options;
    options.addFrame = true;
    options.atLine = true;
    options.prefix = &prefix;
    options.suffix = &suffix;
    EXPECT_EQ(ExpandWith(options, "@3\nab"), "5<ab>");
    options.prefix = nullptr;
    EXPECT_EQ(ExpandWith(options, "ab"), "ab>");
}

}  // namespace
