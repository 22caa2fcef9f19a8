#pragma once
// A writer of `.ruvo` archives for tests, benchmarks and the sample-game tool: the "DX"
// version-8 header, the data area, and the table block (names, file entries, folders), with the
// key of MakeArchiveKey, per-file keys, and our own encoders of the LZ code and the Huffman
// stage, so that the reader is checked against bytes laid out as the format says.
//
//   ArchiveWriter writer({.keyString = "secret"});
//   writer.AddFile("BasicData/Game.dat", bytes, ArchiveCoding::kLz);
//   std::optional<std::vector<uint8_t>> archive = writer.Build();
//
// Free of test-framework calls: failures come back as false or nullopt with an error text.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace ruvo_test {

// How a file's bytes are stored.
enum class ArchiveCoding { kPlain, kLz, kHuffman, kLzHuffman };

struct ArchiveWriteOptions {
    std::string keyString{};  // the archive's key string; empty: the default key string
    bool encrypted = true;
    bool compressTable = true;
    uint8_t huffmanHeadTailKb = 255;  // header byte 48; 255 codes whole files
    uint32_t codePage = 932;          // header field; names are written as the bytes given
    uint16_t formatVersion = 0;       // the high 16 bits of the flags
    // Replaces the 7-byte key when set (stand-in for a protected format's key tables); called
    // with the key position of the first byte, as ArchiveConversion is.
    ArchiveConversion conversion{};
};

// The archive's LZ code of `data`: a 9-byte head and greedy back references (distances up to
// 2^24, lengths 4 to 8195), with the least frequent byte value as the key code.
std::vector<uint8_t> EncodeLz(std::span<const uint8_t> data);
// The archive's Huffman stream of `data`: header (sizes and the 256 weights, scaled to 16 bits)
// and code, with the tree built exactly as the format says.
std::vector<uint8_t> EncodeHuffman(std::span<const uint8_t> data);

class ArchiveWriter {
public:
    explicit ArchiveWriter(ArchiveWriteOptions options = {});

    // Adds a folder and any missing parents. Paths use "/" between names; names are the bytes
    // given (in the archive's code page). False, with Error() set, for an empty name or a name
    // taken by a file.
    bool AddFolder(std::string_view path);
    // Adds a file (and any missing parent folders). False for an empty name or a taken name.
    bool AddFile(std::string_view path, std::span<const uint8_t> bytes, ArchiveCoding coding = ArchiveCoding::kPlain);
    bool AddFile(std::string_view path, std::string_view bytes, ArchiveCoding coding = ArchiveCoding::kPlain);
    // Sets the three file times of every entry added from now on (Windows FILETIME).
    void SetFileTimes(uint64_t creation, uint64_t lastAccess, uint64_t lastWrite);

    // The whole archive: header at 0, the data area from 64, the table block after it.
    std::vector<uint8_t> Build() const;

    const std::string& Error() const { return error_; }

private:
    struct Node {
        std::string name{};
        bool folder = false;
        std::vector<uint8_t> bytes{};
        ArchiveCoding coding = ArchiveCoding::kPlain;
        uint64_t times[3] = {};
        std::vector<size_t> children{};  // indexes into nodes_
    };
    // The node at `path` (creating missing folders); -1 on failure.
    long Walk(std::string_view path, bool createLast, bool lastIsFolder);

    ArchiveWriteOptions options_;
    std::vector<Node> nodes_;  // node 0 is the root
    uint64_t times_[3] = {0x01D0000000000000ull, 0x01D0000000000000ull, 0x01D0000000000000ull};
    std::string error_;
};

// Packs the folder tree at `folder` (a host path): every file and folder below it, in name
// order, each file with the coding that `codingOf` picks from its path (relative, "/" between
// names) and size. nullopt, with `error` set, when the folder cannot be read.
std::optional<std::vector<uint8_t>> PackFolder(const std::string& folder, const ArchiveWriteOptions& options,
                                               const std::function<ArchiveCoding(std::string_view, size_t)>& codingOf,
                                               std::string* error = nullptr);

// Writes bytes to a host path; false when it cannot.
bool WriteBytesToFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace ruvo_test
