// Calls of common and map events, arguments, return values, depth limits and reservations.
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/files/game_folder.h"
#include "support/common_event_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {
namespace {

// Fixture for the call tests: each test starts from the common events that SetUp rewrites, and any
// test that needs a callee to do something replaces that event's list itself.
class CallCommandsTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // Every common event becomes a single long wait, so a callee started in a frame is still
        // running at the frame's end and stays in the caller's children list for inspection.
        for (CommonEvent& event : CommonEvents) event.commands = List({MakeCommand(kCmdWait, {100})});
    }
};

TEST_F(CallCommandsTest, RelativeNumbersCallAroundTheRunningCommonEvent) {
    struct Case {
        int32_t caller, operand, callee;
    };
    // Numbers from 600000 count from the running common event, with 600100 meaning the caller
    // itself: 600099 from 7 gives 6. Results below 0 or past the last of the ten common events are
    // held at 0 and 9, as 600000 and 609999 from event 3 show. 500004 names common event 4
    // directly, whatever the caller.
    const Case kCases[] = {{7, 600100, 7}, {7, 600099, 6}, {3, 600000, 0}, {3, 609999, 9}, {3, 500004, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.operand);
        EventInterpreter interpreter;
        interpreter.commonId = c.caller;
        interpreter.Start(CommandListRef::Copy(List({MakeCommand(kCmdCallEvent, {c.operand, 0})})), -1, c.caller);
        Frame(interpreter);
        // One child per call: it runs one level below its caller and points back to it.
        ASSERT_EQ(interpreter.children.size(), 1u);
        EXPECT_EQ(interpreter.children[0]->commonId, c.callee);
        EXPECT_EQ(interpreter.children[0]->callDepth, 1);
        EXPECT_EQ(interpreter.children[0]->parent, &interpreter);
    }
}

TEST_F(CallCommandsTest, ArgumentsLandInTheCalleesSelfVariables) {
    SetStringVariable(3000004, "var");
    // Traced here: numbers 10 and variable 1 (20) fill callee 5's self slots 0 and 1 (15000500,
    // 15000501); the text "lit" and string variable 3000004 ("var") fill self strings 5 and 6.
    const int32_t word = 2 | (2 << 4) | (1 << 12);  // string 0 literal, string 1 from a variable
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdCallEvent, {500005, word, 10, 2000001, 0, 3000004}, {"", "lit"})}));
    // Set after Start but before the frame, so the argument is read when the call command runs,
    // not when the list starts.
    SetV(1, 20);
    Frame(interpreter);
    EXPECT_EQ(GetVariable(15000500), 10);
    EXPECT_EQ(GetVariable(15000501), 20);
    EXPECT_EQ(GetStringVariable(15000505), "lit");
    EXPECT_EQ(GetStringVariable(15000506), "var");
}

TEST_F(CallCommandsTest, ReturnValuesComeBackInTheSameFrameAsNumberOrText) {
    // Callee 5 sets self variable 1 to 42 and self string 6 to "ok".
    CommonEvents[5].commands = List({MakeCommand(kCmdVariableOperation, {1600001, 42, 0, 0xC}),
                                     MakeCommand(kCmdVariableOperation, {1600006, 3000009, 0, 0})});
    SetStringVariable(3000009, "ok");
    struct Case {
        int32_t slot, target;
    };
    // Slot 1 returns a number into variable 2; slot 6 returns a string into string variable 2.
    for (const Case& c : {Case{1, 2000002}, Case{6, 3000002}}) {
        SCOPED_TRACE(c.slot);
        CommonEvents[5].returnVariable = c.slot;
        EventInterpreter interpreter;
        // The command after the call raises variable 3; seeing 1 after one frame with no children
        // left shows the callee finished and the caller went on within that frame.
        StartMapList(interpreter, 1, List({MakeCommand(kCmdCallEvent, {500005, 1 << 24, c.target}), AddTo(3, 1)}));
        SetV(3, 0);
        Frame(interpreter);
        EXPECT_EQ(V(3), 1);
        EXPECT_TRUE(interpreter.children.empty());
        if (c.slot == 1) {
            EXPECT_EQ(V(2), 42);
        } else {
            EXPECT_EQ(GetStringVariable(3000002), "ok");
        }
    }
}

TEST_F(CallCommandsTest, SelfCallingCommonEventStopsAtTheDepthLimit) {
    ScopedErrorRecorder errors;
    // Event 4 adds 1 to variable 1 and calls itself.
    CommonEvents[4].commands = List({AddTo(1, 1), MakeCommand(kCmdCallEvent, {500004, 0})});
    EventInterpreter interpreter;
    interpreter.Reset(true);
    interpreter.Start(CommandListRef::Common(4), -1, 4);
    Frame(interpreter);
    // Runs at depths 0 through 501 each add 1 (502 in all); only the next call is refused, with a
    // single report, and the whole chain then unwinds to idle.
    EXPECT_EQ(V(1), 502);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1,
              TranslateText(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"));
    EXPECT_TRUE(interpreter.IsIdle());
}

TEST_F(CallCommandsTest, MapEventCallsAreRefusedAtFiveHundredLevels) {
    ScopedErrorRecorder errors;
    // The map event's page calls map event 1 again and so recurses on itself.
    CurrentMap.Data.events[0].pages[0].commands = List({AddTo(1, 1), MakeCommand(kCmdCallEvent, {1, 0})});
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, CurrentMap.Data.events[0].pages[0].commands);
    Frame(interpreter);
    // 501 runs (depths 0 to 500), one fewer than the common-event chain above; the report's second
    // line names the map event and page.
    EXPECT_EQ(V(1), 501);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line2, "MapEv 1 Page 0");
    EXPECT_TRUE(interpreter.IsIdle());
}

TEST_F(CallCommandsTest, MissingEventsAreReportedInTestPlayOnly) {
    ScopedErrorRecorder errors;
    for (int testPlay : {0, 1}) {
        TestPlay = testPlay;
        errors.Clear();
        EventInterpreter interpreter;
        // Map event 99 and common event 99 do not exist; both calls are skipped, and only test
        // play reports them.
        StartMapList(interpreter, 1, List({MakeCommand(kCmdCallEvent, {99, 0}), MakeCommand(kCmdCallEvent, {500099, 0})}));
        Frame(interpreter);
        EXPECT_EQ(errors.errors().size(), testPlay == 1 ? 2u : 0u);
        EXPECT_TRUE(interpreter.IsIdle());
    }
}

TEST_F(CallCommandsTest, ASecondReservationReplacesTheFirstAndBadNumbersAreDropped) {
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdReserveEvent, {500003}), MakeCommand(kCmdReserveEvent, {500006})}));
    Frame(interpreter);
    // The second reserve command overwrote the first; reserving only records the number and runs
    // nothing yet.
    EXPECT_EQ(CurrentRun.ReservedCommonEvent, 6);

    // Changed after reserving: the reserved event's commands are read when the main interpreter
    // runs it, not when it was reserved.
    CommonEvents[6].commands = List({AddTo(1, 1)});
    Frame(MainInterpreter);
    EXPECT_EQ(V(1), 1);
    // Running the reservation clears it back to -1.
    EXPECT_EQ(CurrentRun.ReservedCommonEvent, -1);

    // A number past the ten common events is dropped: the reservation is cleared and nothing
    // starts.
    CurrentRun.ReservedCommonEvent = 400;
    Frame(MainInterpreter);
    EXPECT_EQ(CurrentRun.ReservedCommonEvent, -1);
    EXPECT_TRUE(MainInterpreter.IsIdle());
}

TEST_F(CallCommandsTest, CallsByNameUseTheNameIndex) {
    CommonEventNameIndex["heal"] = 2;
    CommonEvents[2].commands = List({AddTo(1, 5)});
    EventInterpreter interpreter;
    interpreter.Reset(true);
    // "none" has no index entry, so that call adds nothing and the list still finishes with
    // variable 1 at 5.
    StartMapList(interpreter, 1, List({MakeCommand(kCmdCallEventByName, {0, 0}, {"heal"}), MakeCommand(kCmdCallEventByName, {0, 0}, {"none"})}));
    Frame(interpreter);
    EXPECT_EQ(V(1), 5);
    // The test added this global entry itself, so it removes it.
    CommonEventNameIndex.erase("heal");
}

TEST_F(CallCommandsTest, CommonFilesAreRefusedInParallelEvents) {
    ScopedErrorRecorder errors;
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdCallEventByName, {0, 0}, {"extra.common"})}));
    Frame(interpreter);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1,
              TranslateText(u"【エラー】並列イベント中では.commonファイルの読み込みはできません。"));
    // Still the ten common events: the refused load added nothing.
    EXPECT_EQ(CommonEvents.size(), 10u);
}

}  // namespace
}  // namespace ruvo_test

namespace ruvo_test {
namespace {

// Map-event calls to the map-event limit, then common calls to the common limit: about a
// thousand nested runners, one report at the bottom.
TEST_F(CallCommandsTest, TheDeepestChainEndsWithOneReport) {
    ScopedErrorRecorder errors;
    // Variable 1 counts map runs: while the number condition on it against 500 holds, case 1 calls
    // the map event again; otherwise the else arm calls common event 4, which calls itself.
    CurrentMap.Data.events[0].pages[0].commands =
        List({AddTo(1, 1), MakeCommand(kCmdConditionNumber, {1, 2000001, 500, 4}), MakeCommand(kCmdConditionCase, {1}),
              MakeCommand(kCmdCallEvent, {1, 0}, {}, 1), MakeCommand(kCmdConditionElse, {0}), MakeCommand(kCmdCallEvent, {500004, 0}, {}, 1),
              MakeCommand(kCmdBranchEnd)});
    CommonEvents[4].commands = List({AddTo(2, 1), MakeCommand(kCmdCallEvent, {500004, 0})});
    EventInterpreter interpreter;
    interpreter.Reset(true);
    StartMapList(interpreter, 1, CurrentMap.Data.events[0].pages[0].commands);
    Frame(interpreter);
    EXPECT_EQ(V(1), 500);
    EXPECT_EQ(V(2), 501);  // common levels 1 .. 501 below the map events' depth 0
    EXPECT_EQ(errors.errors().size(), 1u);
    EXPECT_TRUE(interpreter.IsIdle());
}

}  // namespace
}  // namespace ruvo_test

namespace ruvo_test {
namespace {

TEST_F(CallCommandsTest, ACommonFileIsLoadedOnceFromTheMainChainWhileOtherListsRunOn) {
    ScopedGameFolder keepFolder;
    ScratchFolder game;
    kit::SetGameFolder(game.Path());
    CommonEvent addTen = MakeCommonEvent(0, "addTen");
    addTen.commands = List({AddTo(1, 10)});
    CommonEvent other = MakeCommonEvent(0, "other");
    // Two events written to a file in the game folder; loading appends them after the ten existing
    // common events, as indexes 10 and 11.
    const std::vector<uint8_t> file = WriteCommonEventFile({addTen, other});
    game.Put("Data/extra.common", std::string(file.begin(), file.end()));

    // A parallel common event mid-loop, and a caller up the main chain.
    CommonEvents[4].commands = List({MakeCommand(kCmdLoopCount, {3}), AddTo(3, 1, 1), MakeCommand(kCmdWait, {1}, {}, 1),
                                     MakeCommand(kCmdLoopEnd)});
    // Common event 3 calls the file by name twice; the second call must reuse the loaded events
    // instead of appending them again.
    CommonEvents[3].commands = List({MakeCommand(kCmdCallEventByName, {0, 0}, {"Data/extra.common"}), AddTo(2, 1),
                                     MakeCommand(kCmdCallEventByName, {0, 0}, {"Data/extra.common"}), AddTo(2, 1)});
    OptimizeCommonEvents();
    EventInterpreter parallel;
    parallel.Reset(false);
    parallel.isParallel = 1;
    // The parallel runner enters its loop and waits in this first frame, then is left mid-loop
    // while the main chain loads the file.
    parallel.Start(CommandListRef::Common(4), -1, 4);
    Frame(parallel);
    EventInterpreter main;
    main.Reset(true);
    // All of it, the call to 3, both file calls and the add after them, finishes within this one
    // frame.
    StartMapList(main, 1, List({MakeCommand(kCmdCallEvent, {500003, 0}), AddTo(4, 1)}));
    Frame(main);

    EXPECT_EQ(CommonEvents.size(), 12u);
    EXPECT_EQ(CommonFileIndex["Data/extra.common"], 10);
    EXPECT_EQ(CommonEventNameIndex["addTen"], 10);
    EXPECT_EQ(CommonEventNameIndex["other"], 11);
    EXPECT_GE(GameVariables.CommonSelfInts.size(), 12u);
    EXPECT_EQ(V(1), 20);  // called twice, loaded once
    EXPECT_EQ(V(2), 2);
    EXPECT_EQ(V(4), 1);
    EXPECT_TRUE(main.IsIdle());
    // The pass ran again over the grown list.
    EXPECT_EQ(CommonEvents[10].commands[0].intArgs[0], FastVariableOperationCode(1, 0));
    // After the common event list has grown, the parallel runner resumes and completes its three
    // rounds.
    Frames(parallel, 4);
    EXPECT_EQ(V(3), 3);
    EXPECT_TRUE(parallel.IsIdle());
    // These global entries came from the load, so they are removed by hand.
    CommonFileIndex.erase("Data/extra.common");
    CommonEventNameIndex.erase("addTen");
    CommonEventNameIndex.erase("other");
}

}  // namespace
}  // namespace ruvo_test
