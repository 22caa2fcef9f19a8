/*
 * Serializes a MapData into map-file bytes. WriteMapBody writes the header fields, the event
 * count, the layers column by column (or a -1 when layers are left out), each event and an end
 * byte. WrapMapFile places the body behind the 25-byte header, LZ4-packs it for version 101,
 * stores a byte checksum at offset 2 and, when asked, scrambles everything from offset 20 on.
 * MakeMap fills every cell with a value that encodes its layer and position, so a misread cell
 * shows up by its value.
 */
#include "support/map_writer.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>

#include "support/event_writer.h"

namespace ruvo_test {

namespace {

constexpr size_t kHeaderBytes = 25;  // the twenty-byte header, the version and the revision letter

// The sum is taken modulo 256; for example, bytes 200 and 100 give 44.
uint8_t ByteSum(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (const uint8_t b : bytes) sum += b;
    return static_cast<uint8_t>(sum);
}

// Writes the value in little-endian order; -1 becomes FF FF FF FF.
void PutI32(std::vector<uint8_t>& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

std::vector<uint8_t> WriteMapBody(const MapData& map, const MapFileOptions& options) {
    DataFileBodyWriter out(options.utf8);
    out.String(map.header.mapName).I32(map.header.tileSetNumber).I32(map.header.width).I32(map.header.height);
    out.I32(static_cast<int32_t>(map.events.size()));
    if (!options.withLayers) {
        out.I32(-1);
    } else {
        // The x loop is outside the y loop, so each column's cells are written together.
        for (const auto& layer : map.layers) {
            for (int32_t x = 0; x < map.header.width; ++x) {
                for (int32_t y = 0; y < map.header.height; ++y) out.I32(layer[x][y]);
            }
        }
    }
    for (const MapEvent& event : map.events) WriteMapEvent(out, event);
    out.Byte(0x66);  // end mark of the map
    return out.Bytes();
}

std::vector<uint8_t> WrapMapFile(std::span<const uint8_t> body, const MapFileOptions& options) {
    std::vector<uint8_t> file(kHeaderBytes, 0);
    file[0] = options.seeds[0];
    file[3] = options.seeds[1];
    file[9] = options.seeds[2];
    if (!options.scrambled) std::memcpy(&file[10], "RUVOM", 5);
    file[16] = options.utf8 ? 'U' : 0;
    const auto version = static_cast<uint32_t>(options.version);
    for (int i = 0; i < 4; ++i) file[20 + i] = static_cast<uint8_t>(version >> (8 * i));
    file[24] = static_cast<uint8_t>(options.revision);

    // The reader's sum runs over the bytes from offset 20 as it reads them: for a packed body,
    // the two sizes and the unpacked body.
    uint8_t sum = 0;
    if (options.version == 101) {
        // compressBound is the worst-case size, so compression never runs out of room; the buffer
        // is then cut down to the real packed size.
        std::vector<uint8_t> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(body.size()))));
        const int packedBytes = LZ4_compress_default(reinterpret_cast<const char*>(body.data()),
                                                     reinterpret_cast<char*>(packed.data()),
                                                     static_cast<int>(body.size()), static_cast<int>(packed.size()));
        packed.resize(static_cast<size_t>(packedBytes));
        // A nonzero unpackedSizeError states a wrong size, so tests can check that the reader
        // rejects it.
        PutI32(file, static_cast<int32_t>(body.size()) + options.unpackedSizeError);
        PutI32(file, packedBytes);
        sum = static_cast<uint8_t>(ByteSum(std::span(file).subspan(20)) + ByteSum(body));
        file.insert(file.end(), packed.begin(), packed.end());
    } else {
        file.resize(kHeaderBytes + body.size());
        std::copy(body.begin(), body.end(), file.begin() + kHeaderBytes);
        sum = ByteSum(std::span(file).subspan(20));
    }
    // With correctSum false, the stored value is one off, so the reader's check fails.
    file[2] = options.correctSum ? sum : static_cast<uint8_t>(sum + 1);
    if (options.scrambled) {
        // Scrambling runs after the checksum is stored, so the sum covers the plain bytes. Bytes 0
        // to 19 stay untouched, so the seeds and the checksum remain readable.
        DescrambleDataFile(file, 20, static_cast<int32_t>(file.size()), options.seeds, 0, nullptr, RandPasses, "");
    }
    return file;
}

std::vector<uint8_t> WriteMapFile(const MapData& map, const MapFileOptions& options) {
    return WrapMapFile(WriteMapBody(map, options), options);
}

MapData MakeMap(int32_t width, int32_t height, std::vector<MapEvent> events) {
    MapData map;
    // A non-ASCII name puts multi-byte text through the string encoding.
    map.header.mapName = "テストマップ";
    map.header.tileSetNumber = 2;
    map.header.width = width;
    map.header.height = height;
    map.header.eventCount = static_cast<int32_t>(events.size());
    for (size_t l = 0; l < map.layers.size(); ++l) {
        map.layers[l].assign(static_cast<size_t>(width), std::vector<int32_t>(static_cast<size_t>(height)));
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t y = 0; y < height; ++y) {
                // For example, layer 2 at (3, 5) holds 2003005.
                map.layers[l][x][y] = static_cast<int32_t>(l) * 1000000 + x * 1000 + y;
            }
        }
    }
    map.events = std::move(events);
    return map;
}

}  // namespace ruvo_test
