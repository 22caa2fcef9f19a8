/*
 * Writes TileSetData.dat bodies whose layout depends on the level of the version byte, using
 * DataFileBodyWriter for the strings and integers. TileSetLevelOf maps the version to its level,
 * and TileSetDataBody writes each record to match that level.
 */
#include "support/tile_set_writer.h"

#include "support/data_file_writer.h"

namespace ruvo_test {

int TileSetLevelOf(uint8_t version) {
    switch (version) {
        case 0xCF: return 1;
        case 0xD0: return 2;
        case 0xD1: return 3;
        // Any byte not listed above counts as level 4, not just 0xD2 and 0xD3.
        default: return 4;
    }
}

std::vector<uint8_t> TileSetDataBody(uint8_t version, const std::vector<TileSetRecord>& records, uint8_t trailer,
                                     bool utf8) {
    const int level = TileSetLevelOf(version);
    const size_t imageNames = level >= 4 ? 32 : level == 3 ? 16 : 8;
    DataFileBodyWriter out(utf8);
    out.Byte(version);
    out.I32(static_cast<int32_t>(records.size()));
    for (const TileSetRecord& record : records) {
        out.String(record.name);
        // Exactly imageNames strings are written per record: missing ones are written as "", and
        // entries past the level's count are dropped.
        for (size_t i = 0; i < imageNames; ++i) out.String(i < record.imageFiles.size() ? record.imageFiles[i] : "");
        out.Byte(record.marker);
        out.I32(static_cast<int32_t>(record.tags.size()));
        out.Raw(record.tags);
        out.Byte(record.between);
        out.I32(static_cast<int32_t>(record.flags.size()));
        for (int32_t flags : record.flags) {
            // At level 1 each flag is cut to its low byte.
            if (level == 1) {
                out.Byte(static_cast<uint8_t>(flags));
            } else {
                out.I32(flags);
            }
        }
    }
    out.Byte(trailer);
    return out.Bytes();
}

}  // namespace ruvo_test
