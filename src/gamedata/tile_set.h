#pragma once
// Tile sets: the images maps are drawn from (one base tile image, up to 31 autotile images) with
// a tag byte and a flag word for every chip, and the reader of TileSetData.dat.
//
// Chip numbers 0-31 are the autotile slots, from 32 on the base tiles in order. Files of the
// three older format levels are brought up to this layout when read.
//
// TileSetData.dat: the ten-byte data-file header (kind letter 'M'); a version byte (0xCF level 1,
// 0xD0 level 2, 0xD1 level 3, 0xD2 or 0xD3 level 4); an i32 count and that many records (name;
// image names 0-7, 8-15 from level 3, 16-31 at level 4; a byte 0xFF; an i32 tag count and the
// tags; one byte; an i32 flag count and the flags, one byte each at level 1, i32 at the others); a
// trailer byte 0xCF. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TileSet {
    static constexpr size_t kImageCount = 32;
    static constexpr size_t kAutotileSlots = 32;

    // Empty names; tag i of the autotile slots holds i; flags 0.
    TileSet();

    std::string Name;
    // Entry 0 the base tile image, 1-31 the autotile images; "" is no image.
    std::array<std::string, kImageCount> ImageFiles;
    std::vector<uint8_t> TileTags;   // one per chip number
    std::vector<int32_t> TileFlags;  // one per chip number (0x10 above the characters, 0x100
                                     // priority row, 0x200 passability from the layer below, ...)
};

struct TileSetList {
    // One new TileSet.
    TileSetList();

    // Reads DataFolderPath + fileName (callers pass BasicDataFolderName + "TileSetData.dat"; the
    // kit's file functions serve archives too). Each record is read over the set already at its
    // index; the list is sized to the file's count. A missing file or an unknown version byte
    // leaves the list as it was, silently. A record without its 0xFF marker shows a box and
    // reading goes on; a bad trailer (or a file that ends early) shows a box and keeps the
    // records read. True when the whole file was read and its trailer was good.
    bool Load(std::string_view fileName);

    std::vector<TileSet> TileSets;  // index: the tile-set number a map names
};

// The format level (1 to 4) of the file being read, from its version byte.
extern int32_t TileSetFormatLevel;

namespace gamedata {

// The file already in DataReadBuffer (the whole of it) read into list; fileName is the path the
// file was opened by (for the byte-sum check). Same results as TileSetList::Load.
bool ReadTileSetFile(TileSetList& list, std::string_view fileName);

}  // namespace gamedata
