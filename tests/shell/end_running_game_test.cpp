// Ending the running game, as F12 and a return to the title do, while the main list holds a
// string-input box open and an abort is pending: what the old run opened must not reach the new
// one.
#include <gtest/gtest.h>

#include "interpreter/interpreter_fixture.h"
#include "platform/input/key_input.h"
#include "shell/run_loop.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace ruvo_test {
namespace {

constexpr int32_t S1 = 3000001;

class EndRunningGameTest : public InterpreterTest {
protected:
    void TearDown() override {
        CurrentRun.TransitionRunning = 0;
        CurrentRun.TransitionOption = 0;
        InterpreterTest::TearDown();
    }
};

TEST_F(EndRunningGameTest, TheOpenBoxEndsAsCancelledAndAPendingAbortDoesNotReachTheNextRun) {
    SetStringVariable(S1, "Hero");
    StartMapList(MainInterpreter, 1, List({MakeCommand(122, {S1, 0x3 | 0x100, 20})}));
    Frame(MainInterpreter);
    ASSERT_NE(kit::ActiveKeyInputView().handle, 0);
    ASSERT_EQ(CurrentRun.StringInputOpen, 1);
    // A parallel list asked the main list to abort; the reset comes before the main list runs.
    MainInterpreter.abortRequest = 1;

    EndRunningGame();
    EXPECT_EQ(kit::ActiveKeyInputView().handle, 0);
    EXPECT_EQ(CurrentRun.StringInputOpen, 0);
    EXPECT_EQ(CurrentSystemState.KeyboardEntryState, -1);
    EXPECT_EQ(GetStringVariable(S1), "Hero");

    // The next run's main list waits for its transition to end.
    CurrentRun.TransitionRunning = 1;
    CurrentRun.TransitionOption = 1;
    StartMapList(MainInterpreter, 1, List({AddTo(1, 1)}));
    Frame(MainInterpreter);
    EXPECT_EQ(CurrentRun.TransitionRunning, 1);
    EXPECT_EQ(V(1), 0);
    CurrentRun.TransitionRunning = 0;
    Frame(MainInterpreter);
    EXPECT_EQ(V(1), 1);
}

}  // namespace
}  // namespace ruvo_test
