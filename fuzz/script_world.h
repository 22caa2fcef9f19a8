#pragma once
// What the script fuzz targets share: the small world that command lists run in (map 3 with
// events 1 and 6, four common events, a system database, the run playing), a scratch game
// folder with a "My Games" folder beside it, and a runner of a few frames under a small
// per-frame command cap, so that an input that loops costs a few thousand commands rather than
// the player's five million a frame.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/files/game_folder.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace ruvo_fuzz {

// Commands one frame may run in the fuzz targets.
inline constexpr int32_t kFuzzCommandsPerFrame = 100;

inline void SetUpScriptWorld() {
    TestPlay = 0;
    TicksPerFrame = 1;
    CurrentGameInfo.GameDataVersion() = 350;
    ResizeCommonEvents(4);
    SystemDatabase = Database{};
    SystemDatabase.SetTypeCount(16);
    SystemDatabase.SetDataCount(14, 10);
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 3;
    CurrentMap.Data.events.resize(2);
    CurrentMap.Data.events[0].id = 1;
    CurrentMap.Data.events[1].id = 6;
    CurrentMap.Events.resize(2);
    Player = Game_Player{};
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    GameVariables = VariableStore{};
    CommonEventNameIndex.clear();
    CommonEventNameIndex["heal"] = 2;
}

// Runs `frames` frames of the interpreter, each under the small command cap: the counter starts
// that far below the player's cap, which then holds a looping list as it would in play.
inline void RunCappedFrames(EventInterpreter& interpreter, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        CurrentRun.CommandsThisFrame = EventInterpreter::kCommandCap - kFuzzCommandsPerFrame;
        CurrentRun.RunMode = 1;
        interpreter.Update();
    }
}

// A game folder of this process's own under the temporary folder, made once and set as the
// kit's game folder, with the documents folder (and so "My Games") inside it. Absolute, ending
// in "/".
inline const std::string& ScratchGameFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ruvo-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        static const std::string root = pattern + "/";
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        std::filesystem::create_directories(root + "game/Data");
        std::filesystem::create_directories(root + "documents");
        setenv("XDG_DOCUMENTS_DIR", (root + "documents").c_str(), 1);
        kit::SetGameFolder(root + "game");
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + DataFolderName;
        return kit::GameFolder();
    }();
    return folder;
}

}  // namespace ruvo_fuzz
