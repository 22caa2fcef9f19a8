#include "archive/key_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "archive/protection_constants.h"
#include "common/platform_rand.h"
#include "support/data_file_writer.h"

namespace {

// Constants that make the generators' steps easy to follow by hand.
KeyGeneratorConstants Simple() {
    KeyGeneratorConstants k = *ruvo_test::StandInProtectionConstants().keyGenerator;
    k.stepAMultiplier = 1;
    k.stepAIncrement = 0;
    k.stepAModulus = 0xFFFFFFFFu;
    k.stepAZeroReplacement = 0xDEADBEEFu;
    k.stepALow16Mask = 0x00F00000u;
    k.stepBMultiplier = 1;
    k.stepBSecondMultiplier = 1;
    k.stepBMask30 = 0;
    k.stepBLow16Mask = 0x00040000u;
    k.stepBLow20Addend = 7;
    return k;
}

TEST(ProtectionConstants, TheShippedTableIsUnsetAndTestsInstallTheirOwn) {
    EXPECT_FALSE(CurrentProtectionConstants().dataFileKeySeedMultiplier);
    EXPECT_FALSE(CurrentProtectionConstants().keyGenerator);
    {
        ScopedProtectionConstants standIns(ruvo_test::StandInProtectionConstants());
        EXPECT_TRUE(CurrentProtectionConstants().keyGenerator);
        EXPECT_TRUE(CurrentProtectionConstants().keyGenerator->Usable());
    }
    EXPECT_FALSE(CurrentProtectionConstants().keyGenerator);
    KeyGeneratorConstants zeroModulus = Simple();
    zeroModulus.rowModulus[5] = 0;
    EXPECT_FALSE(zeroModulus.Usable());
}

TEST(KeyGenerator, StepsFollowTheirStatements) {
    KeyGenerator g(Simple());
    struct StepACase {
        uint32_t state;
        uint32_t result;
    };
    const StepACase kStepA[] = {
        {0, 0xDEADBEEFu},                  // a result of 0 is replaced
        {0x30000, 0x50000u ^ 0x00F00000u},  // r mod 3 = 0, shift 1; low 16 bits zero: masked
        {0x10003, 0x11003},                 // r mod 3 = 1: r ^ (r >> 4), the shift from the old state
        {2, 13},                            // r mod 3 = 2: (r << 3) + ~r on 32 bits
    };
    for (const StepACase& c : kStepA) {
        SCOPED_TRACE(c.state);
        g.stateA = c.state;
        EXPECT_EQ(g.StepA(), c.result);
        EXPECT_EQ(g.stateA, c.result);
    }

    g.stateB = 0;
    EXPECT_EQ(g.StepB(), 1u);  // 0 is replaced by the first multiplier
    g.stateB = 1;
    EXPECT_EQ(g.StepB(), 0x42021u);  // one xorshift step of 1
    KeyGeneratorConstants tempered = Simple();
    tempered.stepBMask30 = 0x3FFFFFFF;
    KeyGenerator t(tempered);
    t.stateB = 1;
    EXPECT_EQ(t.StepB(), 0x84u);  // 0x42021 ^ ((0x42021 >> 11) ^ 0x42021)
    tempered.stepBSecondMultiplier = 0x10000;
    KeyGenerator u(tempered);
    u.stateB = 1;
    EXPECT_EQ(u.StepB(), 0x800007u);  // 0x840000: low 16 zero, masked to 0x800000, low 20 zero, + 7

    g.stateA = 0;
    EXPECT_EQ(g.StepC(), 7u);  // a result whose low 20 bits are zero gets the addend
    g.stateA = 1;
    EXPECT_EQ(g.StepC(), 0x8899u);  // t = 0x809, odd: w = 0x282D; bit 10 clear: x = 0x8899
}

TEST(KeyGenerator, DeriveIsDeterministicAndLeavesTheRunTimeGeneratorAfterFinish) {
    const KeyGeneratorConstants constants = *ruvo_test::StandInProtectionConstants().keyGenerator;
    const uint8_t seed[4] = {0x25, 0xFF, 0x11, 0xFD};
    uint8_t key1[16], counter1[16], key2[16], counter2[16];
    PlatformSrand(99);
    KeyGenerator(constants).Derive(seed, key1, counter1);
    const int afterDerive = PlatformRand();

    PlatformSrand(12345);
    PlatformRand();
    KeyGenerator other(constants);
    other.Seed(7, 8);  // seeding first changes nothing: Derive seeds again
    EXPECT_TRUE(other.Derive(seed, key2, counter2));
    EXPECT_TRUE(std::equal(key1, key1 + 16, key2));
    EXPECT_TRUE(std::equal(counter1, counter1 + 16, counter2));

    // Finish seeded the generator with seed[2] ^ seed[1] and drew 48 values.
    PlatformSrand(0x11 ^ 0xFF);
    for (int i = 0; i < 48; ++i) PlatformRand();
    EXPECT_EQ(afterDerive, PlatformRand());

    const uint8_t otherSeed[4] = {0x25, 0xFF, 0x11, 0xFE};
    KeyGenerator(constants).Derive(otherSeed, key2, counter2);
    EXPECT_FALSE(std::equal(key1, key1 + 16, key2));
}

TEST(KeyGenerator, SeedFillsEveryRowAndFinishPermutes) {
    KeyGenerator g(*ruvo_test::StandInProtectionConstants().keyGenerator);
    g.Seed(1, 2);
    ASSERT_EQ(g.rows.size(), 32u);
    EXPECT_EQ(g.counter, 32 * 256);
    PlatformSrand(2);
    const int first = PlatformRand();
    g.Seed(1, 2);
    EXPECT_EQ(PlatformRand(), first);  // Seed seeds the run-time generator with b and draws nothing

    uint8_t out[48];
    for (int i = 0; i < 48; ++i) out[i] = static_cast<uint8_t>(i);
    uint8_t key[16], counter[16];
    g.Finish(5, out, key, counter);
    std::set<int> seen(out, out + 48);
    EXPECT_EQ(seen.size(), 48u);
    EXPECT_TRUE(std::equal(key, key + 16, out));
    EXPECT_TRUE(std::equal(counter, counter + 16, out + 16));
    EXPECT_FALSE(std::is_sorted(out, out + 48));

    // Disabled, the row refill and the mixing do nothing.
    const auto rows = g.rows;
    g.enabled = 0;
    const uint32_t stateA = g.stateA;
    g.RefillRow(3);
    uint8_t mixed[48] = {};
    EXPECT_TRUE(g.MixStep(1, 2, 0, mixed));
    EXPECT_EQ(g.rows, rows);
    EXPECT_EQ(g.stateA, stateA);
    EXPECT_TRUE(std::all_of(mixed, mixed + 48, [](uint8_t b) { return b == 0; }));
}

TEST(KeyGenerator, ExpandKeyString) {
    uint8_t out[128];
    ASSERT_TRUE(ExpandKeyString("\xFE", out));
    for (int i = 0; i < 128; ++i) EXPECT_EQ(out[i], static_cast<uint8_t>(0xFE + i));
    ASSERT_TRUE(ExpandKeyString("ab", out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{'a', 'b', 'a' + 1, 'b' + 1, 'a' + 2}));
    EXPECT_EQ(out[127], 'b' + 63);
    EXPECT_FALSE(ExpandKeyString("", out));
    EXPECT_FALSE(ExpandKeyString(std::string(129, 'k'), out));
    EXPECT_FALSE(ExpandKeyString("k", nullptr));
}

}  // namespace
