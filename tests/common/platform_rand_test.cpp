/*
 * Checks that PlatformSrand and PlatformRand give a fixed sequence for each seed, that values stay
 * within 0 to 32767, and that each thread keeps its own state, starting as if seeded with 1.
 */
#include "common/platform_rand.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

constexpr std::array<int, 10> kSeed1Sequence = {41,    18467, 6334,  26500, 19169,
                                                15724, 11478, 29358, 26962, 24464};

TEST(PlatformRand, ReproducesTheWindowsSequence) {
    PlatformSrand(1);
    for (int expected : kSeed1Sequence) EXPECT_EQ(PlatformRand(), expected);

    // Seed 0 is not treated like seed 1: its sequence starts 38, 7719.
    PlatformSrand(0);
    EXPECT_EQ(PlatformRand(), 38);
    EXPECT_EQ(PlatformRand(), 7719);
    for (int i = 0; i < 1000; ++i) {
        const int v = PlatformRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(PlatformRand, EachThreadHasItsOwnStateStartingAtOne) {
    PlatformSrand(12345);
    const int mainFirst = PlatformRand();

    std::array<int, 3> fresh{};
    int seededElsewhere = 0;
    std::thread worker([&] {
        for (int& v : fresh) v = PlatformRand();  // unseeded: the sequence of seed 1
        PlatformSrand(777);
        seededElsewhere = PlatformRand();
    });
    worker.join();
    EXPECT_EQ(fresh[0], kSeed1Sequence[0]);
    EXPECT_EQ(fresh[1], kSeed1Sequence[1]);
    EXPECT_EQ(fresh[2], kSeed1Sequence[2]);

    // The worker's seeding did not move this thread's sequence.
    const int mainSecond = PlatformRand();
    PlatformSrand(12345);
    EXPECT_EQ(PlatformRand(), mainFirst);
    EXPECT_EQ(PlatformRand(), mainSecond);
    // The worker's seed 777 gives the same first number on this thread, so the state is per thread
    // and the sequence depends on the seed alone.
    PlatformSrand(777);
    EXPECT_EQ(PlatformRand(), seededElsewhere);
}

}  // namespace
