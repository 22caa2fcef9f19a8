#pragma once
// The key of the plain archive format: `MakeArchiveKey` makes the 7-byte `ArchiveKey` from a key
// string, and `ConvertArchiveData` XORs stored bytes with it. Encryption and decryption are the
// same operation.
//
// Every byte of an archive has a key position: the stored table block counts from 0, a file's
// stored bytes count from its `dataSize` (see archive.h). The protected formats replace the
// 7-byte key with key tables of their own (ArchiveProtectionHooks in archive.h); the positions
// stay the same.
//
// The key string and the key are secrets of the game: never log or show them.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

using ArchiveKey = std::array<uint8_t, 7>;

namespace archive {

// The key string used when an archive has none, and appended to one shorter than 4 bytes.
inline constexpr std::string_view kDefaultKeyString = "QMTPLEWN";
// An archive's key string is cut to this many bytes when the archive is opened.
inline constexpr size_t kKeyStringMaxBytes = 63;
// A file's key string (the archive's key string and the names of the file and its folders) is
// cut to this many bytes.
inline constexpr size_t kFileKeyStringMaxBytes = 2040;

}  // namespace archive

// The key of `keyString` (used whole). An empty string gives the key of the default key string.
ArchiveKey MakeArchiveKey(std::string_view keyString);

// The key of one file: MakeArchiveKey of the archive's key string followed by the upper-case
// names of the file and of its folders, innermost first, up to (not including) the root; the
// concatenation is cut to kFileKeyStringMaxBytes. `upperNames` are the names' bytes without
// their zero padding.
ArchiveKey MakeFileKey(std::string_view keyString, std::span<const std::string_view> upperNames);

// XORs each byte with key[p mod 7], where p is its key position; the first byte of `bytes` has
// key position `position`.
void ConvertArchiveData(std::span<uint8_t> bytes, uint64_t position, const ArchiveKey& key);
