#include "support/sample_game_writer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/image/image_codec.h"
#include "platform/render/surface.h"
#include "support/common_event_writer.h"
#include "support/database_writer.h"
#include "support/game_dat_writer.h"
#include "support/map_writer.h"
#include "support/tile_set_writer.h"

namespace ruvo_test {
namespace {

constexpr int kMapWidth = 20;
constexpr int kMapHeight = 15;

bool PutFile(const std::filesystem::path& path, const void* bytes, size_t size) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return out.good();
}

bool PutFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    return PutFile(path, bytes.data(), bytes.size());
}

// A type of number items with the given rows and item names.
DbTypeWithDefinition NumberType(std::string name, std::vector<std::string> itemNames,
                                std::vector<std::vector<int32_t>> rows) {
    DbTypeWithDefinition made = MakeDbType(name, std::vector<int32_t>(itemNames.size(), 1), 0);
    made.definition.ItemNames = std::move(itemNames);
    for (size_t r = 0; r < rows.size(); ++r) {
        DatabaseRow row;
        row.Strings.clear();
        row.Numbers = rows[r];
        made.type.rows.push_back(std::move(row));
        made.definition.DataNames.push_back(name + " " + std::to_string(r));
    }
    return made;
}

// The system database: type 0 lists the maps (string item 0: the map file), type 7 holds the
// start position (map, x, y in tiles); the types between are empty.
DbFiles SystemDatabaseFiles() {
    std::vector<DbTypeWithDefinition> types;
    // The map settings: file; music, sound (-2 keep what plays), wrap kind (none), background
    // (-2 keep); music file, sound file, background text.
    DbTypeWithDefinition maps = MakeDbType("Maps", {2, 1, 1, 1, 1, 2, 2, 2}, 0);
    maps.definition.ItemNames = {"Map file", "Music", "Sound", "Wrap", "Background", "Music file", "Sound file",
                                 "Background text"};
    DatabaseRow first;
    first.Numbers = {-2, -2, 0, -2};
    first.Strings = {"MapData/Sample.mps", "", "", ""};
    maps.type.rows.push_back(first);
    maps.definition.DataNames.push_back("Sample map");
    types.push_back(maps);
    for (int t = 1; t < 7; ++t) types.push_back(MakeDbType("Type " + std::to_string(t), {1}, 0));
    types.push_back(NumberType("Start position", {"Map", "X", "Y"}, {{0, 10, 7}}));
    return MakeDbFiles(types);
}

// An image of 8 x 8 cells of 32 pixels: plain coloured tiles with a darker border.
std::vector<std::byte> TileSetImage() {
    kit::Image image;
    image.width = 256;
    image.height = 256;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int cell = (y / 32) * 8 + x / 32;
            const bool border = x % 32 == 0 || y % 32 == 0;
            const uint32_t r = 40 + (cell * 37) % 180, g = 80 + (cell * 53) % 150, b = 60 + (cell * 29) % 160;
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                border ? kit::PackArgb(255, r / 2, g / 2, b / 2) : kit::PackArgb(255, r, g, b);
        }
    }
    std::vector<std::byte> png;
    kit::EncodePng(image.View(), png);
    return png;
}

}  // namespace

bool WriteSampleGame(const std::string& folder) {
    const std::filesystem::path data = std::filesystem::path(folder) / "Data";
    const std::filesystem::path basic = data / "BasicData";
    std::error_code ignored;
    std::filesystem::create_directories(basic, ignored);
    bool ok = true;

    GameDatContent gameDat = DefaultGameDatContent("Sample Game");
    gameDat.bytes[3] = 0;  // no MIDI music
    ok &= PutFile(basic / "Game.dat", WriteGameDat(gameDat));

    WriteDatabaseFiles(basic.string(), "SysDataBase", SystemDatabaseFiles());
    WriteDatabaseFiles(basic.string(), "DataBase",
                       MakeDbFiles({MakeDbType("Items", {1, 2, 1}, 3, 1), MakeDbType("Heroes", {2, 1}, 2, 2)}));
    WriteDatabaseFiles(basic.string(), "CDataBase", MakeDbFiles({MakeDbType("Party", {1, 1, 2}, 4, 3)}));
    ok &= std::filesystem::exists(basic / "SysDataBase.dat") && std::filesystem::exists(basic / "CDataBase.project");

    ok &= PutFile(basic / "CommonEvent.dat",
                  WriteCommonEventDat({MakeCommonEvent(0, "Start", 3), MakeCommonEvent(1, "Greeting", 2)}));

    TileSetRecord tiles;
    tiles.name = "Sample tiles";
    tiles.imageFiles = {"MapChip/Sample.png"};
    tiles.tags.assign(64, 0);
    tiles.flags.assign(64, 0);
    ok &= PutFile(basic / "TileSetData.dat",
                  WrapDataFile(TileSetDataBody(0xD3, {tiles}, 0xCF), DataFileForm::kPlain, 'M', true, {0, 0, 0}));

    const std::vector<std::byte> png = TileSetImage();
    ok &= !png.empty() && PutFile(data / "MapChip" / "Sample.png", png.data(), png.size());

    MapData map = MakeMap(kMapWidth, kMapHeight);
    map.header.mapName = "Sample map";
    map.header.tileSetNumber = 0;  // the one tile set
    for (int x = 0; x < kMapWidth; ++x) {
        for (int y = 0; y < kMapHeight; ++y) {
            map.layers[0][x][y] = (x + y) % 4;  // a checkered ground of the first tiles
            map.layers[1][x][y] = 0;
            map.layers[2][x][y] = 0;
        }
    }
    ok &= PutFile(data / "MapData" / "Sample.mps", WriteMapFile(map));
    return ok;
}

}  // namespace ruvo_test
