#include "shell/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "display/image_cache.h"
#include "map/game_map.h"
#include "map/tilemap_renderer.h"
#include "platform/render/graph.h"
#include "platform/system/clock.h"
#include "platform/files/game_folder.h"
#include "platform/input/input_source.h"
#include "shell/frame_stats.h"
#include "shell/game_ini.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/database_writer.h"
#include "support/error_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"
#include "support/idle_scene.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/reset_world.h"

namespace {

// A scene that logs the calls of the run loop and lets a test end runs from inside a frame.
class ScriptedScene final : public ruvo_test::IdleScene {
public:
    void ResetWindows() override { LogFrameCall("MapScene::ResetWindows"); }
};

int ExitCalls = 0;
int LastExitCode = -1;
void RecordExit(int code) {
    ++ExitCalls;
    LastExitCode = code;
}

class RunLoopTest : public testing::Test {
protected:
    void SetUp() override {
        ruvo_test::ResetWorld();
        ASSERT_TRUE(ruvo_test::WriteSampleGame(folder_.Path()));
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + DataFolderName;
        FrameSkip = 2;
        previousExit_ = SetProcessExitHook(&RecordExit);
        ExitCalls = 0;
        ResetShutDownForTest();
    }
    void TearDown() override {
        FrameCallLog = nullptr;
        SetProcessExitHook(previousExit_);
        ResetShutDownForTest();
        ruvo_test::ResetWorld();  // Game.dat's language byte may have set UiLanguage
    }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder folder_;
    FakeClock clock_{10'000'000};
    kit::ScopedClock installClock_{clock_};
    FakeInput input_;
    kit::ScopedInputSource installInput_{input_};
    ruvo_test::ScopedErrorRecorder errors_;
    ProcessExitHook previousExit_ = nullptr;
    ScriptedScene scene_;
};

TEST_F(RunLoopTest, RunStartReadsTheGameDataAndReplacesThePerRunState) {
    CurrentRun.ExtraWaitMs = 77;  // left over from a run before
    TestPlay = 1;                 // test play loads the databases in the first run as well
    ASSERT_TRUE(StartRun(scene_, true));
    EXPECT_EQ(CurrentRun.RunMode, 1);
    EXPECT_EQ(CurrentRun.ExtraWaitMs, 0);
    EXPECT_EQ(CurrentMap.MapId, -1);
    EXPECT_EQ(CurrentRun.TransferPending, 0);
    // The start position of the system database, in half tiles.
    EXPECT_EQ(CurrentRun.TransferMapId, 0);
    EXPECT_EQ(CurrentRun.TransferX, 20);
    EXPECT_EQ(CurrentRun.TransferY, 14);
    EXPECT_EQ(CurrentRun.InfoDisplayMode, 1);
    ASSERT_EQ(CommonEvents.size(), 2u);
    EXPECT_EQ(CommonEventNameIndex.at("Greeting"), 1);
    EXPECT_EQ(CurrentSystemState.FrameSkipLevel, 2);
    EXPECT_EQ(CurrentSystemState.DrawRateFactor, 0.25f);
    EXPECT_FALSE(CurrentMap.TileSets.TileSets.empty());
}

TEST_F(RunLoopTest, LaterRunsFadeTheLoadingScreenInAndReloadTheDatabases) {
    // Outside test play start-up has loaded the databases for the first run: it does not.
    int64_t slept = clock_.SleptMs();
    ASSERT_TRUE(StartRun(scene_, true));
    const int64_t firstWaits = clock_.SleptMs() - slept;
    EXPECT_EQ(SystemDatabase.GetDataCount(7), -1);
    EXPECT_EQ(CurrentRun.InfoDisplayMode, -10);

    slept = clock_.SleptMs();
    ASSERT_TRUE(StartRun(scene_, false));
    const int64_t laterWaits = clock_.SleptMs() - slept;
    EXPECT_GT(SystemDatabase.GetDataCount(7), 0);
    EXPECT_EQ(CurrentRun.TransferX, 20);
    // Four more pictures of 16 ms each: the fade-in.
    EXPECT_EQ(laterWaits - firstWaits, 4 * 16);
}

// The sound lists are the system database's types 1 (BGM), 2 (BGS) and 3 (SE). Loading adds ten
// temporary rows to each; the first of them is the slot base. A list the database lacks gives -11.
TEST_F(RunLoopTest, SoundSlotBasesAreTheFirstTemporaryRowsOfTheSoundLists) {
    const std::vector<std::vector<int32_t>> kRowsPerType = {
        {1, 1, 1, 1, 0, 0, 0, 1},  // a usual database: one row in each list
        {3, 12, 25, 11},
        {1, 14},  // no BGS or SE list
    };
    const std::string basic = folder_.Path() + "/Data/BasicData";
    for (const std::vector<int32_t>& rowsPerType : kRowsPerType) {
        SCOPED_TRACE(rowsPerType.size());
        std::vector<ruvo_test::DbTypeWithDefinition> types;
        for (size_t t = 0; t < rowsPerType.size(); ++t) {
            types.push_back(ruvo_test::MakeDbType("Type " + std::to_string(t), {1, 2}, rowsPerType[t]));
        }
        ruvo_test::WriteDatabaseFiles(basic, "SysDataBase", ruvo_test::MakeDbFiles(types));
        ASSERT_TRUE(StartRun(scene_, false));
        for (size_t kind = 0; kind < 3; ++kind) {
            const int32_t expected = kind + 1 < rowsPerType.size() ? rowsPerType[kind + 1] : -11;
            EXPECT_EQ(CurrentRun.SoundSlotBase[kind], expected) << kind;
        }
    }
}

// Row inserts of a run shift the name index; the next run reads the databases afresh and must not
// keep those shifts, in test play or not.
TEST_F(RunLoopTest, EveryRunRebuildsTheDatabaseNameIndex) {
    for (const int testPlay : {0, 1}) {
        SCOPED_TRACE(testPlay);
        TestPlay = testPlay;
        LoadDatabases(false);
        BuildDatabaseNameIndex();  // as start-up does
        ASSERT_TRUE(StartRun(scene_, true));
        const auto& fresh = DatabaseNameIndex[1].dataNames.at(0);  // the system database's maps
        ASSERT_EQ(fresh.at("Sample map"), 0);
        ShiftDatabaseNameIndex(1, 0, 0, 3);  // the run inserted three rows before it
        ASSERT_EQ(DatabaseNameIndex[1].dataNames.at(0).at("Sample map"), 3);
        CurrentRun.RunMode = 0;  // reset
        ASSERT_TRUE(StartRun(scene_, false));
        EXPECT_EQ(DatabaseNameIndex[1].dataNames.at(0).at("Sample map"), 0);
    }
}

TEST_F(RunLoopTest, ModeLoopStartsANewRunOnResetAndLeavesOnQuit) {
    LoadDatabases(false);  // as start-up does before the first run: the map settings name the map file
    std::vector<std::string> log;
    FrameCallLog = &log;
    int run = 1;
    scene_.onFrame = [&run](int frames) {
        if (frames == 3 && run == 1) {
            CurrentRun.RunMode = 0;  // reset: back to the title
            run = 2;
        } else if (frames == 6) {
            CurrentRun.RunMode = -1;  // quit
        }
    };
    RunGame(scene_);
    FrameCallLog = nullptr;
    EXPECT_EQ(scene_.frames, 6);
    EXPECT_EQ(std::count(log.begin(), log.end(), "MapScene::ResetWindows"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "AbortDownload"), 2);  // every run start
    EXPECT_EQ(log.back(), "FlushSaveSlotWrites");
    EXPECT_EQ(CurrentRun.RunMode, -1);
    EXPECT_EQ(ExitCalls, 0);  // leaving the loop is not shutting down
}

TEST_F(RunLoopTest, ShutDownWritesGameIniAndExitsWithStatusZeroOnce) {
    CurrentSystemState.FrameSkipLevel = 1;
    std::vector<std::string> log;
    FrameCallLog = &log;
    ShutDown();
    ASSERT_EQ(ExitCalls, 1);
    EXPECT_EQ(LastExitCode, 0);
    EXPECT_EQ(ShuttingDown, 1);
    const std::filesystem::path ini = std::filesystem::path(folder_.Path()) / "Game.ini";
    ASSERT_TRUE(std::filesystem::exists(ini));
    std::stringstream text;
    text << std::ifstream(ini).rdbuf();
    EXPECT_NE(text.str().find("FrameSkip=1"), std::string::npos);
    EXPECT_NE(text.str().find("Start=0"), std::string::npos);
    // Flushing the saves comes first and the download is stopped before the archives go.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "FlushSaveSlotWrites");
    EXPECT_NE(std::find(log.begin(), log.end(), "AbortDownload"), log.end());

    // A second call, from a path reached while shutting down, does nothing.
    std::filesystem::remove(ini);
    ShutDown();
    EXPECT_EQ(ExitCalls, 1);
    EXPECT_FALSE(std::filesystem::exists(ini));
}

// ShutDown frees every graph, the cached images' too; a start that follows in the same process
// (as the benchmarks restart the player) must find none of them cached, and no run running.
// The next start's map scene loads the tile sets of the map it finds (before its run start):
// taking the freed handles as loaded would give them no size, reported as too small, with the
// game waiting on the box for a key.
TEST_F(RunLoopTest, AStartAfterShutDownInTheSameProcessLoadsItsImagesAnew) {
    LoadDatabases(false);
    ASSERT_TRUE(StartRun(scene_, true));
    CurrentMap.Load(CurrentRun.TransferMapId);
    const std::string base = CurrentMap.baseImageName;
    ASSERT_FALSE(base.empty());
    const auto baseWidth = [&base] {
        const std::vector<int32_t>* handles = CachedImage(base);
        int width = 0;
        int height = 0;
        if (handles != nullptr) kit::GetGraphSize(handles->front(), &width, &height);
        return width;
    };
    const auto makeMapScene = [] { const TilemapRenderer tiles; };  // it loads the tile sets
    makeMapScene();
    ASSERT_EQ(baseWidth(), 8 * TileSize);

    ShutDown();
    ASSERT_EQ(ExitCalls, 1);
    ResetShutDownForTest();
    EXPECT_EQ(CachedImage(base), nullptr);
    EXPECT_EQ(CurrentRun.RunMode, -1);  // no run left: reports are held till the next begins
    makeMapScene();  // the next start's
    EXPECT_EQ(baseWidth(), 8 * TileSize);
    for (const ruvo_test::RecordedError& error : errors_.errors()) ADD_FAILURE() << error.line1;
}

TEST_F(RunLoopTest, MissingCommonEventsEndTheProgramAtRunStartWithAFailureStatus) {
    std::filesystem::remove(std::filesystem::path(folder_.Path()) / "Data/BasicData/CommonEvent.dat");
    EXPECT_FALSE(RunGame(scene_));
    EXPECT_EQ(ExitCalls, 1);
    EXPECT_EQ(LastExitCode, 1);
    EXPECT_EQ(scene_.frames, 0);
}

using RunLoopDeathTest = RunLoopTest;

// The exit of the child process: status 4 unless Game.ini was written; the scratch folder goes.
std::string ChildGameFolder;
void ExitAfterCheckingGameIni(int code) {
    const bool written = std::filesystem::exists(ChildGameFolder + "/Game.ini");
    std::error_code ignored;
    std::filesystem::remove_all(ChildGameFolder, ignored);
    std::exit(written ? code : 4);
}

TEST_F(RunLoopDeathTest, TerminationSignalClosesThePlayerLikeItsWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ChildGameFolder = folder_.Path();
            SetProcessExitHook(&ExitAfterCheckingGameIni);
            scene_.onFrame = [](int frames) {
                if (frames == 2) std::raise(SIGTERM);
            };
            RunGame(scene_);
            ShutDown();
            std::_Exit(3);  // not reached: ShutDown ends the process
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
