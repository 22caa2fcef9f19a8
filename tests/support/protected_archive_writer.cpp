/*
 * Turns plain archives into protected-format test archives by running the reader's steps in
 * reverse. AddArchiveStandIns fills the archive parts of a ProtectionConstants table with
 * mixing-count and segment-key functions, image parameters and kind key strings. ProtectArchive
 * writes the reserved bytes into a copy, decodes the table block only to walk the directory tree,
 * XORs each file's stored bytes and the stored table block with the inner key tables, and rewrites
 * the flags. For 331 and 1010 it hands on to ProtectImageLayers, which adds the AES regions and
 * the outer layer and scrambles the header; other versions are scrambled directly. Failures
 * surface as std::runtime_error from Require.
 */
#include "support/protected_archive_writer.h"

#include <algorithm>
#include <stdexcept>

#include "archive/archive_header.h"
#include "archive/archive_huffman.h"
#include "archive/archive_lz.h"
#include "archive/archive_protected.h"

namespace ruvo_test {
namespace {

// Mixing counts from one reserved byte: 3 to 9 inner, 2 to 6 outer; e.g. r11 = 20 gives 20 % 7 + 3
// = 9.
uint32_t InnerCount(uint8_t r11) { return r11 % 7u + 3u; }
uint32_t OuterCount(uint8_t r8) { return r8 % 5u + 2u; }

// Two passes over the outputs, from reserved bytes chosen by position, the position and its
// square; 1010 mixes in the key material and finally XORs it into four fixed places.
void MixSegmentKey(const uint8_t r[15], const uint8_t km[4], uint8_t out[32], bool withMaterial) {
    // XORs into out rather than assigning, so whatever out held on entry stays part of the key.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < 32; ++i) {
            // Byte arithmetic wraps modulo 256; e.g. pass 0, i = 2 gives r[2] * 3 + 4.
            uint8_t v = static_cast<uint8_t>(r[(i + pass) % 15] * (i + 1) + i * i + pass * 0x35);
            if (withMaterial) v ^= km[i % 4];
            out[i] ^= v;
        }
    }
    if (withMaterial) {
        out[3] ^= km[0];
        out[11] ^= km[1];
        out[19] ^= km[2];
        out[27] ^= km[3];
    }
}

void SegmentKey331(const uint8_t r[15], const uint8_t km[4], uint8_t out[32]) { MixSegmentKey(r, km, out, false); }
void SegmentKey1010(const uint8_t r[15], const uint8_t km[4], uint8_t out[32]) { MixSegmentKey(r, km, out, true); }

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// Returns the table block as the reader sees it: headSize raw bytes when uncompressed, else
// Huffman-decoded to the size its head gives, then LZ-decoded to headSize. A compressed block is
// read from tableStart to the end of the file.
std::vector<uint8_t> DecodeTableBlock(std::span<const uint8_t> file, const ArchiveHeader& h) {
    std::span<const uint8_t> stored = file.subspan(h.tableStart);
    if (!h.TableCompressed()) return {stored.begin(), stored.begin() + h.headSize};
    const std::optional<uint64_t> huffSize = HuffmanDecodedSize(stored);
    Require(huffSize.has_value(), "table block: Huffman head");
    std::vector<uint8_t> lz(*huffSize);
    Require(DecodeHuffman(stored, lz).has_value(), "table block: Huffman");
    std::vector<uint8_t> table(h.headSize);
    Require(DecodeLz(lz, table).has_value(), "table block: LZ");
    return table;
}

// Converts the stored bytes of every file below the directory at `directoryOffset`.
void ConvertFiles(std::vector<uint8_t>& file, const ArchiveHeader& h, const std::vector<uint8_t>& table,
                  uint64_t directoryOffset, const ArchiveKeyTables& tables, int depth) {
    // The depth bound stops a folder entry that points back at an ancestor from recursing without
    // end.
    Require(depth < 64, "folders nest too deep");
    // The directory lies at directoryTableOffset plus directoryOffset inside the decoded table;
    // its entries start at fileTableOffset plus firstEntryOffset, kFileEntryBytes apart.
    const auto directory = ArchiveDirectory::Parse(
        std::span<const uint8_t, archive::kDirectoryBytes>(table.data() + h.directoryTableOffset + directoryOffset,
                                                           archive::kDirectoryBytes));
    for (uint64_t i = 0; i < directory.entryCount; ++i) {
        const size_t at = h.fileTableOffset + directory.firstEntryOffset + i * archive::kFileEntryBytes;
        const auto entry = ArchiveFileEntry::Parse(
            std::span<const uint8_t, archive::kFileEntryBytes>(table.data() + at, archive::kFileEntryBytes));
        // For a folder, dataOffset names its own directory, not file data.
        if (entry.IsFolder()) {
            ConvertFiles(file, h, table, entry.dataOffset, tables, depth + 1);
            continue;
        }
        // The stored length is the LZ size when LZ-coded, else the plain size, and becomes the
        // Huffman stored length when Huffman-coded. XorWithKeyTables still gets the plain dataSize
        // as its last argument.
        const uint64_t base = entry.LzCoded() ? entry.lzSize : entry.dataSize;
        uint64_t stored = base;
        if (entry.HuffmanCoded()) stored = *HuffmanStoredBytes(base, entry.huffSize, h.huffmanHeadTailKb);
        XorWithKeyTables(std::span<uint8_t>(file).subspan(h.dataStart + entry.dataOffset, stored), tables,
                         entry.dataSize);
    }
}

}  // namespace

// Overwrites any archive values already in table; the function pointers point at this file's
// functions, which keep no state.
void AddArchiveStandIns(ProtectionConstants& table) {
    ArchiveKeyTableConstants inner;
    inner.cacheKeyReplacement = 0x5C;
    inner.innerMixCount = &InnerCount;
    table.archiveKeyTables = inner;

    ArchiveImageConstants image;
    image.outerMixCount = &OuterCount;
    image.selectorModulus = 9;
    image.divisor[0] = 3;
    image.divisor[1] = 4;
    image.divisor[2] = 5;
    image.divisor[3] = 6;
    image.divisor[4] = 7;
    image.smallModulus = 13;
    image.selectRestore = 1;
    image.selectComplement = 2;
    image.selectXorE2 = 3;
    image.selectAddE1 = 4;
    image.selectXorV = 5;
    image.selectComplementFF = 6;
    image.fillThreshold = 0x6000;
    image.disguiseSum = 0xC3;
    table.archiveImage = image;
    table.segmentKey331 = &SegmentKey331;
    table.segmentKey1010 = &SegmentKey1010;
    table.archiveKindKeyStrings = {std::string("kind-ten"), std::string("kind-eleven"), std::string("kind-twelve"),
                                   std::string("kind-thirteen")};
}

// Works on a copy. The reserved bytes and header are taken before any layer is applied, and the
// header is scrambled last, so both XOR layers see the plain header.
std::vector<uint8_t> ProtectImageLayers(std::span<const uint8_t> plain, uint16_t version,
                                        const ArchiveKeyMaterial& keyMaterial, std::string_view keyTableString) {
    std::vector<uint8_t> file(plain.begin(), plain.end());
    Require(file.size() >= archive::kHeaderBytes, "shorter than a header");
    const std::vector<uint8_t> header(file.begin(), file.begin() + archive::kHeaderBytes);
    const ArchiveReservedBytes r = ReservedBytesOf(header);
    // The AES regions and the outer layer are XOR streams that do not depend on the data, so
    // applying them in the reader's order or the other gives the same file.
    Require(DecryptArchiveSegments(file, version, r, keyMaterial, header) == ProtectedArchiveError::kNone,
            "AES regions");
    // The outer layer skips the first and last 64 bytes, so a file of 128 bytes or less gets none;
    // e.g. a 1000-byte file has bytes 64 to 935 XORed.
    if (file.size() > 128) {
        const std::optional<ArchiveKeyTables> outer = BuildOuterArchiveKeyTables(r, keyTableString);
        Require(outer.has_value(), "outer tables");
        XorWithKeyTables(std::span<uint8_t>(file).subspan(64, file.size() - 128), *outer, 64);
    }
    ScrambleArchiveHeader(file, version, r);
    return file;
}

// The reserved bytes go into the file before the header is parsed, so h.reserved holds them when
// the inner key tables are built. The table block is decoded before any XOR touches it.
std::vector<uint8_t> ProtectArchive(std::span<const uint8_t> plainFile, uint16_t version,
                                    const ArchiveReservedBytes& reserved, const ArchiveKeyMaterial& keyMaterial,
                                    std::string_view keyTableString) {
    std::vector<uint8_t> file(plainFile.begin(), plainFile.end());
    Require(file.size() >= archive::kHeaderBytes, "shorter than a header");
    std::copy(reserved.begin(), reserved.end(), file.begin() + 49);
    ArchiveHeader h = ArchiveHeader::Parse(std::span<const uint8_t, archive::kHeaderBytes>(file.data(), 64));
    Require(!h.Encrypted(), "the plain archive must be written unencrypted");
    const std::vector<uint8_t> table = DecodeTableBlock(file, h);
    const std::shared_ptr<const ArchiveKeyTables> tables = BuildArchiveKeyTables(version, h.reserved, keyMaterial);
    Require(tables != nullptr, "inner tables");
    ConvertFiles(file, h, table, 0, *tables, 0);
    // A compressed table block runs to the end of the file; an uncompressed one is headSize bytes.
    const size_t storedTable = h.TableCompressed() ? file.size() - h.tableStart : h.headSize;
    XorWithKeyTables(std::span<uint8_t>(file).subspan(h.tableStart, storedTable), *tables, 0);

    // Clears bit 0 and puts the version in the top 16 bits, stored little-endian at bytes 44 to
    // 47; e.g. flags 0x0005 with version 1010 give 0x03F20004.
    const uint32_t flags = (h.flags & 0xFFFEu) | (static_cast<uint32_t>(version) << 16);
    for (size_t i = 0; i < 4; ++i) file[44 + i] = static_cast<uint8_t>(flags >> (8 * i));
    // For 331 and 1010, ProtectImageLayers scrambles the header after its own layers; other
    // versions are scrambled here with the parsed reserved bytes.
    if (version == 331 || version == 1010) return ProtectImageLayers(file, version, keyMaterial, keyTableString);
    ScrambleArchiveHeader(file, version, h.reserved);
    return file;
}

}  // namespace ruvo_test
