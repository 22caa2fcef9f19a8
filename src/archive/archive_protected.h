#pragma once
// The protected archive formats: format versions 331 to 999 and from 1010 (the format version is
// the high 16 bits of the header's flags). In them the four table offsets of the header are
// scrambled, and three 256-byte key tables built from the header's reserved bytes 49-63 replace
// the 7-byte key of the plain format. Versions 331 and 1010 also encrypt two regions with
// AES-128 CTR and pass the data area through a second key-table layer; such archives are read
// whole into memory by LoadArchiveImage and mounted from there (archive_layer.h).
//
// Most fixed values of these formats are not published (protection_constants.h). With the
// shipped table an archive that needs them is refused with ProtectedArchiveError::kProtected,
// which start-up shows as data protected in a form this player cannot read.
//
// Everything here uses PlatformRand of the calling thread, which it seeds first. Key tables are
// immutable once built and belong to the archive that uses them; the process-wide cache of them
// is thread-safe.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/archive_header.h"
#include "archive/archive_key_file.h"

// The 15 reserved bytes r0-r14 of an archive header (bytes 49-63), never scrambled.
using ArchiveReservedBytes = std::array<uint8_t, archive::kReservedBytes>;

// `ArchiveKeyTables`: T0, T1 and T2.
struct ArchiveKeyTables {
    std::array<uint8_t, 256> t0{};
    std::array<uint8_t, 256> t1{};
    std::array<uint8_t, 256> t2{};
};

enum class ProtectedArchiveError {
    kNone,
    kProtected,  // needs constants that this player does not have
    kDamaged,    // the file cannot be an archive of its format (offsets, sizes)
    kMissing,    // the file cannot be opened or read
    kSizeChanged,  // the file's size is not the one the caller expected
};

// `SetArchiveFormatVersion`: stores the format version and the four bytes of key material
// (zero when none are given). Start-up calls it once, before any archive opens.
void SetArchiveFormatVersion(int32_t version, const ArchiveKeyMaterial* keyMaterial);
int32_t ArchiveFormatVersion();
ArchiveKeyMaterial ArchiveFormatKeyMaterial();

// The format version that belongs to a kind of SniffArchiveVersion (10 -> 0, 11 -> 300, 12 -> 314,
// 13 -> 331, 1000 and 1010 themselves); -1 for any other kind.
int32_t ArchiveFormatForKind(int kind);
// The key string that start-up gives the archive layer for the kinds 10 to 13; nullopt when the
// table in force does not have it (the game is then refused as protected) or for another kind.
std::optional<std::string> ArchiveKindKeyString(int kind);

// The reserved bytes of a header (at least 64 bytes).
ArchiveReservedBytes ReservedBytesOf(std::span<const uint8_t> header);

// `ScrambleArchiveHeader`: XORs the four u64 fields at 8, 16, 24 and 32 with draws of
// PlatformRand seeded from the reserved bytes; being an XOR it also undoes the scrambling.
// Nothing happens outside the protected formats. `header` holds at least 64 bytes.
void ScrambleArchiveHeader(std::span<uint8_t> header, int32_t version, const ArchiveReservedBytes& reserved);

// `BuildArchiveKeyTables` (the inner layer): the key tables of an archive of a protected format,
// found in or added to the process-wide cache keyed by the reserved bytes and the key material.
// nullptr outside the protected formats; nullptr with `error` kProtected when the constants are
// unset. Two archives with equal reserved bytes and key material share one entry.
std::shared_ptr<const ArchiveKeyTables> BuildArchiveKeyTables(int32_t version, const ArchiveReservedBytes& reserved,
                                                              const ArchiveKeyMaterial& keyMaterial,
                                                              ProtectedArchiveError* error = nullptr);

// The outer layer of the 331 and 1010 images: the tables of the outer recipe, from the reserved
// bytes and the key-table string (the default "417" when empty). nullopt when the constants are
// unset.
std::optional<ArchiveKeyTables> BuildOuterArchiveKeyTables(const ArchiveReservedBytes& reserved,
                                                           std::string_view keyTableString);

// `XorWithKeyTables`: data[i] is the byte at absolute position first + i; it is XORed with
// T0[p mod 256] ^ T1[(p / 256) mod 256] ^ T2[(p / 65536) mod 256].
void XorWithKeyTables(std::span<uint8_t> data, const ArchiveKeyTables& tables, uint64_t first);

// `DecryptArchiveSegments` (versions 331 and 1010; nothing for others): decrypts, with one AES
// keystream, the region at 64 of min(L, 1024) bytes (L = size - 64 for 331, table-block start - 64
// for 1010) and then the region from the table-block start to the end. `header` is the image's
// unscrambled header, `image` the whole archive file. kDamaged when the table-block start lies
// outside the image.
ProtectedArchiveError DecryptArchiveSegments(std::span<uint8_t> image, int32_t version,
                                             const ArchiveReservedBytes& reserved,
                                             const ArchiveKeyMaterial& keyMaterial,
                                             std::span<const uint8_t> header);

// `DisguiseArchiveHeader`: for a positive version and a first byte "D", writes "b", two random
// bytes and a fourth that makes the first four add up to the disguise sum. False (and nothing
// changed) when the disguise sum is unset.
bool DisguiseArchiveHeader(std::span<uint8_t> image, int32_t version);
// Whether an image's first four bytes are the disguised form ("b" and the disguise sum). Only
// images in memory are ever taken in this form; files on disk never are.
bool IsDisguisedArchiveHeader(std::span<const uint8_t> image);

struct ArchiveImageLoad {
    ProtectedArchiveError error = ProtectedArchiveError::kMissing;
    size_t offset = 0;  // where the image starts in the buffer
    size_t size = 0;    // the archive file's size
};

// `LoadArchiveImage`: reads the archive file at `path` into `buffer` at a random offset below
// `padCount`, fills the bytes around it, undoes the header scrambling, disguises the header, and
// undoes the outer key-table layer and the AES regions. The caller mounts the image
// (MountArchiveImage) and keeps the buffer alive until it is released.
//  - The file's size must equal `expectedSize`, and the buffer must hold padCount + expectedSize
//    bytes; both are checked before anything is read (kSizeChanged, kDamaged).
//  - `keyTableString` feeds the outer layer (the default "417" when empty).
ArchiveImageLoad LoadArchiveImage(int64_t expectedSize, std::string_view path, std::span<std::byte> buffer,
                                  uint32_t padCount, const ArchiveKeyMaterial& keyMaterial,
                                  std::string_view keyTableString, int32_t version);
