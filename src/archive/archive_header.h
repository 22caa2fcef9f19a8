#pragma once
// The records of the archive format: the 64-byte `ArchiveHeader` at the start of the file, and
// the `ArchiveFileEntry` and `ArchiveDirectory` records of the table block. All values are
// little-endian. Parsing takes the bytes as they stand; archive.h checks them.
#include <array>
#include <cstdint>
#include <span>

namespace archive {

inline constexpr size_t kHeaderBytes = 64;
inline constexpr size_t kFileEntryBytes = 72;
inline constexpr size_t kDirectoryBytes = 32;
inline constexpr size_t kReservedBytes = 15;  // header bytes 49-63
inline constexpr uint16_t kMagic = 0x5844;    // "DX"
inline constexpr uint16_t kHeaderVersion = 8;
inline constexpr uint32_t kFlagNotEncrypted = 1u << 0;
inline constexpr uint32_t kFlagTableNotCompressed = 1u << 1;
// A size or a link with all bits set: not LZ-coded, not Huffman-coded, no parent (the root).
inline constexpr uint64_t kNone = ~0ull;
inline constexpr uint64_t kAttributeDirectory = 0x10;

}  // namespace archive

struct ArchiveHeader {
    uint16_t magic = 0;
    uint16_t version = 0;
    uint32_t headSize = 0;              // the table block after decoding
    uint64_t dataStart = 0;             // from the start of the file
    uint64_t tableStart = 0;            // the stored table block, from the start of the file
    uint64_t fileTableOffset = 0;       // in the decoded table block
    uint64_t directoryTableOffset = 0;  // in the decoded table block
    uint32_t codePage = 0;
    uint32_t flags = 0;
    uint8_t huffmanHeadTailKb = 0;      // 255: whole files
    std::array<uint8_t, archive::kReservedBytes> reserved{};

    static ArchiveHeader Parse(std::span<const uint8_t, archive::kHeaderBytes> bytes);

    bool HasMagicAndVersion() const { return magic == archive::kMagic && version == archive::kHeaderVersion; }
    bool Encrypted() const { return (flags & archive::kFlagNotEncrypted) == 0; }
    bool TableCompressed() const { return (flags & archive::kFlagTableNotCompressed) == 0; }
    // The high 16 bits of the flags: 0 for the plain format.
    uint16_t FormatVersion() const { return static_cast<uint16_t>(flags >> 16); }
};

// Whether a format version is one of the protected formats (331 to 999, and from 1010), whose
// conversion uses key tables instead of the 7-byte key. Versions 300, 314 and 1000 read as the
// plain format.
bool IsProtectedArchiveFormat(uint32_t formatVersion);

// One file or folder in the file-entry table.
struct ArchiveFileEntry {
    uint64_t nameOffset = 0;  // of its ArchiveNameRecord in the name table
    uint64_t attributes = 0;  // Windows file attributes
    uint64_t creationTime = 0;  // Windows FILETIME
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t dataOffset = 0;  // file: from the data area's start; folder: its ArchiveDirectory
    uint64_t dataSize = 0;
    uint64_t lzSize = archive::kNone;
    uint64_t huffSize = archive::kNone;

    static ArchiveFileEntry Parse(std::span<const uint8_t, archive::kFileEntryBytes> bytes);

    bool IsFolder() const { return (attributes & archive::kAttributeDirectory) != 0; }
    bool LzCoded() const { return lzSize != archive::kNone; }
    bool HuffmanCoded() const { return huffSize != archive::kNone; }
};

// One folder in the directory table.
struct ArchiveDirectory {
    uint64_t ownEntryOffset = 0;  // its ArchiveFileEntry in the file-entry table
    uint64_t parentOffset = archive::kNone;  // kNone for the root
    uint64_t entryCount = 0;
    uint64_t firstEntryOffset = 0;  // the entries follow one another from here

    static ArchiveDirectory Parse(std::span<const uint8_t, archive::kDirectoryBytes> bytes);
};
