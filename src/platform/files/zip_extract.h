#pragma once
// Unpacking a zip archive into a folder, for archives that come from outside (a download).
//
// Entry names are decoded to UTF-8 (as UTF-8 when the entry's flag bit 11 is set, else as
// code page 932, so a trail byte 0x5C is never taken for a separator) and then split on "/"
// and "\". An entry is skipped, and named in `skipped`, when its name is empty, begins with a
// separator, holds a ":", has an empty (other than a final one), "." or ".." segment or a
// segment longer than 255 bytes, or when it is a symbolic link. Folder entries (a name ending
// in a separator) create their folders; file entries create the folders they need and then
// the file, replacing a file of that name. Nothing is ever created outside the destination:
// every folder is entered and every file created without following symbolic links. Files get
// mode 0644 (no executable bits) and folders 0755, whatever the archive says.
//
// Each file is written beside its place under a hidden name and renamed over it when whole. A
// damaged entry (a read error, a CRC mismatch, more bytes than maxEntryBytes) has its partial
// file removed, leaves an older file of its name as it was, and is named in `failed`; the walk
// goes on with the next entry. The walk stops
// early when the archive's directory is damaged, after maxEntries entries or maxTotalBytes
// unpacked bytes, or when `cancel` (read between pieces of every entry) becomes true.
//
// Thread-safe: it touches no shared state besides the resolver's folder cache, which it drops
// for the destination tree at the end.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct ZipLimits {
    uint64_t maxEntryBytes = 1ull << 30;
    uint64_t maxTotalBytes = 4ull << 30;
    uint32_t maxEntries = 65536;
};

struct ZipExtractResult {
    bool opened = false;                // false: the archive could not be opened at all
    bool complete = false;              // every entry was visited (none of the early stops)
    int filesWritten = 0;
    std::vector<std::string> skipped;   // entry names (UTF-8) refused by the name rules
    std::vector<std::string> failed;    // entry names that could not be unpacked
};

// destFolder: an existing folder (absolute host path, with or without a trailing "/").
ZipExtractResult ExtractZipToFolder(std::string_view zipPath, std::string_view destFolder,
                                    const ZipLimits& limits = {},
                                    const std::atomic<bool>* cancel = nullptr);

// The entry name made safe for use below a folder: its segments, in order (the last one empty
// for a folder entry); empty when the rules above refuse the name. `name` is already UTF-8.
std::vector<std::string> SplitZipEntryName(std::string_view name);

}  // namespace kit
