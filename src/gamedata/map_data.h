#pragma once
// One loaded map (an ".mps" file below the data folder): its header, three tile layers and its
// events with their pages. The map object owns one and fills it with MapData::Load when the hero
// enters a map or the map is reloaded. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/event_page.h"

struct MapHeader {
    MapHeader();

    std::string mapName;      // UTF-8; by default the catalogue text of "なし"
    std::u16string mapNameW;  // its UTF-16 twin
    int32_t tileSetNumber = 0;
    int32_t width = 20;       // cells
    int32_t height = 15;      // cells
    int32_t eventCount = 0;   // as stored in the file
};

struct MapData {
    // The value of a cell without data.
    static constexpr int32_t kNoTile = 100000;
    static constexpr size_t kReservedBytes = 5120;
    // The most cells per layer that a map without stored layer data may claim (2048 x 2048);
    // a map with layer data is bounded by the bytes it stores.
    static constexpr int64_t kMaxBlankMapCells = int64_t{1} << 22;

    MapData();

    std::array<uint8_t, kReservedBytes> reservedBlock{};  // zero; no map file fills it
    MapHeader header;
    // layers[l][x][y]: cell (x, y) of layer l; `width` columns of `height` cells each.
    std::array<std::vector<std::vector<int32_t>>, 3> layers;
    std::vector<MapEvent> events;  // in ascending order of id after loading

    // Reads the map file `DataFolderPath` + path into this map. False after a message box when
    // the file is missing (this map is then left as it was) or is not a readable map file:
    // another revision letter, a file shorter than its header, a packed body that does not
    // unpack to exactly its stated size, a read past the end, a negative size or one the stored
    // layer data cannot hold, a page command count below 1 (this map is then cleared or partly
    // read). A scrambled file whose sum check fails ends the process (see DescrambleDataFile).
    bool Load(std::string_view path);

    // Index in `events` of the first event with this id, or -1.
    int32_t FindEventIndex(int32_t id) const;

    // The body of Load once the file is in `DataReadBuffer`: clears this map and reads it, with
    // the message box when it is not readable. path is the caller's path, for the message;
    // fullPath names the file in the sum check.
    bool ReadFromBuffer(std::string_view path, std::string_view fullPath);

private:
    bool ReadBody(std::string_view fullPath);
};
