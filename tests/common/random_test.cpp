#include "common/random.h"

#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "support/fake_clock.h"

namespace {

TEST(Random, StepsTheMinimalStandardGeneratorAndSkipsResultsAboveTwoBillion) {
    struct Case {
        uint32_t seed;
        uint32_t next;
    };
    constexpr Case kCases[] = {
        {1, 16807},
        {16807, 282475249},
        {2147483646, 1865008398},  // the first step gives 2147466840 and is stepped again
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(Random(kRandomSetSeed, c.seed), c.seed);
        EXPECT_EQ(Random(kRandomStep), c.next);
        EXPECT_EQ(Random(kRandomGetSeed), c.next);
        EXPECT_EQ(Random(7), c.next);  // any other mode reads the seed as well
    }
}

TEST(Random, ASeedOfZeroIsTakenAfreshFromTheTickCount) {
    FakeClock clock(123456789);  // 123456 ms
    kit::ScopedClock scoped(clock);
    EXPECT_EQ(Random(kRandomSetSeed, 0), 123456u);
    EXPECT_EQ(Random(kRandomGetSeed), 123456u);
    // A seed that steps to 0 (a multiple of the modulus) is taken afresh too.
    Random(kRandomSetSeed, 2147483647);
    EXPECT_EQ(Random(kRandomGetSeed), 2147483647u);
    EXPECT_EQ(Random(kRandomStep), 123456u);
}

TEST(Random, ATickCountOfZeroDoesNotLeaveTheSeedAtZero) {
    FakeClock clock(0);
    kit::ScopedClock scoped(clock);
    EXPECT_EQ(Random(kRandomSetSeed, 0), 1u);
    EXPECT_EQ(Random(kRandomStep), 16807u);
}

}  // namespace
