// Feeds bytes to the archive key-file reader as the content of the key file (and of the legacy
// key file it may point to), in both search modes, with stand-ins for the unpublished values so
// that the scrambled, encrypted and legacy forms are all read. The files lie in a scratch game
// folder made once per run.
#include "fuzz_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/archive_detection.h"
#include "archive/archive_key_file.h"
#include "archive/protection_constants.h"
#include "platform/files/game_folder.h"
#include "support/data_file_writer.h"
#include "support/key_file_writer.h"

namespace {

std::string& GameFolder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/ruvo-key-file-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) abort();
        const std::string path = made;
        std::filesystem::create_directory(path + "/Data");
        // The pattern buffer outlives every static object, so the exit handler can still read it.
        static char removeAtExit[sizeof pattern];
        std::copy(std::begin(pattern), std::end(pattern), removeAtExit);
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        kit::SetGameFolder(path);
        ProtectionConstants table = ruvo_test::StandInProtectionConstants();
        ruvo_test::AddKeyFileStandIns(table);  // the key-file writer's, so that its files seed the corpus
        SetProtectionConstants(table);
        return path;
    }();
    return folder;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    const std::string& folder = GameFolder();
    Put(folder + "/Game.ruvo", data, size);
    Put(folder + "/Data/Game.ruvo", data, size);
    Put(folder + "/Data/GameFile.data", data, size);
    for (int mode : {-1, 0}) {
        std::string extension = ".ruvo";
        ArchiveKeyMaterial material{};
        const ArchiveKeyFileResult result = ReadArchiveKeyFile(mode, "", extension, &material);
        if (result.keyString.size() > 127) abort();
        if (result.status != ArchiveKeyFileStatus::kKeyString && !result.keyString.empty()) abort();
    }
    (void)SniffArchiveVersion("Game.ruvo");
    return 0;
}
