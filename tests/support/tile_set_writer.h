#pragma once
// A writer of TileSetData.dat bodies for tests, laid out field by field: the version byte; an
// i32 count; per record the name, the image names the level holds (8 at levels 1 and 2, 16 at
// level 3, 32 at level 4), the marker byte, an i32 tag count and the tags, one byte, an i32 flag
// count and the flags (one byte each at level 1, i32 at the others); the trailer byte.
// Wrap the body with WrapDataFile (kind letter 'M').
#include <cstdint>
#include <string>
#include <vector>

namespace ruvo_test {

struct TileSetRecord {
    std::string name;
    std::vector<std::string> imageFiles;  // missing entries are written as ""
    uint8_t marker = 0xFF;
    std::vector<uint8_t> tags;
    uint8_t between = 0;  // the byte between tags and flags
    std::vector<int32_t> flags;
};

// The format level of a version byte: 0xCF 1, 0xD0 2, 0xD1 3, 0xD2 and 0xD3 4.
int TileSetLevelOf(uint8_t version);

std::vector<uint8_t> TileSetDataBody(uint8_t version, const std::vector<TileSetRecord>& records,
                                     uint8_t trailer = 0xCF, bool utf8 = true);

}  // namespace ruvo_test
