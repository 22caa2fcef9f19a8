#include "platform/system/stop_signal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/system/event_pump.h"

namespace {

// A stop, once turned into the quit, lasts for the rest of the process: each case runs in a
// process of its own.
class StopSignalDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void Fail(const char* what) {
    std::fputs(what, stderr);
    std::_Exit(1);
}

TEST_F(StopSignalDeathTest, ASignalIsNotedAndThePumpReportsItAsTheQuit) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                // Installed before anything starts SDL, as the player does.
                if (!kit::InstallStopSignalHandlers()) Fail("not installed");
                int events = 0;  // without video, the quit is the only event there is
                kit::AddEventListener([&](const SDL_Event&) { ++events; });
                if (kit::StopRequested()) Fail("a stop before any signal");
                std::raise(signal);  // the process lives on
                if (!kit::StopRequested()) Fail("the signal was not noted");
                if (kit::ProcessMessage() != -1) Fail("no quit from the pump");
                if (kit::ProcessMessage() != -1 || events != 1) Fail("the listeners did not see one quit");
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(StopSignalDeathTest, RemovingPutsBackTheHandlersFoundAndForgetsTheStop) {
    EXPECT_EXIT(
        {
            struct sigaction before {};
            sigaction(SIGTERM, nullptr, &before);
            kit::InstallStopSignalHandlers();
            std::raise(SIGTERM);
            kit::RemoveStopSignalHandlers();
            struct sigaction after {};
            sigaction(SIGTERM, nullptr, &after);
            if (after.sa_handler != before.sa_handler) Fail("the handler found was not put back");
            if (kit::StopRequested()) Fail("the stop outlived the handlers");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// The one child forked under a guard (as SDL forks the process that shows a message box) ends
// with the stop; one forked after the stop ends at once; a child forked without a guard is
// left alone.
TEST_F(StopSignalDeathTest, AGuardedChildEndsWithTheStop) {
    EXPECT_EXIT(
        {
            kit::InstallStopSignalHandlers();
            // A child that tells it is running, then waits to be ended.
            const auto forkWaitingChild = [] {
                int ready[2];
                if (pipe(ready) != 0) Fail("no pipe");
                const pid_t pid = fork();
                if (pid == 0) {
                    const char c = 1;
                    (void)!write(ready[1], &c, 1);
                    for (;;) pause();
                }
                char c = 0;
                if (pid < 0 || read(ready[0], &c, 1) != 1) Fail("the child did not start");
                close(ready[0]);
                close(ready[1]);
                return pid;
            };
            pid_t unguarded = forkWaitingChild();
            int status = 0;
            {
                const kit::StopSignalChildGuard guard;
                const pid_t guarded = forkWaitingChild();
                std::raise(SIGTERM);
                if (waitpid(guarded, &status, 0) != guarded) Fail("no guarded child");
                if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) Fail("the guarded child was not ended");
            }
            if (waitpid(unguarded, &status, WNOHANG) != 0) Fail("the unguarded child was ended");
            kill(unguarded, SIGKILL);
            waitpid(unguarded, &status, 0);
            {
                const kit::StopSignalChildGuard guard;
                const pid_t late = fork();
                if (late == 0) {
                    for (;;) pause();
                }
                if (waitpid(late, &status, 0) != late || !WIFEXITED(status) || WEXITSTATUS(status) != 1) {
                    Fail("a child forked after the stop went on");
                }
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
