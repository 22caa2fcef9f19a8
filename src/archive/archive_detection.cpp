/*
 * Classifies archive files on disk before any archive is opened. It reads the 64-byte header
 * through the plain-file stream, checks the "DX" magic and header version 8, then maps the format
 * version to a sniff result. When the file cannot be opened, the path without its extension is
 * tried as a data folder. FolderHasArchives lists a resolved folder and looks for any file with an
 * archive extension.
 */
#include "archive/archive_detection.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_read.h"
#include "platform/files/fs.h"
#include "platform/files/path_resolver.h"

using namespace archive;

namespace {

constexpr uint16_t kArchiveHeaderVersion = 8;

// The second byte is promoted to int before the shift, so no bits are lost before the cast back to
// 16 bits.
uint16_t ReadU16(const std::array<uint8_t, kHeaderBytes>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t ReadU32(const std::array<uint8_t, kHeaderBytes>& b, size_t at) {
    // Each byte is widened to uint32_t before shifting, so the shift by 24 cannot overflow a
    // signed int.
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The path with the extension of its last part cut off; the path itself when that part has none.
std::string_view WithoutExtension(std::string_view path) {
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name: "a.v2/file" comes back whole,
    // while "a/file.ruvo" gives "a/file".
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
        return path;
    }
    return path.substr(0, dot);
}

}  // namespace

bool ReadArchiveHeader(std::array<uint8_t, kHeaderBytes>& header, kit::FileStream& file) {
    // Zeroing first leaves no stale bytes in the tail after a short read.
    header.fill(0);
    if (!file.Seek(0, kit::kSeekSet)) return false;
    return file.Read(header.data(), header.size()) == header.size();
}

int SniffArchiveVersion(std::string_view path) {
    const std::unique_ptr<kit::FileStream> file = kit::PlainFileStreamTable()->Open(path);
    if (!file) {
        // For example, an unopenable "Game.ruvo" checks whether "Game" exists.
        const std::optional<std::string> bare = kit::ResolveDataPath(WithoutExtension(path));
        return bare && kit::PathExists(*bare) ? kSniffDataFolder : kSniffMissing;
    }
    std::array<uint8_t, kHeaderBytes> header;
    // A file too short to hold the header is no archive.
    if (!ReadArchiveHeader(header, *file)) return kSniffNotArchive;
    if (header[0] != 'D' || header[1] != 'X') return kSniffNotArchive;
    if (ReadU16(header, 2) != kArchiveHeaderVersion) return kSniffOldHeader;
    // The flags word is at byte 44, and its high 16 bits are the format version. For example,
    // flags 0x012C0000 shift to 300 and give kSniffFormat300.
    switch (ReadU32(header, 44) >> 16) {
        case 0: return kSniffFormat0;
        case 300: return kSniffFormat300;
        case 314: return kSniffFormat314;
        case 331: return kSniffFormat331;
        case 1000: return kSniffFormat1000;
        case 1010: return kSniffFormat1010;
        default: return kSniffUnknownFormat;
    }
}

bool FolderHasArchives(std::string_view folder) {
    const std::optional<std::string> resolved = kit::ResolveDataPath(folder);
    if (!resolved) return false;
    const std::optional<std::vector<kit::FolderEntry>> entries = kit::ListFolder(*resolved);
    if (!entries) return false;
    return std::any_of(entries->begin(), entries->end(), [](const kit::FolderEntry& e) {
        // The name must match "RPG.res" exactly; other ".res" files count.
        if (e.isFolder || e.name == "RPG.res") return false;
        const size_t dot = e.name.find_last_of('.');
        if (dot == std::string::npos) return false;
        // The extension keeps its dot and runs from the last one, so "a.tar.pak" is checked as
        // ".pak".
        const std::string_view extension = std::string_view(e.name).substr(dot);
        return std::find(ArchiveExtensions.begin(), ArchiveExtensions.end(), extension) !=
               ArchiveExtensions.end();
    });
}
