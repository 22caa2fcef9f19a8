#include "archive/archive_huffman.h"

#include <array>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace {

constexpr int kSymbols = 256;
constexpr int kNodes = 2 * kSymbols - 1;  // 511; the last is the root
constexpr int kRoot = kNodes - 1;
constexpr int kTableBits = 9;

// The header's bit stream: most significant bit of each byte first. A read past the end fails
// the reader and gives 0.
class HeaderBits {
public:
    explicit HeaderBits(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t Read(int count) {
        if (failed_ || bit_ + static_cast<uint64_t>(count) > bytes_.size() * 8ull) {
            failed_ = true;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++bit_) value = value << 1 | ((bytes_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1u);
        return value;
    }
    bool Failed() const { return failed_; }
    // The first whole byte after the bits read.
    size_t NextByte() const { return static_cast<size_t>((bit_ + 7) / 8); }

private:
    std::span<const uint8_t> bytes_;
    uint64_t bit_ = 0;
    bool failed_ = false;
};

struct Header {
    uint64_t decodedSize = 0;
    std::array<uint16_t, kSymbols> weights{};
    size_t codeStart = 0;
};

std::optional<uint64_t> ReadSizeField(HeaderBits& bits) {
    const int width = static_cast<int>(bits.Read(6)) + 1;
    const uint64_t value = bits.Read(width);
    if (bits.Failed()) return std::nullopt;
    return value;
}

std::optional<Header> ReadHeader(std::span<const uint8_t> source) {
    HeaderBits bits(source);
    Header header;
    const std::optional<uint64_t> decoded = ReadSizeField(bits);
    if (!decoded) return std::nullopt;
    header.decodedSize = *decoded;
    if (!ReadSizeField(bits)) return std::nullopt;  // the encoded size; decoding does not need it

    // Symbol 0's weight as it stands; each later one as a signed difference from the one before.
    int e = static_cast<int>(bits.Read(3));
    bits.Read(1);
    uint16_t weight = static_cast<uint16_t>(bits.Read(2 * e + 2));
    header.weights[0] = weight;
    for (int s = 1; s < kSymbols; ++s) {
        e = static_cast<int>(bits.Read(3));
        const bool minus = bits.Read(1) != 0;
        const auto magnitude = static_cast<uint16_t>(bits.Read(2 * e + 2));
        weight = static_cast<uint16_t>(minus ? weight - magnitude : weight + magnitude);
        header.weights[s] = weight;
    }
    if (bits.Failed()) return std::nullopt;
    header.codeStart = bits.NextByte();
    return header;
}

// The tree: nodes 0-255 are the symbols; node 256 + i is the i-th merge.
struct Tree {
    std::array<std::array<uint16_t, 2>, kNodes> children{};  // of the merged nodes

    explicit Tree(const std::array<uint16_t, kSymbols>& weights) {
        // The two parentless nodes of smallest weight, the lower index first among equals:
        // exactly the order of (weight, index) pairs, so a min-heap over them merges as a scan
        // of the parentless nodes in index order would.
        using Item = std::pair<uint64_t, uint16_t>;
        std::vector<Item> items;
        items.reserve(kNodes);
        for (int s = 0; s < kSymbols; ++s) items.emplace_back(weights[s], static_cast<uint16_t>(s));
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open(std::greater<Item>(), std::move(items));
        for (int node = kSymbols; node < kNodes; ++node) {
            const Item first = open.top();
            open.pop();
            const Item second = open.top();
            open.pop();
            children[node] = {first.second, second.second};
            open.emplace(first.first + second.first, static_cast<uint16_t>(node));
        }
    }
};

// What the next kTableBits code bits lead to from the root: a symbol (reached after `bits` bits)
// or the inner node reached after all of them.
struct TableEntry {
    uint16_t node = 0;
    uint8_t bits = 0;
};

}  // namespace

std::optional<uint64_t> HuffmanDecodedSize(std::span<const uint8_t> source) {
    HeaderBits bits(source);
    return ReadSizeField(bits);
}

std::optional<uint64_t> DecodeHuffman(std::span<const uint8_t> source, std::span<uint8_t> destination) {
    const std::optional<Header> header = ReadHeader(source);
    if (!header || header->decodedSize != destination.size()) return std::nullopt;
    if (destination.empty()) return 0;

    const Tree tree(header->weights);
    std::array<TableEntry, 1u << kTableBits> table;
    for (unsigned index = 0; index < table.size(); ++index) {
        unsigned node = kRoot;
        unsigned used = 0;
        while (node >= kSymbols && used < kTableBits) node = tree.children[node][(index >> used++) & 1];
        table[index] = {static_cast<uint16_t>(node), static_cast<uint8_t>(used)};
    }

    const std::span<const uint8_t> code = source.subspan(std::min(header->codeStart, source.size()));
    const uint8_t* const bytes = code.data();
    const uint64_t totalBits = code.size() * 8ull;
    uint64_t bit = 0;
    const auto nextBit = [&]() { return (bytes[bit >> 3] >> (bit & 7)) & 1u; };

    uint8_t* out = destination.data();
    uint8_t* const outEnd = out + destination.size();
    while (out < outEnd) {
        unsigned node = kRoot;
        if (totalBits - bit >= kTableBits) {
            // The next nine bits, from bit 0 of each byte upwards; both bytes lie in the code.
            const size_t at = static_cast<size_t>(bit >> 3);
            const unsigned pair = bytes[at] | (static_cast<unsigned>(bytes[at + 1]) << 8);
            const TableEntry entry = table[(pair >> (bit & 7)) & ((1u << kTableBits) - 1)];
            node = entry.node;
            bit += entry.bits;
        }
        // Codes longer than the table, and the last bits of the stream, one bit at a time.
        while (node >= kSymbols) {
            if (bit >= totalBits) return std::nullopt;
            node = tree.children[node][nextBit()];
            ++bit;
        }
        *out++ = static_cast<uint8_t>(node);
    }
    return header->decodedSize;
}

uint64_t HuffmanCodedBytes(uint64_t baseBytes, uint8_t headTailKb) {
    const uint64_t headTail = 2ull * 1024 * headTailKb;
    if (headTailKb == archive::kHuffmanWholeFile || baseBytes <= headTail) return baseBytes;
    return headTail;
}

std::optional<uint64_t> HuffmanStoredBytes(uint64_t baseBytes, uint64_t huffBytes, uint8_t headTailKb) {
    const uint64_t middle = baseBytes - HuffmanCodedBytes(baseBytes, headTailKb);
    if (huffBytes > UINT64_MAX - middle) return std::nullopt;
    return huffBytes + middle;
}

bool DecodeHuffmanStage(std::span<const uint8_t> stored, uint64_t huffBytes, uint8_t headTailKb,
                        std::span<uint8_t> base) {
    const uint64_t coded = HuffmanCodedBytes(base.size(), headTailKb);
    const uint64_t middle = base.size() - coded;
    const std::optional<uint64_t> storedBytes = HuffmanStoredBytes(base.size(), huffBytes, headTailKb);
    if (!storedBytes || *storedBytes > stored.size()) return false;

    // Decode head and tail to the start of the base, move the tail to the end, then put the
    // middle between them (the tail moves first: the middle overwrites where it was decoded).
    if (!DecodeHuffman(stored.first(static_cast<size_t>(huffBytes)), base.first(static_cast<size_t>(coded)))) {
        return false;
    }
    if (middle > 0) {
        const size_t half = static_cast<size_t>(coded / 2);
        std::memmove(base.data() + base.size() - half, base.data() + half, half);
        std::memcpy(base.data() + half, stored.data() + huffBytes, static_cast<size_t>(middle));
    }
    return true;
}
