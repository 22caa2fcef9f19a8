/*
 * Decodes the archive's fixed-size records (the header, a file entry and a directory) from byte
 * spans. Each field is read little-endian at a fixed byte offset, and the span extents are fixed
 * by type. The file also decides which format versions count as protected.
 */
#include "archive/archive_header.h"

#include <algorithm>

namespace {

// Byte i is shifted left by 8*i, so bytes 0x34 0x12 give 0x1234. N may be at most 8 to fit in
// uint64_t.
template <size_t N>
uint64_t LittleEndian(std::span<const uint8_t> bytes, size_t at) {
    uint64_t value = 0;
    for (size_t i = 0; i < N; ++i) value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    return value;
}

}  // namespace

ArchiveHeader ArchiveHeader::Parse(std::span<const uint8_t, archive::kHeaderBytes> bytes) {
    ArchiveHeader h;
    h.magic = static_cast<uint16_t>(LittleEndian<2>(bytes, 0));
    h.version = static_cast<uint16_t>(LittleEndian<2>(bytes, 2));
    h.headSize = static_cast<uint32_t>(LittleEndian<4>(bytes, 4));
    h.dataStart = LittleEndian<8>(bytes, 8);
    h.tableStart = LittleEndian<8>(bytes, 16);
    h.fileTableOffset = LittleEndian<8>(bytes, 24);
    h.directoryTableOffset = LittleEndian<8>(bytes, 32);
    h.codePage = static_cast<uint32_t>(LittleEndian<4>(bytes, 40));
    h.flags = static_cast<uint32_t>(LittleEndian<4>(bytes, 44));
    // This field is one raw byte, not a little-endian number; the reserved bytes follow it from
    // offset 49.
    h.huffmanHeadTailKb = bytes[48];
    std::copy_n(bytes.begin() + 49, archive::kReservedBytes, h.reserved.begin());
    return h;
}

bool IsProtectedArchiveFormat(uint32_t formatVersion) {
    // Versions 0, 300, 314 and 1000 through 1009 are not protected, while 331 and 1010 are.
    return (formatVersion >= 331 && formatVersion <= 999) || formatVersion >= 1010;
}

ArchiveFileEntry ArchiveFileEntry::Parse(std::span<const uint8_t, archive::kFileEntryBytes> bytes) {
    ArchiveFileEntry e;
    // The nine fields are consecutive 8-byte values at offsets 0 through 64.
    e.nameOffset = LittleEndian<8>(bytes, 0);
    e.attributes = LittleEndian<8>(bytes, 8);
    e.creationTime = LittleEndian<8>(bytes, 16);
    e.lastAccessTime = LittleEndian<8>(bytes, 24);
    e.lastWriteTime = LittleEndian<8>(bytes, 32);
    e.dataOffset = LittleEndian<8>(bytes, 40);
    e.dataSize = LittleEndian<8>(bytes, 48);
    e.lzSize = LittleEndian<8>(bytes, 56);
    e.huffSize = LittleEndian<8>(bytes, 64);
    return e;
}

ArchiveDirectory ArchiveDirectory::Parse(std::span<const uint8_t, archive::kDirectoryBytes> bytes) {
    ArchiveDirectory d;
    // The four fields are consecutive 8-byte values at offsets 0, 8, 16 and 24.
    d.ownEntryOffset = LittleEndian<8>(bytes, 0);
    d.parentOffset = LittleEndian<8>(bytes, 8);
    d.entryCount = LittleEndian<8>(bytes, 16);
    d.firstEntryOffset = LittleEndian<8>(bytes, 24);
    return d;
}
