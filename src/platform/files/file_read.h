#pragma once
// The kit's file reading functions and the table of stream operations behind them.
//
// Every file the player reads goes through FileRead_open and its companions. They call the
// installed FileStreamTable: the plain-file table by default, which resolves data paths with
// path_resolver.h; an archive layer installs its own table and hands the paths it does not
// serve to PlainFileStreamTable().
//
// Handles are int, greater than 0; -1 means failure. A handle value is never reused, and
// every call given 0, -1, a closed handle or a handle of the other kind fails harmlessly.
// The handle tables are thread-safe (the audio thread reads files too); one open handle is
// used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A calendar time in local time.
struct FileDate {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// One entry found by a folder search.
struct FileFindInfo {
    std::string name;  // the name as stored (UTF-8), without its folder
    bool isFolder = false;
    int64_t size = 0;  // bytes; 0 for folders
    FileDate creationTime;
    FileDate lastWriteTime;
};

inline constexpr int kSeekSet = 0;  // from the start
inline constexpr int kSeekCur = 1;  // from the current position
inline constexpr int kSeekEnd = 2;  // from the end

// One open file. Destroying it closes it.
class FileStream {
public:
    virtual ~FileStream() = default;
    virtual int64_t Size() const = 0;
    virtual int64_t Tell() const = 0;
    // The new position, offset from `origin` (kSeekSet, kSeekCur, kSeekEnd), is clamped to
    // 0..Size(); the end flag is cleared. False for an unknown origin.
    virtual bool Seek(int64_t offset, int origin) = 0;
    // Reads up to `bytes` bytes at the position and advances it; returns the count read.
    // A read that finds nothing left (at the end, or failing) sets the end flag, any other
    // read clears it.
    virtual size_t Read(void* out, size_t bytes) = 0;
    virtual bool AtEnd() const = 0;
    // False while work of an asynchronous open is pending.
    virtual bool IsIdle() const { return true; }
    // Whether the file is served from inside an archive.
    virtual bool InArchive() const { return false; }
};

// One folder search, already positioned at its first match.
class FileSearch {
public:
    virtual ~FileSearch() = default;
    // Fills `out` with the next match; false when there is none left.
    virtual bool Next(FileFindInfo& out) = 0;
};

// The operations through which the kit reaches files.
class FileStreamTable {
public:
    virtual ~FileStreamTable() = default;
    // Opens a data path (relative to the game folder, or absolute; "\" or "/"); nullptr when
    // it cannot be opened.
    virtual std::unique_ptr<FileStream> Open(std::string_view path) = 0;
    // Searches a folder: `pattern` is a data path whose last part may hold "*" and "?".
    // nullptr when the folder cannot be searched; a search may have no match at all.
    virtual std::unique_ptr<FileSearch> Find(std::string_view pattern) = 0;
};

// The table of plain files on disk (always available, also to an installed archive layer).
std::shared_ptr<FileStreamTable> PlainFileStreamTable();
// Installs the table that new opens and searches use; nullptr restores the plain-file table.
// Handles already open keep the stream they were opened with.
void SetFileStreamTable(std::shared_ptr<FileStreamTable> table);
std::shared_ptr<FileStreamTable> CurrentFileStreamTable();

// Opens a file for reading: a handle, or -1.
int FileRead_open(std::string_view path);
// After FileRead_open or FileRead_size gave -1 on this thread: the place (an archive's path)
// where the file was found but could not be served because it is damaged there; nullopt when
// the file was simply not found or could not be opened.
std::optional<std::string> LastOpenDamage();
// Called by a stream table's Open, on the opening thread, when it finds the file damaged in
// `container` and returns nullptr for it.
void NoteDamagedOpen(std::string_view container);
// The size of the file at `path` in bytes; -1 when it cannot be opened.
int64_t FileRead_size(std::string_view path);
// The size of an open file in bytes; -1 for an invalid handle.
int64_t FileRead_size_handle(int handle);
// Reads up to `bytes` bytes into `buffer`: the count read (0 at the end), -1 for an invalid
// handle, a null buffer or a negative count.
int64_t FileRead_read(void* buffer, int64_t bytes, int handle);
// 0, or -1 for an invalid handle or origin. The position is clamped to 0..size.
int FileRead_seek(int handle, int64_t offset, int origin);
// The position, -1 for an invalid handle.
int64_t FileRead_tell(int handle);
// 1 when a read has found the end (until the next seek or successful read), 0 when not,
// -1 for an invalid handle.
int FileRead_eof(int handle);
// Closes the handle: 0, or -1 for an invalid handle.
int FileRead_close(int handle);

// The whole file at `path` through the functions above; nullopt when it cannot be opened. A
// file larger than `maxBytes` gives an empty result, and a read that stops early gives the
// bytes read until then.
std::optional<std::vector<uint8_t>> FileRead_whole(std::string_view path, int64_t maxBytes = INT64_MAX);
// FileRead_whole into a string.
std::optional<std::string> FileRead_wholeString(std::string_view path, int64_t maxBytes = INT64_MAX);

// Starts a folder search (see FileStreamTable::Find) and fills `info` (may be null) with the
// first match: a search handle, or -1 when nothing matches.
int FileRead_findFirst(std::string_view pattern, FileFindInfo* info);
// The next match: 0, or -1 when there is none left or the handle is invalid.
int FileRead_findNext(int findHandle, FileFindInfo* info);
// Ends a search: 0, or -1 for an invalid handle.
int FileRead_findClose(int findHandle);

}  // namespace kit
