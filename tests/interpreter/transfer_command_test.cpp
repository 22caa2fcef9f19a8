// The transfer command (130): the hero's pending transfer, characters placed at once, waits and
// the transition that goes with a transfer.
#include <gtest/gtest.h>

#include "interpreter/interpreter_fixture.h"
#include "map/game_player.h"

namespace ruvo_test {
namespace {

class TransferCommandTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        CurrentMap.Width = CurrentMap.Height = 20;
        CurrentMap.Data.header.width = CurrentMap.Data.header.height = 20;
        Player.direction = 4;
    }
    static void Run(std::vector<int32_t> args) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdTransfer, std::move(args))}));
        Frame(interpreter);
    }
};

TEST_F(TransferCommandTest, TheHerosTransferIsLeftPendingForTheFrame) {
    struct Case {
        const char* name;
        std::vector<int32_t> args;
        int32_t map, x, y;
    };
    const Case kCases[] = {
        {"tiles", {-1, 3, 5, 7, 0}, 7, 6, 10},
        {"half tiles", {-1, 3, 5, 7, 0x1}, 7, 3, 5},
        {"no fifth element", {-1, 3, 5, 7}, 7, 6, 10},
        {"current map", {-1, 3, 5, -1, 0}, 3, 6, 10},
        // The hero named through a variable: always the current map.
        {"variable -2", {2000001, 3, 5, 7, 0}, 3, 6, 10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CurrentRun.TransferPending = 0;
        SetV(1, -2);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdTransfer, c.args)}));
        Frame(interpreter);
        EXPECT_EQ(CurrentRun.TransferPending, 1);
        EXPECT_EQ(CurrentRun.TransferMapId, c.map);
        EXPECT_EQ(CurrentRun.TransferX, c.x);
        EXPECT_EQ(CurrentRun.TransferY, c.y);
        EXPECT_EQ(CurrentRun.TransferExtra, 4);  // the hero keeps facing left
        EXPECT_EQ(interpreter.waitTicks, 0);     // its one tick was spent in the same frame
        EXPECT_EQ(Player.x, 0);                  // the frame loop moves the hero
    }
}

TEST_F(TransferCommandTest, CharactersArePlacedAtOnceOnTheCurrentMap) {
    // This map event (id 1), map event 6 by id, and a variable that names nobody.
    Run({-2, 4, 2});
    EXPECT_EQ(CurrentMap.Events[0].x, 8);
    EXPECT_EQ(CurrentMap.Events[0].y, 4);
    Run({6, 5, 1, 99, 0x1});
    EXPECT_EQ(CurrentMap.Events[1].x, 5);
    EXPECT_EQ(CurrentMap.Events[1].y, 1);
    SetV(2, -1000);
    Run({2000002, 9, 9});
    Run({-1000, 9, 9});
    Run({77, 9, 9});  // no such event
    EXPECT_EQ(CurrentMap.Events[0].x, 8);
    EXPECT_EQ(CurrentMap.Events[1].x, 5);
    EXPECT_EQ(CurrentRun.TransferPending, 0);
    EXPECT_EQ(Player.Followers[0].x, 0);
    Run({-3, 2, 2});  // the first follower
    EXPECT_EQ(Player.Followers[0].x, 4);
}

TEST_F(TransferCommandTest, ASecondTransferWaitsUntilTheFirstIsDone) {
    EventInterpreter interpreter;
    StartMapList(interpreter, 1,
                 List({MakeCommand(kCmdTransfer, {-1, 1, 1, -1}), MakeCommand(kCmdTransfer, {-1, 2, 2, -1}), AddTo(1, 1)}));
    Frame(interpreter);
    EXPECT_EQ(CurrentRun.TransferX, 2);
    Frames(interpreter, 3);
    EXPECT_EQ(CurrentRun.TransferX, 2);
    EXPECT_EQ(V(1), 0);
    CurrentRun.TransferPending = 0;  // the frame loop's map change
    Frame(interpreter);
    EXPECT_EQ(CurrentRun.TransferX, 4);
    EXPECT_EQ(CurrentRun.TransferPending, 1);
    Frames(interpreter, 2);
    EXPECT_EQ(V(1), 1);
}

TEST_F(TransferCommandTest, ARegisteredPositionReadsItsItemsAsOperands) {
    SystemDatabase.SetItemLayout(7, {1, 1, 1}, 3, {0, 0, 0});
    SystemDatabase.SetDataCount(7, 3);
    SystemDatabase.SetNumber(7, 2, 0, 2000005);
    SystemDatabase.SetNumber(7, 2, 1, 4);
    SystemDatabase.SetNumber(7, 2, 2, 2000006);
    SetV(5, 12);
    SetV(6, 3);
    SetV(7, 2);
    Run({-10001, 2000007, 0, 0, 0x1});  // the half-tile bit does not apply here
    EXPECT_EQ(CurrentRun.TransferMapId, 12);
    EXPECT_EQ(CurrentRun.TransferX, 8);
    EXPECT_EQ(CurrentRun.TransferY, 6);
}

TEST_F(TransferCommandTest, ATransitionStartsWithTheTransferUnlessAWindowIsUp) {
    CurrentRun.TransitionFrames = 12;
    Run({-1, 1, 1, -1, 0x10});
    EXPECT_EQ(CurrentRun.TransitionRunning, 1);
    EXPECT_EQ(CurrentRun.TransitionCountdown, 12);
    EXPECT_EQ(CurrentRun.TransferTransitionFlag, 0);

    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    CurrentRun.WindowShown = 1;
    Run({-1, 1, 1, -1, 0x20});
    EXPECT_EQ(CurrentRun.TransferTransitionFlag, 1);
    EXPECT_EQ(CurrentRun.TransitionRunning, 0);

    // A transition of the transfer holds the events until it ends, and only that one.
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    CurrentRun.TransitionFrames = 2;
    EventInterpreter held;
    StartMapList(held, 1, List({MakeCommand(kCmdTransfer, {-1, 1, 1, -1, 0x20}), AddTo(1, 1)}));
    Frame(held);
    EXPECT_EQ(CurrentRun.TransitionRunning, 1);
    EXPECT_EQ(CurrentRun.TransferTransitionFlag, 1);
    CurrentRun.TransferPending = 0;
    Frame(held);
    EXPECT_EQ(V(1), 0);
    EXPECT_FALSE(HeroInputAllowed());
    while (CurrentRun.TransitionLeft >= 0) CurrentRun.Tick();
    CurrentRun.DrawTransition();
    EXPECT_EQ(CurrentRun.TransitionRunning, 0);
    EXPECT_EQ(CurrentRun.TransferTransitionFlag, 0);
    EXPECT_TRUE(HeroInputAllowed());
    Frames(held, 2);  // the transfer's tick wait, then the next command
    EXPECT_EQ(V(1), 1);

    // Other kinds start nothing; a running transition holds a hero transfer back.
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    Run({-1, 1, 1, -1, 0x30});
    EXPECT_EQ(CurrentRun.TransitionRunning, 0);
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    CurrentRun.TransitionRunning = 1;
    Run({-1, 1, 1, -1});
    EXPECT_EQ(CurrentRun.TransferPending, 0);
}

}  // namespace
}  // namespace ruvo_test
