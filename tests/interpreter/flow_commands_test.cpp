// Dispatch costs, loops, label jumps, branches, waits, erase and the per-frame cap, run through
// frames on small lists.
#include <gtest/gtest.h>

#include <csignal>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/system/clock.h"
#include "platform/system/stop_signal.h"
#include "support/fake_clock.h"

namespace ruvo_test {
namespace {

class FlowCommandsTest : public InterpreterTest {};

TEST_F(FlowCommandsTest, EmptyLinesCommentsLabelsAndUnknownCodesCostOneCommandEach) {
    for (int32_t code : {0, 103, 212, 999}) {
        SCOPED_TRACE(code);
        EventInterpreter interpreter;
        // Two of them, then a wait that ends the frame's dispatch.
        StartMapList(interpreter, 1, List({MakeCommand(code), MakeCommand(code), MakeCommand(180, {5})}));
        Frame(interpreter);
        // One runner pass, the two lines, then the wait's pass after it finished.
        EXPECT_EQ(CurrentRun.CommandsThisFrame, 1 + 2 + 1);
        EXPECT_EQ(interpreter.waitTicks, 4);
    }
}

// Body runs of a loop: V1 counts passes of the body.
TEST_F(FlowCommandsTest, LoopsRunTheirBodyAsCountedAndLeaveOnBreakOrTheLastContinue) {
    struct Case {
        const char* name;
        std::vector<EventCommand> list;
        int32_t passes;
    };
    const Case kCases[] = {
        {"count 3", List({MakeCommand(179, {3}), AddTo(1, 1, 1), MakeCommand(498)}), 3},
        {"count 0", List({MakeCommand(179, {0}), AddTo(1, 1, 1), MakeCommand(498)}), 0},
        {"count -1", List({MakeCommand(179, {-1}), AddTo(1, 1, 1), MakeCommand(498)}), 0},
        {"count 1", List({MakeCommand(179, {1}), AddTo(1, 1, 1), MakeCommand(498)}), 1},
        // An endless loop left by a break after four passes.
        {"break", List({MakeCommand(170), AddTo(1, 1, 1), MakeCommand(111, {1, 2000001, 4, 2}, {}, 1),
                        MakeCommand(401, {1}, {}, 1), MakeCommand(171, {}, {}, 2), MakeCommand(499, {}, {}, 1),
                        MakeCommand(498)}),
         4},
        // Continue skips the rest of the body; on the last pass of a counted loop it leaves.
        {"continue", List({MakeCommand(179, {3}), AddTo(1, 1, 1), MakeCommand(176, {}, {}, 1), AddTo(2, 1, 1),
                           MakeCommand(498)}),
         3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetV(1, 0);
        SetV(2, 0);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, c.list);
        Frame(interpreter);
        EXPECT_EQ(V(1), c.passes);
        EXPECT_EQ(V(2), 0);
        EXPECT_TRUE(interpreter.loopIndents.empty());
        EXPECT_TRUE(interpreter.IsIdle());
    }
}

TEST_F(FlowCommandsTest, LabelJumpsFixTheLoopStacksAndTheFirstMatchingLabelWins) {
    // Out of two nested loops: both entries go.
    {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1,
                     List({MakeCommand(170), MakeCommand(179, {5}, {}, 1), MakeCommand(213, {}, {"out"}, 2),
                           MakeCommand(498, {}, {}, 1), MakeCommand(498), MakeCommand(212, {}, {"out"}),
                           MakeCommand(180, {10})}));
        Frame(interpreter);
        EXPECT_TRUE(interpreter.loopIndents.empty());
        EXPECT_TRUE(interpreter.loopCounts.empty());
        EXPECT_EQ(interpreter.waitTicks, 9);
    }
    // Into a counted loop: it has no passes left and ends at its loop end.
    {
        SetV(1, 0);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1,
                     List({MakeCommand(213, {}, {"in"}), MakeCommand(179, {5}), MakeCommand(212, {}, {"in"}, 1),
                           AddTo(1, 1, 1), MakeCommand(498)}));
        Frame(interpreter);
        EXPECT_EQ(V(1), 1);
        EXPECT_TRUE(interpreter.loopIndents.empty());
    }
    // Two labels of one name: the first in the list wins, even before the jump.
    {
        SetV(1, 0);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1,
                     List({MakeCommand(212, {}, {"x"}), AddTo(1, 1), MakeCommand(111, {1, 2000001, 3, 4}),
                           MakeCommand(401, {1}), MakeCommand(213, {}, {"x"}, 1), MakeCommand(499),
                           MakeCommand(212, {}, {"x"}), AddTo(1, 100)}));
        Frame(interpreter);
        EXPECT_EQ(V(1), 103);
    }
}

TEST_F(FlowCommandsTest, NumericBranchTakesTheFirstConditionThatHolds) {
    struct Case {
        const char* name;
        std::vector<int32_t> args;
        int32_t state;
    };
    SetV(1, 7);
    SetV(2, 4);
    const Case kCases[] = {
        {"no condition", {0}, 0},
        {"7 > 5", {1, 2000001, 5, 0}, 1},
        {"7 == 5 fails", {1, 2000001, 5, 2}, 0},
        {"bits of 5 in 7", {1, 2000001, 5, 6}, 1},
        {"bits of 5 not in 4", {1, 2000002, 5, 6}, 0},
        {"R 0 always holds for bits", {1, 2000002, 0, 6}, 1},
        {"1500000 literal with 0x10", {1, 2000001, 1500000, 0x10 | 4}, 1},
        {"operator 7 never holds", {1, 2000001, 5, 7}, 0},
        {"second and third true", {3, 2000001, 9, 0, 2000001, 1, 0, 2000001, 1, 0}, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(111, c.args), MakeCommand(180, {5})}));
        Frame(interpreter);
        EXPECT_EQ(interpreter.branchState[0], c.state);
    }
    // Condition 3's random-number operand is never read: the seed stays.
    Random(kRandomSetSeed, 12345);
    EventInterpreter interpreter;
    StartMapList(interpreter, 1,
                 List({MakeCommand(111, {3, 2000001, 9, 0, 2000001, 1, 0, 8000010, 1, 0}), MakeCommand(180, {5})}));
    Frame(interpreter);
    EXPECT_EQ(interpreter.branchState[0], 2);
    EXPECT_EQ(Random(kRandomGetSeed), 12345u);
}

TEST_F(FlowCommandsTest, StringBranchComparesTheExpandedRightText) {
    SetStringVariable(3000001, "abcdef");
    SetStringVariable(3000002, "abc");
    struct Case {
        uint32_t op;
        bool rightVariable;
        std::string right;
        int32_t state;
    };
    const Case kCases[] = {
        {0, false, "abcdef", 1}, {0, false, "abc", 0}, {1, false, "abc", 1}, {2, false, "cde", 1},
        {2, false, "", 0},       {3, false, "abc", 1}, {3, false, "bcd", 0}, {3, true, "", 1},
        {4, false, "abcdef", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.op);
        const uint32_t word = 3000001u | (c.rightVariable ? 1u << 24 : 0u) | (c.op << 28);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1,
                     List({MakeCommand(112, {1, static_cast<int32_t>(word), 3000002}, {c.right}), MakeCommand(180, {5})}));
        Frame(interpreter);
        EXPECT_EQ(interpreter.branchState[0], c.state);
    }
}

TEST_F(FlowCommandsTest, CaseMarkersEnterOneCaseAndSkipToTheBranchEnd) {
    // V1 := 10 x case taken; cases 1, 2 and the else case.
    for (int32_t value : {3, 5, 9}) {
        SCOPED_TRACE(value);
        SetV(1, 0);
        SetV(2, value);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1,
                     List({MakeCommand(111, {2, 2000002, 3, 2, 2000002, 5, 2}), MakeCommand(401, {1}), AddTo(1, 10, 1),
                           MakeCommand(401, {2}), AddTo(1, 20, 1), MakeCommand(420, {0}), AddTo(1, 30, 1),
                           MakeCommand(499), AddTo(1, 1)}));
        Frame(interpreter);
        EXPECT_EQ(V(1), (value == 3 ? 10 : value == 5 ? 20 : 30) + 1);
        EXPECT_EQ(interpreter.branchState[0], -100);
    }
}

TEST_F(FlowCommandsTest, WaitHoldsTheListForItsTicks) {
    for (int ticks : {1, 2}) {
        SCOPED_TRACE(ticks);
        TicksPerFrame = ticks;
        SetV(1, 0);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(180, {60}), AddTo(1, 1)}));
        const int held = 60 / ticks;
        Frames(interpreter, held);
        EXPECT_EQ(V(1), 0);
        Frame(interpreter);
        EXPECT_EQ(V(1), 1);
    }
}

TEST_F(FlowCommandsTest, EraseByIdHidesTheEventAndTheNextCommandRunsOneFrameLater) {
    CurrentMap.Data.events[1].id = 5;
    SetV(1, 0);
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(173, {5, 0}), AddTo(1, 1)}));
    Frame(interpreter);
    EXPECT_EQ(CurrentMap.Events[1].opacity, 0);
    EXPECT_EQ(V(1), 0);
    Frame(interpreter);
    EXPECT_EQ(V(1), 1);
    Frames(interpreter, 2);
    EXPECT_EQ(V(1), 1);
}

TEST_F(FlowCommandsTest, ErasingItselfFromACommonEventReportsOnce) {
    ScopedErrorRecorder errors;
    SetV(1, 0);
    EventInterpreter interpreter;
    StartCommon(interpreter, 2, List({MakeCommand(173, {-1, 0}), AddTo(1, 1)}));
    Frames(interpreter, 3);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1,
              TranslateText(u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"));
    EXPECT_EQ(V(1), 1);
}

// A stop signal ends the frame within a few thousand commands of an endless loop, and the game
// ending (a report's box closed, say) ends it at once; neither is taken for a runaway list.
TEST_F(FlowCommandsTest, AStopEndsTheFrameOfAnEndlessLoopWithoutTheCapReport) {
    ScopedErrorRecorder errors;
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(170), AddTo(1, 1, 1), MakeCommand(498)}));
    {
        SetV(1, 0);
        const kit::ScopedStopSignalHandlers handlers;
        raise(SIGTERM);
        ASSERT_TRUE(kit::StopRequested());
        Frame(interpreter);
        EXPECT_LE(V(1), EventInterpreter::kStopCheckCommands);
    }
    // The game ending with the count already at the cap, as a closed report box leaves it.
    SetV(1, 0);
    CurrentRun.RunMode = -1;
    CurrentRun.CommandsThisFrame = EventInterpreter::kCommandCap;
    interpreter.Update();
    CurrentRun.RunMode = 1;
    EXPECT_EQ(V(1), 0);
    EXPECT_TRUE(errors.errors().empty());
    // Without a stop the list goes on where it was.
    Frame(interpreter);
    EXPECT_EQ(V(1), 2499999);
}

TEST_F(FlowCommandsTest, AnEndlessLoopGetsTheCapReportAndTheGameGoesOn) {
    FakeClock clock(1000000);
    kit::ScopedClock useClock(clock);
    FrameStartTime = clock.NowMicros();
    ScopedErrorRecorder errors;
    SetV(1, 0);
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(170), AddTo(1, 1, 1), MakeCommand(498)}));
    Frame(interpreter);
    EXPECT_EQ(V(1), 2499999);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1,
              TranslateText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
    EXPECT_EQ(errors.errors()[0].line2, "");
    Frames(interpreter, 2);
    EXPECT_EQ(V(1), 2499999);
    clock.AdvanceMs(40);
    Frame(interpreter);
    EXPECT_GT(V(1), 2499999);
    ASSERT_EQ(errors.errors().size(), 2u);
    EXPECT_EQ(errors.errors()[1].line2,
              FormatText(TranslateText(u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
                         40, 16));
}

}  // namespace
}  // namespace ruvo_test
