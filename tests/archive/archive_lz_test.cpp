// The LZ decoder's word-at-a-time paths against a byte-by-byte model: long streams of literal
// runs and back references of every short distance, far from both ends and right at them, and
// the change from the fast loop (which needs room on both sides) to the checked one at every
// token.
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

// The head for `code` decoding to `decodedSize` bytes, then the code.
std::vector<uint8_t> WithHead(uint32_t decodedSize, const std::vector<uint8_t>& code) {
    std::vector<uint8_t> stream;
    const auto encoded = static_cast<uint32_t>(code.size() + archive::kLzHeadBytes);
    for (int i = 0; i < 4; ++i) stream.push_back(static_cast<uint8_t>(decodedSize >> (8 * i)));
    for (int i = 0; i < 4; ++i) stream.push_back(static_cast<uint8_t>(encoded >> (8 * i)));
    stream.push_back(K);
    stream.insert(stream.end(), code.begin(), code.end());
    return stream;
}

// Appends the code of a back reference.
void AppendReferenceCode(std::vector<uint8_t>& code, size_t distance, size_t length) {
    const size_t extra = length - 4;
    const unsigned distanceBytes = distance <= 0x100 ? 1 : distance <= 0x10000 ? 2 : 3;
    const unsigned x = static_cast<unsigned>((extra & 31) << 3) | (distanceBytes - 1) | (extra > 31 ? 4u : 0u);
    code.push_back(K);
    code.push_back(static_cast<uint8_t>(x >= K ? x + 1 : x));
    if (extra > 31) code.push_back(static_cast<uint8_t>(extra >> 5));
    for (unsigned i = 0; i < distanceBytes; ++i) code.push_back(static_cast<uint8_t>((distance - 1) >> (8 * i)));
}

// Appends a back reference to `code` and its bytes to `expected`, one byte at a time.
void AppendReference(std::vector<uint8_t>& code, std::vector<uint8_t>& expected, size_t distance, size_t length) {
    AppendReferenceCode(code, distance, length);
    for (size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
}

void AppendLiteral(std::vector<uint8_t>& code, std::vector<uint8_t>& expected, uint8_t b) {
    code.push_back(b);
    if (b == K) code.push_back(K);
    expected.push_back(b);
}

void ExpectDecodes(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& expected) {
    std::vector<uint8_t> out(expected.size(), 0xEE);
    ASSERT_EQ(DecodeLz(stream, out), expected.size());
    ASSERT_EQ(out, expected);
}

// A stream of `tokens` tokens: literal runs of 0 to 20 bytes (K written as K, K) and back
// references with distances mostly below 40 and lengths from 4 to 300, each appended to the
// expected bytes one byte at a time. `tokenEnds`, when given, gets the code size and the output
// size after each token.
Coded RandomStream(unsigned seed, int tokens, std::vector<std::pair<size_t, size_t>>* tokenEnds = nullptr) {
    std::mt19937 random(seed);
    Coded c;
    std::vector<uint8_t> code;
    const int lead = seed % 2 == 0 ? 1 : 8;  // one byte first lets a distance of one start at once
    for (int i = 0; i < lead; ++i) AppendLiteral(code, c.expected, static_cast<uint8_t>(random()));
    for (int t = 0; t < tokens; ++t) {
        const unsigned run = random() % 4 == 0 ? random() % 21 : 0;
        for (unsigned i = 0; i < run; ++i)
            AppendLiteral(code, c.expected, static_cast<uint8_t>(random() % 8 == 0 ? K : random()));
        const size_t produced = c.expected.size();
        const size_t distance = random() % 3 == 0 ? 1 + random() % std::min<size_t>(produced, 3000)
                                                  : 1 + random() % std::min<size_t>(produced, 40);
        const size_t length = random() % 4 == 0 ? 4 + random() % 297 : 4 + random() % 40;
        AppendReference(code, c.expected, distance, length);
        if (tokenEnds != nullptr) tokenEnds->emplace_back(code.size(), c.expected.size());
    }
    c.stream = WithHead(static_cast<uint32_t>(c.expected.size()), code);
    return c;
}

TEST(ArchiveLzFastPaths, ManyTokensDecodeAsByteByByte) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // Few tokens keep every one near an end; many put most far from both.
        const Coded c = RandomStream(seed, seed % 4 == 0 ? 3 : 400);
        ExpectDecodes(c.stream, c.expected);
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

TEST(ArchiveLzFastPaths, EveryTokenPrefixDecodes) {
    // The stream cut after each token is a whole stream of its own: the last tokens of each run
    // in the checked loop, and the change from the fast loop comes at every point of the code.
    for (const unsigned seed : {5u, 6u}) {
        SCOPED_TRACE(seed);
        std::vector<std::pair<size_t, size_t>> tokenEnds;
        const Coded c = RandomStream(seed, 120, &tokenEnds);
        const std::vector<uint8_t> code(c.stream.begin() + archive::kLzHeadBytes, c.stream.end());
        for (const auto& [codeSize, outSize] : tokenEnds) {
            SCOPED_TRACE(outSize);
            const std::vector<uint8_t> expected(c.expected.begin(), c.expected.begin() + static_cast<long>(outSize));
            ExpectDecodes(WithHead(static_cast<uint32_t>(outSize),
                                   std::vector<uint8_t>(code.begin(), code.begin() + static_cast<long>(codeSize))),
                          expected);
        }
    }
}

// Room after the start of a back reference around the fast loop's margin (64 bytes) and well past it.
constexpr size_t kRooms[] = {32, 63, 64, 65, 70, 200};

TEST(ArchiveLzFastPaths, ShortReferencesAtEveryDistanceAndRoom) {
    // The short copies write whole chunks past the reference's end; the bytes after it must
    // still come out right, and nothing may be written past the destination (checked by the
    // sanitizer builds). The first reference comes right after `distance` bytes or later, so a
    // distance of one starts both at the first bytes and further on.
    for (size_t distance = 1; distance <= 40; ++distance) {
        for (const size_t length : {4, 5, 8, 15, 16, 17, 31, 32, 33}) {
            for (const size_t lead : {distance, distance + 17}) {
                for (const size_t room : kRooms) {
                    SCOPED_TRACE(testing::Message() << distance << " " << length << " " << lead << " " << room);
                    std::vector<uint8_t> code, expected;
                    for (size_t i = 0; i < lead; ++i) AppendLiteral(code, expected, static_cast<uint8_t>(i * 7 + 1));
                    AppendReference(code, expected, distance, length);
                    AppendReference(code, expected, distance, length);
                    for (size_t i = 2 * length; i < room; ++i) AppendLiteral(code, expected, static_cast<uint8_t>(200 + i));
                    ExpectDecodes(WithHead(static_cast<uint32_t>(expected.size()), code), expected);
                }
            }
        }
    }
}

TEST(ArchiveLzFastPaths, ReferencesOneByteTooFarFailAtEveryRoom) {
    // A reference back to the first byte, then one that fills the rest of the room: it decodes.
    // One byte further back, or one byte longer than the room, fails: with code after it (the
    // fast loop where the room allows) and without (the checked loop).
    enum class Damage { kNone, kDistance, kLength };
    for (const size_t room : kRooms) {
        for (const size_t lead : {1, 20, 300}) {
            for (const size_t trailing : {0, 16}) {
                for (const Damage damage : {Damage::kNone, Damage::kDistance, Damage::kLength}) {
                    SCOPED_TRACE(testing::Message() << room << " " << lead << " " << trailing << " "
                                                    << static_cast<int>(damage));
                    std::vector<uint8_t> code;
                    for (size_t i = 0; i < lead; ++i) code.push_back(static_cast<uint8_t>(100 + i % 64));  // no K
                    AppendReferenceCode(code, lead + (damage == Damage::kDistance ? 1 : 0), 4);
                    AppendReferenceCode(code, 1, room + (damage == Damage::kLength ? trailing + 1 : 0));
                    for (size_t i = 0; i < trailing; ++i) code.push_back(static_cast<uint8_t>(100 + i));
                    const size_t stated = lead + 4 + room + trailing;
                    std::vector<uint8_t> out(stated);
                    const std::optional<uint32_t> decoded =
                        DecodeLz(WithHead(static_cast<uint32_t>(stated), code), out);
                    if (damage == Damage::kNone) {
                        EXPECT_EQ(decoded, stated);
                    } else {
                        EXPECT_FALSE(decoded);
                    }
                }
            }
        }
    }
}

}  // namespace
