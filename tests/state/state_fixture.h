#pragma once
// A fixture for the game-state tests: every global of the run starts at its start value and is
// put back to it after the test (ResetWorld), so tests may change them freely (the suite runs
// shuffled). Set-up gives a small world: a current map 3 with two events (ids 1 and 6), four
// common events, 20 normal variables and three sets of spare variables, and one database type
// of two number items and a string item in each database.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "shell/game_ini.h"
#include "state/input_state.h"
#include "common/random.h"
#include "shell/test_play_tools.h"
#include "sound/sound_manager.h"
#include "state/download_job.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"
#include "support/reset_world.h"

namespace ruvo_test {

class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentGameInfo.GameDataVersion() = 350;
        ResizeCommonEvents(4);
        SystemDatabase.SetTypeCount(17);  // sets 0-2 from types 14-16
        for (int k = 0; k < 3; ++k) SystemDatabase.SetDataCount(14 + k, k == 0 ? 20 : 5 + k);
        for (Database* db : {&UserDatabase, &VariableDatabase, &SystemDatabase}) {
            if (db->Types.empty()) db->SetTypeCount(1);
            db->SetItemLayout(0, {1, 1, 2}, 3, {0, 0, 0});
            db->SetDataCount(0, 10);
        }
        CurrentMap = Game_Map{};  // made again after the data version, which it reads
        CurrentMap.MapId = 3;
        CurrentMap.Data.events.resize(2);
        CurrentMap.Data.events[0].id = 1;
        CurrentMap.Data.events[1].id = 6;
        CurrentMap.Events.resize(2);
        // Made again after the settings and types above, which they read when made.
        Player = Game_Player{};
        CurrentRun = RunState{};
        CurrentSystemState = SystemState{};
        GameVariables = VariableStore{};
    }

    // Runs a section writer as the save writer does (a size pass, then a write pass into an image
    // of exactly the counted size) and returns the bytes.
    static std::vector<uint8_t> WriteSection(const std::function<void()>& writer) {
        SaveBuffer::StartSizePass();
        writer();
        const int32_t counted = SaveBuffer::position;
        SaveBuffer::StartWritePass(static_cast<size_t>(counted));
        writer();
        EXPECT_EQ(SaveBuffer::position, counted);
        EXPECT_FALSE(SaveBuffer::writeOverrun);
        std::vector<uint8_t> image = SaveBuffer::data;
        SaveBuffer::Release();
        return image;
    }
    // Puts bytes in the save buffer for a section reader, as a body of `version`.
    static void StartReading(std::vector<uint8_t> bytes, int16_t version = kCurrentSaveBodyVersion) {
        SaveBuffer::AssignForReading(std::move(bytes));
        SaveReadError = 0;
        SaveBodyVersion = version;
    }

private:
    // Every global back at its start value before the test and after it.
    ScopedWorldReset resetWorld_;
};

}  // namespace ruvo_test
