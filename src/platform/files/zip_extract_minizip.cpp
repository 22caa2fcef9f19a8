// Zip unpacking (zip_extract.h) with minizip, writing through POSIX descriptors so that no
// symbolic link inside the destination is ever followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/path_resolver.h"
#include "platform/files/zip_extract.h"
#include "platform/text/codepage.h"

namespace kit {
namespace {

// Raw entry names are read into a buffer of this many bytes plus one extra byte that is always set
// to NUL, so a name longer than this is cut and then refused by the wholeness check in the entry
// loop.
constexpr size_t kNameBufferBytes = 65536;
// Each entry is decompressed and written in pieces of this size, and the cancel flag is read once
// before every piece.
constexpr size_t kReadBufferBytes = 81920;
// Longest accepted name segment; the hidden part-file name is also cut so that it stays within
// this length.
constexpr size_t kMaxSegmentBytes = 255;
constexpr uLong kUtf8NameFlag = 0x800;
constexpr int kUnixHost = 3;
constexpr int kPartNameAttempts = 100;

// Move-only owner of a POSIX descriptor: Reset closes and ignores the result, Close closes and
// reports it, and the destructor falls back to Reset.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes and reports whether the close succeeded (a late write error shows up here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int fd_;
};

// Enters (creating when missing) one folder below `parent`, never through a link.
Descriptor EnterFolder(int parent, const std::string& name) {
    // With O_NOFOLLOW a symbolic link in place of the folder makes openat fail with an error other
    // than ENOENT, so no folder is created and the entry fails instead of leaving the destination.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST covers a folder made by someone else between the failed open and mkdirat; the
        // second openat still refuses a link.
        if (::mkdirat(parent, name.c_str(), 0755) == 0 || errno == EEXIST) fd = ::openat(parent, name.c_str(), kFlags);
    }
    return Descriptor(fd);
}

// Loops because write may store only part of the buffer; EINTR retries the same piece, any other
// error gives false with the file partly written.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string DecodeName(const char* raw, uLong flags) {
    if ((flags & kUtf8NameFlag) != 0) return std::string(raw);
    return CodePageToUtf8(raw, 932);
}

// The high byte of the version-made-by field is the host system, and for a Unix host the high 16
// bits of the external attributes hold the file mode, whose type bits are compared with the link
// type.
bool IsSymlinkEntry(const unz_file_info64& info) {
    return (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

enum class EntryResult { kWritten, kFolder, kFailed, kStop };

class Extractor {
public:
    Extractor(unzFile zip, int destFd, const ZipLimits& limits, const std::atomic<bool>* cancel,
              ZipExtractResult& result)
        : zip_(zip), destFd_(destFd), limits_(limits), cancel_(cancel), result_(result), buffer_(kReadBufferBytes) {}

    bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }

    // Expects the non-empty segment list that SplitZipEntryName gives for an accepted name;
    // "a/b/c.txt" enters or creates a and then b, and writes c.txt inside b.
    EntryResult Unpack(const std::string& name, const std::vector<std::string>& segments) {
        const bool isFolder = segments.back().empty();
        const size_t folderCount = segments.size() - 1;  // a folder entry's last segment is empty
        Descriptor folder;
        int parent = destFd_;
        for (size_t i = 0; i < folderCount; ++i) {
            // EnterFolder runs with the previous folder still open, and only the move assignment
            // afterwards closes it, so `parent` always names an open descriptor.
            folder = EnterFolder(parent, segments[i]);
            if (!folder.Valid()) return Fail(name);
            parent = folder.Get();
        }
        if (isFolder) return EntryResult::kFolder;

        if (unzOpenCurrentFile(zip_) != UNZ_OK) return Fail(name);
        const std::string& fileName = segments.back();
        // The entry is written to a new file beside its place and renamed over the old name
        // only when it is whole: a damaged entry leaves a file of that name as it was, and
        // neither a link nor a second hard link of the old name is ever written through.
        std::string partName;
        Descriptor file;
        for (int attempt = 0; attempt < kPartNameAttempts && !file.Valid(); ++attempt) {
            partName.assign(1, '.');
            // For "c.txt" the first try is ".c.txt.part0"; the name is cut to 231 bytes, so the
            // dot, ".part" and at most two digits give no more than 239 bytes. O_EXCL makes each
            // try a new file, so a leftover part file only moves on to the next number.
            partName.append(fileName, 0, kMaxSegmentBytes - 24);
            partName += ".part";
            partName += std::to_string(attempt);
            file = Descriptor(::openat(parent, partName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        }
        if (!file.Valid()) {
            unzCloseCurrentFile(zip_);
            return Fail(name);
        }
        uint64_t written = 0;
        bool ok = true;
        bool stop = false;
        while (true) {
            if (Cancelled()) {
                ok = false;
                stop = true;
                break;
            }
            const int n = unzReadCurrentFile(zip_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
            if (n == 0) break;
            if (n < 0) {
                ok = false;
                break;
            }
            written += static_cast<uint64_t>(n);
            // The running total counts bytes before they are written, so an archive that passes
            // maxTotalBytes stops before the excess piece reaches the disk.
            totalBytes_ += static_cast<uint64_t>(n);
            // An entry over its own limit fails only itself, and the walk goes on; passing the
            // total limit also stops the whole walk.
            if (written > limits_.maxEntryBytes) {
                ok = false;
                break;
            }
            if (totalBytes_ > limits_.maxTotalBytes) {
                ok = false;
                stop = true;
                break;
            }
            if (!WriteAll(file.Get(), buffer_.data(), static_cast<size_t>(n))) {
                ok = false;
                break;
            }
        }
        // The CRC is checked when the whole entry was read.
        if (unzCloseCurrentFile(zip_) != UNZ_OK) ok = false;
        if (!file.Close()) ok = false;
        // renameat replaces any file of that name in one step; if the name is an existing folder,
        // the rename fails and the entry is counted as failed.
        if (ok && ::renameat(parent, partName.c_str(), parent, fileName.c_str()) != 0) ok = false;
        if (!ok) {
            ::unlinkat(parent, partName.c_str(), 0);
            Fail(name);
            // A cancelled or over-total entry is still listed in `failed` before the walk stops.
            return stop ? EntryResult::kStop : EntryResult::kFailed;
        }
        ++result_.filesWritten;
        return EntryResult::kWritten;
    }

private:
    EntryResult Fail(const std::string& name) {
        result_.failed.push_back(name);
        return EntryResult::kFailed;
    }

    unzFile zip_;
    int destFd_;
    const ZipLimits& limits_;
    const std::atomic<bool>* cancel_;
    ZipExtractResult& result_;
    std::vector<char> buffer_;
    uint64_t totalBytes_ = 0;
};

}  // namespace

// "a\b/c" gives {"a","b","c"} and "a/b/" gives {"a","b",""}; "a//b", "./a", "C:x" and "/a" give an
// empty list.
std::vector<std::string> SplitZipEntryName(std::string_view name) {
    if (name.empty() || name.find(':') != std::string_view::npos) return {};
    if (name.front() == '/' || name.front() == '\\') return {};
    std::vector<std::string> segments;
    std::string current;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            segments.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    segments.push_back(std::move(current));
    // Only the last segment may be empty: it marks a folder entry.
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string& s = segments[i];
        const bool last = i + 1 == segments.size();
        if ((s.empty() && (!last || segments.size() == 1)) || s == "." || s == ".." || s.size() > kMaxSegmentBytes) {
            return {};
        }
    }
    return segments;
}

ZipExtractResult ExtractZipToFolder(std::string_view zipPath, std::string_view destFolder, const ZipLimits& limits,
                                    const std::atomic<bool>* cancel) {
    ZipExtractResult result;
    const std::string zipText(zipPath);
    const std::string destText(destFolder);
    // A NUL inside either path would cut the C string that open and unzOpen64 receive, so such
    // paths end the call with `opened` false.
    if (zipText.find('\0') != std::string::npos || destText.empty() || destText.find('\0') != std::string::npos) {
        return result;
    }
    // This descriptor is the root for every openat and is declared before the extractor, so it
    // stays open for the whole walk.
    Descriptor dest(::open(destText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dest.Valid()) return result;
    unzFile zip = unzOpen64(zipText.c_str());
    if (zip == nullptr) return result;
    result.opened = true;

    Extractor extractor(zip, dest.Get(), limits, cancel, result);
    std::vector<char> rawName(kNameBufferBytes + 1);
    uint32_t entries = 0;
    int step = unzGoToFirstFile(zip);
    bool stopped = false;
    while (step == UNZ_OK) {
        // Entries are counted before their names are checked, so skipped entries count against
        // maxEntries too; with the default of 65536 it is the 65537th entry that stops the walk.
        if (++entries > limits.maxEntries || extractor.Cancelled()) {
            stopped = true;
            break;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, rawName.data(), kNameBufferBytes, nullptr, 0, nullptr, 0) != UNZ_OK) {
            stopped = true;
            break;
        }
        rawName[kNameBufferBytes] = '\0';
        const std::string name = DecodeName(rawName.data(), info.flag);
        // A name cut by the buffer or by a NUL byte names something else than the archive says.
        const bool whole = info.size_filename <= kNameBufferBytes && std::strlen(rawName.data()) == info.size_filename;
        const std::vector<std::string> segments = whole ? SplitZipEntryName(name) : std::vector<std::string>{};
        if (segments.empty() || IsSymlinkEntry(info)) {
            result.skipped.push_back(name);
        } else if (extractor.Unpack(name, segments) == EntryResult::kStop) {
            stopped = true;
            break;
        }
        step = unzGoToNextFile(zip);
    }
    // Leaving the loop with any status other than end-of-list means the archive's central
    // directory could not be walked to its end.
    if (!stopped && step != UNZ_END_OF_LIST_OF_FILE) stopped = true;
    result.complete = !stopped;
    unzClose(zip);
    // Runs after every walk, partial ones included, since even a stopped walk may have created
    // folders and files.
    NotifyFolderChanged(destText, true);
    return result;
}

}  // namespace kit
