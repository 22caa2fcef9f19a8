#include "archive/archive_layer.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "archive/archive_protected.h"
#include "archive/archive_stream.h"
#include "platform/files/file_read.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/files/name_fold.h"
#include "platform/files/path_resolver.h"

namespace {

using archive::SlotHold;

constexpr size_t kMaxSlots = 4096;
constexpr std::string_view kDefaultExtension = "DXA";
constexpr size_t kMaxExtensionChars = 63;

struct Slot {
    uint64_t id = 0;      // never reused; what streams and searches hold on to
    std::string key;      // the folded absolute path of the archive file
    std::string hostPath; // the archive file as it was opened (or the path a mounted image stands for)
    int references = 0;
    const void* image = nullptr;  // the caller's image of a mounted archive
    std::shared_ptr<const Archive> archive;
};

// The last archive that FindArchiveForPath found: paths below its folder skip the walk.
struct PrefixCache {
    std::vector<std::string> foldedComponents;  // of the folder the archive is named after
    std::string archiveKey;
    std::string hostPath;
    int slot = -1;
};

struct Found {
    std::shared_ptr<const Archive> archive;
    SlotHold hold;
    std::string innerPath;  // UTF-8, "/" separators
    std::string archivePath;  // the archive file, for messages
};

struct LayerState {
    std::recursive_mutex mutex;
    std::vector<std::optional<Slot>> slots;
    size_t usedSlots = 0;
    uint64_t nextId = 1;
    std::optional<PrefixCache> cache;
    std::string extension;  // without the dot; empty: the default
    std::optional<std::string> keyString;
    int priority = 0;
    std::set<std::string> reported;  // archives whose refusal was reported
};

// Never destroyed. Streams and searches release their slot here when they close, and the
// kit's handle table, which may have been built before this state, closes the ones still open
// at process exit after this state's destructor would have run. Open archives are read-only,
// so leaving them to the end of the process loses nothing.
LayerState& State() {
    static LayerState* const state = new LayerState;
    return *state;
}

const char* ReasonText(ArchiveOpenError error) {
    switch (error) {
        case ArchiveOpenError::kCannotRead: return "it cannot be read";
        case ArchiveOpenError::kNotAnArchive: return "it is not an archive";
        case ArchiveOpenError::kUnsupportedVersion: return "its header version is not supported";
        case ArchiveOpenError::kProtectedFormat:
            return "it is protected in a form this player cannot read (or must be loaded whole into memory)";
        case ArchiveOpenError::kDamagedTable: return "its table block is damaged";
        case ArchiveOpenError::kDamagedDirectory: return "its folder tables are damaged";
        case ArchiveOpenError::kDamagedFileData: return "its file data is damaged";
        case ArchiveOpenError::kNone: break;
    }
    return "it cannot be opened";
}

// A refused archive counts as absent; the refusal is written once per archive, not on every file
// looked up below it.
void ReportRefusal(LayerState& s, const std::string& key, std::string_view hostPath, ArchiveOpenError error) {
    if (!s.reported.insert(key).second) return;
    std::fprintf(stderr, "Archive %.*s is not used: %s. The plain files are read instead.\n",
                 static_cast<int>(hostPath.size()), hostPath.data(), ReasonText(error));
}

std::vector<std::string> FoldedComponents(std::string_view absolutePath) {
    std::vector<std::string> parts;
    size_t start = 1;  // after the leading "/"
    while (start <= absolutePath.size()) {
        size_t end = absolutePath.find('/', start);
        if (end == std::string_view::npos) end = absolutePath.size();
        if (end > start) parts.push_back(kit::FoldName(absolutePath.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

// The offset in `absolutePath` where component `index` ends.
size_t EndOfComponent(std::string_view absolutePath, size_t index) {
    size_t at = 0;
    for (size_t i = 0; i <= index; ++i) {
        const size_t next = absolutePath.find('/', at + 1);
        at = next == std::string_view::npos ? absolutePath.size() : next;
    }
    return at;
}

std::optional<std::string> ArchiveKeyOf(std::string_view path) {
    const std::optional<std::string> absolute = kit::NormaliseDataPath(path);
    if (!absolute) return std::nullopt;
    return kit::FoldName(*absolute);
}

// A plain-file stream that shows the header of a protected archive unscrambled.
class UnscrambledHeaderStream final : public kit::FileStream {
public:
    UnscrambledHeaderStream(std::unique_ptr<kit::FileStream> file,
                            const std::array<uint8_t, archive::kHeaderBytes>& header)
        : file_(std::move(file)), header_(header) {}

    int64_t Size() const override { return file_->Size(); }
    int64_t Tell() const override { return file_->Tell(); }
    bool Seek(int64_t offset, int origin) override { return file_->Seek(offset, origin); }
    bool AtEnd() const override { return file_->AtEnd(); }

    size_t Read(void* out, size_t bytes) override {
        const int64_t at = file_->Tell();
        const size_t got = file_->Read(out, bytes);
        auto* dest = static_cast<uint8_t*>(out);
        for (int64_t p = at; p < at + static_cast<int64_t>(got) && p < static_cast<int64_t>(header_.size()); ++p) {
            dest[p - at] = header_[static_cast<size_t>(p)];
        }
        return got;
    }

private:
    std::unique_ptr<kit::FileStream> file_;
    std::array<uint8_t, archive::kHeaderBytes> header_;
};

// The protected formats plug their key tables into the opener. Formats 331 and 1010 open only
// from their images (LoadArchiveImage undoes their outer layers); a disguised header is taken
// only from an image in memory.
ArchiveProtectionHooks ProtectionHooks(bool fromImage) {
    ArchiveProtectionHooks hooks;
    if (fromImage) {
        hooks.acceptsDisguisedHeader = [](std::span<const uint8_t, archive::kHeaderBytes> header) {
            return IsDisguisedArchiveHeader(header);
        };
    }
    hooks.conversionFor = [fromImage](const ArchiveHeader& header) -> ArchiveConversion {
        const uint16_t version = header.FormatVersion();
        if (!fromImage && (version == 331 || version == 1010)) return {};
        std::shared_ptr<const ArchiveKeyTables> tables =
            BuildArchiveKeyTables(version, header.reserved, ArchiveFormatKeyMaterial());
        if (!tables) return {};
        return [tables](std::span<uint8_t> bytes, uint64_t position) { XorWithKeyTables(bytes, *tables, position); };
    };
    return hooks;
}

// Opens an archive file on disk, unscrambling the header of a protected format first.
std::optional<Archive> OpenArchiveFile(const std::string& hostPath, bool whole, const ArchiveOpenOptions& options,
                                       ArchiveOpenError& error) {
    std::unique_ptr<kit::FileStream> file = kit::PlainFileStreamTable()->Open(hostPath);
    if (!file) {
        error = ArchiveOpenError::kCannotRead;
        return std::nullopt;
    }
    std::array<uint8_t, archive::kHeaderBytes> header{};
    const bool hasHeader = file->Read(header.data(), header.size()) == header.size();
    const uint16_t version = static_cast<uint16_t>(header[46] | header[47] << 8);
    const bool scrambled = hasHeader && IsProtectedArchiveFormat(version);
    if (scrambled) ScrambleArchiveHeader(header, version, ReservedBytesOf(header));
    if (!file->Seek(0, kit::kSeekSet)) {
        error = ArchiveOpenError::kCannotRead;
        return std::nullopt;
    }
    if (!whole) {
        if (scrambled) file = std::make_unique<UnscrambledHeaderStream>(std::move(file), header);
        return Archive::OpenStream(std::move(file), options, &error);
    }
    const int64_t size = file->Size();
    std::vector<uint8_t> image;
    try {
        image.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    } catch (const std::bad_alloc&) {
        error = ArchiveOpenError::kCannotRead;
        return std::nullopt;
    }
    if (file->Read(image.data(), image.size()) != image.size()) {
        error = ArchiveOpenError::kCannotRead;
        return std::nullopt;
    }
    if (scrambled) std::copy(header.begin(), header.end(), image.begin());
    return Archive::OpenImage(std::move(image), options, &error);
}

void CloseUnusedArchives(LayerState& s, bool all) {
    std::lock_guard lock(s.mutex);
    for (std::optional<Slot>& slot : s.slots) {
        if (slot && (all || slot->references == 0)) {
            slot.reset();
            --s.usedSlots;
        }
    }
}

int FindSlot(LayerState& s, std::string_view key, const void* image) {
    for (size_t i = 0; i < s.slots.size(); ++i) {
        const std::optional<Slot>& slot = s.slots[i];
        if (!slot) continue;
        if (image != nullptr ? slot->image == image : slot->key == key) return static_cast<int>(i);
    }
    return -1;
}

// `OpenArchiveSlot`: the slot of the archive with this key (or image), with one more reference;
// opens the archive when no slot holds it. -1 when it cannot be opened or the table is full.
int OpenArchiveSlot(LayerState& s, const std::string& key, const std::string& hostPath, std::span<uint8_t> image,
                    bool whole, int hint, ArchiveOpenError* error) {
    std::lock_guard lock(s.mutex);
    const void* imageId = image.empty() ? nullptr : image.data();
    if (imageId == nullptr && hint >= 0 && static_cast<size_t>(hint) < s.slots.size() && s.slots[hint] &&
        s.slots[hint]->key == key) {
        ++s.slots[hint]->references;
        return hint;
    }
    if (const int found = FindSlot(s, key, imageId); found >= 0) {
        ++s.slots[found]->references;
        return found;
    }
    if (s.usedSlots >= kMaxSlots) CloseUnusedArchives(s, false);
    if (s.usedSlots >= kMaxSlots) {
        if (error != nullptr) *error = ArchiveOpenError::kCannotRead;
        return -1;
    }

    ArchiveOpenOptions options;
    if (s.keyString) options.keyString = *s.keyString;
    const ArchiveProtectionHooks hooks = ProtectionHooks(imageId != nullptr);
    options.protection = &hooks;
    ArchiveOpenError reason = ArchiveOpenError::kNone;
    std::optional<Archive> opened = imageId != nullptr ? Archive::OpenBorrowedImage(image, options, &reason)
                                                       : OpenArchiveFile(hostPath, whole, options, reason);
    if (error != nullptr) *error = reason;
    if (!opened) {
        ReportRefusal(s, key, hostPath, reason);
        return -1;
    }

    auto freeSlot = std::find_if(s.slots.begin(), s.slots.end(), [](const auto& slot) { return !slot.has_value(); });
    if (freeSlot == s.slots.end()) freeSlot = s.slots.insert(s.slots.end(), std::nullopt);
    *freeSlot = Slot{s.nextId++, key, hostPath, 1, imageId, std::make_shared<const Archive>(std::move(*opened))};
    ++s.usedSlots;
    return static_cast<int>(freeSlot - s.slots.begin());
}

Found FoundIn(LayerState& s, int slot, std::string innerPath) {
    const Slot& held = *s.slots[slot];
    return Found{held.archive, SlotHold(held.id), std::move(innerPath), held.hostPath};
}

// An archive's path as the user knows it: below the game folder, relative to it.
std::string ArchiveNameForUser(std::string_view hostPath) {
    const std::string game = kit::GameFolder();  // ends in "/"
    if (!game.empty() && hostPath.size() > game.size() && hostPath.substr(0, game.size()) == game) {
        return std::string(hostPath.substr(game.size()));
    }
    return std::string(hostPath);
}

// `FindArchiveForPath`: the archive that serves `path` and the path inside it.
std::optional<Found> FindArchiveForPath(std::string_view path) {
    const std::optional<std::string> absolute = kit::NormaliseDataPath(path);
    if (!absolute) return std::nullopt;
    const std::vector<std::string> components = FoldedComponents(*absolute);
    // Archives are looked for below the game folder only, never in the folders above it.
    const std::vector<std::string> game = FoldedComponents(kit::GameFolder());
    if (components.size() <= game.size() || !std::equal(game.begin(), game.end(), components.begin())) {
        return std::nullopt;
    }

    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.cache) {
        const std::vector<std::string>& prefix = s.cache->foldedComponents;
        if (components.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), components.begin())) {
            const PrefixCache& cache = *s.cache;
            const int slot = OpenArchiveSlot(s, cache.archiveKey, cache.hostPath, {}, false, cache.slot, nullptr);
            if (slot < 0) return std::nullopt;
            return FoundIn(s, slot, absolute->substr(EndOfComponent(*absolute, prefix.size() - 1) + 1));
        }
    }
    const std::string extension = s.extension.empty() ? std::string(kDefaultExtension) : s.extension;
    for (size_t last = game.size(); last + 1 < components.size(); ++last) {
        const size_t end = EndOfComponent(*absolute, last);
        const std::string candidate = absolute->substr(0, end) + "." + extension;
        const std::string key = kit::FoldName(candidate);
        // An archive registered under this path (preloaded or mounted) is used whether or not
        // its file is still there; otherwise the file must exist.
        std::string host = candidate;
        if (FindSlot(s, key, nullptr) < 0) {
            const std::optional<std::string> resolved = kit::ResolveDataPath(candidate);
            if (!resolved || !kit::FileExists(*resolved)) continue;
            host = *resolved;
        }
        const int slot = OpenArchiveSlot(s, key, host, {}, false, -1, nullptr);
        if (slot < 0) continue;
        s.cache = PrefixCache{std::vector<std::string>(components.begin(), components.begin() + last + 1), key, host,
                              slot};
        return FoundIn(s, slot, absolute->substr(end + 1));
    }
    return std::nullopt;
}

// The file from the archive that serves its path. nullptr when there is none or the archive
// lacks the file (`there` false: the plain file is tried), and also when the archive holds the
// file but cannot serve it (`there` true): then the file is damaged, which is noted for the
// caller of the kit's open and written to standard error, and no plain file stands in for it.
std::unique_ptr<kit::FileStream> OpenFromArchive(std::string_view path, bool& there) {
    there = false;
    std::optional<Found> found = FindArchiveForPath(path);
    if (!found) return nullptr;
    const std::string inner = archive::ToArchiveCodePage(found->innerPath, found->archive->CodePage());
    const std::string archivePath = found->archivePath;
    archive::ArchiveStreamError error = archive::ArchiveStreamError::kNone;
    std::unique_ptr<kit::FileStream> stream =
        archive::OpenArchiveStream(std::move(found->archive), inner, std::move(found->hold), &error);
    if (stream || error == archive::ArchiveStreamError::kNotFound) return stream;
    there = true;
    const std::string name = ArchiveNameForUser(archivePath);
    const bool damaged = error == archive::ArchiveStreamError::kDamaged;
    std::fprintf(stderr, "File %s in archive %s cannot be read: %s.\n", found->innerPath.c_str(), name.c_str(),
                 damaged ? "its data is damaged" : "there is not enough memory to decode it");
    if (damaged) kit::NoteDamagedOpen(name);
    return nullptr;
}

class ArchiveLayerTable final : public kit::FileStreamTable {
public:
    std::unique_ptr<kit::FileStream> Open(std::string_view path) override {
        int priority = 0;
        {
            LayerState& s = State();
            std::lock_guard lock(s.mutex);
            priority = s.priority;
        }
        bool inArchive = false;
        if (priority == 1) {
            if (std::unique_ptr<kit::FileStream> plain = kit::PlainFileStreamTable()->Open(path)) return plain;
            return OpenFromArchive(path, inArchive);
        }
        if (std::unique_ptr<kit::FileStream> stream = OpenFromArchive(path, inArchive)) return stream;
        // Only a file the archive lacks comes from the plain folder: a damaged one is not
        // replaced by whatever lies there.
        if (inArchive) return nullptr;
        return kit::PlainFileStreamTable()->Open(path);
    }

    std::unique_ptr<kit::FileSearch> Find(std::string_view pattern) override {
        std::optional<Found> found = FindArchiveForPath(pattern);
        if (!found) return kit::PlainFileStreamTable()->Find(pattern);
        const std::string inner = archive::ToArchiveCodePage(found->innerPath, found->archive->CodePage());
        return archive::OpenArchiveSearch(std::move(found->archive), inner, std::move(found->hold));
    }
};

// Characters of a UTF-8 text (its code points).
size_t CharacterCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

namespace archive {

void ReleaseArchiveSlotById(uint64_t slotId) {
    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    for (std::optional<Slot>& slot : s.slots) {
        if (slot && slot->id == slotId) {
            if (slot->references > 0) --slot->references;
            return;
        }
    }
}

size_t OpenArchiveCount() {
    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    return s.usedSlots;
}

}  // namespace archive

std::shared_ptr<kit::FileStreamTable> ArchiveLayerStreamTable() {
    static const std::shared_ptr<kit::FileStreamTable> table = std::make_shared<ArchiveLayerTable>();
    return table;
}

void SetUseDXArchiveFlag(bool use) { kit::SetFileStreamTable(use ? ArchiveLayerStreamTable() : nullptr); }

void SetDXArchiveExtension(std::string_view extension) {
    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    const size_t characters = CharacterCount(extension);
    s.extension = characters == 0 || characters > kMaxExtensionChars ? std::string() : std::string(extension);
    s.cache.reset();
}

void SetDXArchiveKeyString(std::optional<std::string_view> keyString) {
    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    if (keyString) {
        s.keyString = std::string(keyString->substr(0, archive::kKeyStringMaxBytes));
    } else {
        s.keyString.reset();
    }
}

void SetDXArchivePriority(int priority) {
    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    s.priority = priority == 1 ? 1 : 0;
}

int PreloadArchive(std::string_view path, ArchiveOpenError* error) {
    const std::optional<std::string> key = ArchiveKeyOf(path);
    const std::optional<std::string> host = kit::ResolveDataPath(path);
    if (!key || !host) {
        if (error != nullptr) *error = ArchiveOpenError::kCannotRead;
        return -1;
    }
    return OpenArchiveSlot(State(), *key, *host, {}, true, -1, error) >= 0 ? 0 : -1;
}

int ReleaseArchive(std::string_view path) {
    const std::optional<std::string> key = ArchiveKeyOf(path);
    if (!key) return 0;
    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    if (const int slot = FindSlot(s, *key, nullptr); slot >= 0 && s.slots[slot]->references > 0) {
        --s.slots[slot]->references;
    }
    CloseUnusedArchives(s, false);
    return 0;
}

int MountArchiveImage(std::span<uint8_t> image, std::string_view path, ArchiveOpenError* error) {
    const std::optional<std::string> key = ArchiveKeyOf(path);
    if (!key || image.empty()) {
        if (error != nullptr) *error = ArchiveOpenError::kNotAnArchive;
        return -1;
    }
    return OpenArchiveSlot(State(), *key, std::string(path), image, false, -1, error) >= 0 ? 0 : -1;
}

int ReleaseArchiveImage(const void* image) {
    if (image == nullptr) return 0;
    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    if (const int slot = FindSlot(s, {}, image); slot >= 0 && s.slots[slot]->references > 0) {
        --s.slots[slot]->references;
    }
    CloseUnusedArchives(s, false);
    return 0;
}

void CloseArchiveLayer() {
    kit::SetFileStreamTable(nullptr);
    LayerState& s = State();
    std::lock_guard lock(s.mutex);
    CloseUnusedArchives(s, true);
    s.slots.clear();
    s.cache.reset();
    s.extension.clear();
    s.keyString.reset();
    s.priority = 0;
    s.reported.clear();
}
