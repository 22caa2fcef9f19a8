// The archive's key, byte conversion, LZ code, Huffman stage and search names.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_huffman.h"
#include "archive/archive_key.h"
#include "archive/archive_lz.h"
#include "archive/archive_names.h"
#include "archive/crc32.h"
#include "support/archive_writer.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ArchiveKey, Crc32IsTheStandardOne) {
    EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32({}), 0u);
}

TEST(ArchiveKey, MakeArchiveKeyFromTheEvenAndOddBytes) {
    struct Case {
        std::string_view keyString;
        ArchiveKey key;
    };
    const Case kCases[] = {
        {"", {0xE9, 0xF5, 0x83, 0x90, 0x9B, 0xA6, 0xEC}},          // the default key string alone
        {"QMTPLEWN", {0xE9, 0xF5, 0x83, 0x90, 0x9B, 0xA6, 0xEC}},  // which is this one
        {"abc", {0x46, 0x09, 0x50, 0xB5, 0xC5, 0xF9, 0x17}},       // short: the default appended
        {"ab", {0x15, 0x83, 0xB7, 0xD3, 0xB7, 0xAA, 0x78}},
        {"abcd", {0xFB, 0x78, 0x84, 0xE9, 0x9B, 0xBE, 0xCD}},      // 4 bytes: used as it stands
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.keyString);
        EXPECT_EQ(MakeArchiveKey(c.keyString), c.key);
    }
}

TEST(ArchiveKey, AFileKeyAddsTheUpperCaseNamesInnermostFirstAndIsCut) {
    const std::string_view names[] = {"A.TXT", "SUB", "DIR"};
    EXPECT_EQ(MakeFileKey("key", names), MakeArchiveKey("keyA.TXTSUBDIR"));
    const std::string longName(1500, 'N');
    const std::string_view longNames[] = {longName, longName};
    const std::string whole = "key" + longName + longName;
    EXPECT_EQ(MakeFileKey("key", longNames), MakeArchiveKey(whole.substr(0, archive::kFileKeyStringMaxBytes)));
}

TEST(ArchiveKey, ConvertXorsEachByteWithTheKeyAtItsPosition) {
    const ArchiveKey key = MakeArchiveKey("abc");
    std::vector<uint8_t> plain(300);
    std::iota(plain.begin(), plain.end(), uint8_t{7});
    for (const uint64_t position : {0ull, 1ull, 6ull, 13ull, (1ull << 40) + 3}) {
        for (const size_t length : {0, 1, 6, 7, 55, 56, 57, 120, 300}) {
            SCOPED_TRACE(testing::Message() << position << " " << length);
            std::vector<uint8_t> bytes(plain.begin(), plain.begin() + static_cast<long>(length));
            ConvertArchiveData(bytes, position, key);
            for (size_t i = 0; i < length; ++i) ASSERT_EQ(bytes[i], plain[i] ^ key[(position + i) % 7]) << i;
            ConvertArchiveData(bytes, position, key);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), plain.begin()));
        }
    }
}

// An LZ stream: the head (decoded size, encoded size, key code) and the code as given.
std::vector<uint8_t> LzStream(uint32_t decodedSize, uint8_t keyCode, std::vector<uint8_t> code) {
    const uint32_t encoded = static_cast<uint32_t>(code.size() + 9);
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(decodedSize >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(encoded >> (8 * i)));
    out.push_back(keyCode);
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

std::optional<std::string> DecodeLzText(const std::vector<uint8_t>& stream) {
    const std::optional<uint32_t> size = LzDecodedSize(stream);
    if (!size) return std::nullopt;
    std::vector<uint8_t> out(*size);
    if (!DecodeLz(stream, out)) return std::nullopt;
    return Text(out);
}

TEST(ArchiveLz, DecodesLiteralsKeyCodesAndBackReferences) {
    constexpr uint8_t K = 0x40;
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        std::string decoded;
    };
    std::vector<uint8_t> longDistance(300, 'q');
    longDistance[0] = 'a';
    longDistance[1] = 'b';
    std::vector<uint8_t> longDistanceCode = longDistance;
    // Distance 300 (stored 299 in two bytes: size code 1), length 4 (c' = 0 | 1 = 1).
    longDistanceCode.insert(longDistanceCode.end(), {K, 0x01, 0x2B, 0x01});
    const Case kCases[] = {
        // Distance 1, length 10: c' = (10 - 4) << 3 = 0x30 < K, sent as is; distance byte 0.
        {"repeat the previous byte", LzStream(12, K, {'A', 'B', K, 0x30, 0x00}), "AB" + std::string(10, 'B')},
        {"K K is a literal K", LzStream(3, K, {'x', K, K, 'y'}), "x@y"},
        // c' = 8 << 3 = 0x40 is not below K: sent as 0x41. Length 12, distance 3 (byte 2).
        {"a code byte above K is read as one less", LzStream(16, K, {'A', 'B', K, K, 'C', K, 0x41, 0x02}),
         "AB@C" "B@CB@CB@CB@C"},
        // Length 44: 40 = 8 + (1 << 5); c' = 8 << 3 | 4 = 0x44, sent as 0x45, then the byte 1.
        {"bit 2 adds a length byte", LzStream(47, K, {'x', 'y', 'z', K, 0x45, 0x01, 0x02}), [] {
             std::string s;
             while (s.size() < 47) s += "xyz";
             return s.substr(0, 47);
         }()},
        {"two distance bytes", LzStream(304, K, longDistanceCode), Text(longDistance) + "abqq"},
        // Distance 0x010000 + 1 would need three bytes; here three bytes that say distance 2.
        {"three distance bytes", LzStream(6, K, {'a', 'b', K, 0x02, 0x01, 0x00, 0x00}), "ababab"},
        {"nothing", LzStream(0, K, {}), ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeLzText(c.stream), c.decoded);
    }
}

TEST(ArchiveLz, RefusesDamagedCode) {
    constexpr uint8_t K = 0x40;
    std::vector<uint8_t> tooLong = LzStream(1, K, {'A'});
    tooLong[4] = 11;  // the encoded size runs past the source
    std::vector<uint8_t> tooShort = LzStream(1, K, {'A'});
    tooShort[4] = 8;  // an encoded size below the head's
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
    };
    const Case kCases[] = {
        {"cut inside the head", {1, 0, 0, 0, 10, 0, 0}},
        {"encoded size past the source", tooLong},
        {"encoded size below the head", tooShort},
        {"distance before the first byte", LzStream(5, K, {'A', K, 0x00, 0x01})},
        {"length past the stated size", LzStream(5, K, {'A', K, 0x30, 0x00})},
        {"ends after the key code", LzStream(2, K, {'A', K})},
        {"ends before the length byte", LzStream(40, K, {'A', K, 0x05})},
        {"ends inside the distance", LzStream(300, K, {'A', K, 0x01, 0x00})},
        {"distance size code 3", LzStream(5, K, {'A', K, 0x03, 0, 0, 0, 0})},
        {"output short of the stated size", LzStream(4, K, {'A', 'B'})},
        {"output past the stated size", LzStream(1, K, {'A', 'B'})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DecodeLzText(c.stream));
    }
    std::vector<uint8_t> wrongSize(3);
    EXPECT_FALSE(DecodeLz(LzStream(2, K, {'A', 'B'}), wrongSize));
}

TEST(ArchiveLz, RefusesDamagedCodeFarFromBothEnds) {
    // The same damage in the middle of a long stream, where the decoder reads whole words.
    constexpr uint8_t K = 0x40;
    struct Case {
        const char* what;
        std::vector<uint8_t> token;
    };
    const Case kCases[] = {
        {"distance before the first byte", {K, 0x00, 0x7F}},
        {"length past the stated size", {K, 0xFD, 0xFF, 0x00}},
        {"distance size code 3", {K, 0x03, 0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> code;
        for (int i = 0; i < 40; ++i) code.push_back('a');
        for (const uint8_t b : c.token) code.push_back(b);
        for (int i = 0; i < 40; ++i) code.push_back('b');
        EXPECT_FALSE(DecodeLzText(LzStream(200, K, code)));
    }
}

// A back reference of every short distance and of lengths around the copy's chunk sizes, with
// and without bytes after it (the decoder copies in whole chunks only where they fit), against
// a byte-by-byte copy.
TEST(ArchiveLz, BackReferencesOfEveryShortDistanceRepeatTheRecentBytes) {
    constexpr uint8_t K = 0xFF;
    for (size_t distance = 1; distance <= 40; ++distance) {
        for (const size_t length : {4, 5, 7, 8, 9, 15, 16, 17, 20, 31, 32, 33, 36, 47, 100}) {
            for (const size_t after : {0, 3, 20}) {
                SCOPED_TRACE(testing::Message() << distance << " " << length << " " << after);
                std::vector<uint8_t> code, expected;
                for (size_t i = 0; i < distance; ++i) code.push_back(static_cast<uint8_t>(i * 7 + 1));
                expected = code;
                const size_t extra = length - 4;
                unsigned c = static_cast<unsigned>((extra & 31) << 3) | (extra > 31 ? 4u : 0u);
                code.push_back(K);
                code.push_back(static_cast<uint8_t>(c >= K ? c + 1 : c));
                if (extra > 31) code.push_back(static_cast<uint8_t>(extra >> 5));
                code.push_back(static_cast<uint8_t>(distance - 1));
                for (size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
                for (size_t i = 0; i < after; ++i) {
                    code.push_back(static_cast<uint8_t>(200 + i));
                    expected.push_back(static_cast<uint8_t>(200 + i));
                }
                const std::vector<uint8_t> stream = LzStream(static_cast<uint32_t>(expected.size()), K, code);
                std::vector<uint8_t> out(expected.size(), 0xAA);
                ASSERT_EQ(DecodeLz(stream, out), expected.size());
                ASSERT_EQ(out, expected);
            }
        }
    }
}

// Streams of the kinds the archives hold: text, runs, noise, a skewed mix with codes longer than
// nine bits, and one symbol more frequent than 16 bits can count.
std::vector<std::vector<uint8_t>> SampleData() {
    std::vector<std::vector<uint8_t>> samples;
    samples.push_back({});
    samples.push_back(Bytes("a"));
    std::string text;
    for (int i = 0; i < 400; ++i) text += "The hero walks to map " + std::to_string(i % 37) + ".\r\n";
    samples.push_back(Bytes(text));
    std::mt19937 random(7);
    std::vector<uint8_t> noise(5000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    samples.push_back(noise);
    std::vector<uint8_t> skewed;
    uint32_t a = 1;
    uint32_t b = 1;
    for (int symbol = 0; symbol < 22; ++symbol) {
        skewed.insert(skewed.end(), a, static_cast<uint8_t>(symbol * 11));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    std::shuffle(skewed.begin(), skewed.end(), random);
    samples.push_back(skewed);
    // Runs of each period from 1 to 9 (back references shorter than their length), each long and
    // short, with room after them.
    std::vector<uint8_t> periodic;
    for (size_t period = 1; period <= 9; ++period) {
        for (const size_t run : {7, 12, 300}) {
            for (size_t i = 0; i < run; ++i) periodic.push_back(static_cast<uint8_t>('A' + period * 10 + i % period));
            periodic.push_back(static_cast<uint8_t>(random()));
        }
    }
    periodic.insert(periodic.end(), noise.begin(), noise.begin() + 100);
    samples.push_back(periodic);
    std::vector<uint8_t> many(200000, 0x20);
    for (size_t i = 0; i < many.size(); i += 97) many[i] = static_cast<uint8_t>(i);
    samples.push_back(many);
    return samples;
}

TEST(ArchiveLz, RoundTripsTheWritersCode) {
    for (const std::vector<uint8_t>& data : SampleData()) {
        SCOPED_TRACE(data.size());
        const std::vector<uint8_t> code = ruvo_test::EncodeLz(data);
        std::vector<uint8_t> out(data.size());
        ASSERT_EQ(DecodeLz(code, out), data.size());
        EXPECT_EQ(out, data);
    }
}

// Most significant bit first, as the Huffman header is read.
class HeaderBitWriter {
public:
    void Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if (((value >> i) & 1) != 0) bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
            ++count_;
        }
    }
    std::vector<uint8_t> bytes_;
    int count_ = 0;
};

uint8_t ReverseBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
    return r;
}

TEST(ArchiveHuffman, ReadsTheHeaderMsbFirstAndTheCodeLsbFirst) {
    // Equal weights make a balanced tree whose lower-index children are child 0, so a symbol's
    // code is its own eight bits from the top; read from bit 0 of the byte upwards, the code
    // byte is the symbol with its bits reversed.
    HeaderBitWriter header;
    header.Put(1, 6);  // the decoded size in 2 bits
    header.Put(3, 2);
    header.Put(0, 6);  // the encoded size in 1 bit (not needed)
    header.Put(0, 1);
    header.Put(0, 3);  // symbol 0: e = 0, a bit to ignore, weight 1 in 2 bits
    header.Put(1, 1);
    header.Put(1, 2);
    for (int s = 1; s < 256; ++s) header.Put(0, 6);  // e = 0, plus, magnitude 0
    std::vector<uint8_t> stream = header.bytes_;
    for (const uint8_t symbol : {0x01, 0x80, 0xC6}) stream.push_back(ReverseBits(symbol));

    ASSERT_EQ(HuffmanDecodedSize(stream), 3u);
    std::vector<uint8_t> out(3);
    ASSERT_EQ(DecodeHuffman(stream, out), 3u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x80, 0xC6}));
}

TEST(ArchiveHuffman, RoundTripsTheWritersStreams) {
    // The writer builds its tree by the literal scan of the format; the reader by a heap. Ties
    // are everywhere in these weights, so any difference in the tie rule shows.
    for (const std::vector<uint8_t>& data : SampleData()) {
        SCOPED_TRACE(data.size());
        const std::vector<uint8_t> stream = ruvo_test::EncodeHuffman(data);
        ASSERT_EQ(HuffmanDecodedSize(stream), data.size());
        std::vector<uint8_t> out(data.size());
        ASSERT_EQ(DecodeHuffman(stream, out), data.size());
        EXPECT_EQ(out, data);
    }
}

TEST(ArchiveHuffman, RefusesDamagedStreams) {
    const std::vector<uint8_t> data = SampleData()[2];
    const std::vector<uint8_t> stream = ruvo_test::EncodeHuffman(data);
    std::vector<uint8_t> out(data.size());
    EXPECT_FALSE(DecodeHuffman(std::span(stream).first(100), out));          // header cut short
    EXPECT_FALSE(DecodeHuffman(std::span(stream).first(stream.size() - 1), out));  // code cut short
    std::vector<uint8_t> other(data.size() - 1);
    EXPECT_FALSE(DecodeHuffman(stream, other));  // not the stated size
    EXPECT_FALSE(HuffmanDecodedSize(std::vector<uint8_t>{0xFC}));
}

TEST(ArchiveHuffman, CodesTheHeadAndTailOfLongBases) {
    EXPECT_EQ(HuffmanCodedBytes(3000, 1), 2048u);
    EXPECT_EQ(HuffmanCodedBytes(2048, 1), 2048u);
    EXPECT_EQ(HuffmanCodedBytes(2049, 1), 2048u);
    EXPECT_EQ(HuffmanCodedBytes(1 << 20, archive::kHuffmanWholeFile), 1u << 20);

    std::vector<uint8_t> base(3000);
    for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(i * 7 + i / 300);
    // Bytes 0-1023 and 1976-2999 coded together, then bytes 1024-1975 as they are.
    std::vector<uint8_t> ends(base.begin(), base.begin() + 1024);
    ends.insert(ends.end(), base.begin() + 1976, base.end());
    std::vector<uint8_t> stored = ruvo_test::EncodeHuffman(ends);
    const uint64_t huffBytes = stored.size();
    stored.insert(stored.end(), base.begin() + 1024, base.begin() + 1976);
    EXPECT_EQ(HuffmanStoredBytes(3000, huffBytes, 1), stored.size());
    std::vector<uint8_t> out(3000);
    ASSERT_TRUE(DecodeHuffmanStage(stored, huffBytes, 1, out));
    EXPECT_EQ(out, base);
    EXPECT_FALSE(DecodeHuffmanStage(std::span(stored).first(stored.size() - 1), huffBytes, 1, out));

    // A base of exactly 2 KB is coded whole.
    const std::vector<uint8_t> small(base.begin(), base.begin() + 2048);
    const std::vector<uint8_t> whole = ruvo_test::EncodeHuffman(small);
    std::vector<uint8_t> smallOut(2048);
    ASSERT_TRUE(DecodeHuffmanStage(whole, whole.size(), 1, smallOut));
    EXPECT_EQ(smallOut, small);
}

TEST(ArchiveNames, MakeSearchNameUpperCasesSingleByteLettersOnly) {
    struct Case {
        std::string_view name;
        uint32_t codePage;
        std::string_view upper;  // without the padding
        size_t consumed;
    };
    const Case kCases[] = {
        {"abc", 932, "ABC", 3},
        {"Game.dat", 932, "GAME.DAT", 8},
        {"a/b", 932, "A", 1},
        {"x\\y", 932, "X", 1},
        {"", 932, "", 0},
        {"\x83\x5C" "a", 932, "\x83\x5C" "A", 3},  // "ソ": the trail byte 0x5C is no separator
        {"\x95\x5C/b", 932, "\x95\x5C", 2},        // "表", then a separator
        {"\x83\x61" "b", 932, "\x83\x61" "B", 3},  // "ャ": the trail byte 0x61 is no letter
        {"\x82\x81", 932, "\x82\x81", 2},          // full-width "ａ" keeps its case
        {"\x83", 932, "\x83", 1},                  // a lead byte at the end stands alone
        {"\x81\x5C" "x", 936, "\x81\x5C" "X", 3},
        {"\x83\x61", 1252, "\x83" "A", 2},         // single-byte code page: 0x61 is a letter
        {"\xC3\xA4" "a", 65001, "\xC3\xA4" "A", 3},
        {std::string_view("a\0/\0b\0", 6), 1200, std::string_view("A\0", 2), 2},
        {std::string_view("\0a\0\\", 4), 1201, std::string_view("\0A", 2), 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.name);
        const ArchiveSearchName search = MakeSearchName(c.name, c.codePage);
        EXPECT_EQ(search.consumed, c.consumed);
        EXPECT_EQ(search.length, (c.upper.size() + 4) / 4);
        ASSERT_EQ(search.upper.size(), 4 * search.length);
        EXPECT_EQ(std::string_view(search.upper).substr(0, c.upper.size()), c.upper);
        EXPECT_EQ(search.upper.find_first_not_of('\0', c.upper.size()), std::string::npos);
        uint32_t sum = 0;
        for (const char ch : c.upper) sum += static_cast<uint8_t>(ch);
        EXPECT_EQ(search.check, static_cast<uint16_t>(sum));
    }
}

TEST(ArchiveNames, NamesMatchWithoutRegardToAsciiCaseOnly) {
    const auto same = [](std::string_view a, std::string_view b, uint32_t codePage) {
        const ArchiveSearchName x = MakeSearchName(a, codePage);
        const ArchiveSearchName y = MakeSearchName(b, codePage);
        return x.Matches(y.length, y.check, {reinterpret_cast<const uint8_t*>(y.upper.data()), y.upper.size()});
    };
    EXPECT_TRUE(same("Game.dat", "GAME.DAT", 932));
    EXPECT_TRUE(same("\x83\x5C" "a.png", "\x83\x5C" "A.PNG", 932));
    EXPECT_FALSE(same("\x82\x81", "\x82\x60", 932));   // full-width "ａ" and "Ａ"
    EXPECT_FALSE(same("\xC3\xA4", "\xC3\x84", 65001));  // "ä" and "Ä"
    EXPECT_FALSE(same("ab", "abc", 932));
}

}  // namespace
