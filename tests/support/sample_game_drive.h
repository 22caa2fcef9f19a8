#pragma once
// The sample game made by our writers in a scratch folder, for tests that drive the player frame
// by frame without a display: the clock, the input and the error reports are fakes; the process
// exit is caught; whatever a run changes in the global state is put back afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "display/picture_list.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/audio/sound.h"
#include "platform/files/game_folder.h"
#include "platform/input/input_source.h"
#include "platform/system/clock.h"
#include "shell/frame_stats.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "shell/save_cache.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "support/error_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"
#include "support/idle_scene.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {

// The map scene, with a hook called once a frame from inside the frame.
class WatchedMapScene : public MapScene {
public:
    void UpdateBackground() override {
        MapScene::UpdateBackground();
        ++frames;
        if (onFrame) onFrame(frames);
    }
    std::function<void(int)> onFrame;
    int frames = 0;
};


class SampleGameDrive : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ruvo_test::WriteSampleGame(folder_.Path()));
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + DataFolderName;
        TestPlay = 0;
        // The sample game's screen, whatever another test left.
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        TicksPerFrame = 1;
        ResetFrameStatsForTest();
        CurrentRun = RunState{};
        DbReadErrorCount = 0;  // a count another test left would be reported by the first command
        previousExit_ = SetProcessExitHook([](int) {});
        ResetShutDownForTest();
    }
    void TearDown() override {
        Game_Map::SaveSeam = {};
        Game_Player::SaveSeam = {};
        SetProcessExitHook(previousExit_);
        ResetShutDownForTest();
        CurrentRun = RunState{};
        CurrentMap = Game_Map{};
        CurrentGameInfo = GameInfo{};
        SystemDatabase = Database{};
        UserDatabase = Database{};
        VariableDatabase = Database{};
        for (DatabaseNames& names : DatabaseNameIndex) names = DatabaseNames{};
        CommonEventNameIndex.clear();
        ResizeCommonEvents(1);
        Pictures = PictureList{};
        // The sample map plays its music: the sounds and the manager's fades go with the run.
        ::SoundManager = sound::SoundManager{};
        kit::InitSoundMem();
        SaveSlots = SaveCache{};
        UiLanguage = 1;
    }

    ScopedGameFolder restoreFolder_;
    ScratchFolder folder_;
    FakeClock clock_{10'000'000};
    kit::ScopedClock installClock_{clock_};
    FakeInput input_;
    kit::ScopedInputSource installInput_{input_};
    ScopedErrorRecorder errors_;
    ProcessExitHook previousExit_ = nullptr;
    IdleScene scene_;
};

}  // namespace ruvo_test
