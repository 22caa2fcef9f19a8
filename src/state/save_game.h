#pragma once
// Saving and loading a game: the operations behind the save and load commands and behind the
// save-slot access. Both go through the save cache (save_cache.h).
//
// A save copies the running game into the slot's snapshot and writes that to its file. A load
// reads the file into the slot's snapshot; the whole file is read and checked before anything
// else happens, so a damaged, foreign or cut-off save leaves the running game as it was. Only a
// good save loaded into the game (toLive) then replaces the running game, or starts a replay
// (replayMode). Main thread only.
#include <cstdint>
#include <string_view>

struct SaveSnapshot;

// True when the file was written, and also while a replay plays (nothing is written). False,
// after a report where the player's rules ask for one, for a refused base name or a failed
// write. Sets CurrentSaveNumber to the slot after the snapshot was taken.
bool SaveGame(int32_t slot, std::string_view baseName);

// True when the slot's snapshot holds the file's contents (and, with toLive, the running game
// was replaced by them; with replayMode, the run restarts playing the save's replay). toLive and
// replayMode are never both set. A non-live read may be answered from the cache without disk
// access within the same second of play time.
bool LoadGame(int32_t slot, bool toLive, bool replayMode, std::string_view baseName);

// Reads the body's sections, at the save buffer's position, into the snapshot (not live) or
// into the running game, which is first reset (live). Always true; the outcome is in
// SaveReadError. Stops at the first section that fails.
bool RestoreSaveBody(SaveSnapshot& snapshot, bool toLive);
