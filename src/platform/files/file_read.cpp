#include "platform/files/file_read.h"

#include <climits>
#include <mutex>
#include <unordered_map>

namespace kit {

// Defined with the plain-file streams (plain_file_posix.cpp).
std::shared_ptr<FileStreamTable> MakePlainFileStreamTable();

namespace {

// Open files and searches share one sequence of handle values, so a search handle never
// reaches a file by mistake and the reverse. Entries are shared_ptr so that a read on one
// thread runs outside the lock and a close on another cannot pull the stream from under it.
struct Handles {
    std::mutex mutex;
    int next = 1;
    std::unordered_map<int, std::shared_ptr<FileStream>> files;
    std::unordered_map<int, std::shared_ptr<FileSearch>> searches;
    std::shared_ptr<FileStreamTable> plain;
    std::shared_ptr<FileStreamTable> current;

    // -1 once every int value has been handed out, rather than reuse one.
    int NextHandle() { return next == INT_MAX ? -1 : next++; }
};

Handles& TheHandles() {
    static Handles handles;
    return handles;
}

std::shared_ptr<FileStreamTable> PlainTableLocked(Handles& h) {
    if (!h.plain) h.plain = MakePlainFileStreamTable();
    return h.plain;
}

std::shared_ptr<FileStream> FindFile(int handle) {
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    const auto it = h.files.find(handle);
    return it == h.files.end() ? nullptr : it->second;
}

std::shared_ptr<FileSearch> FindSearch(int handle) {
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    const auto it = h.searches.find(handle);
    return it == h.searches.end() ? nullptr : it->second;
}

// What the last failed open on this thread found; see LastOpenDamage.
thread_local std::optional<std::string> tLastOpenDamage;

// Asks the current table to open `path`, keeping what it notes about a damaged file.
std::unique_ptr<FileStream> OpenThroughTable(std::string_view path) {
    tLastOpenDamage.reset();
    return CurrentFileStreamTable()->Open(path);
}

}  // namespace

std::optional<std::string> LastOpenDamage() { return tLastOpenDamage; }

void NoteDamagedOpen(std::string_view container) { tLastOpenDamage = std::string(container); }

std::shared_ptr<FileStreamTable> PlainFileStreamTable() {
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    return PlainTableLocked(h);
}

void SetFileStreamTable(std::shared_ptr<FileStreamTable> table) {
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    h.current = std::move(table);
}

std::shared_ptr<FileStreamTable> CurrentFileStreamTable() {
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    return h.current ? h.current : PlainTableLocked(h);
}

int FileRead_open(std::string_view path) {
    // The table opens the file outside the lock: opening may read a whole archive member.
    std::unique_ptr<FileStream> stream = OpenThroughTable(path);
    if (!stream) return -1;
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    const int handle = h.NextHandle();
    if (handle > 0) h.files.emplace(handle, std::move(stream));
    return handle;
}

int64_t FileRead_size(std::string_view path) {
    const std::unique_ptr<FileStream> stream = OpenThroughTable(path);
    return stream ? stream->Size() : -1;
}

int64_t FileRead_size_handle(int handle) {
    const std::shared_ptr<FileStream> stream = FindFile(handle);
    return stream ? stream->Size() : -1;
}

int64_t FileRead_read(void* buffer, int64_t bytes, int handle) {
    const std::shared_ptr<FileStream> stream = FindFile(handle);
    if (!stream || bytes < 0 || (buffer == nullptr && bytes > 0)) return -1;
    return static_cast<int64_t>(stream->Read(buffer, static_cast<size_t>(bytes)));
}

int FileRead_seek(int handle, int64_t offset, int origin) {
    const std::shared_ptr<FileStream> stream = FindFile(handle);
    return stream && stream->Seek(offset, origin) ? 0 : -1;
}

int64_t FileRead_tell(int handle) {
    const std::shared_ptr<FileStream> stream = FindFile(handle);
    return stream ? stream->Tell() : -1;
}

int FileRead_eof(int handle) {
    const std::shared_ptr<FileStream> stream = FindFile(handle);
    if (!stream) return -1;
    return stream->AtEnd() ? 1 : 0;
}

int FileRead_close(int handle) {
    std::shared_ptr<FileStream> stream;
    {
        Handles& h = TheHandles();
        std::lock_guard lock(h.mutex);
        const auto it = h.files.find(handle);
        if (it == h.files.end()) return -1;
        stream = std::move(it->second);
        h.files.erase(it);
    }
    return 0;  // the stream closes here, outside the lock, unless a read still holds it
}

int FileRead_findFirst(std::string_view pattern, FileFindInfo* info) {
    std::unique_ptr<FileSearch> search = CurrentFileStreamTable()->Find(pattern);
    if (!search) return -1;
    FileFindInfo first;
    if (!search->Next(first)) return -1;
    Handles& h = TheHandles();
    int handle = -1;
    {
        std::lock_guard lock(h.mutex);
        handle = h.NextHandle();
        if (handle > 0) h.searches.emplace(handle, std::move(search));
    }
    if (handle > 0 && info != nullptr) *info = std::move(first);
    return handle;
}

int FileRead_findNext(int findHandle, FileFindInfo* info) {
    const std::shared_ptr<FileSearch> search = FindSearch(findHandle);
    if (!search) return -1;
    FileFindInfo next;
    if (!search->Next(next)) return -1;
    if (info != nullptr) *info = std::move(next);
    return 0;
}

int FileRead_findClose(int findHandle) {
    std::shared_ptr<FileSearch> search;
    {
        Handles& h = TheHandles();
        std::lock_guard lock(h.mutex);
        const auto it = h.searches.find(findHandle);
        if (it == h.searches.end()) return -1;
        search = std::move(it->second);
        h.searches.erase(it);
    }
    return 0;
}

namespace {

template <typename Bytes>
std::optional<Bytes> ReadWhole(std::string_view path, int64_t maxBytes) {
    const int handle = FileRead_open(path);
    if (handle == -1) return std::nullopt;
    const int64_t size = FileRead_size_handle(handle);
    Bytes bytes;
    if (size > 0 && size <= maxBytes) {
        bytes.resize(static_cast<size_t>(size));
        int64_t done = 0;
        while (done < size) {
            const int64_t got = FileRead_read(bytes.data() + done, size - done, handle);
            if (got <= 0) break;
            done += got;
        }
        bytes.resize(static_cast<size_t>(done));
    }
    FileRead_close(handle);
    return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> FileRead_whole(std::string_view path, int64_t maxBytes) {
    return ReadWhole<std::vector<uint8_t>>(path, maxBytes);
}

std::optional<std::string> FileRead_wholeString(std::string_view path, int64_t maxBytes) {
    return ReadWhole<std::string>(path, maxBytes);
}

}  // namespace kit
