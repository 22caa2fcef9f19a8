// Feeds bytes to the archive key-file reader as the content of the key file (and of the legacy
// key file it may point to), in both search modes, with stand-ins for the unpublished values so
// that the scrambled, encrypted and legacy forms are all read. The files lie in a scratch game
// folder made once per run.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/archive_detection.h"
#include "archive/archive_key_file.h"
#include "archive/protection_constants.h"
#include "platform/game_folder.h"

namespace {

ProtectionConstants FuzzProtectionConstants() {
    KeyGeneratorConstants k;
    k.stepAMultiplier = 1103515245u;
    k.stepAIncrement = 12345u;
    k.stepAModulus = 0xFFFFFFFBu;
    k.stepAZeroReplacement = 0x2545F491u;
    k.stepALow16Mask = 0x9E3779B9u;
    k.stepBMultiplier = 69069u;
    k.stepBSecondMultiplier = 0x2C1B3C6Du;
    k.stepBMask30 = 0x2AAAAAAAu;
    k.stepBLow16Mask = 0x85EBCA6Bu;
    k.stepBLow20Addend = 7u;
    const uint8_t moduli[8] = {3, 5, 7, 11, 13, 17, 19, 23};
    for (int i = 0; i < 8; ++i) k.rowModulus[i] = moduli[i];
    for (uint32_t i = 0; i < 4; ++i) k.rowAddend[i] = i + 1;
    k.rowMultiplier = 3;
    k.rowLow16Value = 0x1234;
    k.selectorModulus = 16;
    k.refillAddend = 5;
    k.selectRefill = 0;
    k.selectXorB = 1;
    k.selectXorOutWithB20 = 2;
    k.selectAddB[0] = 3;
    k.selectAddB[1] = 4;
    k.selectXorOutWithC = 5;
    k.selectExtraPass = 6;
    k.selectXorOutWithA16 = 7;
    ProtectionConstants table;
    table.keyGenerator = k;
    // The stand-ins of the tests' key-file writer, so that its files seed the corpus.
    table.legacyKeyStride = 17000;
    table.scrambledKeyStride = 23000;
    KeyFileConstants f;
    f.sizeDivisor = 7;
    f.sizeAddend1 = 0x1234;
    f.sizeModulus = 251;
    f.sizeAddend2 = 0x55;
    f.sizeMask = 0xA5A5A5A5u;
    f.sizeMultiplier = 2654435761u;
    f.sizeAddend4 = 0x77;
    f.stepMask = 0x3FF;
    table.keyFile = f;
    return table;
}

std::string& GameFolder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/ruvo-key-file-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) abort();
        const std::string path = made;
        if (std::system(("mkdir -p '" + path + "/Data'").c_str()) != 0) abort();
        kit::SetGameFolder(path);
        SetProtectionConstants(FuzzProtectionConstants());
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
