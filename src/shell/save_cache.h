#pragma once
// The save cache `SaveSlots`: one SaveSnapshot per save file that has been saved, loaded or
// reached by a script in this run, whether each mirrors its file or the file is known to be
// missing, and the slots whose changes are still to be written at the end of the frame, so
// that a script writing many values into one save writes the file once.
//
// Keys of `snapshots`, `loaded` and `missing` are save paths lower-cased (SaveCacheKey); they
// are never opened. `dirty` is keyed by the path as the slot operation built it, which the
// frame-end flush hands to the writer. A fresh cache is assigned at every run start.
// The slot operations that the commands call are declared in state/save_game.h.
// Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "shell/save_snapshot.h"
#include "state/save_game.h"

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
