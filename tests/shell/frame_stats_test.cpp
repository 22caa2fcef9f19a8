/*
 * Tests the frame statistics kept by UpdateFrameStats (the loop rate, play time) and the clamping
 * done by SetFrameSkip. A FakeClock installed through kit::ScopedClock stands in for time: each
 * test advances it, then calls UpdateFrameStats, with true for a loop pass and false for a call
 * that counts time but no pass. ResetWorld runs before and after each test, so no global carries
 * over between tests.
 */
#include "shell/frame_stats.h"

#include <gtest/gtest.h>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "platform/system/clock.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/fake_clock.h"
#include "support/reset_world.h"

namespace {

class FrameStatsTest : public testing::Test {
protected:
    // The play-time test calls SetUp again inside its loop, so each case starts from reset
    // globals.
    void SetUp() override { ruvo_test::ResetWorld(); }
    void TearDown() override { ruvo_test::ResetWorld(); }

    // count passes, one every msPerPass milliseconds.
    void Passes(int count, int msPerPass) {
        for (int i = 0; i < count; ++i) {
            clock_.AdvanceMs(msPerPass);
            UpdateFrameStats(true);
        }
    }

    FakeClock clock_{5'000'000};
    kit::ScopedClock install_{clock_};
};

TEST_F(FrameStatsTest, LoopRateIsZeroUntilTwoHalfSecondsAreFilledThenCountsTheLastSecond) {
    UpdateFrameStats(true);
    EXPECT_EQ(CurrentSystemState.LoopRate, 0);
    Passes(29, 17);  // 493 ms: the first window is still open
    EXPECT_EQ(CurrentSystemState.LoopRate, 0);
    // 31 × 16 ms is 496 ms more, 989 ms in all: the first half-second window has closed and the
    // second is still open.
    Passes(31, 16);  // the first window closes at 500 ms; the second is open
    EXPECT_GT(CurrentSystemState.LoopRate, 0);
    ResetFrameStatsForTest();
    // Exactly 60 passes a second (three every 50 ms): 30 in each half second.
    UpdateFrameStats(true);
    for (int i = 0; i < 600; ++i) {
        // 16666 + 16666 + 16668 µs is exactly 50 ms per three passes, so 600 passes fill 10 s with
        // no drift.
        clock_.AdvanceMicros(i % 3 == 2 ? 16'668 : 16'666);
        UpdateFrameStats(true);
    }
    EXPECT_EQ(CurrentSystemState.LoopRate, 60);
}

TEST_F(FrameStatsTest, TitleLineCallsCountNoPass) {
    UpdateFrameStats(true);
    for (int i = 0; i < 100; ++i) {
        // 100 × 11 ms gives 1100 ms, hence 1 s and 100 ms of play time.
        clock_.AdvanceMs(11);
        UpdateFrameStats(false);
    }
    EXPECT_EQ(CurrentSystemState.LoopRate, 0);
    EXPECT_EQ(CurrentSystemState.PlayTimeSeconds, 1);
    EXPECT_EQ(CurrentSystemState.PlayTimeMilliseconds, 100);
}

TEST_F(FrameStatsTest, PlayTimeLeavesOutInactiveTimeFromVersion334) {
    struct Case { int16_t version; int32_t seconds; };
    constexpr Case kCases[] = {{334, 10}, {333, 15}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.version);
        SetUp();
        CurrentGameInfo.GameDataVersion() = c.version;
        UpdateFrameStats(true);
        // The clock runs 15 s in all; version 334 subtracts the 5 s in InactiveTotalMs, giving 10,
        // and 333 keeps all 15.
        Passes(600, 10);  // 6 s active
        clock_.AdvanceMs(5'000);  // 5 s with the window inactive
        CurrentRun.InactiveTotalMs += 5'000;
        Passes(400, 10);  // 4 s active
        EXPECT_EQ(CurrentSystemState.PlayTimeSeconds, c.seconds);
        EXPECT_GE(CurrentSystemState.PlayTimeMilliseconds, 0);
        EXPECT_LT(CurrentSystemState.PlayTimeMilliseconds, 1000);
    }
}

TEST(SetFrameSkip, ClampsTheLevelAndSetsTheDrawingShare) {
    struct Case { int32_t asked; int32_t level; float factor; };
    // Levels are clamped to 0–2, and the factor halves with each level: 1, 0.5, 0.25.
    constexpr Case kCases[] = {{-1, 0, 1.0f}, {0, 0, 1.0f}, {1, 1, 0.5f}, {2, 2, 0.25f}, {5, 2, 0.25f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.asked);
        SetFrameSkip(c.asked);
        EXPECT_EQ(CurrentSystemState.FrameSkipLevel, c.level);
        EXPECT_EQ(FrameSkip, c.level);  // written back to Game.ini at shutdown
        EXPECT_EQ(CurrentSystemState.DrawRateFactor, c.factor);
    }
    SetFrameSkip(0);
}

}  // namespace
