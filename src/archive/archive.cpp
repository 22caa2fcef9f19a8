/*
 * Opens an archive from an owned image, a borrowed image or a file stream, checks its header and
 * folder tree once, and then serves lookups and reads from the checked tables. Open reads the
 * header. OpenTables chooses the conversion and the key. LoadTableBlock reads the table block into
 * table_, decompressing it when needed. CheckTree then walks every folder reachable from the root
 * and rejects shared entry ranges and repeated folders. For an encrypted in-memory archive,
 * CheckTree converts every stored file in place, borrowed bytes included, so later reads from
 * image_ are plain. Stream archives convert on each read instead.
 */
#include "archive/archive.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

#include "archive/archive_huffman.h"
#include "archive/archive_lz.h"
#include "archive/archive_names.h"
#include "platform/files/file_read.h"

namespace {

using archive::kNone;

// a + b, or nullopt when it does not fit in 64 bits.
std::optional<uint64_t> Add(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    // On overflow the builtin returns true, so for example UINT64_MAX + 1 gives nullopt rather
    // than a wrapped 0.
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// Whether [offset, offset + size) lies within [0, limit).
bool Within(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

// Whether `decoded` bytes can come out of `encoded` bytes that expand at most `factor` times.
bool CanExpandTo(uint64_t encoded, uint64_t factor, uint64_t decoded) {
    // When encoded * factor would not fit in 64 bits, any decoded size passes. Otherwise the
    // product is a hard limit: encoded 10 with factor 8 allows at most 80 decoded bytes.
    return encoded >= UINT64_MAX / factor || decoded <= encoded * factor;
}

// The view borrows `bytes` without copying, so it is valid only as long as they are.
std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A stored file to convert in place once the whole archive has been checked.
struct PendingConversion {
    uint64_t offset;
    uint64_t size;
    // Passed to Convert as the stream position; CheckTree fills it with the entry's dataSize.
    uint64_t position;
    // Left zero-initialised when a conversion hook is set, since Convert then ignores it.
    ArchiveKey key;
};

}  // namespace

Archive::Archive() = default;
Archive::~Archive() = default;

std::optional<Archive> Archive::OpenImage(std::vector<uint8_t> image, const ArchiveOpenOptions& options,
                                          ArchiveOpenError* error) {
    Archive archive;
    archive.ownedImage_ = std::move(image);
    // Because image_ is non-empty, ReadAt copies from memory and CheckTree converts encrypted
    // files in place.
    archive.image_ = archive.ownedImage_;
    archive.fileSize_ = archive.ownedImage_.size();
    return Open(std::move(archive), options, error);
}

std::optional<Archive> Archive::OpenBorrowedImage(std::span<uint8_t> image, const ArchiveOpenOptions& options,
                                                  ArchiveOpenError* error) {
    Archive archive;
    archive.image_ = image;
    // With borrowed_ set, OpenTables uses the default code page rather than the one in the header.
    archive.borrowed_ = true;
    archive.fileSize_ = image.size();
    return Open(std::move(archive), options, error);
}

std::optional<Archive> Archive::OpenStream(std::unique_ptr<kit::FileStream> file, const ArchiveOpenOptions& options,
                                           ArchiveOpenError* error) {
    // A negative Size means the stream cannot report its length; nothing can be bounded without
    // it.
    if (file == nullptr || file->Size() < 0) {
        if (error != nullptr) *error = ArchiveOpenError::kCannotRead;
        return std::nullopt;
    }
    Archive archive;
    archive.fileSize_ = static_cast<uint64_t>(file->Size());
    archive.file_ = std::move(file);
    // ReadAt holds this lock across each seek-and-read pair, because the stream has a single
    // position. The mutex sits behind a pointer so the Archive can still be moved.
    archive.fileLock_ = std::make_unique<std::mutex>();
    return Open(std::move(archive), options, error);
}

std::optional<Archive> Archive::OpenFile(std::string_view path, bool whole, const ArchiveOpenOptions& options,
                                         ArchiveOpenError* error) {
    std::unique_ptr<kit::FileStream> file = kit::PlainFileStreamTable()->Open(path);
    if (file == nullptr) {
        if (error != nullptr) *error = ArchiveOpenError::kCannotRead;
        return std::nullopt;
    }
    if (!whole) return OpenStream(std::move(file), options, error);

    const int64_t size = file->Size();
    // Clamping to zero keeps a negative size from being cast into a huge allocation before the
    // check below rejects it.
    std::vector<uint8_t> image(static_cast<size_t>(std::max<int64_t>(size, 0)));
    // A short read is treated like a failed one.
    if (size < 0 || file->Read(image.data(), image.size()) != image.size()) {
        if (error != nullptr) *error = ArchiveOpenError::kCannotRead;
        return std::nullopt;
    }
    return OpenImage(std::move(image), options, error);
}

std::optional<Archive> Archive::Open(Archive archive, const ArchiveOpenOptions& options, ArchiveOpenError* error) {
    std::array<uint8_t, archive::kHeaderBytes> headerBytes{};
    ArchiveOpenError result = ArchiveOpenError::kNotAnArchive;
    // A file shorter than the header stays kNotAnArchive without any read.
    if (archive.fileSize_ >= archive::kHeaderBytes) {
        result = archive.ReadAt(0, headerBytes) ? archive.OpenTables(options, headerBytes) : ArchiveOpenError::kCannotRead;
    }
    if (error != nullptr) *error = result;
    // The archive is handed back only when every check returned kNone; the error code is written
    // either way.
    if (result != ArchiveOpenError::kNone) return std::nullopt;
    return std::optional<Archive>(std::move(archive));
}

ArchiveOpenError Archive::OpenTables(const ArchiveOpenOptions& options,
                                     std::span<const uint8_t, archive::kHeaderBytes> headerBytes) {
    header_ = ArchiveHeader::Parse(headerBytes);
    const ArchiveProtectionHooks* hooks = options.protection;
    // A hook may accept a header without the usual magic and version; without it, such a header is
    // rejected.
    if (!header_.HasMagicAndVersion() &&
        !(hooks != nullptr && hooks->acceptsDisguisedHeader && hooks->acceptsDisguisedHeader(headerBytes))) {
        // A wrong magic means not an archive; a right magic with a bad version means an
        // unsupported version.
        return header_.magic != archive::kMagic ? ArchiveOpenError::kNotAnArchive : ArchiveOpenError::kUnsupportedVersion;
    }
    if (IsProtectedArchiveFormat(header_.FormatVersion())) {
        if (hooks != nullptr && hooks->conversionFor) conversion_ = hooks->conversionFor(header_);
        // A protected format opens only when a hook supplies a conversion.
        if (!conversion_) return ArchiveOpenError::kProtectedFormat;
    }
    codePage_ = borrowed_ ? archive::kDefaultCodePage : archive::NameCodePage(header_.codePage);
    // The key string is cut to kKeyStringMaxBytes before the key is made from it, so longer
    // strings give the same key as their prefix.
    keyString_ = std::string(options.keyString.substr(0, archive::kKeyStringMaxBytes));
    key_ = MakeArchiveKey(keyString_);

    // The table must be loaded before CheckTree, which reads nothing but table_.
    if (const ArchiveOpenError tableError = LoadTableBlock(); tableError != ArchiveOpenError::kNone) return tableError;
    return CheckTree();
}

ArchiveOpenError Archive::LoadTableBlock() {
    const uint64_t headSize = header_.headSize;
    if (header_.tableStart > fileSize_) return ArchiveOpenError::kDamagedTable;
    // The table block is taken to run from tableStart to the end of the file.
    const uint64_t storedSize = fileSize_ - header_.tableStart;

    if (!header_.TableCompressed()) {
        // When the table is uncompressed, exactly headSize bytes are read; any bytes after them
        // are ignored.
        if (headSize > storedSize) return ArchiveOpenError::kDamagedTable;
        table_.resize(headSize);
        if (!ReadAt(header_.tableStart, table_)) return ArchiveOpenError::kCannotRead;
        // The table is converted at position 0 with the archive key, on the copy in table_.
        if (header_.Encrypted()) Convert(table_, 0, key_);
        return ArchiveOpenError::kNone;
    }

    // Huffman code over LZ code, from the table's start to the end of the file. The sizes each
    // stage states are held against what its input can give before anything is sized from them.
    if (!CanExpandTo(storedSize, archive::kHuffmanMaxExpansion * archive::kLzMaxExpansion, headSize)) {
        return ArchiveOpenError::kDamagedTable;
    }
    std::vector<uint8_t> stored(storedSize);
    if (!ReadAt(header_.tableStart, stored)) return ArchiveOpenError::kCannotRead;
    // Decryption comes before Huffman decoding, because the stored bytes are encrypted as a whole.
    if (header_.Encrypted()) Convert(stored, 0, key_);

    // The Huffman stage states its own output size, so it is bounded twice: by what the stored
    // bytes can expand to, and by what headSize can need.
    const std::optional<uint64_t> lzBytes = HuffmanDecodedSize(stored);
    // headSize bytes take at most 2 bytes each in LZ code (a literal key code), plus the head.
    if (!lzBytes || !CanExpandTo(storedSize, archive::kHuffmanMaxExpansion, *lzBytes) ||
        *lzBytes > archive::kLzHeadBytes + 2 * headSize) {
        return ArchiveOpenError::kDamagedTable;
    }
    std::vector<uint8_t> lzCode(*lzBytes);
    // The LZ stage must state exactly headSize, so the table ends up with the size the header
    // gave.
    if (!DecodeHuffman(stored, lzCode) || LzDecodedSize(lzCode) != headSize) return ArchiveOpenError::kDamagedTable;
    // The stored bytes are released before the final table is allocated, so both are not held at
    // once.
    stored = {};
    table_.resize(headSize);
    if (!DecodeLz(lzCode, table_)) return ArchiveOpenError::kDamagedTable;
    return ArchiveOpenError::kNone;
}

ArchiveOpenError Archive::CheckTree() {
    // This keeps table_.size() minus either offset from wrapping in DirectoryAt, FileEntryAt and
    // below.
    if (header_.fileTableOffset > table_.size() || header_.directoryTableOffset > table_.size()) {
        return ArchiveOpenError::kDamagedDirectory;
    }
    if (!DirectoryAt(0)) return ArchiveOpenError::kDamagedDirectory;

    // In memory, encrypted files are converted once the whole archive has passed. A file's key
    // needs the upper-case names of its folders: each folder met keeps its name and a link to
    // the nearest folder above it with a name that is not empty, so that collecting a key string
    // takes at most as many steps as the key string has bytes.
    const bool convertInPlace = !image_.empty() && header_.Encrypted();
    // Keys are built only when CheckTree converts files itself; a hook's conversion needs none.
    const bool makeKeys = convertInPlace && !conversion_;
    std::vector<PendingConversion> conversions;
    struct KeyFolder {
        std::string_view upper;
        int64_t named;  // this folder when its name is not empty, else the nearest such above; -1: none
    };
    std::vector<KeyFolder> keyFolders;
    // Maps a KeyFolder to the nearest named folder at or above it; -1 stays -1, which is the root.
    const auto namedFrom = [&](int64_t keyFolder) { return keyFolder < 0 ? -1 : keyFolders[keyFolder].named; };
    std::vector<int64_t> keyParent;  // the KeyFolder of each KeyFolder's parent folder

    struct Pending {
        uint64_t offset;
        int64_t keyFolder;  // -1 for the root
    };
    // The walk starts at the root (offset 0), which has no KeyFolder. Seeding `seen` with 0 makes
    // any folder that points back at the root fail.
    std::vector<Pending> pending{{0, -1}};
    std::unordered_set<uint64_t> seen{0};
    std::map<uint64_t, uint64_t> claimed;  // entry ranges of the file-entry table: start -> end

    while (!pending.empty()) {
        const Pending folder = pending.back();
        pending.pop_back();
        const std::optional<ArchiveDirectory> directory = DirectoryAt(folder.offset);
        if (!directory) return ArchiveOpenError::kDamagedDirectory;

        // The folder's entries lie in the file-entry table and in no other folder's range, so
        // the walk visits each entry at most once.
        const uint64_t fileTableSize = table_.size() - header_.fileTableOffset;
        const uint64_t count = directory->entryCount;
        if (count > 0) {
            // Comparing count against the table's capacity first keeps count * kFileEntryBytes
            // from overflowing in the range check.
            if (count > fileTableSize / archive::kFileEntryBytes ||
                !Within(directory->firstEntryOffset, count * archive::kFileEntryBytes, fileTableSize)) {
                return ArchiveOpenError::kDamagedDirectory;
            }
            const uint64_t start = directory->firstEntryOffset;
            const uint64_t end = start + count * archive::kFileEntryBytes;
            // The first claimed range starting at or after `start` must begin at or after `end`.
            // For example, with {100→140} claimed, a range 80..120 fails here.
            const auto next = claimed.lower_bound(start);
            if (next != claimed.end() && next->first < end) return ArchiveOpenError::kDamagedDirectory;
            // The range before `start` must end by `start`. With {100→140} claimed, a new range
            // starting at 120 fails because 140 > 120.
            if (next != claimed.begin() && std::prev(next)->second > start) return ArchiveOpenError::kDamagedDirectory;
            claimed.emplace(start, end);
        }

        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t entryOffset = directory->firstEntryOffset + i * archive::kFileEntryBytes;
            const std::optional<ArchiveFileEntry> entry = FileEntryAt(entryOffset);
            const std::optional<Name> name = entry ? NameAt(entry->nameOffset) : std::nullopt;
            if (!name) return ArchiveOpenError::kDamagedDirectory;
            const std::string_view upper = archive::NameUpToZero(AsText(name->upper), codePage_);

            if (entry->IsFolder()) {
                const uint64_t child = entry->dataOffset;
                const std::optional<ArchiveDirectory> childDirectory = DirectoryAt(child);
                // A child must name this folder as its parent and this entry as its own, and it
                // must not have been met before. That makes every folder be visited once and the
                // walk finish.
                if (!childDirectory || childDirectory->parentOffset != folder.offset ||
                    childDirectory->ownEntryOffset != entryOffset || !seen.insert(child).second) {
                    return ArchiveOpenError::kDamagedDirectory;
                }
                int64_t keyFolder = -1;
                if (makeKeys) {
                    keyFolder = static_cast<int64_t>(keyFolders.size());
                    // An unnamed folder points to the nearest named folder above it, so key
                    // collection skips it in a single step.
                    keyFolders.push_back({upper, upper.empty() ? namedFrom(folder.keyFolder) : keyFolder});
                    keyParent.push_back(folder.keyFolder);
                }
                pending.push_back({child, keyFolder});
                continue;
            }

            uint64_t storedOffset = 0;
            uint64_t storedSize = 0;
            if (!StoredRange(*entry, storedOffset, storedSize)) return ArchiveOpenError::kDamagedFileData;
            // Empty files have nothing to convert and are not queued.
            if (convertInPlace && storedSize > 0) {
                ArchiveKey fileKey{};
                if (makeKeys) {
                    std::vector<std::string_view> names{upper};
                    size_t bytes = upper.size();
                    // Names are collected from the file outward, folder by folder, until the root
                    // or until kFileKeyStringMaxBytes is reached. Each step moves to a named
                    // folder, so the number of steps is bounded by the bytes collected.
                    for (int64_t k = namedFrom(folder.keyFolder); k >= 0 && bytes < archive::kFileKeyStringMaxBytes;
                         k = namedFrom(keyParent[k])) {
                        names.push_back(keyFolders[k].upper);
                        bytes += keyFolders[k].upper.size();
                    }
                    fileKey = MakeFileKey(keyString_, names);
                }
                conversions.push_back({storedOffset, storedSize, entry->dataSize, fileKey});
            }
        }
    }

    // Conversion runs only after every folder and file passed, so an open that fails leaves the
    // image bytes unchanged.
    for (const PendingConversion& c : conversions) Convert(image_.subspan(c.offset, c.size), c.position, c.key);
    return ArchiveOpenError::kNone;
}

bool Archive::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    if (!Within(offset, out.size(), fileSize_)) return false;
    // An empty image with no stream means a zero-size file. Within then allows only an empty read
    // at offset 0, so the memcpy is skipped.
    if (!image_.empty() || file_ == nullptr) {
        if (!out.empty()) std::memcpy(out.data(), image_.data() + offset, out.size());
        return true;
    }
    std::lock_guard<std::mutex> lock(*fileLock_);
    // Tell is checked as well as Seek, so a stream that lands elsewhere counts as a failed read.
    if (!file_->Seek(static_cast<int64_t>(offset), kit::kSeekSet) || file_->Tell() != static_cast<int64_t>(offset)) {
        return false;
    }
    return file_->Read(out.data(), out.size()) == out.size();
}

void Archive::Convert(std::span<uint8_t> bytes, uint64_t position, const ArchiveKey& fileKey) const {
    // A hook's conversion takes precedence and gets no file key.
    if (conversion_) {
        conversion_(bytes, position);
    } else {
        ConvertArchiveData(bytes, position, fileKey);
    }
}

std::optional<ArchiveDirectory> Archive::DirectoryAt(uint64_t offset) const {
    const uint64_t base = header_.directoryTableOffset;
    // Offsets are relative to the directory table, whose start CheckTree bounded against table_.
    if (!Within(offset, archive::kDirectoryBytes, table_.size() - base)) return std::nullopt;
    return ArchiveDirectory::Parse(std::span<const uint8_t, archive::kDirectoryBytes>(table_.data() + base + offset,
                                                                                      archive::kDirectoryBytes));
}

std::optional<ArchiveFileEntry> Archive::FileEntryAt(uint64_t offset) const {
    const uint64_t base = header_.fileTableOffset;
    if (!Within(offset, archive::kFileEntryBytes, table_.size() - base)) return std::nullopt;
    return ArchiveFileEntry::Parse(std::span<const uint8_t, archive::kFileEntryBytes>(table_.data() + base + offset,
                                                                                      archive::kFileEntryBytes));
}

std::optional<Archive::Name> Archive::NameAt(uint64_t offset) const {
    if (!Within(offset, 4, table_.size())) return std::nullopt;
    Name name;
    // The name record holds a 2-byte length and a 2-byte check, little-endian, followed by two
    // blocks of 4 * length bytes each.
    name.length = static_cast<uint32_t>(table_[offset] | table_[offset + 1] << 8);
    name.check = static_cast<uint16_t>(table_[offset + 2] | table_[offset + 3] << 8);
    const uint64_t copyBytes = 4ull * name.length;
    // For length 3, the upper-case name is 12 bytes at offset+4 and the written name is 12 bytes
    // at offset+16, so the record spans 28 bytes.
    if (!Within(offset + 4, 2 * copyBytes, table_.size())) return std::nullopt;
    name.upper = std::span<const uint8_t>(table_).subspan(offset + 4, copyBytes);
    name.written = std::span<const uint8_t>(table_).subspan(offset + 4 + copyBytes, copyBytes);
    return name;
}

std::optional<ArchiveFolder> Archive::FolderAt(uint64_t offset) const {
    const std::optional<ArchiveDirectory> record = DirectoryAt(offset);
    if (!record) return std::nullopt;
    return ArchiveFolder{offset, *record};
}

bool Archive::StoredRange(const ArchiveFileEntry& record, uint64_t& offset, uint64_t& size) const {
    uint64_t base = record.dataSize;
    if (record.LzCoded()) {
        // With LZ coding, the stored base is lzSize, which must cover the LZ head and be able to
        // expand to dataSize.
        base = record.lzSize;
        if (base < archive::kLzHeadBytes ||
            !CanExpandTo(base - archive::kLzHeadBytes, archive::kLzMaxExpansion, record.dataSize)) {
            return false;
        }
    }
    size = base;
    if (record.HuffmanCoded()) {
        // With Huffman coding, the stored size comes from the Huffman layout, and huffSize must be
        // able to expand to the coded bytes.
        const uint64_t coded = HuffmanCodedBytes(base, header_.huffmanHeadTailKb);
        const std::optional<uint64_t> stored = HuffmanStoredBytes(base, record.huffSize, header_.huffmanHeadTailKb);
        if (!stored || !CanExpandTo(record.huffSize, archive::kHuffmanMaxExpansion, coded)) return false;
        size = *stored;
    }
    // The file's data lies at dataStart + dataOffset, which must neither overflow nor run past the
    // file.
    const std::optional<uint64_t> start = Add(header_.dataStart, record.dataOffset);
    if (!start || !Within(*start, size, fileSize_)) return false;
    offset = *start;
    return true;
}

std::optional<ArchiveEntry> Archive::MakeEntry(uint64_t folderOffset, uint64_t entryOffset) const {
    const std::optional<ArchiveFileEntry> record = FileEntryAt(entryOffset);
    const std::optional<Name> name = record ? NameAt(record->nameOffset) : std::nullopt;
    if (!name) return std::nullopt;
    ArchiveEntry entry;
    entry.offset = entryOffset;
    entry.folderOffset = folderOffset;
    entry.record = *record;
    entry.name = std::string(archive::NameUpToZero(AsText(name->written), codePage_));
    if (!entry.IsFolder()) {
        if (!StoredRange(entry.record, entry.storedOffset, entry.storedSize)) return std::nullopt;
        // A key is made only for stream archives without a hook, whose reads convert on the fly;
        // in-memory files were already converted at open.
        if (image_.empty() && header_.Encrypted() && !conversion_) entry.key = FileKeyOf(entry, name->upper);
    }
    return entry;
}

ArchiveKey Archive::FileKeyOf(const ArchiveEntry& entry, std::span<const uint8_t> upperName) const {
    std::vector<std::string_view> names{archive::NameUpToZero(AsText(upperName), codePage_)};
    size_t bytes = names.back().size();
    uint64_t folder = entry.folderOffset;
    // Up the parent links to the root. The open checked that the links of every folder it can
    // reach form a tree; a folder given from elsewhere is held to as many steps as the table
    // has folders.
    for (uint64_t steps = table_.size() / archive::kDirectoryBytes;
         folder != 0 && bytes < archive::kFileKeyStringMaxBytes && steps > 0; --steps) {
        const std::optional<ArchiveDirectory> directory = DirectoryAt(folder);
        const std::optional<ArchiveFileEntry> own = directory ? FileEntryAt(directory->ownEntryOffset) : std::nullopt;
        const std::optional<Name> name = own ? NameAt(own->nameOffset) : std::nullopt;
        if (!name) break;
        names.push_back(archive::NameUpToZero(AsText(name->upper), codePage_));
        bytes += names.back().size();
        folder = directory->parentOffset;
    }
    return MakeFileKey(keyString_, names);
}

ArchiveFolder Archive::Root() const {
    // The open checked the root's record.
    return ArchiveFolder{0, DirectoryAt(0).value_or(ArchiveDirectory{})};
}

std::optional<ArchiveEntry> Archive::EntryAt(const ArchiveFolder& folder, uint64_t index) const {
    // An index past entryCount gives nothing, rather than reading a neighbouring folder's entries.
    if (index >= folder.record.entryCount) return std::nullopt;
    return MakeEntry(folder.offset, folder.record.firstEntryOffset + index * archive::kFileEntryBytes);
}

std::optional<ArchiveFolder> Archive::FolderOf(const ArchiveEntry& entry) const {
    if (!entry.IsFolder()) return std::nullopt;
    return FolderAt(entry.record.dataOffset);
}

std::optional<ArchiveFolder> Archive::ParentOf(const ArchiveFolder& folder) const {
    if (folder.IsRoot()) return std::nullopt;
    // The root has no parent, so ".." at the root fails in FindFolder.
    return FolderAt(folder.record.parentOffset);
}

std::optional<ArchiveEntry> Archive::FindChild(const ArchiveFolder& folder, std::string_view name,
                                               bool wantFolder) const {
    // Each candidate is matched on its length, its check value and its upper-case bytes. The first
    // entry of the wanted kind that matches is returned.
    const ArchiveSearchName search = MakeSearchName(name, codePage_);
    for (uint64_t i = 0; i < folder.record.entryCount; ++i) {
        const uint64_t entryOffset = folder.record.firstEntryOffset + i * archive::kFileEntryBytes;
        const std::optional<ArchiveFileEntry> record = FileEntryAt(entryOffset);
        // Entries that cannot be read are skipped rather than ending the search.
        if (!record || record->IsFolder() != wantFolder) continue;
        const std::optional<Name> recordName = NameAt(record->nameOffset);
        if (recordName && search.Matches(recordName->length, recordName->check, recordName->upper)) {
            return MakeEntry(folder.offset, entryOffset);
        }
    }
    return std::nullopt;
}

std::optional<ArchiveFolder> Archive::FindFolder(std::string_view path) const {
    ArchiveFolder folder = Root();
    size_t i = 0;
    while (i < path.size()) {
        // A separator found where a name should start resets to the root: a leading separator, or
        // the second of two. So "a//b" looks up "b" under the root.
        if (archive::IsSeparatorAt(path, i, codePage_)) {
            folder = Root();
            // The width of each character comes from the code page, so a lead byte and its trail
            // byte are stepped over together.
            i += archive::CharacterBytes(path, i, codePage_);
            continue;
        }
        const size_t length = MakeSearchName(path.substr(i), codePage_).consumed;
        const std::string_view name = path.substr(i, length);
        i += length;
        if (i < path.size()) i += archive::CharacterBytes(path, i, codePage_);  // the separator

        const int dots = archive::DotsOfName(name, codePage_);
        // Names of one dot stay in the same folder; names of two dots go up to the parent.
        if (dots == 1) continue;
        if (dots == 2) {
            const std::optional<ArchiveFolder> parent = ParentOf(folder);
            if (!parent) return std::nullopt;
            folder = *parent;
            continue;
        }
        const std::optional<ArchiveEntry> child = FindChild(folder, name, true);
        const std::optional<ArchiveFolder> next = child ? FolderOf(*child) : std::nullopt;
        if (!next) return std::nullopt;
        folder = *next;
    }
    return folder;
}

std::optional<ArchiveEntry> Archive::FindEntry(std::string_view path) const {
    // The name after the last separator is the file's; what comes before it is a folder path.
    size_t nameStart = 0;
    // The scan moves character by character so that a trail byte equal to a separator is not taken
    // for one.
    for (size_t i = 0; i < path.size();) {
        const size_t bytes = archive::CharacterBytes(path, i, codePage_);
        if (archive::IsSeparatorAt(path, i, codePage_)) nameStart = i + bytes;
        i += bytes;
    }
    const std::string_view name = path.substr(nameStart);
    // A path ending in a separator has no file name and finds nothing.
    if (name.empty()) return std::nullopt;
    const std::optional<ArchiveFolder> folder = FindFolder(path.substr(0, nameStart));
    if (!folder) return std::nullopt;
    return FindChild(*folder, name, false);
}

bool Archive::ReadEntry(const ArchiveEntry& entry, std::span<uint8_t> out) const {
    // The output must be exactly dataSize bytes; a shorter or longer buffer fails.
    if (entry.IsFolder() || out.size() != entry.record.dataSize) return false;
    // Uncompressed entries go through ReadRange and must fill all of `out`.
    if (!entry.Compressed()) return ReadRange(entry, 0, out) == out.size();
    if (!Within(entry.storedOffset, entry.storedSize, fileSize_)) return false;

    // The stored bytes, plain: in memory they were converted at open.
    std::vector<uint8_t> storedCopy;
    std::span<const uint8_t> stored;
    if (!image_.empty()) {
        stored = std::span<const uint8_t>(image_).subspan(entry.storedOffset, entry.storedSize);
    } else {
        storedCopy.resize(entry.storedSize);
        if (!ReadAt(entry.storedOffset, storedCopy)) return false;
        // Stream data is converted at position dataSize, the same position CheckTree used for
        // in-memory files.
        if (header_.Encrypted()) Convert(storedCopy, entry.record.dataSize, entry.key);
        stored = storedCopy;
    }

    std::vector<uint8_t> lzCode;
    std::span<const uint8_t> base = stored;
    if (entry.record.HuffmanCoded()) {
        // Huffman decoding writes straight into `out` unless an LZ stage follows, in which case it
        // writes into an lzSize buffer.
        std::span<uint8_t> target = out;
        if (entry.record.LzCoded()) {
            lzCode.resize(entry.record.lzSize);
            target = lzCode;
        }
        if (!DecodeHuffmanStage(stored, entry.record.huffSize, header_.huffmanHeadTailKb, target)) return false;
        base = target;
    }
    if (entry.record.LzCoded()) {
        // The LZ stage decodes only the first lzSize bytes of its input.
        if (base.size() < entry.record.lzSize) return false;
        return DecodeLz(base.first(entry.record.lzSize), out).has_value();
    }
    return true;
}

size_t Archive::ReadRange(const ArchiveEntry& entry, uint64_t offset, std::span<uint8_t> out) const {
    if (entry.IsFolder() || entry.Compressed() || offset >= entry.record.dataSize) return 0;
    // The count is clamped to what is left of the file. For dataSize 100, offset 90 and a 32-byte
    // `out`, it is 10.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(out.size(), entry.record.dataSize - offset));
    const std::span<uint8_t> target = out.first(count);
    if (!ReadAt(entry.storedOffset + offset, target)) return 0;
    // Stream bytes are converted at position dataSize + offset, the position those bytes have in
    // the conversion.
    if (image_.empty() && header_.Encrypted()) Convert(target, entry.record.dataSize + offset, entry.key);
    return count;
}
