// The plain-file table of stream operations: files and folder searches on disk, with paths
// resolved by the one path resolver.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files/file_read.h"
#include "platform/files/fs.h"
#include "platform/files/name_fold.h"
#include "platform/files/path_resolver.h"

namespace kit {
namespace {

class PlainFileStream final : public FileStream {
public:
    explicit PlainFileStream(int fd) : fd_(fd) {}
    PlainFileStream(const PlainFileStream&) = delete;
    PlainFileStream& operator=(const PlainFileStream&) = delete;
    ~PlainFileStream() override { ::close(fd_); }

    int64_t Size() const override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    }

    int64_t Tell() const override { return position_; }

    bool Seek(int64_t offset, int origin) override {
        const int64_t size = Size();
        int64_t base = 0;
        if (origin == kSeekSet) base = 0;
        else if (origin == kSeekCur) base = position_;
        else if (origin == kSeekEnd) base = size;
        else return false;
        int64_t target = 0;
        if (__builtin_add_overflow(base, offset, &target)) target = offset > 0 ? size : 0;
        position_ = std::clamp<int64_t>(target, 0, size);
        atEnd_ = false;
        return true;
    }

    size_t Read(void* out, size_t bytes) override {
        if (bytes == 0) return 0;
        auto* dest = static_cast<unsigned char*>(out);
        size_t total = 0;
        // pread keeps no position in the descriptor, so the stream's own position is the
        // only one there is.
        while (total < bytes) {
            const ssize_t n = ::pread(fd_, dest + total, bytes - total, position_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            total += static_cast<size_t>(n);
            position_ += n;
        }
        atEnd_ = total == 0;
        return total;
    }

    bool AtEnd() const override { return atEnd_; }

private:
    int fd_;
    int64_t position_ = 0;
    bool atEnd_ = false;
};

FileDate ToFileDate(const struct statx_timestamp& ts) {
    const time_t seconds = static_cast<time_t>(ts.tv_sec);
    struct tm local {};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    return FileDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min,         local.tm_sec,     static_cast<int>(ts.tv_nsec / 1'000'000)};
}

// Fills the record of one entry of the folder `dirFd`; false when it vanished meanwhile.
bool DescribeEntry(int dirFd, const std::string& name, FileFindInfo& info) {
    struct statx sx {};
    if (::statx(dirFd, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    info.name = name;
    info.isFolder = S_ISDIR(sx.stx_mode);
    info.size = info.isFolder ? 0 : static_cast<int64_t>(sx.stx_size);
    info.lastWriteTime = ToFileDate(sx.stx_mtime);
    // Not every file system records a creation time; the last-write time stands in for it.
    info.creationTime = (sx.stx_mask & STATX_BTIME) ? ToFileDate(sx.stx_btime) : info.lastWriteTime;
    return true;
}

// The matches are collected at the start: a folder search is short-lived, and the player
// does not write into a folder while it searches it.
class PlainFileSearch final : public FileSearch {
public:
    explicit PlainFileSearch(std::vector<FileFindInfo> matches) : matches_(std::move(matches)) {}

    bool Next(FileFindInfo& out) override {
        if (next_ >= matches_.size()) return false;
        out = std::move(matches_[next_++]);
        return true;
    }

private:
    std::vector<FileFindInfo> matches_;
    size_t next_ = 0;
};

class PlainFileStreamTableImpl final : public FileStreamTable {
public:
    std::unique_ptr<FileStream> Open(std::string_view path) override {
        const std::optional<std::string> resolved = ResolveDataPath(path);
        if (!resolved) return nullptr;
        // Non-blocking, so that a FIFO placed among the data cannot hang the player; anything
        // but a regular file is refused.
        const int fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PlainFileStream>(fd);
    }

    std::unique_ptr<FileSearch> Find(std::string_view pattern) override {
        const size_t slash = pattern.find_last_of("/\\");
        const std::string_view namePattern =
            slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
        if (namePattern.empty()) return nullptr;
        const std::optional<std::string> folder =
            ResolveDataPath(slash == std::string_view::npos ? std::string_view()
                                                            : pattern.substr(0, slash + 1));
        if (!folder) return nullptr;
        const std::optional<std::vector<FolderEntry>> entries = ListFolder(*folder);
        if (!entries) return nullptr;

        std::vector<std::string> names;
        for (const FolderEntry& e : *entries) {
            if (MatchNamePattern(namePattern, e.name)) names.push_back(e.name);
        }
        // Sorted as the Windows file system lists a folder, without regard to case, so that
        // callers that let a later match override an earlier one behave the same on every run.
        std::vector<std::pair<std::string, std::string>> keyed;
        keyed.reserve(names.size());
        for (std::string& n : names) keyed.emplace_back(FoldName(n), std::move(n));
        std::sort(keyed.begin(), keyed.end());
        names.clear();
        // Like the Windows search, a folder other than the root lists itself and its parent
        // first, where the pattern matches them.
        if (*folder != "/") {
            for (const char* pseudo : {".", ".."}) {
                if (MatchNamePattern(namePattern, pseudo)) names.emplace_back(pseudo);
            }
        }
        for (auto& [folded, name] : keyed) names.push_back(std::move(name));

        const int dirFd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) return nullptr;
        std::vector<FileFindInfo> matches;
        matches.reserve(names.size());
        for (const std::string& name : names) {
            FileFindInfo info;
            if (DescribeEntry(dirFd, name, info)) matches.push_back(std::move(info));
        }
        ::close(dirFd);
        return std::make_unique<PlainFileSearch>(std::move(matches));
    }
};

}  // namespace

std::shared_ptr<FileStreamTable> MakePlainFileStreamTable() {
    return std::make_shared<PlainFileStreamTableImpl>();
}

}  // namespace kit
