#pragma once
// The one path resolver of the player. Every path the player opens, whether it comes from
// the game's own data or from a game script, is turned into a host path here.
//
// Game data written on Windows names files with "\" and in any letter case. The resolver
// turns "\" into "/" and, where the exact name does not exist, matches each path component
// without regard to case (see name_fold.h). It remembers the listing of every folder it had
// to search; the listing of a folder is dropped when the player writes into that folder
// (the writers of fs.h do so themselves; other writers call NotifyFolderChanged). Files
// that another program creates are still found under their exact names.
//
// Results are absolute host paths with "/" separators. Components that exist are spelled as
// they are on disk; a missing tail is kept as given, so the result also names a file that is
// about to be written. The result ends in "/" only when the given path did.
//
// Thread-safe: the listing cache is guarded by a mutex (the audio thread resolves paths too).
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// `path` made absolute against `currentFolder` (itself absolute) by its lexical form alone:
// "\" becomes "/", repeated separators collapse, "." parts vanish, ".." removes the part
// before it (at the root it stays there). No trailing "/" except for the root itself.
std::string AbsolutePath(std::string_view path, std::string_view currentFolder);

// The lexical form of a path: "\" becomes "/", repeated separators collapse, "." parts
// vanish and ".." removes the part before it. A relative path is taken below the game folder.
// nullopt when a relative path climbs above the game folder or an absolute one above "/".
// No disk access.
std::optional<std::string> NormaliseDataPath(std::string_view path);

// A path from the game's own data: relative to the game folder (never leaving it after
// normalisation), or absolute (taken as it stands). Case-insensitive as described above.
// nullopt when a relative path climbs above the game folder.
std::optional<std::string> ResolveDataPath(std::string_view path);

// `relativePath` below `baseFolder` (absolute; a relative base is taken below the game folder),
// normalised and case-insensitive; nullopt when relativePath climbs above baseFolder.
// An absolute relativePath is taken as relative to baseFolder.
std::optional<std::string> ResolvePathUnder(std::string_view baseFolder,
                                            std::string_view relativePath);

// Whether the text of a path that a game script names may be used at all. False when it
//  - begins with "//" or with two backslashes,
//  - holds ".." anywhere after its first byte, or is a bare "..",
//  - holds ":" or "%",
//  - holds "./" or ".\" anywhere,
//  - is absolute (begins with "/" or "\"),
//  - or holds a NUL byte.
// A leading ".." followed by anything but a separator is a plain name and passes.
bool IsAllowedScriptPath(std::string_view path);

// A path that a game script names, confined to `baseFolder` (the game folder when empty; the
// "My Games" folder of the game for saves). nullopt, and nothing touched, when the text is
// refused by IsAllowedScriptPath, or when the path resolves, after following symbolic links,
// to a place outside baseFolder; a symbolic link that points nowhere is refused too, since it
// could be made to point anywhere.
std::optional<std::string> ResolveScriptPath(std::string_view path,
                                             std::string_view baseFolder = {});

// Drops the cached listing of `folder` (any letter case; relative paths are taken against the
// current folder), and with `withSubfolders` those of every folder below it. Writers of files
// and folders call it for the folder they changed; renaming or removing a folder drops its
// subfolders too.
void NotifyFolderChanged(std::string_view folder, bool withSubfolders = false);

}  // namespace kit
