#pragma once
// `Game_Map`: the map that is shown and played (the one instance `CurrentMap`): the map file's
// contents, the tile set in use with its chip tables, the map events as live characters, the
// parallel common events, the view (scroll, scroll command, shake, scroll-and-zoom) and the
// wrap kind. Save-slot snapshots hold copies of it by value.
//
// The sources: loading and clearing (map_load.cpp), the per-frame update with the view's
// movements and the map's music (map_update.cpp), tile queries (passability.cpp) and the save
// record (map_save.cpp). Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "gamedata/map_data.h"
#include "gamedata/tile_set.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/map_interpreters.h"
#include "state/run_state.h"
#include "state/save_section_seam.h"

struct Game_Map {
    // Empty tables and one default tile set; then Clear.
    Game_Map();

    int32_t MapId = -1;   // -1: no map loaded
    // The map's size in tiles, always equal to the map header's.
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ScrollX = 0;  // quarter pixels: the map pixel at the screen's top-left corner
    int32_t ScrollY = 0;
    uint8_t LoopsHorizontally = 0;  // the map wraps left to right
    uint8_t LoopsVertically = 0;    // the map wraps top to bottom
    std::vector<Game_Event> Events;  // in the map file's order
    MapData Data;  // the loaded map file; finds events by id
    // Raised whenever `Events` is replaced (load, clear): a running event whose list replaced
    // the map's events knows that it is gone.
    uint64_t EventsGeneration = 0;

    // ---- Loading (map_load.cpp) ----
    // Loads map `mapId` by the file name of its settings row and rebuilds the map state: tile
    // set and chip tables, events, the parallel common slots (once per run), scroll command,
    // background and wrap kind, the event-name index. A map file that cannot be read sets
    // RunMode to -1 and changes nothing else.
    void Load(int32_t mapId);
    // Reloads only the three tile layers from the map file (RunMode -1 when it cannot be read).
    void ReloadTiles(int32_t mapId);
    // The map's width and height in tiles.
    int32_t GetWidth() const { return Data.header.width; }
    int32_t GetHeight() const { return Data.header.height; }

    // ---- The frame (map_update.cpp) ----
    // Resets the frame's command count, refreshes the pages when asked, runs the scroll
    // command, the shake and the scroll-and-zoom, then every event's frame.
    void Update();
    // Every event's page again and the parallel common slots on or off.
    void RefreshEvents();
    // Moves the view by d quarter pixels: clamped to the map unless it wraps on that axis.
    void ScrollLeft(int32_t d);
    void ScrollRight(int32_t d);
    void ScrollUp(int32_t d);
    void ScrollDown(int32_t d);
    // The scroll command: dx, dy quarter pixels (negative left / up) at speed 0 .. 15.
    void StartScroll(int32_t dx, int32_t dy, int32_t speed);
    // A shake on axis 1 (horizontal) or 0 (vertical); other axes do nothing.
    void StartShake(int32_t amplitude, int32_t speed, int32_t axis, int32_t frames);
    void UpdateShake();
    // The scroll-and-zoom transition toward (x, y) in screen pixels and zoomPercent.
    void StartScrollZoom(int32_t x, int32_t y, int32_t zoomPercent, int32_t frames);
    // Starts the map's background music and sound from its settings row.
    void PlayMapSound();

    // Forgets the map: id -1, scroll 0, the view transition, shake and frame counter reset,
    // every map event and parallel common-event slot gone. Contents, tile set, chip tables and
    // wrap flags stay.
    void Clear();
    // The map's record in the save body (after the body's version, before the system state):
    // `WriteMapRecord`/`ReadMapRecord`, unless a test has installed SaveSeam in their place.
    // reload 1: the live map, which first loads its map file.
    void WriteSave() const;
    bool ReadSave(int reload);
    static inline SaveSectionSeam<Game_Map> SaveSeam;

    uint8_t EventRefreshRequested = 0;
    // Set around the reload's page refresh: a page change then keeps the event's appearance.
    uint8_t MapReloadFlag = 0;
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
    // The scroll command: direction per axis (4 / 6, 8 / 2, 0 none), quarter pixels left and
    // the step per frame.
    int32_t scrollDirX = 0, scrollDirY = 0;
    int32_t scrollLeftX = 0, scrollLeftY = 0;
    int32_t scrollStepX = 4, scrollStepY = 4;
    // Frames since Clear, modulo 2,400,000 (autotile animation).
    int32_t frameCounter = 0;
    // The shake: the view's displacement in pixels, and per axis the amplitude, speed, frames
    // left (100,000 and more: endless), value (1/2048 of the tile size) and direction.
    int32_t shakeOffsetX = 0, shakeOffsetY = 0;
    int32_t shakeAmplitudeX = 0, shakeSpeedX = 0, shakeAmplitudeY = 0, shakeSpeedY = 0;
    int32_t shakeFramesX = 0, shakeFramesY = 0;
    int32_t shakeValueX = 0, shakeValueY = 0;
    int32_t shakeDirX = 0, shakeDirY = 0;
    // Map event name -> event id (a later event of the same name wins); rebuilt by every load.
    std::map<std::string, int32_t> eventIdByName;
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

// The test-play reload of the edited data (F11): common events, the system and user
// databases, tile sets and the current map, keeping the view's position; the sound is reset and
// the parallel common slots and the main interpreter start afresh.
void ReloadGameDataForTestPlay();

// Centres the view on a cell (half tiles), the hero's offsets (system values 131, 132)
// applied; an axis that does not wrap stays within the map (game_player.cpp).
void CenterMapOn(int32_t x, int32_t y);
