#pragma once
// A writer of ".mps" map files for tests, in every form the player reads: plain or scrambled,
// packed with LZ4 (format version 101) or not, with UTF-8 or CP932 strings, with or without layer
// data. The map to write is the player's own MapData; its layers must hold header.width columns
// of header.height cells.
#include <array>
#include <cstdint>
#include <vector>

#include "gamedata/map_data.h"
#include "support/data_file_writer.h"

namespace ruvo_test {

struct MapFileOptions {
    int32_t version = 100;  // 101 packs the body with LZ4
    char revision = 'f';
    bool utf8 = true;
    bool withLayers = true;  // false: the -1 that stands for no layer data
    // Seeds (header bytes 0, 3, 9). With any seed not 0 the reader checks header byte 2 against
    // the byte sum of what it read from offset 20 on; scrambled also leaves out the plain letters
    // and scrambles offsets 20 to the end.
    std::array<uint8_t, 3> seeds = {0, 0, 0};
    bool scrambled = false;
    bool correctSum = true;
    // Packed form: the stated unpacked size is the real one plus this.
    int32_t unpackedSizeError = 0;
};

// The body: header, layers, events, end mark.
std::vector<uint8_t> WriteMapBody(const MapData& map, const MapFileOptions& options = {});
// The whole file around a body.
std::vector<uint8_t> WrapMapFile(std::span<const uint8_t> body, const MapFileOptions& options = {});
// Both.
std::vector<uint8_t> WriteMapFile(const MapData& map, const MapFileOptions& options = {});

// A map of the given size, every cell of layer l at (x, y) = l * 1000000 + x * 1000 + y, with the
// given events.
MapData MakeMap(int32_t width, int32_t height, std::vector<MapEvent> events = {});

}  // namespace ruvo_test
