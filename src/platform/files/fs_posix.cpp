// POSIX glue of the file services (fs.h).
#include "platform/files/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/files/path_resolver.h"

namespace kit {
namespace {

// A host path as a C string. A path with an embedded NUL would be cut short by every system
// call and so name something else: it names nothing.
std::optional<std::string> CPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(path);
}

// The folder that holds `path` ("." for a bare name), for cache invalidation and fsync.
std::string ParentFolder(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Strips trailing slashes first, except a lone "/". Worked cases: "/a/b/" becomes "/a/b" and
    // gives "/a"; "/x" has its slash at 0 and gives "/"; "save.dat" has no slash and gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // write may accept fewer bytes than asked, so the loop resumes after each partial write. An
    // EINTR is retried; any other error gives false. A size of 0 returns true without calling
    // write.
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CloseChecked(int fd) {
    // On Linux the descriptor is released even when close reports EINTR; never retry.
    return ::close(fd) == 0;
}

void SyncFolder(const std::string& folder) {
    // Failures to open or fsync the folder are ignored: the new content is already in place, and
    // only the durability of its name is at stake.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // durability of the rename; the content itself was already synced
    ::close(fd);
}

// A temporary file beside its target that becomes the target on Commit, or vanishes.
class ReplacingWriter {
public:
    ReplacingWriter() = default;
    ReplacingWriter(const ReplacingWriter&) = delete;
    ReplacingWriter& operator=(const ReplacingWriter&) = delete;
    // The destructor runs after a failed or skipped Commit. It closes a descriptor still open and
    // unlinks the temporary file, which stays named in tempPath_ until a rename succeeds. It then
    // drops the parent's cached listing, because the temporary file was visible there for a while.
    ~ReplacingWriter() {
        if (fd_ >= 0) ::close(fd_);
        if (!tempPath_.empty()) {
            ::unlink(tempPath_.c_str());
            NotifyFolderChanged(ParentFolder(target_));
        }
    }

    bool Open(std::string_view target) {
        const std::optional<std::string> c = CPath(target);
        // A target ending in "/" names a folder, and no file can be written over it.
        if (!c || c->back() == '/') return false;
        target_ = *c;
        // The counter is shared by every writer in the process, and the pid keeps names apart
        // between processes. For example, target "/s/a.dat" with pid 42 and counter 7 gives
        // "/s/a.dat.tmp42-7". O_EXCL never opens an existing file: EEXIST moves on to the next
        // number, for at most 100 tries, and any other error gives up.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temp = target_ + ".tmp" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1));
            fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                tempPath_ = std::move(temp);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    bool Write(const void* data, size_t size) {
        if (fd_ < 0 || !WriteAll(fd_, data, size)) return false;
        // The byte count is kept so that Commit can compare it with the size the file system
        // reports.
        written_ += size;
        return true;
    }

    bool Commit() {
        if (fd_ < 0) return false;
        struct stat st {};
        // A size mismatch means a short or altered file, so it is neither synced nor renamed.
        // fsync comes before rename so that the content is on disk before it replaces the old
        // file. The descriptor is closed on every path and reset to -1, so the destructor never
        // closes it twice.
        const bool sizeOk = ::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) == written_;
        const bool synced = sizeOk && ::fsync(fd_) == 0;
        const bool closed = CloseChecked(fd_);
        fd_ = -1;
        if (!synced || !closed) return false;
        if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return false;
        // Cleared only after a successful rename, so that the destructor does not unlink what is
        // now the target.
        tempPath_.clear();
        const std::string parent = ParentFolder(target_);
        SyncFolder(parent);
        NotifyFolderChanged(parent);
        return true;
    }

private:
    std::string target_;
    std::string tempPath_;  // set while the temporary file exists
    int fd_ = -1;
    uint64_t written_ = 0;
};

bool StatPath(std::string_view path, struct stat& st) {
    const std::optional<std::string> c = CPath(path);
    return c && ::stat(c->c_str(), &st) == 0;
}

}  // namespace

bool PathExists(std::string_view path) {
    struct stat st {};
    return StatPath(path, st);
}

bool FileExists(std::string_view path) {
    struct stat st {};
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool IsFolder(std::string_view path) {
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

FolderState CheckFolder(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::optional<std::string> c = CPath(path);
    if (!c) return FolderState::kMissing;
    struct stat st {};
    // EACCES means some folder on the way denies search permission. Every other stat error, such
    // as ENOENT or ENOTDIR, counts as missing.
    if (::stat(c->c_str(), &st) != 0) return errno == EACCES ? FolderState::kDenied : FolderState::kMissing;
    if (!S_ISDIR(st.st_mode)) return FolderState::kNotFolder;
    // Listing needs read and entering needs search permission; root is granted both.
    if (::access(c->c_str(), R_OK | X_OK) != 0) return FolderState::kDenied;
    return FolderState::kReadable;
}

bool IsSymlink(std::string_view path) {
    const std::optional<std::string> c = CPath(path);
    struct stat st {};
    // lstat does not follow the link, so a dangling link still counts.
    return c && ::lstat(c->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> RealPath(std::string_view path) {
    const std::optional<std::string> c = CPath(path);
    if (!c) return std::nullopt;
    // realpath called with a null buffer returns storage from malloc; the unique_ptr frees it on
    // every return path.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(c->c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

std::string CurrentFolder() {
    // Starts at PATH_MAX and doubles on ERANGE, for up to 8 tries. The string is then cut at the
    // first NUL. Any other error, or running out of tries, gives "/".
    std::string buffer(PATH_MAX, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) break;
        buffer.resize(buffer.size() * 2);
    }
    return "/";
}

std::optional<std::string> ExecutablePath() {
    std::string buffer(PATH_MAX, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        // readlink neither NUL-terminates nor reports truncation. A count equal to the buffer size
        // may therefore be cut short. For example, 4096 bytes read into a 4096-byte buffer leads
        // to a retry with 8192.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // possibly cut short: try a larger buffer
    }
    return std::nullopt;
}

std::optional<std::vector<FolderEntry>> ListFolder(std::string_view path) {
    const std::optional<std::string> c = CPath(path);
    if (!c) return std::nullopt;
    DIR* dir = ::opendir(c->c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<FolderEntry> entries;
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = e->d_type == DT_DIR;
        bool isLink = e->d_type == DT_LNK;
        // Some file systems report DT_UNKNOWN, so the entry is examined with fstatat relative to
        // the open folder, without following links. If that fstatat fails, st stays zeroed and the
        // entry counts as neither link nor folder.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isLink = ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            isFolder = !isLink && S_ISDIR(st.st_mode);
        }
        // A link is examined again, this time following it; a dangling link gives isFolder false.
        if (isLink) {
            struct stat st {};
            isFolder = ::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::string(name), isFolder, isLink});
    }
    ::closedir(dir);
    return entries;
}

bool CreateFolder(std::string_view path) {
    const std::optional<std::string> c = CPath(path);
    if (!c) return false;
    // The 0777 mode is reduced by the umask. The cached listing is dropped only when mkdir created
    // the folder. An existing non-folder at the path gives false.
    if (::mkdir(c->c_str(), 0777) == 0) {
        NotifyFolderChanged(ParentFolder(*c));
        return true;
    }
    return errno == EEXIST && IsFolder(*c);
}

bool RemoveFile(std::string_view path) {
    const std::optional<std::string> c = CPath(path);
    if (!c || ::unlink(c->c_str()) != 0) return false;
    NotifyFolderChanged(ParentFolder(*c));
    return true;
}

bool RemoveEmptyFolder(std::string_view path) {
    const std::optional<std::string> c = CPath(path);
    if (!c || ::rmdir(c->c_str()) != 0) return false;
    // Both the removed folder itself and its parent are passed to NotifyFolderChanged.
    NotifyFolderChanged(*c, true);
    NotifyFolderChanged(ParentFolder(*c));
    return true;
}

bool RenameNoReplace(std::string_view from, std::string_view to) {
    const std::optional<std::string> src = CPath(from);
    const std::optional<std::string> dst = CPath(to);
    if (!src || !dst) return false;
    // EINVAL, ENOSYS and EOPNOTSUPP are taken to mean the no-replace rename is unavailable. Any
    // other failure, including EEXIST for an existing target, ends in false at the check below.
    bool done = ::renameat2(AT_FDCWD, src->c_str(), AT_FDCWD, dst->c_str(), RENAME_NOREPLACE) == 0;
    if (!done && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // The file system has no no-replace rename. A hard link fails when the target exists,
        // which gives the same guarantee for files; folders cannot be linked.
        struct stat st {};
        if (::lstat(src->c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
            struct stat target {};
            // The folder fallback goes ahead only when lstat fails with ENOENT. A target that
            // exists, or any other lstat error, refuses the rename.
            if (::lstat(dst->c_str(), &target) == 0 || errno != ENOENT) return false;
            done = ::rename(src->c_str(), dst->c_str()) == 0;
        } else {
            // link fails when dst exists, which keeps the no-replace rule. After a successful
            // link, src and dst name the same file until src is unlinked.
            if (::link(src->c_str(), dst->c_str()) != 0) return false;
            if (::unlink(src->c_str()) != 0) {
                ::unlink(dst->c_str());  // leave no second name behind
                return false;
            }
            done = true;
        }
    }
    if (!done) return false;
    // src itself is passed too, since it may have been a folder, and both parents are passed
    // because either listing changed.
    NotifyFolderChanged(*src, true);
    NotifyFolderChanged(ParentFolder(*src));
    NotifyFolderChanged(ParentFolder(*dst));
    return true;
}

bool WriteWholeFile(std::string_view path, std::span<const std::byte> bytes) {
    ReplacingWriter writer;
    // The steps short-circuit: after any failure, the writer's destructor removes the temporary
    // file and the target keeps its old content.
    return writer.Open(path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}

bool WriteWholeFile(std::string_view path, std::string_view bytes) {
    return WriteWholeFile(path, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    // The reserve allows one added CR for every 16 bytes; more line ends only cause a
    // reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // The check looks at the input, not the output. For example, "a\nb\r\nc" becomes
        // "a\r\nb\r\nc", and a leading "\n" becomes "\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

bool WriteTextFileCrLf(std::string_view path, std::string_view text) {
    return WriteWholeFile(path, ToCrLf(text));
}

bool AppendTextFileCrLf(std::string_view path, std::string_view text) {
    const std::optional<std::string> c = CPath(path);
    if (!c) return false;
    // Checked before the open, so that the cached listing is dropped only when this open creates
    // the file.
    const bool existed = PathExists(*c);
    const int fd = ::open(c->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (!existed) NotifyFolderChanged(ParentFolder(*c));
    const std::string converted = ToCrLf(text);
    // The descriptor is closed even after a failed write; both results decide the return value.
    const bool written = WriteAll(fd, converted.data(), converted.size());
    const bool closed = CloseChecked(fd);
    return written && closed;
}

bool CopyFile(std::string_view from, std::string_view to) {
    const std::optional<std::string> src = CPath(from);
    if (!src) return false;
    // Non-blocking open so that a FIFO in the way cannot hang the player; it is refused below.
    const int in = ::open(src->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st {};
    // Anything other than a regular file is refused, and the writer is then never opened.
    // O_NONBLOCK has no effect on reads from a regular file.
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    ReplacingWriter writer;
    ok = ok && writer.Open(to);
    std::vector<unsigned char> buffer(64 * 1024);
    // EINTR is retried, a count of 0 ends the copy, and an error clears ok. With ok false, Commit
    // is skipped and the writer's destructor removes the temporary file.
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = writer.Write(buffer.data(), static_cast<size_t>(n));
    }
    ::close(in);
    return ok && writer.Commit();
}

uint64_t FileWriteTime(std::string_view path) {
    struct stat st {};
    if (!StatPath(path, st)) return 0;
    // A time of 0 seconds and 0 nanoseconds gives (0 + 11644473600) × 10,000,000 =
    // 116444736000000000 ticks.
    return UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
}

std::optional<uint64_t> FreeDiskSpaceBytes(std::string_view path) {
    const std::optional<std::string> c = CPath(path);
    struct statvfs vfs {};
    if (!c || ::statvfs(c->c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts the blocks free to unprivileged processes; multiplied by the fragment size,
    // it gives bytes.
    return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

}  // namespace kit
