#pragma once
// File services of the host. Paths here are host paths: already resolved (path_resolver.h),
// "/" separators, absolute (the player never changes the current folder, so a relative path
// would be relative to wherever the player was started).
//
// Every function that creates, replaces, renames or removes an entry drops the resolver's
// cached listing of the folder it changed. Failures are reported by the return value only;
// nothing here shows a message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Whether anything exists at the path (symbolic links followed).
bool PathExists(std::string_view path);
// Whether the path is a regular file (symbolic links followed).
bool FileExists(std::string_view path);
// Whether the path is a folder (symbolic links followed).
bool IsFolder(std::string_view path);
// Whether the path itself is a symbolic link, whether or not it leads anywhere.
bool IsSymlink(std::string_view path);
// What stands at a path that should be a readable folder: a folder that can be listed and
// entered, nothing, something that is no folder, or a folder (or a folder on the way to it)
// that this process may not read (permission denied). A trailing "/" is ignored.
enum class FolderState { kReadable, kMissing, kNotFolder, kDenied };
FolderState CheckFolder(std::string_view path);
// The canonical absolute path (every link followed); nullopt when some part is missing.
std::optional<std::string> RealPath(std::string_view path);

// The absolute path of the current folder, without a trailing "/" ("/" for the root).
std::string CurrentFolder();
// The running executable's absolute path (from /proc/self/exe); nullopt when unknown.
std::optional<std::string> ExecutablePath();

struct FolderEntry {
    std::string name;
    bool isFolder = false;  // symbolic links followed
    bool isLink = false;    // the entry itself is a symbolic link
};
// The entries of a folder without "." and "..", in no particular order; nullopt when the
// folder cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(std::string_view path);

// Creates one folder; an existing folder is no error. The parent must exist.
bool CreateFolder(std::string_view path);
// Removes a file (or a symbolic link); false when it does not exist or cannot be removed.
bool RemoveFile(std::string_view path);
// Removes an empty folder.
bool RemoveEmptyFolder(std::string_view path);

// Renames `from` to `to` unless `to` exists; never replaces anything. Where the file system
// lacks an atomic no-replace rename, a file is linked and then unlinked; a folder falls back
// to a plain rename after a check, which another process could race.
bool RenameNoReplace(std::string_view from, std::string_view to);

// Writes a whole file so that it is never lost half-written: the bytes go to a temporary file
// in the same folder, which is checked, flushed to disk and then renamed over `path`. On any
// failure `path` keeps its old content and the temporary file is removed.
bool WriteWholeFile(std::string_view path, std::span<const std::byte> bytes);
bool WriteWholeFile(std::string_view path, std::string_view bytes);

// The text with Windows line ends: every "\n" not already preceded by "\r" becomes "\r\n",
// so text that already has CR LF keeps it (never "\r\r\n"); a lone "\r" stays as it is.
std::string ToCrLf(std::string_view text);
// WriteWholeFile of ToCrLf(text).
bool WriteTextFileCrLf(std::string_view path, std::string_view text);
// Appends ToCrLf(text) to a file, creating it when missing. Every write and the close are
// checked; false on any failure (part of the text may then have been written).
bool AppendTextFileCrLf(std::string_view path, std::string_view text);

// Copies a file, replacing `to` when it exists, in the manner of WriteWholeFile.
bool CopyFile(std::string_view from, std::string_view to);

// Windows file time: 100-nanosecond units since 1601-01-01 00:00 UTC.
inline constexpr uint64_t kFileTimeTicksPerSecond = 10'000'000;
inline constexpr int64_t kFileTimeEpochToUnixSeconds = 11'644'473'600;
// 0 for a time before 1601.
constexpr uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
    if (seconds < -kFileTimeEpochToUnixSeconds) return 0;
    return static_cast<uint64_t>(seconds + kFileTimeEpochToUnixSeconds) * kFileTimeTicksPerSecond +
           nanoseconds / 100;
}
// The file's last-write time as a Windows file time; 0 when it cannot be read.
uint64_t FileWriteTime(std::string_view path);

// Bytes free for the player on the file system that holds `path`; nullopt when unknown.
std::optional<uint64_t> FreeDiskSpaceBytes(std::string_view path);

}  // namespace kit
