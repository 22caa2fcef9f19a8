/*
 * Builds old-format save files for tests. The header is filled with 0x11 and the plain body is
 * copied after it. The format's header fields are then set, and the body range is passed through
 * DescrambleDataFile with the format's pad. Any version other than 0 takes the format-1 layout.
 */
#include "support/save_file_writer.h"

#include <algorithm>

#include "gamedata/data_file_header.h"
#include "shell/save_file.h"

namespace ruvo_test {

std::vector<uint8_t> OldFormatSaveFile(uint8_t formatVersion, std::span<const uint8_t> body,
                                       std::array<uint8_t, 3> seeds, uint8_t keyByte, bool utf8) {
    std::vector<uint8_t> file(kSaveHeaderBytes + body.size(), 0x11);
    std::copy(body.begin(), body.end(), file.begin() + kSaveHeaderBytes);
    file[8] = formatVersion;
    file[6] = utf8 ? 'U' : 0x22;
    // The byte sum is taken mod 256 over the plain body, before the body range goes through
    // DescrambleDataFile.
    uint8_t sum = 0;
    for (uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
    const int32_t end = static_cast<int32_t>(file.size());
    if (formatVersion == 0) {
        file[0] = seeds[0], file[3] = seeds[1], file[9] = seeds[2];
        file[2] = sum;
        DescrambleDataFile(file, kSaveHeaderBytes, end, seeds, 0, nullptr, RandPasses, "old.sav");
    } else {
        file[9] = keyByte;
        // The keyed checksum is split with its high byte at 4 and its low byte at 7.
        const uint16_t checksum = SaveChecksumOf(body, keyByte);
        file[0] = seeds[0], file[1] = seeds[1], file[5] = seeds[2];
        file[3] = sum;
        file[4] = static_cast<uint8_t>(checksum >> 8);
        file[7] = static_cast<uint8_t>(checksum & 0xFF);
        DescrambleDataFile(file, kSaveHeaderBytes, end, seeds, 0, nullptr, MersennePad, "old.sav");
    }
    return file;
}

}  // namespace ruvo_test
