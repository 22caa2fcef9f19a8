#pragma once
// A file created afresh and written once, for files that come from outside (downloads): it is
// created only where nothing exists yet, never through a symbolic link, and it is moved into
// place with a rename that does not follow a link either.
//
// Thread-safe (each object on one thread at a time); the resolver's folder cache is dropped
// for the folders changed.
#include <string>
#include <string_view>

namespace kit {

class NewFile {
public:
    NewFile() = default;
    ~NewFile();  // closes, keeps the file
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates `path` (mode 0644) for writing. False when anything exists at that name, a link
    // included, or the file cannot be created.
    bool Create(std::string_view path);
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(std::string_view bytes);
    // Flushes the file to disk and closes it; false when that or an earlier write failed.
    bool Finish();

private:
    int fd_ = -1;
    bool failed_ = false;
    std::string path_;
};

// Renames the file `from` to `to` in one step, replacing a file of that name; a symbolic link
// at `to` is replaced itself, never followed. A folder at `to` is never replaced (false).
bool RenameReplacingFile(std::string_view from, std::string_view to);

}  // namespace kit
