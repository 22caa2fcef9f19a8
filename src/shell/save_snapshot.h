#pragma once
// `SaveSnapshot`: one complete game state held in memory, made of the same state objects as
// the running game, held by value. It is what a save file stores and what the save cache keeps
// per save file: saving copies the live objects into it, reading a save fills it.
//
// Invariant: the variable store's Owner is the snapshot's own system state. A copy or move of
// a variable store carries its Owner over unchanged, so every copy, move and refill of a
// snapshot points it back (LinkOwner).
//
// Kit handles in the system state and the pictures are plain numbers shared with the live
// objects; a snapshot releases none of them. Main thread only.
#include <cstdint>

#include "display/picture_list.h"
#include "gamedata/database.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/replay_record.h"
#include "state/system_state.h"
#include "state/variable_store.h"

struct SaveSnapshot {
    // An empty snapshot: a cleared map, fresh system state, variable store, hero and variable
    // database (no types), no pictures, a fresh replay record; LoadCheck 0, fileTime 0,
    // loadStamp -1.
    SaveSnapshot();
    SaveSnapshot(const SaveSnapshot& other);
    SaveSnapshot(SaveSnapshot&& other) noexcept;
    SaveSnapshot& operator=(const SaveSnapshot& other);
    SaveSnapshot& operator=(SaveSnapshot&& other) noexcept;
    ~SaveSnapshot() = default;

    // Copies the running game into the snapshot, in the order a save takes it: variable store,
    // system state, map, hero, pictures, variable database. The replay record is kept.
    void CopyFromLiveGame();
    // Empties the snapshot for a refill from a file: the map and pictures cleared, a fresh
    // variable store, hero, system state and variable database; LoadCheck 0.
    void ResetForReading();
    // Points the variable store at this snapshot's system state.
    void LinkOwner() { variables.Owner = &system; }

    Game_Map map;
    SystemState system;
    VariableStore variables;
    Game_Player hero;
    PictureList pictures;
    Database variableDb;
    ReplayRecord replay;
    uint64_t fileTime = 0;   // Windows file time of the save file when last written or read
    int32_t loadStamp = -1;  // PlayTimeStamp when last read or confirmed from the file
};
