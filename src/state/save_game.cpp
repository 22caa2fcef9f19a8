// The save and load operations, through the access the shell installs.
#include "state/save_game.h"

namespace {

// Holds the installed operations. Every pointer starts null, so until InstallSaveGameAccess runs
// each forwarder below returns false, 0 or "", or does nothing.
SaveGameAccess gAccess;

}  // namespace

// Copies the whole table at once and returns the old one by value, so a caller can restore it
// later.
SaveGameAccess InstallSaveGameAccess(const SaveGameAccess& access) {
    const SaveGameAccess previous = gAccess;
    gAccess = access;
    return previous;
}

bool SaveGame(int32_t slot, std::string_view baseName) {
    // The && short-circuits: a null pointer gives false without a call.
    return gAccess.save != nullptr && gAccess.save(slot, baseName);
}

bool LoadGame(int32_t slot, bool toLive, bool replayMode, std::string_view baseName) {
    return gAccess.load != nullptr && gAccess.load(slot, toLive, replayMode, baseName);
}

void FlushSaveSlotWrites() {
    if (gAccess.flushSlotWrites != nullptr) gAccess.flushSlotWrites();
}

bool InvalidateSaveSlot(std::string_view name) {
    return gAccess.invalidateSlot != nullptr && gAccess.invalidateSlot(name);
}

int32_t ReadSaveSlotVariable(int32_t slot, int32_t id, std::string_view baseName) {
    // With nothing installed this answers 0, the same value the header gives for a slot without a
    // usable save.
    return gAccess.readSlotVariable != nullptr ? gAccess.readSlotVariable(slot, id, baseName) : 0;
}

std::string ReadSaveSlotString(int32_t slot, int32_t id, std::string_view baseName) {
    return gAccess.readSlotString != nullptr ? gAccess.readSlotString(slot, id, baseName) : std::string();
}

void WriteSaveSlotVariable(int32_t slot, int32_t id, int32_t value, std::string_view baseName) {
    if (gAccess.writeSlotVariable != nullptr) gAccess.writeSlotVariable(slot, id, value, baseName);
}

void WriteSaveSlotString(int32_t slot, int32_t id, std::string_view value, std::string_view baseName) {
    if (gAccess.writeSlotString != nullptr) gAccess.writeSlotString(slot, id, value, baseName);
}
