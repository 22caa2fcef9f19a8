#pragma once
// Writers of save files in the formats the player reads but no longer writes, for tests:
// format 1 (body at 20, uncompressed, scrambled with the Mersenne pad, byte sum at 3, keyed
// checksum at 4 and 7 with key byte 9) and format 0 (seeds at 0, 3, 9, the rand passes, byte
// sum at 2, no keyed checksum). The body is given whole, from its start marker to its end
// marker.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ruvo_test {

std::vector<uint8_t> OldFormatSaveFile(uint8_t formatVersion, std::span<const uint8_t> body,
                                       std::array<uint8_t, 3> seeds, uint8_t keyByte, bool utf8 = true);

}  // namespace ruvo_test
