// The interpreter's lifecycle and the per-frame runner: clearing, the start of events, parallel
// common events, waits, abort, the string-input box and copies.
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "gamedata/database.h"
#include "interpreter/interpreter_fixture.h"
#include "map/game_event.h"
#include "platform/input/key_input.h"
#include "state/input_state.h"

namespace ruvo_test {
namespace {

// Fixture that adds a helper for making the platform kit's text-entry boxes in a chosen state.
class RunnerTest : public InterpreterTest {
protected:
    // A box of the kit holding `text`, confirmed (1), cancelled (2) or still open (0).
    static int MakeBox(const std::string& text, int status) {
        // The box is made active so the fed text and keys reach it; Enter confirms it and Escape
        // cancels it.
        const int handle = kit::MakeKeyInput(100, true);
        kit::SetActiveKeyInput(handle);
        kit::FeedKeyInputText(text);
        if (status == 1) kit::FeedKeyInputKey(kit::KeyInputKey::kEnter);
        if (status == 2) kit::FeedKeyInputKey(kit::KeyInputKey::kEscape);
        return handle;
    }
};

// Seeds indents inside and outside the first fifty, then checks which ones starting a list clears.
TEST_F(RunnerTest, ClearZeroesTheBranchStatesOfTheFirstFiftyIndentsOnly) {
    EventInterpreter interpreter;
    interpreter.branchState[0] = 3;
    interpreter.branchState[49] = 4;
    interpreter.branchState[50] = 5;
    interpreter.branchState[499] = 6;
    // Starting a list zeroes indents 0 to 49 only; 50 and 499 keep 5 and 6.
    StartMapList(interpreter, 1, List({}));
    EXPECT_EQ(interpreter.branchState[0], 0);
    EXPECT_EQ(interpreter.branchState[49], 0);
    EXPECT_EQ(interpreter.branchState[50], 5);
    EXPECT_EQ(interpreter.branchState[499], 6);
}

TEST_F(RunnerTest, TheIdleMainInterpreterStartsTheReservedEventBeforeAutoRunCommonEvents) {
    CommonEvents[2].trigger = 0x21;  // auto-run while V1 == 0
    CommonEvents[2].conditionVar = 2000001;
    // The wait keeps the auto-run event running, so at the end of the frame `commonId` still shows
    // 2.
    CommonEvents[2].commands = List({AddTo(2, 1), MakeCommand(kCmdWait, {10})});
    CommonEvents[3].commands = List({AddTo(3, 1)});
    MainInterpreter.Reset(true);
    // Common event 3 is reserved before the first frame, so it must run before the auto-run check.
    CurrentRun.ReservedCommonEvent = 3;
    Frame(MainInterpreter);
    // The reserved event ran first and ended; the auto-run one then started in the same frame.
    EXPECT_EQ(V(3), 1);
    EXPECT_EQ(V(2), 1);
    EXPECT_EQ(MainInterpreter.commonId, 2);
}

// The high nibble of the trigger selects a comparison of V1 (7) with the condition value 5:
// operations 6 and 0 start the event, and 7, 4 and 15 do not.
TEST_F(RunnerTest, AutoRunConditionsFollowTheOperatorTable) {
    struct Case {
        uint8_t op;
        bool starts;
    };
    SetV(1, 7);
    for (const Case& c : {Case{6, true}, Case{7, false}, Case{0, true}, Case{4, false}, Case{15, false}}) {
        SCOPED_TRACE(static_cast<int>(c.op));
        SetV(2, 0);
        // The low nibble 1 marks auto-run; for example operation 6 gives trigger 0x61.
        CommonEvents[2].trigger = static_cast<uint8_t>((c.op << 4) | 1);
        CommonEvents[2].conditionVar = 2000001;
        CommonEvents[2].conditionValue = 5;
        CommonEvents[2].commands = List({AddTo(2, 1), MakeCommand(kCmdWait, {10})});
        MainInterpreter.Reset(true);
        // Each case resets the interpreter so the new trigger is read, and V2 counts whether the
        // first line ran.
        Frame(MainInterpreter);
        EXPECT_EQ(V(2), c.starts ? 1 : 0);
    }
}

// The trigger is set after `Reset`, so the first frame does not run it; only the second `Reset`
// takes it up.
TEST_F(RunnerTest, AutoRunCommonEventsAddedAfterTheResetWaitForTheNextReset) {
    MainInterpreter.Reset(true);
    CommonEvents[2].trigger = 0x01;  // auto-run while V1 > 0
    CommonEvents[2].conditionVar = 2000001;
    CommonEvents[2].commands = List({AddTo(2, 1), MakeCommand(kCmdWait, {10})});
    SetV(1, 1);
    Frame(MainInterpreter);
    EXPECT_EQ(V(2), 0);
    MainInterpreter.Reset(true);
    Frame(MainInterpreter);
    EXPECT_EQ(V(2), 1);
}

TEST_F(RunnerTest, AParallelCommonEventWhoseConditionTurnsFalseRestartsAtItsFirstLine) {
    CommonEvents[4].trigger = 0x22;  // parallel while V1 == 0
    CommonEvents[4].conditionVar = 2000001;
    CommonEvents[4].commands = List({AddTo(2, 1), MakeCommand(kCmdWait, {10}), AddTo(3, 1)});
    ParallelCommonSlot slot;
    slot.commonIndex = 4;
    const auto frame = [&] {
        // `Refresh` makes the slot's interpreter while V1 is 0 and drops it once the condition
        // fails.
        slot.Refresh();
        if (slot.interpreters.empty()) return;
        EventInterpreter& interpreter = *slot.interpreters.front();
        // An idle interpreter is started on common 4 from its first line, the way the runner
        // restarts parallel events.
        if (interpreter.IsIdle()) interpreter.Start(CommandListRef::Common(4), -1, 4);
        Frame(interpreter);
    };
    frame();
    EXPECT_EQ(V(2), 1);
    EXPECT_EQ(slot.interpreters.front()->isParallel, 1);
    // Making the condition false removes the interpreter in the middle of its wait.
    SetV(1, 1);
    frame();
    EXPECT_TRUE(slot.interpreters.empty());
    SetV(1, 0);
    frame();
    EXPECT_EQ(V(2), 2);
    EXPECT_EQ(V(3), 0);
}

TEST_F(RunnerTest, AMessageWaitIsHonouredBeforeATickWait) {
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({AddTo(1, 1)}));
    // With both waits set, the message wait freezes the tick countdown.
    interpreter.waitMessage = 1;
    interpreter.waitTicks = 5;
    Frames(interpreter, 3);
    EXPECT_EQ(interpreter.waitTicks, 5);
    interpreter.waitMessage = 0;
    // Five frames use up the five ticks, and the sixth frame runs the addition.
    Frames(interpreter, 5);
    EXPECT_EQ(V(1), 0);
    Frame(interpreter);
    EXPECT_EQ(V(1), 1);
}

TEST_F(RunnerTest, AnAbortEndsTheCalledListOrAtTheTopTheChain) {
    CommonEvents[5].commands = List({MakeCommand(kCmdWait, {100}), AddTo(1, 1)});
    MainInterpreter.Reset(true);
    // The call to 500005 runs common 5, whose long wait keeps the child alive while the abort is
    // tested.
    StartMapList(MainInterpreter, 1, List({MakeCommand(kCmdCallEvent, {500005, 0}), AddTo(2, 1), MakeCommand(kCmdWait, {100})}));
    Frame(MainInterpreter);
    ASSERT_EQ(MainInterpreter.children.size(), 1u);
    // Set while the called list runs (its interpreter is of the main chain and sees the request
    // first): that list ends and the caller goes on.
    MainInterpreter.abortRequest = 1;
    // Only the child is updated; it ends its list, and the next frame of the caller removes it and
    // goes on to add to V2.
    MainInterpreter.children[0]->Update();
    EXPECT_TRUE(MainInterpreter.children[0]->IsIdle());
    Frame(MainInterpreter);
    EXPECT_TRUE(MainInterpreter.children.empty());
    EXPECT_EQ(V(1), 0);
    EXPECT_EQ(V(2), 1);
    EXPECT_FALSE(MainInterpreter.IsIdle());
    // At the top it ends the list.
    MainInterpreter.abortRequest = 1;
    // With no child left, the abort ends the main list and clears the request.
    Frame(MainInterpreter);
    EXPECT_TRUE(MainInterpreter.IsIdle());
    EXPECT_EQ(MainInterpreter.abortRequest, 0);
}

TEST_F(RunnerTest, TheStringInputBoxCancelsOrCompletes) {
    struct Case {
        const char* name;
        int version;
        int32_t cancelDisabled;
        uint8_t esc;
        int status;
        std::string stored;
        int32_t result;
    };
    const Case kCases[] = {
        {"esc without cancel at 202", 202, 1, 1, 0, "start", -1},
        {"esc without cancel at 203 keeps typing", 203, 1, 1, 0, "", 0},
        {"esc with cancel", 203, 0, 1, 0, "start", -1},
        {"box cancelled", 203, 0, 0, 2, "start", -1},
        {"completed", 203, 0, 0, 1, "a\x01\x02\x01" "b", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Versions 202 and 203 differ only in how Escape without cancel is treated.
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(c.version);
        SetStringVariable(3000001, "");
        CurrentRun.StringInputResult = 0;
        CurrentSystemState.KeyboardEntryState = 0;
        // The box always holds `a\b`; the completed case stores its backslash as the marker
        // sequence in the table.
        const int box = MakeBox("a\\b", c.status);
        CurrentInput.EscapePressed = c.esc;
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdWait, {100})}));
        interpreter.inputHandle = box;
        // The interpreter owns the box: `inputText` is what goes back to the target on a cancel.
        interpreter.inputTarget = 3000001;
        interpreter.inputText = "start";
        interpreter.inputCancelDisabled = c.cancelDisabled;
        Frame(interpreter);
        EXPECT_EQ(GetStringVariable(3000001), c.stored);
        EXPECT_EQ(CurrentRun.StringInputResult, c.result);
        EXPECT_EQ(CurrentSystemState.KeyboardEntryState, c.result);
        // An empty expected value means the box is still open; otherwise the handle is cleared and
        // the box deleted.
        EXPECT_EQ(interpreter.inputHandle, c.stored.empty() ? box : 0);
        EXPECT_EQ(kit::CheckKeyInput(box), c.stored.empty() ? 0 : -1);  // a finished box is deleted
        // Deletes any box still open so the next case starts from none.
        kit::DeleteKeyInput(box);
        interpreter.inputHandle = 0;
    }
    CurrentInput.EscapePressed = 0;
}

TEST_F(RunnerTest, DestroyingAnInterpreterWithAnOpenBoxStoresItsStartText) {
    // An open box, since no key is fed to it.
    const int box = MakeBox("", 0);
    {
        EventInterpreter interpreter;
        interpreter.inputHandle = box;
        interpreter.inputTarget = 3000002;
        interpreter.inputText = "before";
        CurrentRun.StringInputOpen = 1;
        // A copy never owns the box.
        EventInterpreter copy(interpreter);
        EXPECT_EQ(copy.inputHandle, 0);
    }
    EXPECT_EQ(GetStringVariable(3000002), "before");
    EXPECT_EQ(CurrentRun.StringInputResult, -1);
    EXPECT_EQ(CurrentRun.StringInputOpen, 0);
    EXPECT_EQ(kit::CheckKeyInput(box), -1);
}

TEST_F(RunnerTest, ACopyThreeCallsDeepLinksItsChildrenToItselfAndRunsOnAlone) {
    // 5 calls 6 calls 7, which loops a counted loop with waits.
    CommonEvents[5].commands = List({MakeCommand(kCmdCallEvent, {500006, 0})});
    CommonEvents[6].commands = List({MakeCommand(kCmdCallEvent, {500007, 0})});
    // The counted loop adds to V1 at indent 1 and then waits one frame, so each pass takes at
    // least one frame.
    CommonEvents[7].commands = List({MakeCommand(kCmdLoopCount, {3}), AddTo(1, 1, 1), MakeCommand(kCmdWait, {1}, {}, 1),
                                     MakeCommand(kCmdLoopEnd)});
    EventInterpreter live;
    live.Reset(true);
    StartMapList(live, 1, List({MakeCommand(kCmdCallEvent, {500005, 0})}));
    // One frame runs the first pass (V1 = 1) and leaves the chain parked three calls deep.
    Frame(live);
    EXPECT_EQ(V(1), 1);

    // The copy's children are new objects whose parent pointers refer to the copy's own levels,
    // not to `live`.
    EventInterpreter copy(live);
    const EventInterpreter* level = &copy;
    for (int depth = 0; depth < 3; ++depth) {
        ASSERT_EQ(level->children.size(), 1u);
        EXPECT_EQ(level->children[0]->parent, level);
        level = level->children[0].get();
    }
    // The deepest copy carries the same loop counter as the live chain, read here as {2}.
    EXPECT_EQ(level->loopCounts, std::vector<int32_t>{2});

    // The live chain finishes its passes on its own (V1 = 3) without touching the copy.
    Frames(live, 10);
    EXPECT_TRUE(live.IsIdle());
    EXPECT_EQ(V(1), 3);
    // Common events are resized and refilled so that a copy still using the old list storage would
    // fail; it must look the list up again.
    ResizeCommonEvents(40);  // the lists may move
    CommonEvents[7].commands = List({MakeCommand(kCmdLoopCount, {3}), AddTo(1, 1, 1), MakeCommand(kCmdWait, {1}, {}, 1),
                                     MakeCommand(kCmdLoopEnd)});
    // The copy runs its remaining two passes, taking V1 from 3 to 5.
    Frames(copy, 10);
    EXPECT_TRUE(copy.IsIdle());
    EXPECT_EQ(V(1), 5);
}

TEST_F(RunnerTest, AnIndexBeyondItsListOrAVanishedCommonEventEndsTheList) {
    EventInterpreter interpreter;
    StartCommon(interpreter, 8, List({MakeCommand(kCmdWait, {1}), AddTo(1, 1)}));
    Frame(interpreter);
    // Shrinking to five common events removes common 8, so the list ends at its next line and V1
    // stays 0.
    ResizeCommonEvents(5);
    Frames(interpreter, 2);
    EXPECT_TRUE(interpreter.IsIdle());
    EXPECT_EQ(V(1), 0);

    StartMapList(interpreter, 1, List({}));
    // An index past the end of an empty list ends the run at the next frame.
    interpreter.commandIndex = 50;
    Frame(interpreter);
    EXPECT_TRUE(interpreter.IsIdle());
}

TEST_F(RunnerTest, AStartedMapEventTurnsBackAtItsEndUnlessItsDirectionIsFixed) {
    for (uint8_t fixed : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(fixed));
        Game_Event& event = CurrentMap.Events[0];
        // The event faces 2 now and faced 4 before it started; after the list ends it turns back
        // to 4 unless its direction is fixed.
        event.direction = 2;
        event.directionBeforeStart = 4;
        event.turnedToHero = 1;
        event.directionFix = fixed;
        MainInterpreter.Reset(true);
        StartMapList(MainInterpreter, 1, List({AddTo(1, 1)}));
        Frame(MainInterpreter);
        EXPECT_TRUE(MainInterpreter.IsIdle());
        EXPECT_EQ(event.turnedToHero, 0);
        EXPECT_EQ(event.direction, fixed != 0 ? 2 : 4);
        // The main interpreter also forgets its event and sets `eventId` to -1.
        EXPECT_EQ(MainInterpreter.eventId, -1);
    }
    // A parallel interpreter turns nothing back.
    Game_Event& event = CurrentMap.Events[0];
    event.turnedToHero = 1;
    EventInterpreter parallel;
    StartMapList(parallel, 1, List({}));
    Frame(parallel);
    EXPECT_EQ(event.turnedToHero, 1);
}

TEST_F(RunnerTest, AMoveRouteWithItsWaitHoldsTheListUntilTheRouteEnds) {
    // Move route for character 6; the flag in `settings[5]` makes the list wait for the route.
    EventCommand move = MakeCommand(kCmdMoveRoute, {6});
    move.moveRoute.resize(1);
    move.moveRoute[0].settings[5] = 0x04;
    move.moveRoute[0].commands = {MoveCommand{47, {30}, ""}};  // a route that waits 30 frames
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({move, AddTo(1, 1)}));
    CurrentMap.Events[1].forcedRoute = 1;  // as the route's start does
    Frames(interpreter, 2);
    // While the route is forced, the interpreter waits on character 6 and the following line does
    // not run.
    EXPECT_EQ(interpreter.waitCharacter, 6);
    EXPECT_EQ(V(1), 0);
    CurrentMap.Events[1].forcedRoute = 0;
    Frame(interpreter);
    EXPECT_EQ(V(1), 1);
    // Once the route ends the line runs and the wait is reset to -1000.
    EXPECT_EQ(interpreter.waitCharacter, -1000);
}

// A wait for the map's scroll holds the list while the scroll command has distance to go.
TEST_F(RunnerTest, AScrollWaitHoldsTheListUntilTheMapStopsScrolling) {
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({AddTo(1, 1)}));
    interpreter.waitScroll = 1;
    // A scroll distance of 64 remains, so the wait holds the list.
    CurrentMap.scrollLeftX = 64;
    Frames(interpreter, 2);
    EXPECT_EQ(V(1), 0);
    CurrentMap.scrollLeftX = 0;
    Frame(interpreter);
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(interpreter.waitScroll, 0);
}

TEST_F(RunnerTest, MissingDatabaseReadsAreReportedOncePerDispatch) {
    ScopedErrorRecorder errors;
    EventInterpreter interpreter;
    StartCommon(interpreter, 2, List({AddTo(1, 1), MakeCommand(kCmdWait, {5})}));
    // Two failed reads are pending, but one frame must report a single error and reset the counter
    // to 0.
    DbReadErrorCount = 2;
    Frame(interpreter);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1,
              FormatText(TranslateText(u"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"), -1, 2, 1));
    EXPECT_EQ(DbReadErrorCount, 0);
}

// An interpreter destroyed while its own Update runs (a page switch of its event, a load that
// replaces the state that holds it) returns without touching what was freed.
TEST_F(RunnerTest, AChainDestroyedFromInsideItsUpdateEndsCleanly) {
    // Static because the hook is a captureless lambda; this gives it a way to reach the vector
    // that owns the chain.
    static std::vector<InterpreterBox>* owner = nullptr;
    std::vector<InterpreterBox> boxes(1);
    owner = &boxes;
    CommonEvents[5].commands = List({MakeCommand(kCmdWait, {100})});
    EventInterpreter& outer = *boxes[0];
    outer.Reset(true);
    StartMapList(outer, 1, List({MakeCommand(kCmdCallEvent, {500005, 0}), AddTo(1, 1)}));
    Frame(outer);
    ASSERT_EQ(outer.children.size(), 1u);
    // Handles are kept so that after the chain is freed `IsLive` can show that both objects are
    // gone.
    const InterpreterHandle outerHandle = outer.handle;
    const InterpreterHandle childHandle = outer.children[0]->handle;
    outer.children[0]->waitMessage = 1;
    CloseWindowsOnAbort = [] { owner->clear(); };
    MainInterpreter.abortRequest = 1;
    // The child handles the abort, its hook clears `boxes` and destroys the whole chain, and
    // `Update` must return without touching it; V1 is never reached.
    boxes[0]->children[0]->Update();  // the child handles the abort and its hook drops the chain
    CloseWindowsOnAbort = nullptr;
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(IsLive(outerHandle));
    EXPECT_FALSE(IsLive(childHandle));
    EXPECT_EQ(V(1), 0);

    // From the outer level down: the outer Update returns as soon as its child's does.
    boxes.resize(1);
    EventInterpreter& again = *boxes[0];
    again.Reset(true);
    StartMapList(again, 1, List({MakeCommand(kCmdCallEvent, {500005, 0}), AddTo(1, 1)}));
    Frame(again);
    // This time the outer interpreter waits; its own frame meets the abort first and frees itself.
    again.waitMessage = 1;
    CloseWindowsOnAbort = [] { owner->clear(); };
    MainInterpreter.abortRequest = 1;
    // The outer interpreter is of the main chain too: it sees the request first and its hook
    // drops it.
    Frame(*boxes[0]);
    CloseWindowsOnAbort = nullptr;
    EXPECT_TRUE(boxes.empty());
    // The hook cleared the chain before the request could be consumed, so the test resets it by
    // hand.
    MainInterpreter.abortRequest = 0;
}

TEST_F(RunnerTest, StartOrderIsReservedThenRequestedMapEventsThenAutoRun) {
    CommonEvents[3].commands = List({AddTo(1, 1)});
    CommonEvents[2].trigger = 0x21;  // auto-run while V9 == 0
    CommonEvents[2].conditionVar = 2000009;
    CommonEvents[2].commands = List({AddTo(3, 1), MakeCommand(kCmdWait, {100})});
    Game_Event& confirm = CurrentMap.Events[0];
    confirm.id = 1;
    // Trigger 0 with a pending request; the hero stands two tiles above the event, which faces 2.
    confirm.trigger = 0;
    confirm.pageCommands = std::make_shared<const std::vector<EventCommand>>(List({AddTo(2, 1)}));
    confirm.startRequest = 1;
    confirm.direction = 2;
    confirm.x = 4;
    confirm.y = 4;
    Player.x = 4;
    Player.y = 2;  // above the event
    Game_Event& autoStart = CurrentMap.Events[1];
    autoStart.id = 6;
    // Trigger 1 is the auto-start page; it keeps its request between runs.
    autoStart.trigger = 1;
    autoStart.pageCommands = std::make_shared<const std::vector<EventCommand>>(List({AddTo(4, 1), MakeCommand(kCmdWait, {1})}));
    autoStart.startRequest = 1;
    MainInterpreter.Reset(true);
    CurrentRun.ReservedCommonEvent = 3;

    // In one frame: reserved common 3, then the confirmed event (V2), then the auto-start page,
    // which is left waiting.
    Frame(MainInterpreter);
    // Reserved, then the confirmed event (turned toward the hero, then back), then the
    // auto-start page, which waits.
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(V(2), 1);
    EXPECT_EQ(confirm.startRequest, 0);
    EXPECT_EQ(confirm.direction, 2);
    EXPECT_EQ(confirm.turnedToHero, 0);
    EXPECT_EQ(V(4), 1);
    EXPECT_EQ(MainInterpreter.eventId, 6);
    // The auto-start page keeps its request and starts again after it ends; the auto-run
    // common event waits for it.
    Frames(MainInterpreter, 2);
    // Over two more frames the page ends and starts again twice (V4 = 3), while the auto-run
    // common event stays blocked.
    EXPECT_EQ(V(4), 3);
    EXPECT_EQ(V(3), 0);
    // With the request cleared the page stops restarting, and the auto-run common event starts
    // within three frames.
    autoStart.startRequest = 0;
    Frames(MainInterpreter, 3);
    EXPECT_EQ(V(3), 1);
}

TEST_F(RunnerTest, StoppedEventsReturnAtOnce) {
    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({AddTo(1, 1)}));
    // With the stop flag set, `Update` returns before running any command, and the command count
    // stays 0.
    StopEventsThisFrame = 1;
    Frame(interpreter);
    StopEventsThisFrame = 0;
    EXPECT_EQ(V(1), 0);
    EXPECT_EQ(CurrentRun.CommandsThisFrame, 0);
}

}  // namespace
}  // namespace ruvo_test
