#pragma once
// Saving and loading a game: the operations behind the save and load commands and behind the
// save-slot access. Declared here for the commands; the shell, which holds the whole game's
// state as saved, installs them at start-up (shell/save_game.cpp, and the save cache,
// shell/save_cache.h). Until then every operation fails or reads nothing.
//
// A save copies the running game into the slot's snapshot and writes that to its file. A load
// reads the file into the slot's snapshot; the whole file is read and checked before anything
// else happens, so a damaged, foreign or cut-off save leaves the running game as it was. Only a
// good save loaded into the game (toLive) then replaces the running game, or starts a replay
// (replayMode). Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

// The default base name of the save commands.
inline constexpr std::string_view kDefaultSaveBaseName = "Save/SaveData";

// True when the file was written, and also while a replay plays (nothing is written). False,
// after a report where the player's rules ask for one, for a refused base name or a failed
// write. Sets CurrentSaveNumber to the slot after the snapshot was taken.
bool SaveGame(int32_t slot, std::string_view baseName);

// True when the slot's snapshot holds the file's contents (and, with toLive, the running game
// was replaced by them; with replayMode, the run restarts playing the save's replay). toLive and
// replayMode are never both set. A non-live read may be answered from the cache without disk
// access within the same second of play time.
bool LoadGame(int32_t slot, bool toLive, bool replayMode, std::string_view baseName);

// Writes every slot whose pending-write flag is 1 (in path order), then forgets them all.
// While a save or load is using the save buffer (an error report in the middle of a load asks
// for a flush), the writes wait for the next flush.
void FlushSaveSlotWrites();

// Forgets the cached state of a save file named as a save's base name is (below the game
// folder, or below the game's "My Games" folder with the "<<MYGAMES>>" marker): it reads as
// missing until written again, and its pending write is dropped. True when it was cached as
// loaded; false also for a name that no save can have.
bool InvalidateSaveSlot(std::string_view name);

// A variable of a save slot without loading it into the game: 0 (or "") when the slot has no
// usable save, for a negative slot (the string form gives an error text instead) and for the
// self variables of the running event (1100000-1199999, integers only) and of the running
// common event (1600000-1699999).
int32_t ReadSaveSlotVariable(int32_t slot, int32_t id, std::string_view baseName);
std::string ReadSaveSlotString(int32_t slot, int32_t id, std::string_view baseName);
// Changes a variable of a save slot; the file is written at once when the slot had no save,
// and again at the end of the frame.
void WriteSaveSlotVariable(int32_t slot, int32_t id, int32_t value, std::string_view baseName);
void WriteSaveSlotString(int32_t slot, int32_t id, std::string_view value, std::string_view baseName);

// The operations above, as the shell installs them.
struct SaveGameAccess {
    bool (*save)(int32_t slot, std::string_view baseName) = nullptr;
    bool (*load)(int32_t slot, bool toLive, bool replayMode, std::string_view baseName) = nullptr;
    void (*flushSlotWrites)() = nullptr;
    bool (*invalidateSlot)(std::string_view name) = nullptr;
    int32_t (*readSlotVariable)(int32_t slot, int32_t id, std::string_view baseName) = nullptr;
    std::string (*readSlotString)(int32_t slot, int32_t id, std::string_view baseName) = nullptr;
    void (*writeSlotVariable)(int32_t slot, int32_t id, int32_t value, std::string_view baseName) = nullptr;
    void (*writeSlotString)(int32_t slot, int32_t id, std::string_view value, std::string_view baseName) = nullptr;
};

// Installs access, returning what was installed before.
SaveGameAccess InstallSaveGameAccess(const SaveGameAccess& access);
