#pragma once
// `Archive`: one open `.ruvo` archive. It holds the decoded table block, finds files and folders
// by their paths inside the archive, and reads a file's bytes, undoing the conversion and the
// LZ and Huffman stages.
//
// An archive is outside input. Opening checks everything a later lookup or read relies on: the
// header, the table block's size against the file, every offset, count, name and parent link of
// the folders reachable from the root (the walk cannot loop, and no two folders list the same
// entries), and every file's stored bytes against the file and its sizes against its coding. A
// damaged archive is refused with a reason, so that the caller can serve the plain files instead;
// a stored file whose code turns out damaged is refused when it is read.
//
// Sources: the whole archive in memory (owned, or a caller's image used in place) or the archive
// file on disk through the kit's plain-file stream. An encrypted archive in memory is converted
// in place once, at open, so that reads copy plain bytes; one on disk converts on every read.
//
// Threads: lookups and reads of an archive in memory may run on any number of threads; reads
// from disk take the archive's own lock around each positioned read.
//
// The key string is a secret of the game: it is kept only to make file keys, never logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_header.h"
#include "archive/archive_key.h"

namespace kit {
class FileStream;
}

// Why an archive was not opened.
enum class ArchiveOpenError {
    kNone,
    kCannotRead,          // the file cannot be opened or read
    kNotAnArchive,        // shorter than the header, or no "DX" magic
    kUnsupportedVersion,  // a header version other than 8
    kProtectedFormat,     // a protected format that this player cannot read (no conversion for it)
    kDamagedTable,        // the table block lies outside the file or does not decode to headSize bytes
    kDamagedDirectory,    // an offset, count, name or parent link of the tables is out of place
    kDamagedFileData,     // a file's stored bytes lie outside the file, or its sizes do not fit its coding
};

// Converts stored bytes of a protected format in place; the first byte has key position
// `position` (the same positions as the 7-byte key uses).
using ArchiveConversion = std::function<void(std::span<uint8_t> bytes, uint64_t position)>;

// The hooks through which the protected formats (format versions 331-999 and from 1010) plug
// into the opener. Without them an archive of a protected format is refused (kProtectedFormat).
struct ArchiveProtectionHooks {
    // Whether a header without the "DX" magic and version 8 opens all the same (the disguised
    // header of a protected image).
    std::function<bool(std::span<const uint8_t, archive::kHeaderBytes> header)> acceptsDisguisedHeader{};
    // The conversion of an archive of a protected format with this header (its key tables from
    // the reserved bytes); an empty function when none can be made.
    std::function<ArchiveConversion(const ArchiveHeader& header)> conversionFor{};
};

struct ArchiveOpenOptions {
    // The archive's key string; cut to archive::kKeyStringMaxBytes. Empty: the default key string.
    std::string_view keyString{};
    // The protected formats' hooks; may be null.
    const ArchiveProtectionHooks* protection = nullptr;
};

// A folder of an open archive.
struct ArchiveFolder {
    uint64_t offset = 0;  // of its ArchiveDirectory in the directory table; 0 is the root
    ArchiveDirectory record;

    bool IsRoot() const { return offset == 0; }
};

// A file or folder of an open archive, as a lookup or a listing found it.
struct ArchiveEntry {
    uint64_t offset = 0;        // of its ArchiveFileEntry in the file-entry table
    uint64_t folderOffset = 0;  // the ArchiveDirectory that lists it
    ArchiveFileEntry record;
    std::string name;           // as written, in the archive's code page
    // Files: where the stored bytes lie in the archive file (data-area start + data offset),
    // and how many there are.
    uint64_t storedOffset = 0;
    uint64_t storedSize = 0;
    // Files of an encrypted plain-format archive read from disk: the file's own key.
    ArchiveKey key{};

    bool IsFolder() const { return record.IsFolder(); }
    // Whether the stored bytes are LZ- or Huffman-coded (read whole with ReadEntry).
    bool Compressed() const { return record.LzCoded() || record.HuffmanCoded(); }
    uint64_t DataSize() const { return record.dataSize; }
};

class Archive {
public:
    // The whole archive in memory, owned by the archive.
    static std::optional<Archive> OpenImage(std::vector<uint8_t> image, const ArchiveOpenOptions& options = {},
                                            ArchiveOpenError* error = nullptr);
    // A caller's image, used in place (not copied; converted in place when encrypted); the caller
    // keeps it alive while the archive is open. Its names are read in code page 932 whatever the
    // header says.
    static std::optional<Archive> OpenBorrowedImage(std::span<uint8_t> image, const ArchiveOpenOptions& options = {},
                                                    ArchiveOpenError* error = nullptr);
    // The archive file with its data left on disk; the archive keeps the stream.
    static std::optional<Archive> OpenStream(std::unique_ptr<kit::FileStream> file,
                                             const ArchiveOpenOptions& options = {},
                                             ArchiveOpenError* error = nullptr);
    // The archive file at `path` (a data path, or absolute), read whole into memory (`whole`) or
    // left on disk.
    static std::optional<Archive> OpenFile(std::string_view path, bool whole, const ArchiveOpenOptions& options = {},
                                           ArchiveOpenError* error = nullptr);

    Archive(Archive&&) = default;
    Archive& operator=(Archive&&) = default;
    ~Archive();

    const ArchiveHeader& Header() const { return header_; }
    // The code page the names are read in.
    uint32_t CodePage() const { return codePage_; }
    // The whole archive when it is held in memory (with plain stored bytes); empty otherwise.
    std::span<const uint8_t> Image() const { return image_; }
    uint64_t FileSize() const { return fileSize_; }

    ArchiveFolder Root() const;
    // The folder at a path inside the archive (names in the archive's code page, "\" or "/"
    // between them; "." stays, ".." goes to the parent, a separator where a name would start
    // goes to the root; "" is the root). nullopt when a name is not found or ".." leaves the root.
    std::optional<ArchiveFolder> FindFolder(std::string_view path) const;
    // The file (never a folder) at a path inside the archive; its folder part as FindFolder.
    std::optional<ArchiveEntry> FindEntry(std::string_view path) const;
    // Entry `index` of a folder, in table order; nullopt past the last.
    std::optional<ArchiveEntry> EntryAt(const ArchiveFolder& folder, uint64_t index) const;
    // The folder that a folder entry stands for.
    std::optional<ArchiveFolder> FolderOf(const ArchiveEntry& entry) const;
    // The parent of a folder; nullopt for the root.
    std::optional<ArchiveFolder> ParentOf(const ArchiveFolder& folder) const;

    // Reads a whole file: `out` must have exactly its dataSize bytes. False for a folder, another
    // size, a failed read or damaged code.
    bool ReadEntry(const ArchiveEntry& entry, std::span<uint8_t> out) const;
    // Reads the bytes of a file that is not compressed from `offset` on: the count read, at most
    // out.size() and what is left of the file; 0 for compressed files and folders.
    size_t ReadRange(const ArchiveEntry& entry, uint64_t offset, std::span<uint8_t> out) const;

private:
    Archive();

    static std::optional<Archive> Open(Archive archive, const ArchiveOpenOptions& options, ArchiveOpenError* error);
    ArchiveOpenError OpenTables(const ArchiveOpenOptions& options,
                                std::span<const uint8_t, archive::kHeaderBytes> headerBytes);
    ArchiveOpenError LoadTableBlock();
    ArchiveOpenError CheckTree();

    bool ReadAt(uint64_t offset, std::span<uint8_t> out) const;
    void Convert(std::span<uint8_t> bytes, uint64_t position, const ArchiveKey& fileKey) const;

    // The records of the table block, bounds-checked.
    struct Name {
        uint32_t length = 0;
        uint16_t check = 0;
        std::span<const uint8_t> upper;    // 4 x length bytes
        std::span<const uint8_t> written;  // 4 x length bytes
    };
    std::optional<ArchiveDirectory> DirectoryAt(uint64_t offset) const;
    std::optional<ArchiveFileEntry> FileEntryAt(uint64_t offset) const;
    std::optional<Name> NameAt(uint64_t offset) const;
    std::optional<ArchiveFolder> FolderAt(uint64_t offset) const;
    // The stored bytes of a file: offset and size, checked against the file and the coding.
    bool StoredRange(const ArchiveFileEntry& record, uint64_t& offset, uint64_t& size) const;
    std::optional<ArchiveEntry> MakeEntry(uint64_t folderOffset, uint64_t entryOffset) const;
    ArchiveKey FileKeyOf(const ArchiveEntry& entry, std::span<const uint8_t> upperName) const;
    std::optional<ArchiveEntry> FindChild(const ArchiveFolder& folder, std::string_view name, bool wantFolder) const;

    ArchiveHeader header_;
    uint32_t codePage_ = 0;
    uint64_t fileSize_ = 0;
    std::vector<uint8_t> ownedImage_;
    std::span<uint8_t> image_;  // the owned or borrowed image; empty when on disk
    bool borrowed_ = false;
    std::unique_ptr<kit::FileStream> file_;
    std::unique_ptr<std::mutex> fileLock_;
    std::vector<uint8_t> table_;  // the decoded table block
    std::string keyString_;
    ArchiveKey key_{};
    ArchiveConversion conversion_;  // set for the protected formats
};
