// Operands of the running interpreter and the variable operation, plain form.
#include <gtest/gtest.h>

#include <climits>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/text_limit.h"
#include "interpreter/interpreter_fixture.h"

namespace ruvo_test {
namespace {

class OperandTest : public InterpreterTest {};

// The table traces relative operands into absolute ones: with event 12, 1100005 becomes 1000125,
// which fits 1000000 + 12 × 10 + 5; with event 4, 9190003 becomes 9100043, and with no event (-1)
// it still resolves, to 9099993. A normal variable operand such as 2000001 passes through
// unchanged.
TEST_F(OperandTest, RelativeNumbersNameTheRunningEvent) {
    struct Case {
        int32_t eventId, commonId, operand, absolute;
    };
    const Case kCases[] = {
        {12, -1, 1100005, 1000125},  {-1, 3, 1600042, 15000342}, {-1, 7, 1600123, 15000723},
        {-1, -1, 9190003, 9099993},  {4, -1, 9190003, 9100043},  {4, -1, 2000001, 2000001},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.operand);
        EventInterpreter interpreter;
        interpreter.eventId = c.eventId;
        interpreter.commonId = c.commonId;
        EXPECT_EQ(interpreter.AbsoluteNumber(c.operand, true), c.absolute);
    }
    EventInterpreter interpreter;
    // Values of 999999 and below, negatives included, are read as plain numbers, not as places.
    EXPECT_EQ(interpreter.GetNumber(999999), 999999);
    EXPECT_EQ(interpreter.GetNumber(-5), -5);
    // 1000000 is self variable 0 of map event 0.
    interpreter.eventId = 0;
    interpreter.mapId = 3;
    // The relative form written here and the absolute form read back must reach the same slot,
    // since the running event is map event 0.
    interpreter.StoreNumber(1100000, 17);
    EXPECT_EQ(interpreter.GetNumber(1000000), 17);
}

// A common event has no map event, so a relative map self variable has nowhere to go: exactly one
// error naming the operand is recorded.
TEST_F(OperandTest, MapSelfVariableWithoutAMapEventReportsAndStoresNothing) {
    ScopedErrorRecorder errors;
    EventInterpreter interpreter;
    interpreter.commonId = 2;
    interpreter.StoreNumber(1100005, 9);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1,
              FormatText(TranslateText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                         1100005));
    // Neither the relative nor the absolute read sees the 9, so nothing was stored anywhere.
    EXPECT_EQ(interpreter.GetNumber(1100005), 0);
    EXPECT_EQ(GetVariable(1000005), 0);
}

// The override takes the list's map id for a map event list (commonId -1) at any version. For a
// common event it takes the map id at version 316 and stays -1 at 317.
TEST_F(OperandTest, TheMapOverrideIsSetForMapEventListsAndOldData) {
    struct Case {
        int32_t commonId;
        int version;
        int32_t expected;
    };
    const Case kCases[] = {{-1, 350, 8}, {2, 316, 8}, {2, 317, -1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.version);
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(c.version);
        // Reset before every case so a value left by the previous case cannot make this one pass.
        GameVariables.MapOverride = -1;
        EventInterpreter interpreter;
        interpreter.mapId = 8;
        interpreter.commonId = c.commonId;
        interpreter.ApplyMapOverride();
        EXPECT_EQ(GameVariables.MapOverride, c.expected);
    }
}

// Command 201 names event 8 as the route's target. At 325, self variable 1100002 is rebased onto
// that target to give 1000082, and V1 stays an operand. At 324, both are read at once, giving the
// target's empty self variable 0 and V1's 44.
TEST_F(OperandTest, RouteOperandsResolveAgainstTheTarget) {
    SetV(1, 44);
    MoveRoute route;
    route.commands.resize(3);
    route.commands[0] = {1, {1100002, 2000001, 5}, ""};
    route.commands[1] = {28, {2000001, 2000001}, ""};
    route.commands[2] = {55, {1600001, 1000003}, ""};
    struct Case {
        int version;
        int32_t first, second;
    };
    // At 325 and later this-event self variables aim at the target and variables stay; before,
    // every variable is read now.
    for (const Case& c : {Case{325, 1000082, 2000001}, Case{324, 0, 44}}) {
        SCOPED_TRACE(c.version);
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(c.version);
        // The data event at index 1 gets id 8, so the target named by the command can be found.
        CurrentMap.Data.events[1].id = 8;
        EventInterpreter interpreter;
        interpreter.eventId = 1;
        const EventCommand command = MakeCommand(201, {8});
        interpreter.currentCommand = &command;
        const MoveRoute resolved = interpreter.ResolveRouteOperands(route);
        EXPECT_EQ(resolved.commands[0].args[0], c.first);
        EXPECT_EQ(resolved.commands[0].args[1], c.second);
        EXPECT_EQ(resolved.commands[0].args[2], 5);
        EXPECT_EQ(resolved.commands[1].args[0], 2000001);  // codes 28 and 55 keep argument 0
        EXPECT_EQ(resolved.commands[2].args[0], 1600001);
        // Resolving against the target must not leave the interpreter switched to it.
        EXPECT_EQ(interpreter.eventId, 1);
    }
}

class VariableOperationTest : public InterpreterTest {
protected:
    // Runs one command in a map event's list and returns what V1 holds after it.
    int32_t Run(const EventCommand& command) {
        EventInterpreter interpreter;
        // Each call uses a fresh interpreter, but variables are global, so V1 carries over between
        // calls unless set first.
        StartMapList(interpreter, 1, List({command}));
        Frame(interpreter);
        return V(1);
    }
};

TEST_F(VariableOperationTest, IntegerKindsFollowTheTable) {
    // These two flag bits make a and b count as plain numbers, as the operand test below shows
    // with 0x8 alone.
    constexpr int32_t kA = 0x4, kB = 0x8;
    struct Case {
        const char* name;
        int32_t cur, a, b;
        int assign, calc;
        int32_t flags, expected;
    };
    // Assignment kinds seen here are 0 set, 1 add, 4 divide into, 5 remainder into, 6 larger, 7
    // smaller, 8 abs, 9 angle in tenths of a degree, 10 sin and 11 cos, scaled by 1000. Results
    // clamp to ±2000000000, and 0x2 computes in reals: 1 + 7 / 2 = 4.5, stored as 4.
    const Case kCases[] = {
        {"sum clamps", 0, 1500000000, 1000000000, 0, 0, kA | kB, 2000000000},
        {"difference clamps", 0, -1500000000, 1000000000, 0, 1, kA | kB, -2000000000},
        {"product clamps", 0, 100000, 100000, 0, 2, kA | kB, 2000000000},
        {"divide by 0 gives A", 0, 7, 0, 0, 3, kA | kB, 7},
        {"remainder by 0 gives 0", 0, 7, 0, 0, 4, kA | kB, 0},
        {"remainder keeps A's sign", 0, -7, 3, 0, 4, kA | kB, -1},
        {"and", 0, 12, 10, 0, 5, kA | kB, 8},
        {"random of equal bounds", 0, 5, 5, 0, 6, kA | kB, 5},
        {"add to", 5, 3, 0, 1, 0, kA | kB, 8},
        {"divide into by 0 keeps", 9, 0, 0, 4, 0, kA | kB, 9},
        {"remainder into by 0 gives 0", 9, 0, 0, 5, 0, kA | kB, 0},
        {"INT_MIN / -1", INT_MIN, -1, 0, 4, 0, kA | kB, INT_MIN},
        {"INT_MIN % -1", INT_MIN, -1, 0, 5, 0, kA | kB, 0},
        {"abs of the clamped INT_MIN", 0, INT_MIN, 0, 8, 0, kA | kB, 2000000000},
        {"larger", 5, 9, 0, 6, 0, kA | kB, 9},
        {"smaller", 5, 9, 0, 7, 0, kA | kB, 5},
        {"angle 1,0", 0, 1, 0, 9, 0, kA | kB, 0},
        {"angle 0,1", 0, 0, 1, 9, 0, kA | kB, 900},
        {"angle -1,0", 0, -1, 0, 9, 0, kA | kB, 1800},
        {"angle 0,-1", 0, 0, -1, 9, 0, kA | kB, 2700},
        {"sin 900", 0, 900, 0, 10, 0, kA | kB, 1000},
        {"sin 300", 0, 300, 0, 10, 0, kA | kB, 499},
        {"cos 900", 0, 900, 0, 11, 0, kA | kB, 0},
        {"kind 12 stores nothing", 5, 1, 0, 12, 0, kA | kB, 5},
        {"six digits", 0, 1234567, 0, 0, 0, kA | kB | 0x1, 999999},
        {"angle is never limited", 0, 0, -1, 9, 0, kA | kB | 0x1, 2700},
        {"real 7 / 2", 0, 7, 2, 0, 3, kA | kB | 0x2, 3},
        {"real 1 + 3.5", 1, 7, 2, 1, 3, kA | kB | 0x2, 4},
        {"real product at the limit", 0, -2147483647 - 1, -2, 0, 2, kA | kB | 0x2, 2000000000},
        {"real cur x D overflow", -2147483647 - 1, -2147483647 - 1, 2, 3, 2, kA | kB | 0x2, 2000000000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetV(1, c.cur);
        EXPECT_EQ(Run(Op(1, c.a, c.b, c.assign, c.calc, c.flags)), c.expected);
    }
}

// Op's flags 0xC are kA | kB. Bounds given high-first (5, 1) still give 1..5, and a span of four
// billion, wider than int32, must not overflow out of its bounds.
TEST_F(VariableOperationTest, RandomStaysInItsBoundsAlsoForTheWidestSpan) {
    for (int i = 0; i < 50; ++i) {
        const int32_t small = Run(Op(1, 5, 1, 0, 6, 0xC));
        EXPECT_GE(small, 1);
        EXPECT_LE(small, 5);
    }
    const int32_t wide = Run(Op(1, -2000000000, 2000000000, 0, 6, 0xC));
    EXPECT_GE(wide, -2000000000);
    EXPECT_LE(wide, 2000000000);
}

TEST_F(VariableOperationTest, OperandsReadVariablesTextsAndIndirections) {
    SetV(2, 30);
    SetV(3, 2000002);
    SetStringVariable(3000001, "  -42abc");
    // 0x8 alone reads a as a variable: V2 is 30, and 30 + 5 gives 35.
    EXPECT_EQ(Run(Op(1, 2000002, 5, 0, 0, 0x8)), 35);
    EXPECT_EQ(Run(Op(1, 3000001, 0, 0, 0, 0x8)), -42);
    // 0x20 reads a through one more step: V3 holds 2000002, so V2's 30 is read, and 30 + 1 gives
    // 31.
    EXPECT_EQ(Run(Op(1, 2000003, 1, 0, 0, 0x20 | 0x8)), 31);
    // Indirect target: V4 names V5.
    SetV(4, 2000005);
    // Run always returns V1, so this comparison only runs the command; V5 is the real check.
    EXPECT_EQ(Run(MakeCommand(121, {2000004, 9, 0, 0x10 | 0xC})), V(1));
    EXPECT_EQ(V(5), 9);
    // A range of four variables.
    EXPECT_EQ(Run(MakeCommand(121, {2000010, 3, 0, 0x10000 | 0xC, 3})), V(1));
    for (int i = 10; i <= 13; ++i) EXPECT_EQ(V(i), 3);
    EXPECT_EQ(V(14), 0);
    SetV(10, 0);
    // With -2 only V10 is written, and V11 keeps its earlier 3.
    EXPECT_EQ(Run(MakeCommand(121, {2000010, 4, 0, 0x10000 | 0xC, -2})), V(1));
    EXPECT_EQ(V(10), 4);
    EXPECT_EQ(V(11), 3);
}

TEST_F(VariableOperationTest, ErrorsReportAndEndTheCommand) {
    ScopedErrorRecorder errors;
    SetV(6, 5);
    SetV(1, 77);
    struct Case {
        EventCommand command;
        std::string line1;
    };
    const Case kCases[] = {
        {Op(1, 5, 0, 0, 0, 0x20 | 0x8),
         FormatText(TranslateText(u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d"), 5)},
        {Op(1, 1, 6, 0, 0, 0x40 | 0x4),
         FormatText(TranslateText(u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d"), 6)},
        {MakeCommand(121, {2000006, 1, 0, 0x10 | 0xC}),
         FormatText(TranslateText(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d"), 5)},
        {MakeCommand(121, {3000001, 5, 0, 0xC}),
         TranslateText(u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line1);
        errors.Clear();
        // Every failing case leaves V1 at 77, so the command ends without storing anything.
        EXPECT_EQ(Run(c.command), 77);
        ASSERT_EQ(errors.errors().size(), 1u);
        EXPECT_EQ(errors.errors()[0].line1, c.line1);
    }
    // The numeric store into a text target left the text empty.
    EXPECT_EQ(GetStringVariable(3000001), "");
}

TEST_F(VariableOperationTest, StringTargetsSetOrAppendTexts) {
    SetStringVariable(3000001, "x");
    SetStringVariable(3000002, "ab");
    SetStringVariable(3000003, "cd");
    // Kind 1 << 8 appends: "x" + "ab" + "cd" gives "xabcd".
    Run(MakeCommand(121, {3000001, 3000002, 3000003, 1 << 8}));
    EXPECT_EQ(GetStringVariable(3000001), "xabcd");
    // Kind 0 with bit 1 << 12 sets the text to S3's "cd" alone, without S2 joined.
    Run(MakeCommand(121, {3000001, 3000003, 3000002, (0 << 8) | (1 << 12)}));
    EXPECT_EQ(GetStringVariable(3000001), "cd");
}

TEST_F(VariableOperationTest, AStringSumPastTheTextSizeLimitIsReportedAndChangesNothing) {
    ScopedErrorRecorder errors;
    // Each third exceeds a third of the limit, so joining three is one text over the limit.
    const std::string third(kMaxScriptTextBytes / 3 + 1, 'a');
    SetStringVariable(3000001, third);
    Run(MakeCommand(121, {3000001, 3000001, 3000001, 1 << 8}));  // S1 += S1 + S1
    EXPECT_TRUE(GetStringVariable(3000001) == third);
    ASSERT_EQ(errors.errors().size(), 1u);
    // The report names the limit in bytes.
    EXPECT_NE(errors.errors()[0].line1.find(std::to_string(kMaxScriptTextBytes)), std::string::npos);
}

}  // namespace
}  // namespace ruvo_test
