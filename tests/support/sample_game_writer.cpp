#include "support/sample_game_writer.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/image/image_codec.h"
#include "platform/render/surface.h"
#include "support/common_event_writer.h"
#include "support/database_writer.h"
#include "support/game_dat_writer.h"
#include "support/event_writer.h"
#include "support/map_writer.h"
#include "support/sound_file_writer.h"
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

// The system database: type 0 lists the maps (string item 0: the map file, number item 4 and
// string item 7: the background, a sky drifting slowly to the left), type 7 holds the
// start position (map, x, y in tiles); the types between are empty.
DbFiles SystemDatabaseFiles() {
    std::vector<DbTypeWithDefinition> types;
    // The map settings: file; music (-3: the music file), sound (-2 keep what plays), wrap kind
    // (none), background (-3: from the background text); music file, sound file, background text
    // (the file, then horizontal speed, vertical speed and parallax).
    DbTypeWithDefinition maps = MakeDbType("Maps", {2, 1, 1, 1, 1, 2, 2, 2}, 0);
    maps.definition.ItemNames = {"Map file", "Music", "Sound", "Wrap", "Background", "Music file", "Sound file",
                                 "Background text"};
    DatabaseRow first;
    first.Numbers = {-3, -2, 0, -3};
    first.Strings = {"MapData/Sample.mps", kSampleMusicFile, "", "Picture/Sky.png\n2\n0\n2"};
    maps.type.rows.push_back(first);
    maps.definition.DataNames.push_back("Sample map");
    types.push_back(maps);
    // Types 1 to 3 list the BGM, BGS and sound effects (file, volume, tempo, loop start); the game
    // names its music by file, so each holds only the ten rows that files played by name use.
    for (const char* kind : {"BGM", "BGS", "SE"}) {
        DbTypeWithDefinition sounds = MakeDbType(kind, {2, 1, 1, 1}, 0);
        sounds.definition.ItemNames = {"File", "Volume", "Tempo", "Loop start"};
        for (int r = 0; r < 10; ++r) {
            DatabaseRow row;
            row.Numbers = {100, 100, 0};
            row.Strings = {""};
            sounds.type.rows.push_back(std::move(row));
            sounds.definition.DataNames.push_back("");
        }
        types.push_back(sounds);
    }
    for (int t = 4; t < 7; ++t) types.push_back(MakeDbType("Type " + std::to_string(t), {1}, 0));
    types.push_back(NumberType("Start position", {"Map", "X", "Y"}, {{0, 10, 7}}));
    return MakeDbFiles(types);
}

// A PNG of `width` x `height` whose pixel (x, y) is colour(x, y) (packed ARGB).
template <class Colour>
std::vector<std::byte> PaintedPng(int width, int height, Colour colour) {
    kit::Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.pixels[static_cast<size_t>(y) * width + x] = colour(x, y);
    }
    std::vector<std::byte> png;
    kit::EncodePng(image.View(), png);
    return png;
}

// The map's music: a quiet looping tune of eight notes, a quarter second each (22,050 Hz mono).
std::vector<uint8_t> MusicWav() {
    constexpr int kRate = 22050;
    const double notes[] = {392.0, 493.9, 587.3, 784.0, 659.3, 587.3, 493.9, 440.0};
    std::vector<int32_t> samples;
    for (const double hz : notes) {
        std::vector<int32_t> note = ToneSamples(kRate, 1, kRate / 4, hz, 0.2);
        const size_t fade = note.size() / 8;  // a short fade at both ends keeps the joins quiet
        for (size_t i = 0; i < fade; ++i) {
            note[i] = note[i] * static_cast<int32_t>(i) / static_cast<int32_t>(fade);
            note[note.size() - 1 - i] = note[note.size() - 1 - i] * static_cast<int32_t>(i) / static_cast<int32_t>(fade);
        }
        samples.insert(samples.end(), note.begin(), note.end());
    }
    WavSpec spec;
    spec.rate = kRate;
    return WriteWav(spec, samples);
}

// An image of 8 x 8 cells of 32 pixels: plain coloured tiles with a darker border.
std::vector<std::byte> TileSetImage() {
    return PaintedPng(256, 256, [](int x, int y) {
        const int cell = (y / 32) * 8 + x / 32;
        const bool border = x % 32 == 0 || y % 32 == 0;
        const uint32_t r = 40 + (cell * 37) % 180, g = 80 + (cell * 53) % 150, b = 60 + (cell * 29) % 160;
        return border ? kit::PackArgb(255, r / 2, g / 2, b / 2) : kit::PackArgb(255, r, g, b);
    });
}

// An autotile image of three animation frames (96 x 160): tile row d holds variant d, each
// frame a little lighter than the one before, so the water ripples.
std::vector<std::byte> AutotileImage() {
    return PaintedPng(96, 160, [](int x, int y) {
        const uint32_t frame = static_cast<uint32_t>(x / 32);
        const uint32_t variant = static_cast<uint32_t>(y / 32);
        const bool edge = (variant != 4) && ((variant & 1 ? x % 32 < 4 : y % 32 < 4));
        return edge ? kit::PackArgb(255, 200, 190, 120) : kit::PackArgb(255, 30, 70 + 20 * frame, 160 + 20 * frame);
    });
}

// A hero chip sheet in the "T" layout for three patterns and eight directions (8 columns x 4
// rows of 32 x 48 cells): per row a standing cell and three walking cells for down, left, right
// and up, then the same for the diagonals; black is transparent. The diagonal cells are a
// little darker.
std::vector<std::byte> HeroImage() {
    return PaintedPng(256, 192, [](int x, int y) {
        const int cx = x % 32, cy = y % 48, column = (x / 32) % 4, row = y / 48 + (x >= 128 ? 4 : 0);
        const bool head = (cx - 16) * (cx - 16) + (cy - 14) * (cy - 14) < 64;
        const bool body = cx >= 9 && cx < 23 && cy >= 22 && cy < 40;
        const bool feet = cy >= 40 && cy < 47 && (column % 2 == 0 ? (cx >= 9 && cx < 23) : (cx >= 6 && cx < 26));
        uint32_t pixel = kit::PackArgb(255, 0, 0, 0);
        if (head) pixel = kit::PackArgb(255, 240, 200, 160);
        if (body) pixel = kit::PackArgb(255, 50 + 25 * static_cast<uint32_t>(row), 60, 200);
        if (feet) pixel = kit::PackArgb(255, 90, 60, 30);
        return pixel;
    });
}

// A background as large as the screen: a vertical gradient of sky.
std::vector<std::byte> BackgroundImage() {
    return PaintedPng(640, 480, [](int, int y) {
        return kit::PackArgb(255, 60 + static_cast<uint32_t>(y) / 4, 120 + static_cast<uint32_t>(y) / 6, 230);
    });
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
    tiles.imageFiles = {"MapChip/Sample.png", "MapChip/Water.png"};
    tiles.tags.assign(96, 0);
    tiles.flags.assign(96, 0);
    tiles.flags[32 + 7] = 0x10;  // tile 7 (a roof) is drawn above the characters
    ok &= PutFile(basic / "TileSetData.dat",
                  WrapDataFile(TileSetDataBody(0xD3, {tiles}, 0xCF), DataFileForm::kPlain, 'M', true, {0, 0, 0}));

    const std::vector<std::byte> png = TileSetImage();
    ok &= !png.empty() && PutFile(data / "MapChip" / "Sample.png", png.data(), png.size());
    for (const auto& [name, image] : {std::pair{"MapChip/Water.png", AutotileImage()},
                                      std::pair{"CharaChip/HeroT.png", HeroImage()},
                                      std::pair{"Picture/Sky.png", BackgroundImage()}}) {
        ok &= !image.empty() && PutFile(data / name, image.data(), image.size());
    }

    const std::vector<uint8_t> music = MusicWav();
    ok &= PutFile(data / kSampleMusicFile, music.data(), music.size());

    // One map event, started by itself as the map is entered: it gives the hero its chip sheet
    // (the party graphics command, member 1) and erases itself.
    MapEvent party;
    party.id = 0;
    party.name = "Party";
    party.x = 0;
    party.y = 0;
    party.pages[0].conditionFlags = 1;  // starts by itself
    party.pages[0].commands = {MakeCommand(270, {2, 1}, {"CharaChip/HeroT.png"}), MakeCommand(173),
                               MakeCommand(kEndMarker)};
    party.pages[0].commandCount = static_cast<int32_t>(party.pages[0].commands.size());
    MapData map = MakeMap(kMapWidth, kMapHeight, {party});
    map.header.mapName = "Sample map";
    map.header.tileSetNumber = 0;  // the one tile set
    for (int x = 0; x < kMapWidth; ++x) {
        for (int y = 0; y < kMapHeight; ++y) {
            map.layers[0][x][y] = (x + y) % 4;  // a checkered ground of the first tiles
            map.layers[1][x][y] = MapData::kNoTile;  // empty
            map.layers[2][x][y] = MapData::kNoTile;
        }
    }
    // A pond of the water autotile on layer 1 (edges where it meets the ground) and a roof of
    // tile 7 on layer 2, drawn above the characters.
    for (int x = 3; x < 7; ++x) {
        for (int y = 3; y < 6; ++y) {
            const int up = y == 3 ? 1 : 4, down = y == 5 ? 1 : 4, left = x == 3 ? 2 : 4, right = x == 6 ? 2 : 4;
            const int ul = std::min(up, left), ur = std::min(up, right), ll = std::min(down, left), lr = std::min(down, right);
            map.layers[1][x][y] = 200000 + ul * 1000 + ur * 100 + ll * 10 + lr;
        }
    }
    for (int x = 12; x < 16; ++x) map.layers[2][x][4] = 7;
    ok &= PutFile(data / "MapData" / "Sample.mps", WriteMapFile(map));
    return ok;
}

}  // namespace ruvo_test
