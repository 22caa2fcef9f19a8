#pragma once
// The archive key file: the small file that the editor writes beside a game's archives, holding
// the key string of the archives (and, in its encrypted form, four bytes of key material for the
// newest archive formats) and the index of the archives' extension.
//
// The key file is outside input: every position and length in it is checked, and a file that
// fails a check gives no key string. The key string and the key material are secrets of the
// game: callers pass them on to the archive layer and never log or show them.
//
// Reads plain files directly (kit::PlainFileStreamTable), never through the archive layer; uses
// PlatformRand of the calling thread. Main thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The base names tried for the key file, in order; each with every entry of ArchiveExtensions.
inline constexpr std::array<std::string_view, 5> KeyFileBaseNames = {"Game", "List", "Data2", "GameFile",
                                                                    "BasicData2"};

// The four bytes of key material that the encrypted key file yields for the archive layer.
using ArchiveKeyMaterial = std::array<uint8_t, 4>;

enum class ArchiveKeyFileStatus {
    kNoKeyFile,    // no key file was found (or the legacy file it points to is missing)
    kKeyString,    // a key string was read
    kNoKeyString,  // a key file of no known form: it names the extension only
    kInvalid,      // a damaged key file: wrong trailer, bad key length or position, cut short
    kProtected,    // a form whose unpublished constants this player does not have: start-up
                   // refuses the game with a message that its data is protected in a form this
                   // player cannot read
};

struct ArchiveKeyFileResult {
    ArchiveKeyFileStatus status = ArchiveKeyFileStatus::kNoKeyFile;
    // At most 127 bytes, cut at a NUL byte; empty unless status is kKeyString. Never log it.
    std::string keyString;
    // The key file that was read, as found (the folder given + its name); empty with kNoKeyFile.
    std::string path;
};

// `ReadArchiveKeyFile`: finds the key file and reads its key string.
//  - mode -1 looks in `folder` itself (empty: the game folder); mode 0 in the data folder
//    (`DataFolderName`) inside `folder`.
//  - The key file is the first candidate (KeyFileBaseNames x ArchiveExtensions, in order) that
//    exists and is not an archive.
//  - `extension` (with its dot) is replaced by the entry of ArchiveExtensions that the key file
//    names, except after the legacy form and for a key file that fails a check or is protected.
//  - `keyMaterial`, when given, is written by the encrypted form only.
ArchiveKeyFileResult ReadArchiveKeyFile(int mode, std::string_view folder, std::string& extension,
                                        ArchiveKeyMaterial* keyMaterial);

// `ReadLegacyKeyFile`: the key string of the legacy key file "GameFile.data" in the data folder.
ArchiveKeyFileResult ReadLegacyKeyFile();
