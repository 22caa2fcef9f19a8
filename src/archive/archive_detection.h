#pragma once
// Finding a game's archives before anything is read from them: whether a folder holds archive
// files, and which kind of archive a file is.
//
// Paths are data paths (relative to the game folder, or absolute; "\" or "/"), found without
// regard to letter case by the kit's path resolver. These functions read plain files on disk
// directly (kit::PlainFileStreamTable), never through the archive layer. Main thread.
#include <array>
#include <cstdint>
#include <string_view>

#include "archive/archive_header.h"

namespace kit {
class FileStream;
}

// The eight extensions that archives and key files may have; the key file names one by index.
inline constexpr std::array<std::string_view, 8> ArchiveExtensions = {
    ".ruvo", ".data", ".pak", ".bin", ".assets", ".content", ".res", ".resource"};

namespace archive {

// `SniffArchiveVersion` results.
inline constexpr int kSniffMissing = -1;         // neither the file nor the path without extension
inline constexpr int kSniffDataFolder = 0;       // no file, but the path without extension exists
inline constexpr int kSniffNotArchive = -2;      // not "DX" (or shorter than the 64-byte header)
inline constexpr int kSniffOldHeader = 9;        // an archive header of a version other than 8
inline constexpr int kSniffFormat0 = 10;         // format version 0 (plain)
inline constexpr int kSniffFormat300 = 11;
inline constexpr int kSniffFormat314 = 12;
inline constexpr int kSniffFormat331 = 13;
inline constexpr int kSniffFormat1000 = 1000;
inline constexpr int kSniffFormat1010 = 1010;
inline constexpr int kSniffUnknownFormat = -3;   // any other format version

}  // namespace archive

// Classifies the file at `path` (UTF-8) by the table of results above. The format version is the
// high 16 bits of the header's flags.
int SniffArchiveVersion(std::string_view path);

// Reads the first 64 bytes of an open file from its start; false when it is shorter.
bool ReadArchiveHeader(std::array<uint8_t, archive::kHeaderBytes>& header, kit::FileStream& file);

// Whether `folder` holds a file whose extension (from its last ".") is one of ArchiveExtensions,
// compared exactly (letter case counts); folders and a file named exactly "RPG.res" are skipped.
// False for an empty or unreadable folder. An empty `folder` is the game folder.
bool FolderHasArchives(std::string_view folder);
