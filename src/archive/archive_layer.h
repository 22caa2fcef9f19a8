#pragma once
// The archive layer: serves the kit's file functions from `.ruvo` archives.
//
// While archive use is on (SetUseDXArchiveFlag), the layer's stream table is the kit's: a data
// path such as "Data/BasicData/Game.dat" is served from the archive named after one of its
// folders ("Data" + "." + the archive extension, here Data.ruvo) when that archive exists and
// holds the file, and from the plain file otherwise. The folders tried are those below the game
// folder, shortest first; the first archive that opens is used for the path, and a file that it
// lacks comes from the plain folder (never from a longer prefix), but one it holds whose data
// does not decode is not served at all: the open fails, and kit::LastOpenDamage names the
// archive, so that the reader reports a damaged file, not a missing one. An archive is looked
// for only inside the game folder, never in the folders above it. An archive that cannot be opened
// (damaged, or of a protected format this player cannot read) counts as absent: it is reported
// once on standard error and the plain files are served.
//
// Open archives are shared in a table of slots with reference counts: every open file and folder
// search holds one reference, and start-up keeps one for each archive it preloads or mounts. An
// archive whose count falls to 0 stays open until unused archives are closed (ReleaseArchive,
// ReleaseArchiveImage, or when the table is full).
//
// Thread-safe: the slot table, the reference counts, the settings and the look-up cache are
// guarded by one lock, since the kit's threads (sound streaming) read files too. A stream or a
// search is used by one thread at a time.
//
// The key string is a secret of the game: it is kept only to open archives, never logged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/archive.h"

namespace kit {
class FileStreamTable;
}

// Switches archive use on (installs the layer's stream table into the kit) or off (the kit's
// plain-file table again). Settings and open archives are kept either way.
void SetUseDXArchiveFlag(bool use);
// The archive extension without its dot. Empty, or longer than 63 characters, restores the
// default "DXA". Drops the look-up cache.
void SetDXArchiveExtension(std::string_view extension);
// The key string of the archives opened from now on (cut to 63 bytes); nullopt for none (the
// default key string).
void SetDXArchiveKeyString(std::optional<std::string_view> keyString);
// 0: archives first (the player's setting); 1: plain files first.
void SetDXArchivePriority(int priority);

// `PreloadArchive`: opens the archive file at `path` (UTF-8, relative to the game folder or
// absolute) wholly into memory and keeps one reference to it. 0, or -1 (with the reason in
// `error` when given).
int PreloadArchive(std::string_view path, ArchiveOpenError* error = nullptr);
// `ReleaseArchive`: drops one reference of the archive with that path, then closes every archive
// that no one references. 0.
int ReleaseArchive(std::string_view path);
// `MountArchiveImage`: registers an archive held in memory (from LoadArchiveImage) under `path`,
// the archive file it stands for, with one reference. The image is used in place (converted in
// place at open) and must stay alive until ReleaseArchiveImage. A disguised header is accepted
// here, and only here. 0, or -1 (with the reason in `error` when given).
int MountArchiveImage(std::span<uint8_t> image, std::string_view path, ArchiveOpenError* error = nullptr);
// `ReleaseArchiveImage`: drops one reference of the archive registered for that image, then
// closes every archive that no one references. 0.
int ReleaseArchiveImage(const void* image);

// The end of the layer, as at the kit's end: closes every archive, referenced or not (open
// streams keep what they read from alive), drops the look-up cache and restores the plain-file
// table. The settings return to their defaults.
void CloseArchiveLayer();

// The layer's stream table (the one SetUseDXArchiveFlag installs).
std::shared_ptr<kit::FileStreamTable> ArchiveLayerStreamTable();

namespace archive {

// The number of archives open in the layer (tests and diagnostics).
size_t OpenArchiveCount();

// Whether a name matches a folder-search pattern as searches inside archives match: characters
// are taken whole in `codePage`; "?" matches one character; a run of "*" at the end matches the
// rest; a run of "*" followed by a character x skips the name up to and including the first x,
// without backtracking; anything else must be equal. Both are compared as given (callers pass
// upper-case forms).
bool MatchArchivePattern(std::string_view pattern, std::string_view name, uint32_t codePage);

}  // namespace archive
