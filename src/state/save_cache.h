#pragma once
// The save cache `SaveSlots`: one SaveSnapshot per save file that has been saved, loaded or
// reached by a script in this run, whether each mirrors its file or the file is known to be
// missing, and the slots whose changes are still to be written at the end of the frame, so
// that a script writing many values into one save writes the file once.
//
// Keys of `snapshots`, `loaded` and `missing` are save paths lower-cased (SaveCacheKey); they
// are never opened. `dirty` is keyed by the path as the slot operation built it, which the
// frame-end flush hands to the writer. A fresh cache is assigned at every run start.
// Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "state/save_snapshot.h"

class SaveCache {
public:
    SaveCache() { Clear(); }

    // Drops every snapshot and empties `loaded` and `missing`; `dirty` and `loadingPath` stay.
    void Clear();

    // The snapshot for a key, made fresh when there is none.
    SaveSnapshot& SnapshotFor(const std::string& key);
    // 0 for a key never seen.
    uint8_t LoadedFlag(const std::string& key) const;
    uint8_t MissingFlag(const std::string& key) const;

    // Writes the snapshot of `path` (made fresh when there is none) to its file, replacing the
    // old file only once the new one is complete. mode 1 names the running event line in a
    // failure report, mode 2 the frame-end flush. On success the slot mirrors the file (loaded
    // 1, missing 0, LoadCheck 1, the file's time); either way its pending write is dropped.
    // False, after a report, when the disk is too full or the file cannot be written.
    bool WriteSaveFile(int mode, const std::string& path);

    std::map<std::string, SaveSnapshot> snapshots;
    std::map<std::string, uint8_t> loaded;
    std::map<std::string, uint8_t> missing;
    std::string loadingPath;  // the key of the save being read
    std::map<std::string, int32_t> dirty;
};

extern SaveCache SaveSlots;  // per run

void MarkSaveSlotDirty(const std::string& path);
void ClearSaveSlotDirty(const std::string& path);

// Writes every slot whose pending-write flag is 1 (in path order), then forgets them all.
// While a save or load is using the save buffer (an error report in the middle of a load asks
// for a flush), the writes wait for the next flush.
void FlushSaveSlotWrites();

// Forgets the cached state of a save file named below the game folder: it reads as missing
// until written again, and its pending write is dropped. True when it was cached as loaded.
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

// Whether a save or load holds the save buffer now.
bool SaveBufferInUse();

// Marks the save buffer as held for one scope.
class SaveBufferHold {
public:
    SaveBufferHold();
    ~SaveBufferHold();
    SaveBufferHold(const SaveBufferHold&) = delete;
    SaveBufferHold& operator=(const SaveBufferHold&) = delete;

private:
    bool previous_;
};
