#pragma once
// Paths, folders, the clipboard and the error log: the helpers that the rest of the player uses
// to find the game folder, to check and build the paths that game scripts name, to move folder
// trees, to place saves in the user's "My Games" folder and to write text files.
//
// Paths are UTF-8 with "/" separators. A relative path is relative to the game folder (the
// folder that the Windows player calls its executable's folder); nothing here changes the
// process's current folder. Main thread only, except MoveFolderTree (the download worker).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The game folder, absolute, ending in "/".
std::u16string GetExeFolderW();
std::string GetExeFolder();

// Creates every folder that relativePath names below baseFolder (absolute) and returns the last
// segment of the path (the file name). "\" counts as "/", and every ".." is dropped, so nothing
// is created outside baseFolder. A Windows absolute path (holding ":\") creates nothing and
// gives "". Creation failures are not reported: the caller's later write fails and reports.
std::string CreateFolderPath(std::string relativePath, std::string baseFolder);

// Moves the content (files and folders) of one folder into another, replacing files of the same
// name; entries whose names begin with "." stay behind, and so does the emptied source folder.
// Symbolic links are never followed: a link (to a file or a folder) stays where it is, and its
// path below the source ("sub/link") is added to skippedLinks when given, for the caller to
// report; so no file outside the source tree is ever copied or removed. False when an argument
// is null, the source is missing or is itself a link (skippedLinks then gets ""), both are the
// same folder (in any letter case), or a copy or listing fails (the walk stops there).
bool MoveFolderTree(const char* fromFolder, const char* toFolder,
                    std::vector<std::string>* skippedLinks = nullptr);

// The file's last-write time in Windows file-time units (100 ns since 1601-01-01 UTC); 0 when
// the file cannot be read.
uint64_t GetFileWriteTime(std::u16string_view path);

// Whether a path that a game script names may be used. Refused: a leading "//" or two
// backslashes, ".." after the first byte, a bare "..", ":" or "%", "./" or ".\" anywhere, and
// absolute paths (a leading "/" or "\"). A path that begins with ".." and a letter passes.
// forbidParent is kept for the callers; every parent reference is refused already.
bool IsSafePath(std::string_view path, int forbidParent = 0);

// Whether the name ends in ".avi", ".mp4", ".mpg" or ".ogv" in any letter case.
bool IsMovieFile(std::string_view fileName);

// Resolves the "<<MYGAMES>>" marker at the start of a save path. With the marker (and a known
// documents folder) "full" is <documents>/My Games/<gameFolderName>/, the game's title with its
// separators removed. A title that is then empty, "." or ".." names no folder of its own: the
// game folder's name (its separators removed too) is used in its place, or "Untitled Game" when
// that is unusable as well, so full is never "My Games" itself nor above it. Mode 0 gives the
// path with the marker replaced by full, 1 full itself, 2 the path without the marker, 4 "1",
// others "".
// Without the marker: modes 0 and 2 give the path unchanged, 1 the game folder, others "".
std::string ExpandMyGamesPath(const std::string& path, const std::string& gameFolderName, int mode);

// 1 when an image at this path may be loaded while archives are not ready yet, else -1: always 1
// when archiveMode is 1 or less or archivesReady is 1 or more; otherwise 1 only for files
// directly inside the data folder or its basic-data folder (letter case ignored).
int IsInDataFolder(std::string_view path, int archiveMode, int archivesReady);

// True, after reporting the error, when the path is 255 UTF-16 units long or longer. Callers
// check it before they open a file.
bool ReportPathTooLong(const char* path);

// The clipboard as Unicode text. An empty or null text gives false and leaves it alone.
bool SetClipboardText(const char* utf8);
std::u16string GetClipboardText();

// The error log "Game_ErrorLog.txt" in the game folder: deleted at every start, then appended
// to one line at a time with CR LF line ends. AppendErrorLog recreates a log that cannot be
// opened for appending and then returns false, whether or not the line was written.
void DeleteErrorLog();
bool AppendErrorLog(const char* line);
// The error log's path.
std::string ErrorLogPath();

// Writes a whole text file, replacing an existing one, with every line feed as CR LF. When the
// file cannot be written (opened, written or closed), shows the "cannot write" message box with
// the path and returns false.
bool WriteTextFile(const char* text, const char* path);
