// Feeds bytes to the archive reader as a whole archive in memory, then lists every folder it can
// reach and reads every file, as the archive layer would when a game reads all of its data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace {

// Bounds that keep one input quick; a file stated larger than this is looked up but not read.
constexpr uint64_t kMaxReadBytes = 1u << 24;
constexpr size_t kMaxFolders = 4096;
constexpr uint64_t kMaxEntriesPerFolder = 4096;

void ReadEverything(const Archive& archive) {
    std::vector<std::pair<ArchiveFolder, std::string>> folders{{archive.Root(), ""}};
    std::vector<uint8_t> buffer;
    for (size_t f = 0; f < folders.size() && f < kMaxFolders; ++f) {
        const ArchiveFolder folder = folders[f].first;
        const std::string prefix = folders[f].second;
        for (uint64_t i = 0; i < kMaxEntriesPerFolder; ++i) {
            const std::optional<ArchiveEntry> entry = archive.EntryAt(folder, i);
            if (!entry) break;
            const std::string path = prefix + entry->name;
            if (entry->IsFolder()) {
                if (const std::optional<ArchiveFolder> inner = archive.FolderOf(*entry)) {
                    folders.emplace_back(*inner, path + "\\");
                    archive.ParentOf(*inner);
                }
                archive.FindFolder(path + "/../" + entry->name + "/.");
                continue;
            }
            archive.FindEntry(path);
            if (entry->DataSize() > kMaxReadBytes) continue;
            buffer.resize(entry->DataSize());
            archive.ReadEntry(*entry, buffer);
            archive.ReadRange(*entry, entry->DataSize() / 2, std::span(buffer).first(buffer.size() / 3));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    // The writer's seeds use the default key string or "fuzz"; the first try covers the first,
    // the second makes a table encrypted with "fuzz" reachable too.
    for (const char* key : {"", "fuzz"}) {
        if (const std::optional<Archive> archive = Archive::OpenImage(bytes, {.keyString = key})) {
            ReadEverything(*archive);
        }
    }
    return 0;
}
