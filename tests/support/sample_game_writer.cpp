#include "support/sample_game_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "gamedata/game_info.h"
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

// The window images, one row each: data 0 the next-page cursor (item 1: the cells stacked down
// the file, shown in turn), data 1 the choice window's frame, data 2 the choice cursor (item 1:
// its animation frames).
DbTypeWithDefinition WindowImagesType() {
    DbTypeWithDefinition made = MakeDbType("Window images", {2, 1}, 0);
    made.definition.ItemNames = {"File", "Cells"};
    const struct {
        const char* name;
        const char* file;
        int32_t cells;
    } rows[] = {{"Next-page cursor", kSampleNextPageFile, 4},
                {"Choice frame", kSampleWindowFrameFile, 1},
                {"Choice cursor", kSampleChoiceCursorFile, 1}};
    for (const auto& r : rows) {
        DatabaseRow row;
        row.Numbers = {r.cells};
        row.Strings = {r.file};
        made.type.rows.push_back(std::move(row));
        made.definition.DataNames.push_back(r.name);
    }
    return made;
}

// The text colours (red, green, blue), one row per colour that \c[n] names. Row 0, the colour of
// plain text, is white for the dark window panel; rows 10 to 12 are the string-input box's
// text, back and line; row 13 is the ruby's.
DbTypeWithDefinition TextColoursType() {
    return NumberType("Text colours", {"Red", "Green", "Blue"},
                      {{255, 255, 255}, {170, 170, 180}, {255, 220, 100}, {150, 235, 140}, {255, 185, 110},
                       {235, 160, 235}, {130, 200, 255}, {255, 120, 120}, {220, 220, 130}, {190, 190, 255},
                       {255, 255, 255}, {0, 0, 96}, {128, 128, 255}, {255, 255, 255}});
}

// The system database: type 0 lists the maps (string item 0: the map file, number item 4 and
// string item 7: the background, a sky drifting slowly to the left), type 7 holds the
// start position (map, x, y in tiles); the types between are empty.
std::vector<DbTypeWithDefinition> SystemDatabaseTypes(bool playable) {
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
    if (playable) {
        DatabaseRow house;
        house.Numbers = {-2, -2, 0, -1};  // the music plays on; no background
        house.Strings = {"MapData/House.mps", "", "", ""};
        maps.type.rows.push_back(house);
        maps.definition.DataNames.push_back("House");
    }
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
    if (playable) {
        // Type 10 names the message and choice windows' images, type 12 holds the text colours,
        // type 14 names the normal variables: ten of them.
        for (int t = 8; t < 14; ++t) {
            if (t == 10) {
                types.push_back(WindowImagesType());
            } else if (t == 12) {
                types.push_back(TextColoursType());
            } else {
                types.push_back(MakeDbType("Type " + std::to_string(t), {1}, 0));
            }
        }
        types.push_back(NumberType("Variables", {"Unused"}, std::vector<std::vector<int32_t>>(10, {0})));
        types.push_back(MakeDbType("Type 15", {1}, 0));
    }
    return types;
}

DbFiles SystemDatabaseFiles(bool playable = false) { return MakeDbFiles(SystemDatabaseTypes(playable)); }

// A PNG of `width` x `height` whose pixel (x, y) is colour(x, y) (packed ARGB). Without
// `alpha` the file has no alpha channel, and the player keys its pure black pixels.
template <class Colour>
std::vector<std::byte> PaintedPng(int width, int height, Colour colour, bool alpha = false) {
    kit::Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.pixels[static_cast<size_t>(y) * width + x] = colour(x, y);
    }
    std::vector<std::byte> png;
    kit::EncodePng(image.View(), png, alpha);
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


// A chime: three rising notes, an eighth of a second each (22,050 Hz mono).
std::vector<uint8_t> ChimeWav() {
    constexpr int kRate = 22050;
    std::vector<int32_t> samples;
    for (const double hz : {784.0, 988.0, 1319.0}) {
        std::vector<int32_t> note = ToneSamples(kRate, 1, kRate / 8, hz, 0.25);
        for (size_t i = 0; i < note.size(); ++i) {
            note[i] = note[i] * static_cast<int32_t>(note.size() - i) / static_cast<int32_t>(note.size());
        }
        samples.insert(samples.end(), note.begin(), note.end());
    }
    WavSpec spec;
    spec.rate = kRate;
    return WriteWav(spec, samples);
}

// The title picture: a framed banner, gold on deep blue, with a row of stars.
std::vector<std::byte> TitleImage() {
    return PaintedPng(320, 96, [](int x, int y) {
        const bool frame = x < 6 || y < 6 || x >= 314 || y >= 90;
        const bool inner = x == 9 || y == 9 || x == 310 || y == 86;
        const int cx = (x - 20) % 40 - 10, cy = y - 48;
        const bool star = x >= 20 && x < 300 && std::abs(cx) + std::abs(cy) < 9;
        if (frame) return kit::PackArgb(255, 200, 160, 60);
        if (inner || star) return kit::PackArgb(255, 250, 220, 120);
        return kit::PackArgb(255, 20, 30, 90 + static_cast<uint32_t>(y));
    });
}

// How far the pixel (x, y) lies inside a box of w x h whose corners are rounded with radius r,
// in pixels; negative outside.
double DepthInRoundedBox(int x, int y, int w, int h, double r) {
    const double px = x + 0.5, py = y + 0.5;
    const double dx = std::min(px, w - px), dy = std::min(py, h - py);
    if (dx < r && dy < r) return r - std::hypot(r - dx, r - dy);
    return std::min(dx, dy);
}

// The window frame, 3 x 3 cells of 16 pixels that are stretched to any size: a rounded light
// border around a deep blue that lets a little of the map through. The message panel and the
// choice window both use it.
std::vector<std::byte> WindowFrameImage() {
    return PaintedPng(48, 48, [](int x, int y) {
        const double depth = DepthInRoundedBox(x, y, 48, 48, 7.0);
        if (depth < 0.0) return kit::PackArgb(0, 0, 0, 0);
        if (depth < 1.5) return kit::PackArgb(255, 16, 16, 40);
        if (depth < 3.5) return kit::PackArgb(255, 225, 230, 250);
        if (depth < 4.5) return kit::PackArgb(255, 16, 20, 56);
        return kit::PackArgb(230, 24, 34, 96);
    }, true);
}

// The choice cursor, 3 x 3 cells of 8 pixels stretched around the chosen line: a pale bar with
// a bright edge, drawn under the line's text.
std::vector<std::byte> ChoiceCursorImage() {
    return PaintedPng(24, 24, [](int x, int y) {
        const double depth = DepthInRoundedBox(x, y, 24, 24, 3.0);
        if (depth < 0.0) return kit::PackArgb(0, 0, 0, 0);
        if (depth < 1.5) return kit::PackArgb(255, 235, 240, 255);
        return kit::PackArgb(120, 140, 170, 255);
    }, true);
}

// The next-page cursor: four cells of 16 x 12 stacked down the file, a small gold arrow that
// bobs one pixel at a time.
std::vector<std::byte> NextPageImage() {
    return PaintedPng(16, 48, [](int x, int y) {
        constexpr int kDrop[] = {0, 1, 2, 1};
        const int row = y % 12 - 2 - kDrop[y / 12];  // the arrow's rows 0..7, widest first
        const double half = 8.0 - row;
        const double off = std::abs(x + 0.5 - 8.0);
        if (row < 0 || row > 7 || off >= half) return kit::PackArgb(0, 0, 0, 0);
        if (off >= half - 1.0 || row == 0) return kit::PackArgb(255, 90, 60, 10);
        return kit::PackArgb(255, 255, 225, 120);
    }, true);
}

// A character sheet in the layout of HeroImage, in other colours: a villager or a sign post.
std::vector<std::byte> PersonImage(uint32_t shirtR, uint32_t shirtG, uint32_t shirtB) {
    return PaintedPng(256, 192, [=](int x, int y) {
        const int cx = x % 32, cy = y % 48;
        const bool head = (cx - 16) * (cx - 16) + (cy - 14) * (cy - 14) < 64;
        const bool body = cx >= 9 && cx < 23 && cy >= 22 && cy < 44;
        if (head) return kit::PackArgb(255, 230, 190, 150);
        if (body) return kit::PackArgb(255, shirtR, shirtG, shirtB);
        return kit::PackArgb(255, 0, 0, 0);
    });
}

std::vector<std::byte> SignImage() {
    return PaintedPng(256, 192, [](int x, int y) {
        const int cx = x % 32, cy = y % 48;
        const bool board = cx >= 4 && cx < 28 && cy >= 14 && cy < 32;
        const bool post = cx >= 14 && cx < 18 && cy >= 32 && cy < 47;
        const bool line = board && (cy == 20 || cy == 25) && cx >= 8 && cx < 24;
        if (line) return kit::PackArgb(255, 60, 40, 20);
        if (board || post) return kit::PackArgb(255, 170, 120, 60);
        return kit::PackArgb(255, 0, 0, 0);
    });
}

EventCommand Message(std::string text, uint8_t indent = 0) { return MakeCommand(kCmdMessage, {}, {std::move(text)}, indent); }

// V[n] := value (n a normal variable).
EventCommand SetVariable(int n, int32_t value, uint8_t indent = 0) {
    return MakeCommand(kCmdVariableOperation, {2000000 + n, value, 0, 0}, {}, indent);
}

// V[n] += value.
EventCommand AddToVariable(int n, int32_t value, uint8_t indent = 0) {
    return MakeCommand(kCmdVariableOperation, {2000000 + n, value, 0, 0x100}, {}, indent);
}

// A picture command: element 1 the word, the others from `values` (element -> value).
EventCommand PictureCommand(int32_t word, std::vector<std::pair<size_t, int32_t>> values, std::string file = "") {
    std::vector<int32_t> args(25, 0);
    args[0] = word;
    for (const auto& [element, value] : values) args[element - 1] = value;
    return MakeCommand(kCmdPicture, args, file.empty() ? std::vector<std::string>{} : std::vector<std::string>{file});
}

// The colour word of a picture at its own colours (red, green and blue at 100 percent).
constexpr int32_t kNeutralColour = 0x646464;

// The message panel: the window frame drawn as a picture of 624 x 182 behind the message
// window's four lines and its next-page cursor. Its number draws it before the message window.
EventCommand ShowPanel(uint8_t indent = 0) {
    EventCommand show = PictureCommand(0x30, {{2, kSamplePanelPicture}, {4, 624}, {5, 182}, {6, 1}, {7, 255}, {8, 8},
                                              {9, 292}, {10, 100}, {13, kNeutralColour}},
                                       kSampleWindowFrameFile);
    show.indent = indent;
    return show;
}

EventCommand HidePanel(uint8_t indent = 0) {
    EventCommand hide = PictureCommand(2, {{2, kSamplePanelPicture}});
    hide.indent = indent;
    return hide;
}

// An event's commands with the panel shown before them and taken away after them.
std::vector<EventCommand> Spoken(std::vector<EventCommand> commands) {
    commands.insert(commands.begin(), ShowPanel());
    commands.push_back(HidePanel());
    return commands;
}

// One page of a map event with a character graphic, started by the confirm key.
MapEvent Person(int32_t id, std::string name, int32_t x, int32_t y, std::string graphic,
                std::vector<EventCommand> commands) {
    MapEvent event;
    event.id = id;
    event.name = std::move(name);
    event.x = x;
    event.y = y;
    EventPage& page = event.pages[0];
    page.graphicFile = std::move(graphic);
    page.conditionFlags = 0;  // the confirm key
    commands.push_back(MakeCommand(kEndMarker));
    page.commands = std::move(commands);
    page.commandCount = static_cast<int32_t>(page.commands.size());
    return event;
}

// A door: stepping on it takes the hero to (x, y) of map `toMap` with a transition.
MapEvent Door(int32_t id, int32_t x, int32_t y, int32_t toMap, int32_t toX, int32_t toY) {
    MapEvent door;
    door.id = id;
    door.name = "Door";
    door.x = x;
    door.y = y;
    door.pages[0].conditionFlags = 3;  // the hero's touch
    door.pages[0].commands = {MakeCommand(kCmdSetTransition, {-1, 30}),
                              MakeCommand(kCmdTransfer, {-1, toX, toY, toMap, 0x10}), MakeCommand(kEndMarker)};
    door.pages[0].commandCount = static_cast<int32_t>(door.pages[0].commands.size());
    return door;
}

}  // namespace

bool AddStringInputColours(const std::string& folder) {
    std::vector<DbTypeWithDefinition> types = SystemDatabaseTypes(false);
    for (int t = 8; t < 12; ++t) types.push_back(MakeDbType("Type " + std::to_string(t), {1}, 0));
    std::vector<std::vector<int32_t>> colours(13, {0, 0, 0});
    colours[10] = {255, 255, 255};  // text
    colours[11] = {0, 0, 96};       // back
    colours[12] = {128, 128, 255};  // line
    types.push_back(NumberType("Colours", {"Red", "Green", "Blue"}, colours));
    const std::filesystem::path basic = std::filesystem::path(folder) / "Data" / "BasicData";
    WriteDatabaseFiles(basic.string(), "SysDataBase", MakeDbFiles(types));
    return std::filesystem::exists(basic / "SysDataBase.project");
}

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
    party.pages[0].commands = {MakeCommand(kCmdPartyGraphics, {2, 1}, {"CharaChip/HeroT.png"}), MakeCommand(kCmdEraseEvent),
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


bool WritePlayableSampleGame(const std::string& folder) {
    if (!WriteSampleGame(folder)) return false;
    const std::filesystem::path data = std::filesystem::path(folder) / "Data";
    const std::filesystem::path basic = data / "BasicData";
    bool ok = true;
    GameDatContent gameDat = DefaultGameDatContent("Sample Game");
    gameDat.bytes[3] = 0;                        // no MIDI music
    gameDat.bytes[8] = 1;                        // whole-tile steps: a person faced is a person reached
    // The hero's speeds by move speed 0 to 6, in quarter pixels a frame: at its own speed, 3,
    // it walks a tile in 16 frames.
    const int16_t heroSpeeds[] = {2, 4, 6, 8, 12, 16, 24};
    std::copy(std::begin(heroSpeeds), std::end(heroSpeeds), gameDat.shorts.begin() + 1);
    gameDat.bytes[GameInfo::kLanguageByte] = 1;  // an English game: the player's own texts too
    ok &= PutFile(basic / "Game.dat", WriteGameDat(gameDat));
    WriteDatabaseFiles(basic.string(), "SysDataBase", SystemDatabaseFiles(true));

    const std::vector<uint8_t> chime = ChimeWav();
    ok &= PutFile(data / "SE" / "Chime.wav", chime.data(), chime.size());
    for (const auto& [name, image] : {std::pair{"Picture/Title.png", TitleImage()},
                                      std::pair{"CharaChip/VillagerT.png", PersonImage(60, 170, 80)},
                                      std::pair{"CharaChip/LibrarianT.png", PersonImage(170, 60, 160)},
                                      std::pair{"CharaChip/SignT.png", SignImage()},
                                      std::pair{kSampleWindowFrameFile, WindowFrameImage()},
                                      std::pair{kSampleChoiceCursorFile, ChoiceCursorImage()},
                                      std::pair{kSampleNextPageFile, NextPageImage()}}) {
        ok &= !image.empty() && PutFile(data / name, image.data(), image.size());
    }

    // The title banner (320 x 96, one cell, neutral colour) at the top centre of the screen.
    const auto title = [](int32_t word, int32_t frames, int32_t opacity, int32_t y) {
        return PictureCommand(word, {{2, kSampleTitlePicture}, {3, frames}, {4, 1}, {5, 1}, {6, 1}, {7, opacity},
                                     {8, 160}, {9, y}, {10, 100}, {13, kNeutralColour}},
                              word == 0 ? "Picture/Title.png" : "");
    };
    // The opening runs by itself while V0 is 0: the chime, the title sliding down from above the
    // screen. When slot 1 holds a save (its V0 is 1) it offers to continue from it; else, or for
    // a new game, the keys, the picture fading out, and where to go.
    CommonEvent opening = MakeCommonEvent(0, "Opening");
    opening.trigger = 0x21;
    opening.conditionVar = 2000000;
    opening.conditionValue = 0;
    opening.commands = {
        SetVariable(0, 1),
        MakeCommand(kCmdSound, {0x2000020, 0, 0, 0, 100, 100, 0}, {"SE/Chime.wav"}),
        title(0, 1, 255, -96),
        title(1, 40, 255, 32),
        MakeCommand(kCmdWait, {40}),
        MakeCommand(kCmdReadSaveValue, {2000003, 1, 2000000}),  // V3 := V0 of slot 1
        MakeCommand(kCmdConditionNumber, {1, 2000003, 1, 2}),   // a save in slot 1
        MakeCommand(kCmdConditionCase, {1}),
        ShowPanel(1),
        Message("Welcome back! The book in the library saved a game\n"
                "in slot 1. Continue from it, or start anew?", 1),
        MakeCommand(kCmdChoices, {2 | (1 << 4)}, {"Continue from the save", "New game"}, 1),
        MakeCommand(kCmdChoiceCase, {2}, {}, 1),
        HidePanel(2),
        MakeCommand(kCmdPicture, {2, kSampleTitlePicture, 0, 0}, {}, 2),
        MakeCommand(kCmdSaveLoad, {1, 1}, {}, 2),
        MakeCommand(kCmdChoiceCase, {3}, {}, 1),
        MakeCommand(kCmdBranchEnd, {}, {}, 1),
        MakeCommand(kCmdBranchEnd),
        ShowPanel(),
        Message("Welcome to the \\c[2]ruvo-player\\c[0] sample game!\n"
                "Arrow keys walk, Enter, Space or Z confirm,\n"
                "Escape or X cancel. F4 changes the window size,\n"
                "F8 shows the information line."),
        title(1, 30, 0, 32),
        Message("Walk up to the villager below you and press Enter\n"
                "to talk; read the sign the same way. The door in the\n"
                "south-west leads to the library, where a book saves\n"
                "the game."),
        HidePanel(),
        MakeCommand(kCmdPicture, {2, kSampleTitlePicture, 0, 0}),
        MakeCommand(kEndMarker)};
    ok &= PutFile(basic / "CommonEvent.dat",
                  WriteCommonEventDat({opening, MakeCommonEvent(1, "Greeting", 2)}));

    // The villager: a message with text codes, a choice, and a line that depends on the answer.
    MapEvent villager = Person(1, "Villager", kSampleVillagerX, kSampleVillagerY, "CharaChip/VillagerT.png", Spoken({
        AddToVariable(2, 1),
        Message("\\c[3]Villager\\c[0]: Hello, traveller! We have talked \\v[2] time(s).\n"
                "What brings you here?"),
        MakeCommand(kCmdChoices, {2 | (3 << 4)}, {"The music", "The library"}),
        MakeCommand(kCmdChoiceCase, {2}),
        SetVariable(1, 1, 1),
        Message("\\c[3]Villager\\c[0]: The tune loops forever. Lovely, isn't it?", 1),
        MakeCommand(kCmdChoiceCase, {3}),
        SetVariable(1, 2, 1),
        Message("\\c[3]Villager\\c[0]: The library is through the door\n"
                "to the south-west. The book there keeps your progress.", 1),
        MakeCommand(kCmdBranchEnd),
    }));
    MapEvent sign = Person(2, "Sign", kSampleSignX, kSampleSignY, "CharaChip/SignT.png", Spoken({
        Message("\\c[4]- Sample Village -\\c[0]\nThe library is open day and night."),
    }));
    MapEvent door = Door(3, kSampleDoorX, kSampleDoorY, 1, kSampleHouseStartX, kSampleHouseStartY);

    MapEvent party;  // as in the bare game: the hero's chip sheet
    party.id = 0;
    party.name = "Party";
    party.pages[0].conditionFlags = 1;
    party.pages[0].commands = {MakeCommand(kCmdPartyGraphics, {2, 1}, {"CharaChip/HeroT.png"}), MakeCommand(kCmdEraseEvent),
                               MakeCommand(kEndMarker)};
    party.pages[0].commandCount = static_cast<int32_t>(party.pages[0].commands.size());

    MapData village = MakeMap(kMapWidth, kMapHeight, {party, villager, sign, door});
    village.header.mapName = "Sample village";
    village.header.tileSetNumber = 0;
    for (int x = 0; x < kMapWidth; ++x) {
        for (int y = 0; y < kMapHeight; ++y) {
            village.layers[0][x][y] = (x + y) % 4;
            village.layers[1][x][y] = MapData::kNoTile;
            village.layers[2][x][y] = MapData::kNoTile;
        }
    }
    village.layers[0][kSampleDoorX][kSampleDoorY] = 12;  // a door mat
    for (int x = 12; x < 16; ++x) village.layers[2][x][4] = 7;
    ok &= PutFile(data / "MapData" / "Sample.mps", WriteMapFile(village));

    // The library: a book that saves the game in slot 1 (before its panel is shown, so that the
    // save holds no panel), a librarian who says what the save is for, and the door back to the
    // village.
    MapEvent book = Person(0, "Book", kSampleBookX, kSampleBookY, "CharaChip/SignT.png", {
        MakeCommand(kCmdSaveLoad, {0, 1}),
        MakeCommand(kCmdSound, {0x2000020, 0, 0, 0, 100, 120, 0}, {"SE/Chime.wav"}),
        ShowPanel(),
        Message("The book records your journey.\n"
                "\\c[2]The game was saved in slot 1\\c[0] (Save/SaveData01.sav).\n"
                "Press F12 to restart: the opening then offers\n"
                "to continue from here."),
        HidePanel(),
    });
    MapEvent librarian = Person(1, "Librarian", kSampleLibrarianX, kSampleLibrarianY, "CharaChip/LibrarianT.png",
                                Spoken({Message("\\c[5]Librarian\\c[0]: Read the book on the desk to save your game.\n"
                                                "The door at the bottom left leads back to the village.\n"
                                                "Thank you for playing the sample game!")}));
    MapEvent back = Door(2, kSampleHouseDoorX, kSampleHouseDoorY, 0, kSampleBackX, kSampleBackY);
    MapData house = MakeMap(12, 10, {book, librarian, back});
    house.header.mapName = "Library";
    house.header.tileSetNumber = 0;
    for (int x = 0; x < 12; ++x) {
        for (int y = 0; y < 10; ++y) {
            house.layers[0][x][y] = 9 + (x + y) % 2;
            house.layers[1][x][y] = MapData::kNoTile;
            house.layers[2][x][y] = MapData::kNoTile;
        }
    }
    house.layers[0][kSampleHouseDoorX][kSampleHouseDoorY] = 12;  // a door mat
    ok &= PutFile(data / "MapData" / "House.mps", WriteMapFile(house));
    return ok;
}

}  // namespace ruvo_test
