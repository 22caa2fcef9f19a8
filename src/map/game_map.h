#pragma once
// Placeholder: `Game_Map` is filled in by its own module later. Until then it carries the
// fields that the shell reads.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "gamedata/map_data.h"
#include "gamedata/tile_set.h"
#include "interpreter/event_interpreter.h"
#include "map/game_character.h"
#include "state/run_state.h"
#include "state/save_section_seam.h"

struct Game_Map {
    int32_t MapId = -1;   // -1: no map loaded
    int32_t Width = 0;    // tiles
    int32_t Height = 0;   // tiles
    int32_t ScrollX = 0;  // quarter pixels
    int32_t ScrollY = 0;  // quarter pixels
    uint8_t LoopsHorizontally = 0;  // the map wraps left to right
    uint8_t LoopsVertically = 0;    // the map wraps top to bottom
    std::vector<Game_Event> Events;  // in the map file's order
    MapData Data;  // the loaded map file; finds events by id

    // Stand-ins of the map's operations that the run loop and the frame call; they log their
    // name and keep the frame running.
    // One frame of the map and of its events.
    void Update() { LogFrameCall("Game_Map::Update"); }
    // Loads map `mapId`; a map that cannot be loaded sets RunMode to -1. The stand-in loads
    // every map id of 0 or more.
    void Load(int32_t mapId) {
        LogFrameCall("Game_Map::Load");
        if (mapId < 0) {
            CurrentRun.RunMode = -1;
            return;
        }
        MapId = mapId;
    }
    void PlayMapSound() { LogFrameCall("Game_Map::PlayMapSound"); }
    // Move the view by d quarter pixels; an axis that does not wrap stays within the map
    // (map_scroll.cpp).
    void ScrollLeft(int32_t d);
    void ScrollRight(int32_t d);
    void ScrollUp(int32_t d);
    void ScrollDown(int32_t d);
    void ReloadTiles(int32_t mapId) {
        (void)mapId;
        LogFrameCall("Game_Map::ReloadTiles");
    }

    // Forgets the map: id -1, scroll 0, every map event and parallel common-event slot gone.
    void Clear() {
        MapId = -1;
        ScrollX = ScrollY = 0;
        Events.clear();
        ParallelCommonSlots.clear();
    }
    // The map's record in the save body (after the body's version, before the system state):
    // `WriteMapRecord`/`ReadMapRecord`, unless a test has installed SaveSeam in their place.
    // reload 1: the live map, which first loads its map file.
    void WriteSave() const;
    bool ReadSave(int reload);
    static inline SaveSectionSeam<Game_Map> SaveSeam;

    uint8_t EventRefreshRequested = 0;
    uint8_t MapReloadFlag = 0;  // set around the reload's page refresh
    std::vector<ParallelCommonSlot> ParallelCommonSlots;
    TileSetList TileSets;  // loaded at every run start

    // Chip tables of the map's tile set, by chip index (0 .. 31 autotiles, 32 on base tiles):
    // the flag words (passability and drawing bits) and the tag numbers.
    std::vector<int32_t> ChipFlags;
    std::vector<uint8_t> chipTags;

    // Tile queries of passability.cpp. Positions are half tiles; the map's own size and wrap
    // flags apply. None changes state; none allocates.
    int32_t GetChipIndexAt(int32_t x, int32_t y, int32_t layer) const;
    bool IsValidPosition(int32_t x, int32_t y, bool raisedHalf) const;
    bool IsPassableInDirection(int32_t x, int32_t y, int32_t direction, int32_t ignored, int32_t stepUnit,
                               bool raisedHalf) const;
    bool IsCellPassable(int32_t x, int32_t y) const;
    bool IsBushAt(int32_t x, int32_t y) const;
    bool IsCounterAt(int32_t x, int32_t y) const;
    int32_t GetTagAt(int32_t x, int32_t y) const;

    // The tile set in use and its image names (0 the base image, then autotiles 1 .. 31), and
    // the flag table as the map load copied it.
    TileSet tileSet;
    std::string baseImageName;
    std::array<std::string, 31> autotileImageNames;
    std::vector<int32_t> originalChipFlags;
    // The scroll-and-zoom transition of the view: targets, starts, frame counts, the current
    // view point and the zoom in percent.
    int32_t viewTargetX = 0, viewStartX = 0, viewTargetY = 0, viewStartY = 0;
    int32_t zoomTarget = 100, zoomStart = 100;
    int32_t viewFramesTotal = 0, viewFramesLeft = 0;
    int32_t viewX = 0, viewY = 0, zoom = 100;
    // Integers carried by the map's save record; nothing fills them.
    std::vector<int32_t> reservedInts;

    // The map's record of the save body (map_save.cpp): written in both passes of the save
    // writer; read from a body of `SaveBodyVersion`. With reload the live game is being
    // restored: the map file is loaded right after the map id, and a map now holding fewer
    // events than the save is warned about. Reading is false, with `SaveReadError` set, when the
    // record is cut short or a stored count or size is more than the bytes left could hold.
    void WriteMapRecord() const;
    bool ReadMapRecord(bool reload);
    // The tile set of a map header's number; a number the list lacks is reported and gives an
    // empty tile set.
    TileSet TileSetByNumber(int32_t number) const;
};

extern Game_Map CurrentMap;  // per run

inline void Game_Map::WriteSave() const {
    if (SaveSeam.write) {
        SaveSeam.Write(*this);
    } else {
        WriteMapRecord();
    }
}
inline bool Game_Map::ReadSave(int reload) {
    return SaveSeam.read ? SaveSeam.Read(*this) : ReadMapRecord(reload != 0);
}

// Centres the view on a cell (half tiles), the hero's offsets (system values 131, 132)
// applied; an axis that does not wrap stays within the map (game_player.cpp).
void CenterMapOn(int32_t x, int32_t y);
