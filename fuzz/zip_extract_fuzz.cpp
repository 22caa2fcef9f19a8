// Feeds bytes to the zip unpacker as a downloaded archive and unpacks it into a fresh folder,
// then checks that nothing appeared outside that folder and that no link was made.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/zip_extract.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh folder per input, removed again, so that nothing is left when the run stops.
    char pattern[] = "/tmp/ruvo-zip-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) __builtin_trap();
    const fs::path work = pattern;
    const fs::path archive = work / "input.zip";
    // Three levels down, so that an entry climbing out of the destination lands in `work`.
    const fs::path dest = work / "up2" / "up1" / "dest";
    std::error_code ignored;
    fs::create_directories(dest);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kit::ZipLimits limits;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    limits.maxEntries = 256;
    kit::ExtractZipToFolder(archive.string(), dest.string(), limits);

    // Nothing but the archive and the destination's tree lies in the work folder, and no link
    // was made anywhere.
    const std::string inside = dest.string() + "/";
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        const fs::path& path = entry.path();
        const bool expected = path == archive || path == work / "up2" || path == work / "up2" / "up1" ||
                              path == dest || path.string().starts_with(inside);
        if (!expected || entry.is_symlink()) __builtin_trap();
    }
    fs::remove_all(work, ignored);
    return 0;
}
