// Feeds bytes to the zip unpacker as a downloaded archive and unpacks it into a fresh folder,
// then checks that nothing appeared beside that folder and that no link was made inside it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/zip_extract.h"

namespace {

namespace fs = std::filesystem;

const fs::path& WorkFolder() {
    static const fs::path folder = [] {
        char pattern[] = "/tmp/ruvo-zip-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) __builtin_trap();
        return fs::path(made);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& work = WorkFolder();
    const fs::path archive = work / "input.zip";
    const fs::path dest = work / "dest";
    std::error_code ignored;
    fs::remove_all(dest, ignored);
    fs::create_directory(dest);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kit::ZipLimits limits;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    limits.maxEntries = 256;
    kit::ExtractZipToFolder(archive.string(), dest.string(), limits);

    // Only the archive and the destination lie in the work folder; no link inside the tree.
    for (const auto& entry : fs::directory_iterator(work)) {
        if (entry.path() != archive && entry.path() != dest) __builtin_trap();
    }
    for (const auto& entry : fs::recursive_directory_iterator(dest)) {
        if (entry.is_symlink()) __builtin_trap();
    }
    fs::remove_all(dest, ignored);
    return 0;
}
