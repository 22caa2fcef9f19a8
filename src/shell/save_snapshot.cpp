/*
 * Keeps the snapshot rule that its variable store's Owner is its own system state. Every
 * constructor, assignment, live copy and reset ends with LinkOwner, because a store that is copied
 * or moved in still points at the system state it came from. The default constructor and
 * ResetForReading set LoadCheck 0 last, after the fresh system state is in place, so the value
 * from a fresh SystemState does not stand.
 */
#include "shell/save_snapshot.h"

#include <utility>

// Only the map and the pictures need an explicit clear; the other members keep their default
// construction.
SaveSnapshot::SaveSnapshot() {
    map.Clear();
    pictures.Clear(0);
    LinkOwner();
    system.LoadCheck = 0;
}

SaveSnapshot::SaveSnapshot(const SaveSnapshot& other)
    : map(other.map),
      system(other.system),
      variables(other.variables),
      hero(other.hero),
      pictures(other.pictures),
      variableDb(other.variableDb),
      replay(other.replay),
      fileTime(other.fileTime),
      loadStamp(other.loadStamp) {
    LinkOwner();
}

// The system state has no move of its own worth having; it is copied.
SaveSnapshot::SaveSnapshot(SaveSnapshot&& other) noexcept
    : map(std::move(other.map)),
      system(other.system),
      variables(std::move(other.variables)),
      hero(std::move(other.hero)),
      pictures(std::move(other.pictures)),
      variableDb(std::move(other.variableDb)),
      replay(std::move(other.replay)),
      fileTime(other.fileTime),
      loadStamp(other.loadStamp) {
    LinkOwner();
    // The moved-from snapshot is relinked as well, so its store points at its own system state and
    // not at the one that now belongs to this snapshot.
    other.LinkOwner();
}

SaveSnapshot& SaveSnapshot::operator=(const SaveSnapshot& other) {
    if (this != &other) {
        map = other.map;
        system = other.system;
        variables = other.variables;
        hero = other.hero;
        pictures = other.pictures;
        variableDb = other.variableDb;
        replay = other.replay;
        fileTime = other.fileTime;
        loadStamp = other.loadStamp;
    }
    // Relinked on self-assignment too; Owner then already points here.
    LinkOwner();
    return *this;
}

SaveSnapshot& SaveSnapshot::operator=(SaveSnapshot&& other) noexcept {
    if (this != &other) {
        map = std::move(other.map);
        system = other.system;
        variables = std::move(other.variables);
        hero = std::move(other.hero);
        pictures = std::move(other.pictures);
        variableDb = std::move(other.variableDb);
        replay = std::move(other.replay);
        fileTime = other.fileTime;
        loadStamp = other.loadStamp;
        // The source is relinked only on a real move, because a self-move has nothing to repoint.
        other.LinkOwner();
    }
    LinkOwner();
    return *this;
}

void SaveSnapshot::CopyFromLiveGame() {
    // Copying GameVariables also copies its Owner, which points at CurrentSystemState until the
    // LinkOwner call at the end repoints it.
    variables = GameVariables;
    system = CurrentSystemState;
    map = CurrentMap;
    hero = Player;
    pictures = Pictures;
    variableDb = VariableDatabase;
    LinkOwner();
}

void SaveSnapshot::ResetForReading() {
    map.Clear();
    variables = VariableStore{};
    hero = Game_Player{};
    system = SystemState{};
    pictures.Clear(0);
    variableDb = Database{};
    LinkOwner();
    system.LoadCheck = 0;
}
