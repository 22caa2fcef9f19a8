// The LZ decoder's word-at-a-time paths against a byte-by-byte model: long streams of literal
// runs and back references of every short distance, far from both ends and right at them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "archive/archive_lz.h"

namespace {

constexpr uint8_t K = 0x5A;

struct Coded {
    std::vector<uint8_t> stream;    // head and code
    std::vector<uint8_t> expected;  // what it decodes to
};

// A stream of `tokens` tokens: literal runs of 0 to 20 bytes (K written as K, K) and back
// references with distances mostly below 40 and lengths from 4 to 300, each appended to the
// expected bytes one byte at a time.
Coded RandomStream(unsigned seed, int tokens) {
    std::mt19937 random(seed);
    Coded c;
    std::vector<uint8_t> code;
    auto literal = [&](uint8_t b) {
        code.push_back(b);
        if (b == K) code.push_back(K);
        c.expected.push_back(b);
    };
    for (int i = 0; i < 8; ++i) literal(static_cast<uint8_t>(random()));
    for (int t = 0; t < tokens; ++t) {
        const unsigned run = random() % 4 == 0 ? random() % 21 : 0;
        for (unsigned i = 0; i < run; ++i) literal(static_cast<uint8_t>(random() % 8 == 0 ? K : random()));
        const size_t produced = c.expected.size();
        const size_t distance = random() % 3 == 0 ? 1 + random() % std::min<size_t>(produced, 3000)
                                                  : 1 + random() % std::min<size_t>(produced, 40);
        const size_t length = random() % 4 == 0 ? 4 + random() % 297 : 4 + random() % 40;
        const size_t extra = length - 4;
        const unsigned distanceBytes = distance <= 0x100 ? 1 : 2;
        unsigned x = static_cast<unsigned>((extra & 31) << 3) | (distanceBytes - 1) | (extra > 31 ? 4u : 0u);
        code.push_back(K);
        code.push_back(static_cast<uint8_t>(x >= K ? x + 1 : x));
        if (extra > 31) code.push_back(static_cast<uint8_t>(extra >> 5));
        for (unsigned i = 0; i < distanceBytes; ++i) code.push_back(static_cast<uint8_t>((distance - 1) >> (8 * i)));
        for (size_t i = 0; i < length; ++i) c.expected.push_back(c.expected[c.expected.size() - distance]);
    }
    const auto decoded = static_cast<uint32_t>(c.expected.size());
    const auto encoded = static_cast<uint32_t>(code.size() + archive::kLzHeadBytes);
    for (int i = 0; i < 4; ++i) c.stream.push_back(static_cast<uint8_t>(decoded >> (8 * i)));
    for (int i = 0; i < 4; ++i) c.stream.push_back(static_cast<uint8_t>(encoded >> (8 * i)));
    c.stream.push_back(K);
    c.stream.insert(c.stream.end(), code.begin(), code.end());
    return c;
}

TEST(ArchiveLzFastPaths, ManyTokensDecodeAsByteByByte) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // Few tokens keep every one near an end; many put most far from both.
        const Coded c = RandomStream(seed, seed % 4 == 0 ? 3 : 400);
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        ASSERT_EQ(DecodeLz(c.stream, out), c.expected.size());
        ASSERT_EQ(out, c.expected);
    }
}

TEST(ArchiveLzFastPaths, EveryCutOfTheCodeFails) {
    // The head still states the whole output, so a stream that stops anywhere early, mid-token or
    // between tokens, is damaged, and the decoder must neither read nor write past what it has.
    const Coded c = RandomStream(99, 60);
    std::vector<uint8_t> out(c.expected.size());
    for (size_t size = archive::kLzHeadBytes; size < c.stream.size(); ++size) {
        std::vector<uint8_t> cut(c.stream.begin(), c.stream.begin() + static_cast<long>(size));
        const auto encoded = static_cast<uint32_t>(size);
        for (int i = 0; i < 4; ++i) cut[4 + i] = static_cast<uint8_t>(encoded >> (8 * i));
        ASSERT_FALSE(DecodeLz(cut, out)) << size;
    }
}

}  // namespace
