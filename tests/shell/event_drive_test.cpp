// The player on a game made by the writers, driven frame by frame without a display: an
// auto-run common event, a parallel common event and a map event started by the confirm key run
// their scripts, and an endless loop is reported and the game goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "gamedata/common_event.h"
#include "gamedata/database_file.h"
#include "interpreter/event_interpreter.h"
#include "map/game_player.h"
#include "platform/input/keyboard.h"
#include "shell/run_loop.h"
#include "state/run_state.h"
#include "state/variable_access.h"
#include "support/common_event_writer.h"
#include "support/event_writer.h"
#include "support/map_writer.h"
#include "support/sample_game_drive.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::MakeCommand;
using ruvo_test::MakeCommonEvent;
using ruvo_test::MakeMap;
using ruvo_test::WriteCommonEventDat;
using ruvo_test::WriteMapFile;

// V[i] op= value with literal operands: assign 0 sets, 1 adds.
EventCommand Op(int32_t i, int32_t value, int assign, uint8_t indent = 0) {
    return MakeCommand(kCmdVariableOperation, {2000000 + i, value, 0, assign << 8}, {}, indent);
}

std::vector<EventCommand> List(std::vector<EventCommand> commands) {
    commands.push_back(MakeCommand(kEndMarker));
    return commands;
}

class EventDriveTest : public ruvo_test::SampleGameDrive {
protected:
    void WriteScripts() {
        // 0: runs by itself while V0 = 0, once: V1 := 7, V0 := 1.
        CommonEvent autoRun = MakeCommonEvent(0, "Opening");
        autoRun.trigger = 0x21;
        autoRun.conditionVar = 2000000;
        autoRun.conditionValue = 0;
        autoRun.commands = List({Op(1, 7, 0), Op(0, 1, 0)});
        // 1: runs in parallel every frame: V2 += 1.
        CommonEvent parallel = MakeCommonEvent(1, "Clock");
        parallel.trigger = 0x03;
        parallel.commands = List({Op(2, 1, 1)});
        // 2: called by the map event: V3 := 5, then a loop without end.
        CommonEvent endless = MakeCommonEvent(2, "Stuck");
        endless.trigger = 0x00;
        endless.commands = List({Op(3, 5, 0), MakeCommand(kCmdLoopStart, {}), MakeCommand(kCmdLoopEnd, {})});
        const std::vector<uint8_t> common = WriteCommonEventDat({autoRun, parallel, endless});
        folder_.Put("Data/BasicData/CommonEvent.dat", std::string(common.begin(), common.end()));

        // A map event without a graphic (one the hero can stand on) on the hero's start cell,
        // started by the confirm key: V4 := 42, then the call of common event 2.
        MapEvent event;
        event.id = 0;
        event.name = "Sign";
        event.x = 10;
        event.y = 7;
        event.pages[0].conditionFlags = 0;  // the confirm key
        event.pages[0].commands = List({Op(4, 42, 0), MakeCommand(kCmdCallEvent, {500002, 0})});
        event.pages[0].commandCount = static_cast<int32_t>(event.pages[0].commands.size());
        MapData map = MakeMap(20, 15, {event});
        map.header.tileSetNumber = 0;
        const std::vector<uint8_t> bytes = WriteMapFile(map);
        folder_.Put("Data/MapData/Sample.mps", std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(EventDriveTest, CommonAndMapEventsRunTheirScriptsAndAnEndlessLoopIsReported) {
    WriteScripts();
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    // Ten normal variables (the system database's type 14 names them).
    if (SystemDatabase.Types.size() < 16) SystemDatabase.Types.resize(16);
    SystemDatabase.SetDataCount(14, 10);
    int32_t v1AtFrame3 = -1, v4BeforeConfirm = -1, v2AtFrame10 = -1, v2AtFrame30 = -1;
    scene_.onFrame = [&](int frame) {
        clock_.AdvanceMs(17);
        if (frame == 3) {
            v1AtFrame3 = GetVariable(2000001);
            v4BeforeConfirm = GetVariable(2000004);
            input_.Hold(kit::kKeyZ);
        }
        if (frame == 5) input_.Hold(kit::kKeyZ, false);
        if (frame == 10) v2AtFrame10 = GetVariable(2000002);
        if (frame == 30) {
            v2AtFrame30 = GetVariable(2000002);
            CurrentRun.RunMode = -1;
        }
    };
    RunGame(scene_);

    EXPECT_EQ(scene_.frames, 30);
    EXPECT_EQ(v1AtFrame3, 7);  // the auto-run event ran once and ended itself
    EXPECT_EQ(GetVariable(2000000), 1);
    EXPECT_EQ(v4BeforeConfirm, 0);
    EXPECT_EQ(GetVariable(2000004), 42);  // the map event ran when confirm was pressed
    EXPECT_EQ(GetVariable(2000003), 5);   // and called common event 2
    EXPECT_EQ(v2AtFrame30 - v2AtFrame10, 20);  // the parallel event ran once a frame
    // The endless loop was stopped at the cap and reported; the frames went on.
    int capReports = 0;
    for (const auto& e : errors_.errors()) {
        if (e.line1.find("500") != std::string::npos) ++capReports;
        else ADD_FAILURE() << e.line1 << " / " << e.line2 << " / " << e.line3;
    }
    EXPECT_GE(capReports, 1);
}

}  // namespace
