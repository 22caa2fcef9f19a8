#include "archive/archive_lz.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Eight bytes that repeat the `distance` (1..7) bytes at `from`: byte i is from[i mod distance].
// Reads the eight bytes at `from`, of which only the first `distance` count.
inline uint64_t RepeatPattern(const uint8_t* from, size_t distance) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    const unsigned bits = static_cast<unsigned>(distance) * 8;
    uint64_t p = word & ((uint64_t{1} << bits) - 1);
    p |= p << bits;  // 2 x distance bytes (distance <= 7: bits < 64)
    if (2 * bits < 64) p |= p << (2 * bits);
    if (4 * bits < 64) p |= p << (4 * bits);
    return p;
}

// The distance field's bits by its size in bytes (1 to 3).
constexpr uint32_t kDistanceMask[] = {0, 0xFF, 0xFFFF, 0xFFFFFF};

// 8 mod d, for distances d of 1 to 7.
constexpr uint8_t kEightModulo[8] = {0, 0, 0, 2, 0, 3, 2, 1};

// Sixteen bytes from `from` to `to`, which do not overlap.
inline void Copy16(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 16);
}

// Sixteen bytes at `to`: the word `low`, then `high`, in one store where the machine has one.
inline void Store16(uint8_t* to, uint64_t low, uint64_t high) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
#else
    std::memcpy(to, &low, 8);
    std::memcpy(to + 8, &high, 8);
#endif
}

// Writes the `length` bytes of a back reference `distance` bytes back at `out` (both checked
// against the destination by the caller). Copied as if byte by byte, so a distance shorter than
// the length repeats the recent bytes.
[[gnu::always_inline]] inline void CopyMatch(uint8_t* out, size_t distance, size_t length, const uint8_t* outEnd) {
    const uint8_t* from = out - distance;
    uint8_t* const end = out + length;
    if (static_cast<size_t>(outEnd - out) >= length + 15) {
        if (distance >= 8) {
            // Two words; the second may read bytes the first has just written. Then, for a
            // longer reference, chunks of sixteen that read from `period` bytes back: the
            // distance, or twice a distance below 16, so that no chunk overlaps what it writes.
            std::memcpy(out, from, 8);
            std::memcpy(out + 8, from + 8, 8);
            const size_t period = distance >= 16 ? distance : 2 * distance;
            from = out + 16 - period;
            uint8_t* at = out + 16;
            if (outEnd - out >= 32) {
                // Most references are short: the second chunk goes without asking.
                Copy16(at, from);
                at += 16;
                from += 16;
            }
            for (; at < end; at += 16, from += 16) Copy16(at, from);
            return;
        }
        // A short distance repeats the `distance` bytes before `out`, which are still being
        // written: the first word is built from them (a distance of one reads its byte alone,
        // which a recent store hands over at once, where a word across several stores waits for
        // them all), and each word after it is the one before turned by 8 mod distance. All are
        // written from registers, so no write waits for the ones before it.
        uint64_t word = distance == 1 ? from[0] * 0x0101010101010101ull : RepeatPattern(from, distance);
        const unsigned turn = kEightModulo[distance] * 8u;
        const unsigned back = static_cast<unsigned>(distance) * 8u - turn;
        uint8_t* at = out;
        if (turn == 0) {
            // Distances 1, 2 and 4: every word is the same.
            do {
                Store16(at, word, word);
                at += 16;
            } while (at < end);
            return;
        }
        do {
            const uint64_t next = (word >> turn) | (word << back);
            Store16(at, word, next);
            word = (next >> turn) | (next << back);
            at += 16;
        } while (at < end);
    } else {
        for (size_t i = 0; i < length; ++i) out[i] = from[i];
    }
}

// The bytes at `out` that a back reference of at most 32 bytes produces, written as 32 bytes (the
// caller has room for them; bytes past the reference's length are overwritten later). Distances
// of 1 and of 16 or more, most of them, share one path with no branch: a distance of one repeats
// the byte before `out`, and otherwise the first chunk is read `distance` bytes back (a distance
// of one reads a harmless chunk at `outStart` instead, which no recent write holds up). The
// second chunk reads from the first when the distance is one.
[[gnu::always_inline]] inline void CopyShortMatch(uint8_t* out, size_t distance, const uint8_t* outStart) {
    if (__builtin_expect(distance - 2 < 14, 0)) {
        const uint8_t* from = out - distance;
        if (distance >= 8) {
            std::memcpy(out, from, 8);
            std::memcpy(out + 8, from + 8, 8);
            Copy16(out + 16, out + 16 - 2 * distance);
            return;
        }
        uint64_t word = RepeatPattern(from, distance);
        const unsigned turn = kEightModulo[distance] * 8u;
        const unsigned back = static_cast<unsigned>(distance) * 8u - turn;
        if (turn == 0) {
            Store16(out, word, word);
            Store16(out + 16, word, word);
            return;
        }
        uint64_t next = (word >> turn) | (word << back);
        Store16(out, word, next);
        word = (next >> turn) | (next << back);
        next = (word >> turn) | (word << back);
        Store16(out + 16, word, next);
        return;
    }
    const bool one = distance == 1;
    const uint8_t* const from = one ? outStart : out - distance;
#if defined(__SSE2__)
    const __m128i repeated = _mm_set1_epi64x(static_cast<long long>(out[-1] * 0x0101010101010101ull));
    const __m128i pick = _mm_set1_epi64x(-static_cast<long long>(one));
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_and_si128(pick, repeated), _mm_andnot_si128(pick, chunk)));
#else
    const uint64_t repeated = out[-1] * 0x0101010101010101ull;
    uint64_t low, high;
    std::memcpy(&low, from, 8);
    std::memcpy(&high, from + 8, 8);
    Store16(out, one ? repeated : low, one ? repeated : high);
#endif
    Copy16(out + 16, out + 16 - (one ? 16 : distance));
}

}  // namespace

std::optional<uint32_t> LzDecodedSize(std::span<const uint8_t> source) {
    if (source.size() < archive::kLzHeadBytes) return std::nullopt;
    return U32At(source.data());
}

std::optional<uint32_t> LzEncodedSize(std::span<const uint8_t> source) {
    if (source.size() < archive::kLzHeadBytes) return std::nullopt;
    return U32At(source.data() + 4);
}

std::optional<uint32_t> DecodeLz(std::span<const uint8_t> source, std::span<uint8_t> destination) {
    if (source.size() < archive::kLzHeadBytes) return std::nullopt;
    const uint32_t decodedSize = U32At(source.data());
    const uint32_t encodedSize = U32At(source.data() + 4);
    if (encodedSize < archive::kLzHeadBytes || encodedSize > source.size()) return std::nullopt;
    if (destination.size() != decodedSize) return std::nullopt;

    const uint8_t keyCode = source[8];
    const uint8_t* in = source.data() + archive::kLzHeadBytes;
    const uint8_t* const inEnd = source.data() + encodedSize;
    uint8_t* const outStart = destination.data();
    uint8_t* out = outStart;
    uint8_t* const outEnd = outStart + decodedSize;

    // Whole words where both sides have room for them: literals are copied eight at once up to
    // the next key code, and back references in chunks of sixteen. The chunks may write up to 28
    // bytes past what they produce, never past the destination; later bytes overwrite them.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t keyPattern = keyCode * kOnes;
    // The fast loop runs while the code has 16 bytes left and the output 64 bytes of room, tested
    // before each token: one token reads at most 15 bytes of code (seven literals, then a key code
    // with its code byte, a length byte and three distance bytes, all read as one word) and writes at
    // most 39 bytes (eight for the literals, 32 for a back reference), so none of those needs a test
    // of its own, and a back reference of at most 32 bytes fits in the room without one either. What
    // the code states is still checked: a back reference must reach no further back than the first
    // byte, and a longer one no further on than the stated size.
    constexpr ptrdiff_t kFastCodeMargin = 16;
    constexpr ptrdiff_t kFastOutMargin = 64;
    // One token, with its literals before it; false when the code is damaged.
    const auto fastToken = [&]() __attribute__((always_inline)) -> bool {
        uint64_t word;
        std::memcpy(&word, in, 8);
        if ((word & 0xFF) != keyCode) {
            std::memcpy(out, in, 8);
            const uint64_t x = word ^ keyPattern;
            const uint64_t keyBytes = (x - kOnes) & ~x & (kOnes << 7);  // the first is exact
            if (__builtin_expect(keyBytes == 0, 0)) {
                in += 8;
                out += 8;
                return true;
            }
            const auto literals = static_cast<size_t>(__builtin_ctzll(keyBytes) >> 3);
            in += literals;
            out += literals;
            std::memcpy(&word, in, 8);
        }
        // The key code, its code byte, a length byte and up to three distance bytes: all
        // within the word. The code byte, which says where the next token starts, is read on
        // its own as well: the next token waits on it, and a byte read is one step shorter
        // than taking it out of the word.
        const uint8_t c = in[1];
        if (__builtin_expect(c == keyCode, 0)) {
            *out++ = keyCode;
            in += 2;
            return true;
        }
        const unsigned code = c > keyCode ? c - 1u : c;
        const unsigned lengthBytes = (code >> 2) & 1;
        const size_t length =
            (code >> 3) + 4 + (lengthBytes != 0 ? static_cast<size_t>((word >> 16) & 0xFF) << 5 : 0);
        const unsigned distanceBytes = (code & 3) + 1;
        if (__builtin_expect(distanceBytes > 3, 0)) return false;
        const size_t distance =
            (static_cast<uint32_t>(word >> (16 + 8 * lengthBytes)) & kDistanceMask[distanceBytes]) + 1;
        in += 2 + lengthBytes + distanceBytes;
        if (__builtin_expect(distance > static_cast<size_t>(out - outStart), 0)) return false;
        if (__builtin_expect(length > 32, 0)) {
            if (length > static_cast<size_t>(outEnd - out)) return false;
            CopyMatch(out, distance, length, outEnd);
        } else {
            CopyShortMatch(out, distance, outStart);
        }
        out += length;
        return true;
    };
    while (in < inEnd) {
        // Two tokens a turn: each copy of the token's branches is predicted on its own, which
        // measured faster than one.
        for (;;) {
            if (inEnd - in < kFastCodeMargin || outEnd - out < kFastOutMargin) break;
            if (__builtin_expect(!fastToken(), 0)) return std::nullopt;
            if (inEnd - in < kFastCodeMargin || outEnd - out < kFastOutMargin) break;
            if (__builtin_expect(!fastToken(), 0)) return std::nullopt;
        }
        if (in >= inEnd) break;
        while (inEnd - in >= 8 && outEnd - out >= 8 && *in != keyCode) {
            uint64_t word;
            std::memcpy(&word, in, 8);
            std::memcpy(out, in, 8);
            const uint64_t x = word ^ keyPattern;
            const uint64_t keyBytes = (x - kOnes) & ~x & (kOnes << 7);  // the first is exact
            if (keyBytes == 0) {
                in += 8;
                out += 8;
                continue;
            }
            const auto literals = static_cast<size_t>(__builtin_ctzll(keyBytes) >> 3);
            in += literals;
            out += literals;
            break;
        }
        while (in < inEnd && *in != keyCode) {
            if (out == outEnd) return std::nullopt;
            *out++ = *in++;
        }
        if (in == inEnd) break;

        ++in;  // the key code
        if (in == inEnd) return std::nullopt;
        const uint8_t x = *in++;
        if (x == keyCode) {
            if (out == outEnd) return std::nullopt;
            *out++ = keyCode;
            continue;
        }
        // The byte after the key code skips the key code's own value, so that K, K can stand
        // for a literal K.
        const unsigned code = x > keyCode ? x - 1u : x;
        size_t length = code >> 3;
        if ((code & 4) != 0) {
            if (in == inEnd) return std::nullopt;
            length += static_cast<size_t>(*in++) << 5;
        }
        length += 4;
        const unsigned distanceBytes = (code & 3) + 1;
        if (distanceBytes > 3 || static_cast<size_t>(inEnd - in) < distanceBytes) return std::nullopt;
        size_t distance = 0;
        if (inEnd - in >= 3) {
            distance = (in[0] | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16) &
                       kDistanceMask[distanceBytes];
        } else {
            for (unsigned i = 0; i < distanceBytes; ++i) distance |= static_cast<size_t>(in[i]) << (8 * i);
        }
        in += distanceBytes;
        distance += 1;

        if (distance > static_cast<size_t>(out - outStart)) return std::nullopt;
        if (length > static_cast<size_t>(outEnd - out)) return std::nullopt;
        CopyMatch(out, distance, length, outEnd);
        out += length;
    }
    if (out != outEnd) return std::nullopt;
    return decodedSize;
}
