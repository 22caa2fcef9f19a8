// Feeds bytes to the archive layer as the game's data archive: read from disk file by file, read
// whole into memory, and mounted as an image, each time walked through the kit's file functions
// as a game reads its data (folder searches with patterns, opens, reads, seeks near the end).
// Stand-ins for the unpublished values make the protected formats reachable too.
#include "fuzz_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_layer.h"
#include "archive/protection_constants.h"
#include "platform/files/file_read.h"
#include "platform/files/game_folder.h"
#include "support/data_file_writer.h"
#include "support/protected_archive_writer.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr int kMaxEntriesPerFolder = 64;

const std::string& GameFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/ruvo-archive-layer-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) abort();
        kit::SetGameFolder(made);
        // The pattern buffer outlives every static object, so the exit handler can still read it.
        static char removeAtExit[sizeof pattern];
        std::copy(std::begin(pattern), std::end(pattern), removeAtExit);
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        ProtectionConstants table = ruvo_test::StandInProtectionConstants();
        ruvo_test::AddArchiveStandIns(table);  // the protected writer's, so that its archives seed the corpus
        SetProtectionConstants(table);
        SetUseDXArchiveFlag(true);
        SetDXArchiveExtension("ruvo");
        SetDXArchiveKeyString("fuzz");
        return std::string(made);
    }();
    return folder;
}

void ReadFile(const std::string& path) {
    const int handle = kit::FileRead_open(path);
    if (handle < 0) return;
    char buffer[512];
    while (kit::FileRead_read(buffer, sizeof buffer, handle) > 0) {
    }
    kit::FileRead_eof(handle);
    kit::FileRead_seek(handle, -4, kit::kSeekEnd);
    kit::FileRead_read(buffer, 10, handle);
    kit::FileRead_seek(handle, kit::FileRead_size_handle(handle) / 2, kit::kSeekSet);
    kit::FileRead_read(buffer, 3, handle);
    kit::FileRead_close(handle);
}

void Walk(const std::string& folder, int depth) {
    for (const char* pattern : {"*", "*.DAT", "?*A"}) {
        kit::FileFindInfo info;
        const int search = kit::FileRead_findFirst(folder + "/" + pattern, &info);
        if (search < 0) continue;
        int entries = 0;
        do {
            if (pattern[0] != '*' || pattern[1] != '\0' || info.name == "." || info.name == "..") continue;
            const std::string path = folder + "/" + info.name;
            if (info.isFolder) {
                if (depth < kMaxDepth) Walk(path, depth + 1);
            } else {
                ReadFile(path);
            }
        } while (++entries < kMaxEntriesPerFolder && kit::FileRead_findNext(search, &info) == 0);
        kit::FileRead_findClose(search);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    const std::string& folder = GameFolder();
    FILE* f = std::fopen((folder + "/Data.ruvo").c_str(), "wb");
    if (f == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);

    Walk("Data", 0);  // from disk, converting on every read
    ReleaseArchive("Data.ruvo");
    if (PreloadArchive("Data.ruvo") == 0) {
        Walk("Data", 0);
        ReleaseArchive("Data.ruvo");
    }
    std::vector<uint8_t> image(data, data + size);
    if (MountArchiveImage(image, "Image.ruvo") == 0) {
        Walk("Image", 0);
        ReleaseArchiveImage(image.data());
    }
    return 0;
}
