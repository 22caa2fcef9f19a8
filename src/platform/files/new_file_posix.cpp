// POSIX glue of the newly created files (new_file.h).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files/new_file.h"
#include "platform/files/path_resolver.h"

namespace kit {
namespace {

// An embedded NUL is refused because c_str() would cut the path short at that byte.
bool UsablePath(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

// Examples: "a/b.txt" gives "a", "/x" gives "/", and "x" gives ".".
std::string ParentFolder(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The moved-from object is left with fd_ -1, so its destructor closes nothing.
NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), failed_(other.failed_), path_(std::move(other.path_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        failed_ = other.failed_;
        path_ = std::move(other.path_);
    }
    return *this;
}

bool NewFile::Create(std::string_view path) {
    // An object that already holds a file refuses a second Create.
    if (fd_ >= 0 || !UsablePath(path)) return false;
    path_ = std::string(path);
    // With O_EXCL, a dangling link at path also makes the open fail. O_NOFOLLOW refuses a link as
    // the last component.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    failed_ = false;
    // The parent's cached listing is dropped so the resolver can find the new name.
    if (fd_ >= 0) NotifyFolderChanged(ParentFolder(path_));
    return fd_ >= 0;
}

bool NewFile::Write(std::string_view bytes) {
    // After one failed write, every later write is refused, and Finish reports the failure.
    if (fd_ < 0 || failed_) return false;
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        // A short write loops on the rest of the bytes; EINTR retries the same write.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool NewFile::Finish() {
    if (fd_ < 0) return false;
    // The && skips fsync once a write has failed, but close on the next line always runs.
    bool ok = !failed_ && ::fsync(fd_) == 0;
    // On Linux the descriptor is released even when close reports an error; never retry.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
}

bool RenameReplacingFile(std::string_view from, std::string_view to) {
    if (!UsablePath(from) || !UsablePath(to)) return false;
    const std::string target(to);
    struct stat st {};
    // lstat inspects a link at the target itself, so a link to a folder does not count as a folder
    // here.
    if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    const std::string source(from);
    if (::rename(source.c_str(), target.c_str()) != 0) return false;
    // rename changes both the source folder and the target folder, so both listings are dropped.
    NotifyFolderChanged(ParentFolder(source));
    NotifyFolderChanged(ParentFolder(target));
    return true;
}

}  // namespace kit
