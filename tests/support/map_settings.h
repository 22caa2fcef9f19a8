#pragma once
// Maps that the map object can load in tests: a scratch data folder holding map files and the
// system database's map settings (type 0) in memory. While a MapFolder lives, the kit's game
// folder and DataFolderPath point at it; the system database is replaced by one whose type 0
// has the eight items of the map settings and is cleared again at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/database.h"
#include "gamedata/map_data.h"
#include "platform/files/game_folder.h"
#include "support/map_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {

// One row of the map settings. Every field but the file has a default, so a row names the file
// and only the fields it sets.
struct MapSettingsRow {
    std::string file;  // relative to the data folder
    int32_t music = -2, sound = -2, wrap = 0, background = -2;
    std::string musicFile{}, soundFile{}, backgroundText{};
};

class MapFolder {
public:
    MapFolder() {
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + "/Data/";
        SystemDatabase = Database{};
        SystemDatabase.SetTypeCount(1);
        SystemDatabase.SetItemLayout(0, {2, 1, 1, 1, 1, 2, 2, 2}, 8, std::vector<int32_t>(8, 0));
    }
    ~MapFolder() { SystemDatabase = Database{}; }
    MapFolder(const MapFolder&) = delete;
    MapFolder& operator=(const MapFolder&) = delete;

    // Writes the map file (when `map` is given) and sets row `mapId` of the settings.
    void AddMap(int32_t mapId, const MapSettingsRow& row, const MapData* map) {
        if (map != nullptr) {
            const std::vector<uint8_t> bytes = WriteMapFile(*map);
            folder_.Put("Data/" + row.file, std::string(bytes.begin(), bytes.end()));
        }
        if (SystemDatabase.GetDataCount(0) <= mapId) SystemDatabase.SetDataCount(0, mapId + 1);
        SystemDatabase.SetString(0, mapId, 0, row.file);
        SystemDatabase.SetNumber(0, mapId, 1, row.music);
        SystemDatabase.SetNumber(0, mapId, 2, row.sound);
        SystemDatabase.SetNumber(0, mapId, 3, row.wrap);
        SystemDatabase.SetNumber(0, mapId, 4, row.background);
        SystemDatabase.SetString(0, mapId, 5, row.musicFile);
        SystemDatabase.SetString(0, mapId, 6, row.soundFile);
        SystemDatabase.SetString(0, mapId, 7, row.backgroundText);
    }

private:
    ScopedGameFolder restore_;
    ScratchFolder folder_;
};

}  // namespace ruvo_test
