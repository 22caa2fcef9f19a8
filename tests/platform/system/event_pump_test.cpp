/*
 * Tests the event pump, with each case in a separate process. A quit request, whether posted or
 * raised by SIGINT or SIGTERM, makes that ProcessMessage return -1, and every later one too.
 * Listeners added with AddEventListener each see a pumped event once until they are removed by
 * their id.
 */
#include "platform/system/event_pump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// The quit request lasts for the rest of the process, so each case runs in a process of its own.
class EventPumpDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void Fail(const char* what) {
    std::fputs(what, stderr);
    std::exit(1);
}

TEST_F(EventPumpDeathTest, QuitEventMakesEveryLaterPumpFail) {
    EXPECT_EXIT(
        {
            if (kit::ProcessMessage() != 0) Fail("a fresh pump failed");
            if (!kit::PostQuitEvent()) Fail("no quit event posted");
            if (kit::ProcessMessage() != -1) Fail("quit not seen");
            if (kit::ProcessMessage() != -1) Fail("quit forgotten");
            if (kit::ProcessMessage() != -1) Fail("quit forgotten later");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(EventPumpDeathTest, SigintAndSigtermCloseThePlayerAsClosingTheWindowWould) {
    // Each signal gets its own child, since the quit raised by the first would still be set for
    // the second.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                if (kit::ProcessMessage() != 0) Fail("a fresh pump failed");
                std::raise(signal);
                if (kit::ProcessMessage() != -1) Fail("signal not turned into quit");
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

// Listener ids start at 1 and differ. Removing -1, an id never given, changes nothing, so after
// the first listener is removed only the second counts the next quit.
TEST_F(EventPumpDeathTest, ListenersSeeEachEventOnceUntilRemoved) {
    EXPECT_EXIT(
        {
            int firstCalls = 0;
            int secondCalls = 0;
            const int first = kit::AddEventListener([&](const SDL_Event&) { ++firstCalls; });
            const int second = kit::AddEventListener([&](const SDL_Event&) { ++secondCalls; });
            if (first < 1 || second == first) Fail("bad listener ids");
            kit::PostQuitEvent();
            kit::ProcessMessage();
            if (firstCalls != 1 || secondCalls != 1) Fail("not called once each");
            kit::RemoveEventListener(first);
            kit::RemoveEventListener(-1);
            kit::PostQuitEvent();
            kit::ProcessMessage();
            if (firstCalls != 1 || secondCalls != 2) Fail("removal not honoured");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
