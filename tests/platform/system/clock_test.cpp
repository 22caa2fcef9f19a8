/*
 * Tests the kit's clock functions with a FakeClock installed through ScopedClock. While the guard
 * lives, the counters and waits go to the fake; when it ends, whatever clock was installed before
 * comes back, including an outer fake. GetNowCount is the microsecond count divided by 1000 and
 * wrapped to a signed 32-bit value, and a wait on the fake only advances its time. The last cases
 * also measure the real system clock and check lower bounds only.
 */
#include "platform/system/clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>

#include "support/fake_clock.h"

namespace {

TEST(Clock, InstalledFakeReplacesTheRealClockAndIsRemovedAgain) {
    FakeClock fake(5'000'000);
    {
        kit::ScopedClock guard(fake);
        EXPECT_EQ(kit::GetNowCount(), 5000);
        EXPECT_EQ(kit::GetNowHiPerformanceCount(), 5'000'000);

        kit::WaitTimer(16);  // instantaneous, moves both counters
        EXPECT_EQ(kit::GetNowCount(), 5016);
        EXPECT_EQ(kit::GetNowHiPerformanceCount(), 5'016'000);

        // A zero or negative wait does not reach the fake's Sleep, so the fake still records only
        // the one 16 ms sleep.
        kit::WaitTimer(0);
        kit::WaitTimer(-5);
        EXPECT_EQ(fake.SleepCount(), 1);
        EXPECT_EQ(fake.SleptMs(), 16);
    }
    // The real clock is back: it runs, and is nowhere near the fake's 5 seconds.
    const int64_t before = kit::GetNowHiPerformanceCount();
    kit::WaitTimer(2);
    // The fake's sleep count stays at 1, so this 2 ms wait went to the real clock, which must
    // advance at least 2000 µs.
    EXPECT_GE(kit::GetNowHiPerformanceCount() - before, 2000);
    EXPECT_EQ(fake.SleepCount(), 1);
}

TEST(Clock, GuardsNestAndRestoreTheClockBeforeThem) {
    FakeClock outer(1'000'000);
    FakeClock inner(9'000'000);
    kit::ScopedClock outerGuard(outer);
    {
        kit::ScopedClock innerGuard(inner);
        EXPECT_EQ(kit::GetNowCount(), 9000);
    }
    EXPECT_EQ(kit::GetNowCount(), 1000);
}

TEST(Clock, MillisecondCountWrapsAs32Bits) {
    struct Case { int64_t ms; int count; };
    constexpr Case kCases[] = {
        {int64_t{INT_MAX}, INT_MAX},
        {int64_t{INT_MAX} + 1, INT_MIN},        // 2^31 ms: negative, as the Windows counter
        {(int64_t{1} << 32) - 1, -1},
        {int64_t{1} << 32, 0},                  // 2^32 ms: from 0 again
        {(int64_t{1} << 32) + 1234, 1234},
    };
    FakeClock fake;
    kit::ScopedClock guard(fake);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ms);
        fake.SetMicros(c.ms * 1000 + 999);  // sub-millisecond part is dropped, not rounded
        EXPECT_EQ(kit::GetNowCount(), c.count);
        EXPECT_EQ(kit::GetNowHiPerformanceCount(), c.ms * 1000 + 999);
    }
    // A difference taken as uint32_t survives the wrap.
    fake.SetMicros(((int64_t{1} << 32) - 10) * 1000);
    const int start = kit::GetNowCount();
    kit::WaitTimer(25);
    EXPECT_EQ(static_cast<int>(static_cast<uint32_t>(kit::GetNowCount()) -
                               static_cast<uint32_t>(start)),
              25);
}

TEST(Clock, RealClockIsMonotonicAndWaitsAtLeastTheTimeAsked) {
    kit::Clock& real = kit::SystemClock();
    const int64_t t0 = real.NowMicros();
    const int c0 = kit::GetNowCount();
    real.Sleep(20);
    const int64_t t1 = real.NowMicros();
    EXPECT_GE(t1 - t0, 20'000);
    EXPECT_GE(static_cast<int>(static_cast<uint32_t>(kit::GetNowCount()) - static_cast<uint32_t>(c0)),
              20);
}

TEST(Clock, MicrosecondWaitsAreWholeOnTheRealClockAndNeverLongerOnAMillisecondOne) {
    {
        FakeClock fake(0);
        kit::ScopedClock guard(fake);
        for (const auto& [wait, slept] : {std::pair<int64_t, int64_t>{0, 0}, {-5, 0}, {999, 0}, {1000, 1}, {2999, 2}}) {
            SCOPED_TRACE(wait);
            const int64_t before = fake.SleptMs();
            // The fake sleeps whole milliseconds rounded down: 2999 µs sleeps 2 ms, and 999 µs or
            // a negative wait sleeps none.
            kit::WaitMicros(wait);
            EXPECT_EQ(fake.SleptMs() - before, slept);
        }
    }
    const int64_t t0 = kit::GetNowHiPerformanceCount();
    kit::WaitMicros(1500);
    EXPECT_GE(kit::GetNowHiPerformanceCount() - t0, 1500);
}

}  // namespace
