/*
 * Builds archive images in memory for tests, plus coders that compress byte streams into the
 * archive's LZ and Huffman forms. ArchiveWriter keeps a tree of folders and files in nodes_, with
 * index 0 as the root folder; AddFolder and AddFile grow that tree through Walk, and SetFileTimes
 * sets the times given to nodes created afterwards. Build then orders the nodes breadth first and
 * codes and optionally converts each file's bytes into a data area. It then writes the name, entry
 * and directory tables and a 64-byte header in front of the data. PackFolder fills a writer from a
 * folder on disk, and WriteBytesToFile saves the result.
 */
#include "support/archive_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "archive/archive_key.h"
#include "archive/archive_names.h"

namespace ruvo_test {

namespace {

// Each entry holds nine 8-byte fields and each directory record four, so records are located by
// multiplying an index by these sizes.
constexpr size_t kHeaderBytes = 64;
constexpr size_t kEntryBytes = 72;
constexpr size_t kDirectoryBytes = 32;
// Written where a size or parent does not apply: a file that is not LZ or Huffman coded, a
// folder's coded sizes, and the root's parent.
constexpr uint64_t kAllBits = ~0ull;

// Overwrites bytes that must already exist in out, lowest byte first; AppendLe below grows the
// vector instead.
void PutLe(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void AppendLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// ---- LZ ----

constexpr size_t kLzMinLength = 4;
// The low 5 bits of (length - 4) go in the code byte and the rest in one extra byte, 13 bits in
// all, so 8191 + 4 is the longest match.
constexpr size_t kLzMaxLength = 8195;          // 13 bits of (length - 4)
// The distance is written as distance - 1 in at most three bytes, so distances run from 1 to 2^24.
constexpr size_t kLzMaxDistance = 1u << 24;    // three distance bytes
constexpr int kLzHashBits = 17;

// memcpy avoids an unaligned read; the value follows host byte order and only feeds the hash.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// ---- Huffman ----

constexpr int kSymbols = 256;
// 256 leaves plus the 255 inner nodes that join them; node 510 is the root.
constexpr int kNodes = 511;

// Most significant bit first, as the header is read.
class MsbBitWriter {
public:
    // Writes the low `bits` bits of value, highest first, opening a zeroed byte at each byte
    // boundary; for example Put(5, 3) on an empty writer gives the byte 0xA0.
    void Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if (((value >> i) & 1) != 0) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    // Returns a reference so the caller can move the bytes out rather than copy them.
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t used_ = 0;
};

// Zero still takes one bit; for example 5 needs 3 bits.
int BitWidth(uint64_t value) { return std::max(1, static_cast<int>(std::bit_width(value))); }

// The smallest e with magnitude < 2^(2e + 2).
int WeightExponent(uint32_t magnitude) {
    // For example magnitude 5: 5 >= 4 so e becomes 1, and 5 < 16 stops there, giving a 4-bit
    // field; 0xFFFF gives e = 7, which still fits the 3-bit exponent field.
    int e = 0;
    while (magnitude >= (1u << (2 * e + 2))) ++e;
    return e;
}

// The tree exactly as the format states it: 255 times, scan the parentless nodes in index
// order for the smallest weight and then the next smallest (the lower index among equals).
// Returns each node's parent and whether it is its parent's child 1.
void BuildTree(const std::array<uint16_t, kSymbols>& weights, std::array<int, kNodes>& parent,
               std::array<uint8_t, kNodes>& side) {
    // 64-bit sums so that adding up all 256 16-bit weights cannot overflow.
    std::array<uint64_t, kNodes> weight{};
    // -1 marks a node with no parent yet; the root keeps it, which ends the code walks in
    // EncodeHuffman.
    parent.fill(-1);
    for (int s = 0; s < kSymbols; ++s) weight[s] = weights[s];
    for (int node = kSymbols; node < kNodes; ++node) {
        int first = -1;
        int second = -1;
        // Only leaves and inner nodes already built are candidates.
        for (int i = 0; i < node; ++i) {
            if (parent[i] != -1) continue;
            // Strict comparisons keep the earlier index on equal weights, both for the smallest
            // and for the next smallest.
            if (first == -1 || weight[i] < weight[first]) {
                second = first;
                first = i;
            } else if (second == -1 || weight[i] < weight[second]) {
                second = i;
            }
        }
        // Symbols with count zero are joined like any other, so every byte value gets a code.
        weight[node] = weight[first] + weight[second];
        parent[first] = node;
        side[first] = 0;
        parent[second] = node;
        side[second] = 1;
    }
}

}  // namespace

// Output: a 9-byte head (decoded size, encoded size, key byte), then literals and
// key-byte-prefixed match tokens.
std::vector<uint8_t> EncodeLz(std::span<const uint8_t> data) {
    std::array<size_t, 256> counts{};
    for (const uint8_t b : data) ++counts[b];
    // The least frequent byte value, taking the lowest value among ties, becomes the key byte, so
    // escaped literals are as rare as possible.
    const auto keyCode = static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());

    // Space for the head, filled in once the encoded size is known.
    std::vector<uint8_t> out(9, 0);
    out.reserve(data.size() / 2 + 16);
    // A literal equal to the key byte is written twice, so a key byte followed by itself reads as
    // that byte and not as a match.
    const auto literal = [&](uint8_t b) {
        out.push_back(b);
        if (b == keyCode) out.push_back(keyCode);
    };

    // For each hash slot, the last position whose four bytes hashed there, or -1 if none has.
    std::vector<int64_t> heads(size_t{1} << kLzHashBits, -1);
    // Multiplicative hash of the next four bytes, keeping the top kLzHashBits bits.
    const auto hashAt = [&](size_t i) { return (Read32(data.data() + i) * 2654435761u) >> (32 - kLzHashBits); };
    const size_t n = data.size();
    size_t i = 0;
    while (i < n) {
        size_t length = 0;
        size_t distance = 0;
        if (i + kLzMinLength <= n) {
            const uint32_t h = hashAt(i);
            const int64_t candidate = heads[h];
            // This position is stored before comparing, so the next equal four-byte run finds it.
            heads[h] = static_cast<int64_t>(i);
            // The candidate may be a hash collision; then the comparison below stops early and the
            // short length falls back to a literal.
            if (candidate >= 0 && i - static_cast<size_t>(candidate) <= kLzMaxDistance) {
                const size_t from = static_cast<size_t>(candidate);
                // The match may overlap the current position, which repeats short runs.
                const size_t limit = std::min(kLzMaxLength, n - i);
                while (length < limit && data[from + length] == data[i + length]) ++length;
                distance = i - from;
            }
        }
        // distance - 1 is what gets written, so a distance of exactly 0x100 still fits in one
        // byte.
        const size_t distanceBytes = distance <= 0x100 ? 1 : distance <= 0x10000 ? 2 : 3;
        // Token size: key byte, code byte, optional extra length byte and distance bytes. It is
        // only used once length >= 4. For example length 4 at distance 10 costs 3 and is taken,
        // while length 4 at distance 1000 costs 4 and stays literal.
        const size_t cost = 2 + (length - kLzMinLength > 31 ? 1 : 0) + distanceBytes;
        if (length < kLzMinLength || cost >= length) {
            literal(data[i]);
            ++i;
            continue;
        }
        const size_t extra = length - kLzMinLength;
        // Bits 3 to 7 hold the low 5 bits of extra, bit 2 flags an extra byte, and bits 0 to 1
        // hold distanceBytes - 1. For example length 40 at distance 300 gives extra 36 and code
        // 37, followed by an extra byte of 1.
        unsigned code = static_cast<unsigned>((extra & 31) << 3) | static_cast<unsigned>(distanceBytes - 1);
        if (extra > 31) code |= 4;
        out.push_back(keyCode);
        // Codes at or above the key byte are raised by one, so a code byte never equals the key
        // byte; the largest code is 254, so this cannot overflow.
        out.push_back(static_cast<uint8_t>(code >= keyCode ? code + 1 : code));
        if (extra > 31) out.push_back(static_cast<uint8_t>(extra >> 5));
        AppendLe(out, distance - 1, static_cast<int>(distanceBytes));
        // Positions inside the match are hashed too, so later data can refer back into it.
        for (size_t k = i + 1; k < i + length && k + kLzMinLength <= n; ++k) heads[hashAt(k)] = static_cast<int64_t>(k);
        i += length;
    }
    PutLe(out, 0, n, 4);
    // The encoded size includes the 9-byte head.
    PutLe(out, 4, out.size(), 4);
    out[8] = keyCode;
    return out;
}

// Header bits are written most significant first: the sizes with 6-bit widths, then 256 weights as
// differences. The code bits follow from bit 0 of each byte.
std::vector<uint8_t> EncodeHuffman(std::span<const uint8_t> data) {
    std::array<uint64_t, kSymbols> counts{};
    for (const uint8_t b : data) ++counts[b];
    // Largest count, used to scale weights into 16 bits.
    const uint64_t most = *std::max_element(counts.begin(), counts.end());
    std::array<uint16_t, kSymbols> weights{};
    for (int s = 0; s < kSymbols; ++s) {
        uint64_t w = counts[s];
        // Only when some count exceeds 0xFFFF. Nonzero counts stay at least 1; for example most =
        // 131070 and count 3 give 3 * 65535 / 131070 = 1.
        if (most > 0xFFFF && w > 0) w = std::max<uint64_t>(1, w * 0xFFFF / most);
        weights[s] = static_cast<uint16_t>(w);
    }

    std::array<int, kNodes> parent{};
    std::array<uint8_t, kNodes> side{};
    BuildTree(weights, parent, side);
    // Each symbol's code, from the root down.
    std::array<std::vector<uint8_t>, kSymbols> codes;
    uint64_t codeBits = 0;
    for (int s = 0; s < kSymbols; ++s) {
        // Walks from the leaf up to the root collecting sides, then reverses them so the code
        // reads from the root down.
        for (int node = s; parent[node] != -1; node = parent[node]) codes[s].push_back(side[node]);
        std::reverse(codes[s].begin(), codes[s].end());
        // Total payload bits, used to size the header's encoded-size field.
        codeBits += counts[s] * codes[s].size();
    }

    // The header without the encoded size, to find how wide that field must be.
    uint64_t weightBitCount = 4 + 2 * WeightExponent(weights[0]) + 2;
    // Each weight after the first is stored as its difference from the previous one: a 3-bit
    // exponent, a sign bit and a (2e + 2)-bit magnitude, which is what the bit count above sums.
    std::vector<std::pair<int, uint32_t>> steps;  // sign, magnitude
    for (int s = 1; s < kSymbols; ++s) {
        const int diff = static_cast<int>(weights[s]) - static_cast<int>(weights[s - 1]);
        const uint32_t magnitude = static_cast<uint32_t>(diff < 0 ? -diff : diff);
        steps.emplace_back(diff < 0 ? 1 : 0, magnitude);
        weightBitCount += 4 + 2 * WeightExponent(magnitude) + 2;
    }
    const uint64_t decodedWidth = static_cast<uint64_t>(BitWidth(data.size()));
    const uint64_t codeBytes = (codeBits + 7) / 8;
    int encodedWidth = 1;
    uint64_t total = 0;
    // The encoded size counts the header, which holds that very field, so widths are tried upward
    // until the total fits. For example, if width 10 gives a total of 1030 bytes, which needs 11
    // bits, width 11 is tried next.
    for (; encodedWidth <= 64; ++encodedWidth) {
        const uint64_t headerBits = 6 + decodedWidth + 6 + static_cast<uint64_t>(encodedWidth) + weightBitCount;
        total = (headerBits + 7) / 8 + codeBytes;
        if (BitWidth(total) <= encodedWidth) break;
    }

    MsbBitWriter header;
    // Both widths are stored minus one in 6 bits, covering 1 to 64.
    header.Put(decodedWidth - 1, 6);
    header.Put(data.size(), static_cast<int>(decodedWidth));
    header.Put(static_cast<uint64_t>(encodedWidth - 1), 6);
    header.Put(total, encodedWidth);
    // The first weight is written as an absolute value with sign 0.
    header.Put(static_cast<uint64_t>(WeightExponent(weights[0])), 3);
    header.Put(0, 1);
    header.Put(weights[0], 2 * WeightExponent(weights[0]) + 2);
    for (const auto& [sign, magnitude] : steps) {
        const int e = WeightExponent(magnitude);
        header.Put(static_cast<uint64_t>(e), 3);
        header.Put(static_cast<uint64_t>(sign), 1);
        header.Put(magnitude, 2 * e + 2);
    }
    // The header ends padded with zero bits to a whole byte, and the code starts on the next byte.
    std::vector<uint8_t> out = std::move(header.Bytes());

    // The code: from bit 0 of each byte upwards.
    out.reserve(out.size() + codeBytes);
    // Code bits collect in acc from bit 0 upward and are flushed 64 at a time, low byte first.
    uint64_t acc = 0;
    int filled = 0;
    for (const uint8_t b : data) {
        for (const uint8_t bit : codes[b]) {
            acc |= static_cast<uint64_t>(bit) << filled;
            if (++filled == 64) {
                AppendLe(out, acc, 8);
                acc = 0;
                filled = 0;
            }
        }
    }
    // Flushes what is left, one byte per started group of 8 bits; for example 13 bits give two
    // bytes.
    while (filled > 0) {
        out.push_back(static_cast<uint8_t>(acc));
        acc >>= 8;
        filled = std::max(0, filled - 8);
    }
    return out;
}

// Node 0 is the root folder with an empty name; Build expects it there.
ArchiveWriter::ArchiveWriter(ArchiveWriteOptions options) : options_(std::move(options)) {
    nodes_.push_back(Node{.folder = true});
}

// Only nodes created by later Walk calls copy these times; index 0 is creation, 1 last access and
// 2 last write.
void ArchiveWriter::SetFileTimes(uint64_t creation, uint64_t lastAccess, uint64_t lastWrite) {
    times_[0] = creation;
    times_[1] = lastAccess;
    times_[2] = lastWrite;
}

// Follows path one '/'-separated part at a time from the root and creates missing folders on the
// way. Returns the node index, or -1 with error_ set. An empty path, or a leading, trailing or
// doubled slash, gives an empty part, which is rejected.
long ArchiveWriter::Walk(std::string_view path, bool createLast, bool lastIsFolder) {
    size_t node = 0;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, slash - start);
        const bool last = slash == path.size();
        // MakeSearchName must consume the whole part under the code page, or the part cannot be
        // stored as a name.
        if (name.empty() || MakeSearchName(name, options_.codePage).consumed != name.size()) {
            error_ = "bad name in " + std::string(path);
            return -1;
        }
        // Names are compared byte for byte, with no case folding.
        long found = -1;
        for (const size_t child : nodes_[node].children) {
            if (nodes_[child].name == name) found = static_cast<long>(child);
        }
        if (last && createLast) {
            if (found != -1) {
                // Adding a folder that already exists succeeds and returns it; any other clash on
                // the last part fails.
                if (lastIsFolder && nodes_[found].folder) return found;
                error_ = "name taken: " + std::string(path);
                return -1;
            }
        } else if (found != -1) {
            // A file in the middle of the path cannot hold children.
            if (!nodes_[found].folder) {
                error_ = "a file stands where a folder is needed: " + std::string(path);
                return -1;
            }
            node = static_cast<size_t>(found);
            start = slash + 1;
            continue;
        }
        // Reached when the part does not exist yet; every part before the last becomes a folder.
        Node added;
        added.name = std::string(name);
        added.folder = !last || lastIsFolder;
        std::copy(std::begin(times_), std::end(times_), std::begin(added.times));
        nodes_.push_back(std::move(added));
        nodes_[node].children.push_back(nodes_.size() - 1);
        node = nodes_.size() - 1;
        if (last) return static_cast<long>(node);
        start = slash + 1;
    }
    return static_cast<long>(node);
}

// Succeeds also when the folder already exists.
bool ArchiveWriter::AddFolder(std::string_view path) { return Walk(path, true, true) != -1; }

// Fails if the path is taken or a part of it is bad, in which case no bytes are stored.
bool ArchiveWriter::AddFile(std::string_view path, std::span<const uint8_t> bytes, ArchiveCoding coding) {
    const long node = Walk(path, true, false);
    if (node == -1) return false;
    nodes_[node].bytes.assign(bytes.begin(), bytes.end());
    nodes_[node].coding = coding;
    return true;
}

bool ArchiveWriter::AddFile(std::string_view path, std::string_view bytes, ArchiveCoding coding) {
    return AddFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), coding);
}

// Layout: header, then the data area, then the table (names, entries, directories), which may be
// compressed and converted as one block.
std::vector<uint8_t> ArchiveWriter::Build() const {
    const std::string keyString = options_.keyString.substr(0, archive::kKeyStringMaxBytes);
    // A conversion supplied in the options replaces ConvertArchiveData for both file data and the
    // table.
    const auto convert = [&](std::span<uint8_t> bytes, uint64_t position, const ArchiveKey& key) {
        if (options_.conversion) {
            options_.conversion(bytes, position);
        } else {
            ConvertArchiveData(bytes, position, key);
        }
    };

    // Folders breadth first; the entries of each folder follow one another. The root's own
    // entry comes first.
    std::vector<size_t> folders{0};
    // These per-node arrays map each node to its parent, its entry index, its first child's entry
    // index and its directory index.
    std::vector<size_t> parentOf(nodes_.size(), 0);
    std::vector<uint64_t> entryIndex(nodes_.size(), 0);
    std::vector<uint64_t> firstEntry(nodes_.size(), 0);
    std::vector<uint64_t> directoryIndex(nodes_.size(), 0);
    std::vector<size_t> entryOrder{0};
    for (size_t f = 0; f < folders.size(); ++f) {
        const size_t folder = folders[f];
        directoryIndex[folder] = f;
        // Because folders are expanded in queue order, each folder's children sit next to one
        // another in entryOrder, in the order they were added.
        firstEntry[folder] = entryOrder.size();
        for (const size_t child : nodes_[folder].children) {
            parentOf[child] = folder;
            entryIndex[child] = entryOrder.size();
            entryOrder.push_back(child);
            if (nodes_[child].folder) folders.push_back(child);
        }
    }

    // The upper-case form of a node's name, cut at its terminating zero, used to build file keys.
    const auto upperName = [&](size_t node) {
        const ArchiveSearchName search = MakeSearchName(nodes_[node].name, options_.codePage);
        return std::string(archive::NameUpToZero(search.upper, options_.codePage));
    };

    // Name table.
    std::vector<uint8_t> names;
    // Each name record holds length, check, the upper-case form, and then the stored name padded
    // with zeros to the same size. The root gets a record too.
    std::vector<uint64_t> nameOffset(nodes_.size(), 0);
    for (const size_t node : entryOrder) {
        const ArchiveSearchName search = MakeSearchName(nodes_[node].name, options_.codePage);
        nameOffset[node] = names.size();
        AppendLe(names, search.length, 2);
        AppendLe(names, search.check, 2);
        names.insert(names.end(), search.upper.begin(), search.upper.end());
        std::string written = nodes_[node].name;
        written.resize(search.upper.size(), '\0');
        names.insert(names.end(), written.begin(), written.end());
    }

    // Data area, and each file's sizes.
    struct Stored {
        // kAllBits stays in place when the file is not coded that way.
        uint64_t offset = 0;
        uint64_t lzSize = kAllBits;
        uint64_t huffSize = kAllBits;
    };
    std::vector<Stored> stored(nodes_.size());
    std::vector<uint8_t> data;
    // Bytes taken from each end of a file when only its ends are Huffman coded.
    const uint64_t headTail = 1024ull * options_.huffmanHeadTailKb;
    for (const size_t node : entryOrder) {
        const Node& n = nodes_[node];
        if (n.folder) continue;
        const bool lz = n.coding == ArchiveCoding::kLz || n.coding == ArchiveCoding::kLzHuffman;
        const bool huffman = n.coding == ArchiveCoding::kHuffman || n.coding == ArchiveCoding::kLzHuffman;
        // LZ is applied first, and lzSize records its output size before any Huffman stage.
        std::vector<uint8_t> bytes = lz ? EncodeLz(n.bytes) : n.bytes;
        if (lz) stored[node].lzSize = bytes.size();
        if (huffman) {
            // 255 means always code the whole stream; so does a stream no longer than both ends
            // together. For example with 1 KB and a 5000-byte stream, its first and last 1024
            // bytes are coded together and the 2952 bytes between follow uncoded.
            const bool whole = options_.huffmanHeadTailKb == 255 || bytes.size() <= 2 * headTail;
            if (whole) {
                bytes = EncodeHuffman(bytes);
                stored[node].huffSize = bytes.size();
            } else {
                std::vector<uint8_t> ends(bytes.begin(), bytes.begin() + static_cast<long>(headTail));
                ends.insert(ends.end(), bytes.end() - static_cast<long>(headTail), bytes.end());
                std::vector<uint8_t> out = EncodeHuffman(ends);
                // huffSize counts only the coded part, not the uncoded middle appended after it.
                stored[node].huffSize = out.size();
                const auto middle = static_cast<long>(headTail);
                out.insert(out.end(), bytes.begin() + middle, bytes.end() - middle);
                bytes = std::move(out);
            }
        }
        if (options_.encrypted) {
            // The key string, then the upper-case names of the file and of its folders up to the root.
            std::string fileKeyString = keyString;
            // For example with a file b.txt in folder a, the key string is extended by the upper
            // form of b.txt and then that of a, stopping before the root.
            for (size_t at = node; at != 0; at = parentOf[at]) fileKeyString += upperName(at);
            fileKeyString.resize(std::min(fileKeyString.size(), archive::kFileKeyStringMaxBytes));
            // The conversion covers the stored bytes and is given the file's original size as its
            // position argument.
            convert(bytes, n.bytes.size(), MakeArchiveKey(fileKeyString));
        }
        // Offsets are relative to the start of the data area.
        stored[node].offset = data.size();
        data.insert(data.end(), bytes.begin(), bytes.end());
    }

    // File-entry and directory tables.
    std::vector<uint8_t> entries(entryOrder.size() * kEntryBytes, 0);
    for (size_t i = 0; i < entryOrder.size(); ++i) {
        const size_t node = entryOrder[i];
        const Node& n = nodes_[node];
        const size_t at = i * kEntryBytes;
        PutLe(entries, at, nameOffset[node], 8);
        PutLe(entries, at + 8, n.folder ? 0x10 : 0x20, 8);
        for (int t = 0; t < 3; ++t) PutLe(entries, at + 16 + 8 * t, n.times[t], 8);
        // A folder points at its directory record's byte offset within the directory table, while
        // a file points at its data offset.
        PutLe(entries, at + 40, n.folder ? directoryIndex[node] * kDirectoryBytes : stored[node].offset, 8);
        PutLe(entries, at + 48, n.folder ? 0 : n.bytes.size(), 8);
        PutLe(entries, at + 56, n.folder ? kAllBits : stored[node].lzSize, 8);
        PutLe(entries, at + 64, n.folder ? kAllBits : stored[node].huffSize, 8);
    }
    std::vector<uint8_t> directories(folders.size() * kDirectoryBytes, 0);
    for (size_t f = 0; f < folders.size(); ++f) {
        const size_t folder = folders[f];
        const size_t at = f * kDirectoryBytes;
        // Directory record: its own entry's offset, its parent's directory offset, child count,
        // and the first child's entry offset, all in bytes.
        PutLe(directories, at, entryIndex[folder] * kEntryBytes, 8);
        PutLe(directories, at + 8, folder == 0 ? kAllBits : directoryIndex[parentOf[folder]] * kDirectoryBytes, 8);
        PutLe(directories, at + 16, nodes_[folder].children.size(), 8);
        PutLe(directories, at + 24, firstEntry[folder] * kEntryBytes, 8);
    }

    // The header records the table's uncompressed sizes and offsets within it, whatever form it is
    // stored in.
    std::vector<uint8_t> table = names;
    table.insert(table.end(), entries.begin(), entries.end());
    table.insert(table.end(), directories.begin(), directories.end());
    // With compressTable set, the whole table is LZ coded and then Huffman coded.
    std::vector<uint8_t> storedTable = options_.compressTable ? EncodeHuffman(EncodeLz(table)) : table;
    // The table key comes from the key string alone, with no names.
    if (options_.encrypted) convert(storedTable, 0, MakeArchiveKey(keyString));

    std::vector<uint8_t> out(kHeaderBytes, 0);
    out[0] = 'D';
    out[1] = 'X';
    PutLe(out, 2, 8, 2);
    PutLe(out, 4, table.size(), 4);
    PutLe(out, 8, kHeaderBytes, 8);
    PutLe(out, 16, kHeaderBytes + data.size(), 8);
    PutLe(out, 24, names.size(), 8);
    PutLe(out, 32, names.size() + entries.size(), 8);
    PutLe(out, 40, options_.codePage, 4);
    // Bit 0 is set when not encrypted and bit 1 when the table is not compressed; the format
    // version sits from bit 16.
    const uint32_t flags = (options_.encrypted ? 0u : 1u) | (options_.compressTable ? 0u : 2u) |
                           static_cast<uint32_t>(options_.formatVersion) << 16;
    PutLe(out, 44, flags, 4);
    out[48] = options_.huffmanHeadTailKb;
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), storedTable.begin(), storedTable.end());
    return out;
}

// Packs folder breadth first, listing each directory sorted by file name so the archive does not
// depend on listing order. Subfolders are added and queued, and files are read whole and coded as
// codingOf decides from path and size. Returns nullopt and sets *error on a listing, read or add
// failure.
std::optional<std::vector<uint8_t>> PackFolder(const std::string& folder, const ArchiveWriteOptions& options,
                                               const std::function<ArchiveCoding(std::string_view, size_t)>& codingOf,
                                               std::string* error) {
    namespace fs = std::filesystem;
    ArchiveWriter writer(options);
    // Relative paths still to list; the empty string is folder itself.
    std::deque<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = pending.front();
        pending.pop_front();
        std::error_code failure;
        std::vector<fs::directory_entry> listing;
        // The error_code forms report listing failures through failure instead of throwing.
        for (fs::directory_iterator it(relative.empty() ? fs::path(folder) : fs::path(folder) / relative, failure), end;
             !failure && it != end; it.increment(failure)) {
            listing.push_back(*it);
        }
        if (failure) {
            if (error != nullptr) *error = "cannot list " + folder + "/" + relative;
            return std::nullopt;
        }
        std::sort(listing.begin(), listing.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) {
                      return a.path().filename() < b.path().filename();
                  });
        for (const fs::directory_entry& entry : listing) {
            const std::string path = (relative.empty() ? "" : relative + "/") + entry.path().filename().string();
            bool ok = true;
            if (entry.is_directory()) {
                ok = writer.AddFolder(path);
                pending.push_back(path);
            } else {
                std::ifstream in(entry.path(), std::ios::binary);
                const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // Fails when the stream is neither good nor at end of file, as when it could not
                // be opened.
                ok = in.good() || in.eof();
                ok = ok && writer.AddFile(path, bytes, codingOf(path, bytes.size()));
            }
            if (!ok) {
                // Prefers the writer's message; an empty one means the file read failed.
                if (error != nullptr) *error = writer.Error().empty() ? "cannot read " + path : writer.Error();
                return std::nullopt;
            }
        }
    }
    return writer.Build();
}

// Truncates any existing file; returns false if opening, writing or closing failed, since each
// sets the stream's fail state.
bool WriteBytesToFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace ruvo_test
