#include "archive/aes_ctr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

const std::vector<uint8_t> kKey = FromHex("000102030405060708090a0b0c0d0e0f");

TEST(Aes, TheCipherCoreMatchesFips197) {
    uint8_t roundKeys[176];
    aes::ExpandKey(kKey.data(), roundKeys, aes::KeySchedule::kStandard);
    EXPECT_EQ(std::vector<uint8_t>(roundKeys + 16, roundKeys + 32), FromHex("d6aa74fdd2af72fadaa678f1d6ab76fe"));
    std::vector<uint8_t> block = FromHex("00112233445566778899aabbccddeeff");
    aes::EncryptBlock(roundKeys, block.data());
    EXPECT_EQ(block, FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(Aes, TheChangedScheduleTransformsEveryFourthWord) {
    uint8_t standard[176];
    uint8_t changed[176];
    aes::ExpandKey(kKey.data(), standard, aes::KeySchedule::kStandard);
    aes::ExpandKey(kKey.data(), changed, aes::KeySchedule::kChanged);
    EXPECT_EQ(0, std::memcmp(standard, changed, 16));  // the key itself
    // w3 = (0c, 0d, 0e, 0f): S[0d] ^ 01 = d6, S[0e] >> 4 = ab >> 4 = 0a, ~S[0f] = ~76 = 89,
    // S[0c] = fe rotated left by one bit = fd; w4 = w0 ^ that, w5 = w4 ^ w1.
    EXPECT_EQ(std::vector<uint8_t>(changed + 16, changed + 24), FromHex("d60b8bfed20e8df9"));
    // Round keys from then on differ from the standard's, so the same block encrypts differently.
    std::vector<uint8_t> a = FromHex("00112233445566778899aabbccddeeff");
    std::vector<uint8_t> b = a;
    aes::EncryptBlock(standard, a.data());
    aes::EncryptBlock(changed, b.data());
    EXPECT_NE(a, b);
    // AesCtrInit uses the changed schedule.
    AesCtrContext context;
    AesCtrInit(context, kKey.data(), kKey.data());
    EXPECT_EQ(0, std::memcmp(context.roundKeys, changed, 176));
}

TEST(Aes, CounterModeRestoresTheDataAndCountsBlocks) {
    std::array<uint8_t, 16> counter{};
    counter[15] = 0xFE;
    counter[14] = 0x07;
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
    const std::vector<uint8_t> original = data;

    AesCtrContext context;
    AesCtrInit(context, kKey.data(), counter.data());
    AesCtrCrypt(context, data.data(), 0);
    EXPECT_EQ(0, std::memcmp(context.counter, counter.data(), 16));  // length 0: nothing consumed
    AesCtrCrypt(context, data.data(), 17);                            // two counter values
    EXPECT_EQ(context.counter[15], 0x00);
    EXPECT_EQ(context.counter[14], 0x08);  // the carry runs toward byte 0
    EXPECT_NE(data, original);

    // Applied again from the same counter, the data comes back.
    AesCtrContext again;
    AesCtrInit(again, kKey.data(), counter.data());
    AesCtrCrypt(again, data.data(), 17);
    EXPECT_EQ(data, original);

    // One call of 40 bytes uses counters n, n+1, n+2. Calls of 17 and 23 bytes drop the rest of
    // the second block: the second call starts with the keystream of n+2.
    std::vector<uint8_t> whole(40, 0);
    AesCtrContext one;
    AesCtrInit(one, kKey.data(), counter.data());
    AesCtrCrypt(one, whole.data(), whole.size());
    std::vector<uint8_t> split(40, 0);
    AesCtrContext two;
    AesCtrInit(two, kKey.data(), counter.data());
    AesCtrCrypt(two, split.data(), 17);
    AesCtrCrypt(two, split.data() + 17, 23);
    EXPECT_TRUE(std::equal(split.begin(), split.begin() + 17, whole.begin()));
    EXPECT_TRUE(std::equal(split.begin() + 17, split.begin() + 25, whole.begin() + 32));
    uint8_t block[16];
    std::memcpy(block, counter.data(), 16);
    block[15] = 0xFF;  // n + 1
    aes::EncryptBlock(one.roundKeys, block);
    EXPECT_TRUE(std::equal(block, block + 16, whole.begin() + 16));
}

}  // namespace
