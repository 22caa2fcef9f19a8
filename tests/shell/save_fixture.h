#pragma once
// A fixture for the save tests: the state fixture's small world, a scratch game folder holding
// the sample game, a
// recorder of error reports, a fresh save cache, and stand-in sections for the map (its id and
// scroll), the hero (position and direction) and each picture (its number), so that every
// section of the body carries bytes of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/globals.h"
#include "display/picture_list.h"
#include "gamedata/save_buffer.h"
#include "platform/files/game_folder.h"
#include "state/replay_record.h"
#include "shell/save_cache.h"
#include "shell/save_file.h"
#include "state/save_game.h"
#include "state/state_fixture.h"
#include "support/error_recorder.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {

class SaveTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        // The variable database's section reads the game's CDataBase.project.
        ASSERT_TRUE(WriteSampleGame(folder_.Path()));
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + DataFolderName;
        CurrentGameInfo.GameTitle() = "Save Test";
        InstallStandInSections();
    }
    void TearDown() override {
        StateTest::TearDown();
    }

    static void InstallStandInSections() {
        Game_Map::SaveSeam.write = [](const Game_Map& m) {
            for (int32_t v : {m.MapId, m.ScrollX, m.ScrollY}) SaveBuffer::WriteI32(v);
        };
        Game_Map::SaveSeam.read = [](Game_Map& m) {
            return SaveBuffer::ReadI32(m.MapId) && SaveBuffer::ReadI32(m.ScrollX) && SaveBuffer::ReadI32(m.ScrollY);
        };
        Game_Player::SaveSeam.write = [](const Game_Player& p) {
            SaveBuffer::WriteI32(p.x);
            SaveBuffer::WriteI32(p.y);
            SaveBuffer::WriteI16(p.direction);
        };
        Game_Player::SaveSeam.read = [](Game_Player& p) {
            return SaveBuffer::ReadI32(p.x) && SaveBuffer::ReadI32(p.y) && SaveBuffer::ReadI16(p.direction);
        };
    }

    // A running game with something in every section.
    static void FillRunningGame() {
        CurrentMap.MapId = 12;
        CurrentMap.ScrollX = 345;
        CurrentMap.ScrollY = -7;
        CurrentSystemState.PlayTimeSeconds = 4321;
        CurrentSystemState.ToneCurrent = {-40, 20, 255};
        CurrentSystemState.MessageAddStart = "開始";
        CurrentSystemState.FontNames = {"MS Gothic", "", "", "", "", "Extra"};
        CurrentSystemState.KeyEnable[77] = 0;
        CurrentSystemState.EffectsOn = 0;
        GameVariables.SetVariable(2000005, 42);
        GameVariables.SetVariable(2100002, -9);
        GameVariables.SetStringVariable(3000004, nullptr, "ことば");
        Player.x = 18;
        Player.y = 30;
        Player.direction = 6;
        Pictures.Items = {PictureSlot{3}, PictureSlot{70}};
        for (PictureSlot& p : Pictures.Items) {
            p.IsText = 1;  // text pictures come back from a save without an image file
            p.Text.SourceText = "picture " + std::to_string(p.Number);
        }
        VariableDatabase.SetNumber(0, 2, 1, 777);
        VariableDatabase.SetString(0, 4, 2, "row four");
    }

    std::string SavePath(int slot) const { return folder_ / *SaveFileName(slot, kDefaultSaveBaseName); }

    ScopedGameFolder gameFolder_;
    ScratchFolder folder_;
    ScopedErrorRecorder errors_;
};

}  // namespace ruvo_test
