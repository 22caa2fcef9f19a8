// The player on the sample game, driven frame by frame without a display: a game is saved,
// changed, written to by slot access and loaded back, and what was saved comes back equal,
// section by section.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "display/picture_list.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/files/game_folder.h"
#include "platform/input/input_source.h"
#include "platform/system/clock.h"
#include "shell/frame_stats.h"
#include "shell/run_loop.h"
#include "shell/save_cache.h"
#include "state/run_state.h"
#include "state/save_game.h"
#include "state/system_state.h"
#include "state/variable_store.h"
#include "support/error_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"
#include "support/idle_scene.h"
#include "support/sample_game_drive.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

// Adds nothing to the sample-game drive; the scene_, folder_ and errors_ used below come from it.
class SaveDriveTest : public ruvo_test::SampleGameDrive {};

TEST_F(SaveDriveTest, WhatWasSavedComesBackSectionBySection) {
    // The databases are loaded before the run so that the variable database holds types for the
    // count comparison at the end.
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    SystemState savedSystem;
    VariableStore savedVariables;
    Database savedVariableDb;
    int32_t savedMap = 0, savedHeroX = 0;
    bool loaded = false;
    std::string slotValue;

    // The scene calls this once per frame with the frame's number; only frames 3, 4, 6 and 8 act,
    // and frame 4 must fall between the save and the load so that the load has something to undo.
    scene_.onFrame = [&](int frame) {
        switch (frame) {
            case 3:
                GameVariables.VariableSets.at(0).resize(10);  // the sample game has almost none
                GameVariables.SetVariable(2000001, 1234);
                GameVariables.SetStringVariable(3000001, nullptr, "saved text");
                CurrentSystemState.FogNumber = 4;
                CurrentSystemState.ToneCurrent = {-100, 0, 50};
                Player.x = 22;
                Pictures.Items = {PictureSlot{5}};
                Pictures.Items[0].IsText = 1;  // a text picture: kept by the load without an image
                Pictures.Items[0].Text.SourceText = "saved";
                // The copies are taken after SaveGame, so they hold whatever the save itself sets,
                // such as CurrentSaveNumber becoming 1.
                ASSERT_TRUE(SaveGame(1, "Save/SaveData"));
                savedSystem = CurrentSystemState;
                savedVariables = GameVariables;
                savedVariableDb = VariableDatabase;
                savedMap = CurrentMap.MapId;
                savedHeroX = Player.x;
                break;
            // Every value saved in frame 3 is changed here, so each later equality can only come
            // from the load in frame 6.
            case 4:
                GameVariables.SetVariable(2000001, -1);
                CurrentSystemState.FogNumber = 9;
                Player.x = 2;
                Pictures.Items.clear();
                // Two slot writes in one frame: the file follows at the frame's end.
                WriteSaveSlotString(2, 3000002, "seventy", "Save/SaveData");
                // The second write replaces the first in the pending slot, so by frame 8, after
                // frame 4's end flush, only "seventy-one" can be read back.
                WriteSaveSlotString(2, 3000002, "seventy-one", "Save/SaveData");
                break;
            case 6:
                // Loaded into the running game (second argument true), so the live state is
                // replaced rather than a snapshot only.
                loaded = LoadGame(1, true, false, "Save/SaveData");
                break;
            case 8:
                slotValue = ReadSaveSlotString(2, 3000002, "Save/SaveData");
                // A run mode of -1 ends the loop after this frame, which is why exactly 8 frames
                // run.
                CurrentRun.RunMode = -1;
                break;
            default:
                break;
        }
    };
    RunGame(scene_);

    ASSERT_TRUE(loaded);
    EXPECT_EQ(scene_.frames, 8);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Save/SaveData01.sav"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Save/SaveData02.sav"));
    EXPECT_EQ(slotValue, "seventy-one");
    // The map and the hero, the system state, the variables, the pictures and the
    // variable database.
    EXPECT_EQ(CurrentMap.MapId, savedMap);
    EXPECT_EQ(Player.x, savedHeroX);
    EXPECT_EQ(CurrentSystemState.FogNumber, 4);
    EXPECT_EQ(CurrentSystemState.ToneCurrent, savedSystem.ToneCurrent);
    EXPECT_EQ(CurrentSystemState.PlayTimeSeconds, savedSystem.PlayTimeSeconds);
    EXPECT_EQ(CurrentSystemState.FontNames, savedSystem.FontNames);
    // The loaded save was slot 1, and the load sets the current save number from it.
    EXPECT_EQ(CurrentSystemState.CurrentSaveNumber, 1);
    EXPECT_EQ(GameVariables.VariableSets, savedVariables.VariableSets);
    EXPECT_EQ(GameVariables.StringVariables, savedVariables.StringVariables);
    EXPECT_EQ(GameVariables.SelfVariables, savedVariables.SelfVariables);
    EXPECT_EQ(GameVariables.CommonSelfInts, savedVariables.CommonSelfInts);
    EXPECT_EQ(GameVariables.CommonSelfStrings, savedVariables.CommonSelfStrings);
    ASSERT_EQ(Pictures.Items.size(), 1u);
    EXPECT_EQ(Pictures.Items[0].Number, 5);
    EXPECT_EQ(Pictures.Items[0].Text.SourceText, "saved");
    ASSERT_EQ(VariableDatabase.Types.size(), savedVariableDb.Types.size());
    // Only the data count of each type is compared, type by type, with the type index printed on a
    // mismatch.
    for (int32_t t = 0; t < static_cast<int32_t>(savedVariableDb.Types.size()); ++t) {
        EXPECT_EQ(VariableDatabase.GetDataCount(t), savedVariableDb.GetDataCount(t)) << t;
    }
    // Any error reported during the run fails the test and shows its three lines.
    for (const auto& e : errors_.errors()) ADD_FAILURE() << e.line1 << " / " << e.line2 << " / " << e.line3;
}

}  // namespace
