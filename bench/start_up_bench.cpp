// Start-up to the first presented frame, headless (SDL's dummy video and audio drivers), driven
// through the functions the player's entry runs: both halves of start-up, the map scene, the
// first run start, then frame-loop passes until the window has been handed its first frame.
// Shutdown runs after each measured start, outside the measurement, with the process-exit hook
// installed so that nothing ends the process.
//
// Games: the sample game, and a large one (the sample with 10,000 rows in the user database,
// 1,000 common events of 200 commands and a 500 x 500 map).
// Clocks: the real one, which includes the loading screen's fade steps (the waits that start-up
// makes on purpose, about a quarter of a second), or one whose waits take no time, which leaves
// the work alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_detection.h"
#include "archive/archive_layer.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "gamedata/game_info.h"
#include "platform/system/clock.h"
#include "platform/files/game_folder.h"
#include "platform/system/message_box.h"
#include "platform/render/window.h"
#include "shell/error_reporter.h"
#include "shell/frame_loop.h"
#include "shell/loading_screen.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"
#include "support/common_event_writer.h"
#include "support/database_writer.h"
#include "support/map_writer.h"
#include "support/sample_game_writer.h"

namespace {

void IgnoreExit(int) {}

// Answers every box with its default and counts them. Until sound is built a game that asks for
// MIDI (the sample does) shows the one notice that MIDI is missing.
class QuietMessageBox final : public kit::MessageBoxService {
public:
    kit::MessageBoxAnswer Show(std::string_view, std::string_view, kit::MessageBoxButtons,
                               kit::MessageBoxAnswer defaultAnswer) override {
        ++shown;
        return defaultAnswer;
    }
    int shown = 0;
};

// The real time, with every wait skipped instead of slept.
class NoWaitClock final : public kit::Clock {
public:
    int64_t NowMicros() override { return kit::SystemClock().NowMicros() + skippedMicros_; }
    void Sleep(int waitMs) override { skippedMicros_ += int64_t{waitMs} * 1000; }

private:
    int64_t skippedMicros_ = 0;
};

// A game folder below the temporary folder, removed with the object.
class TempGame {
public:
    explicit TempGame(bool large) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ruvo-start-up-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        ok_ = ruvo_test::WriteSampleGame(path_) && (!large || AddBulk());
    }
    ~TempGame() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempGame(const TempGame&) = delete;
    TempGame& operator=(const TempGame&) = delete;

    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    // Replaces the sample's user database, common events and map by large ones.
    bool AddBulk() {
        const std::filesystem::path basic = std::filesystem::path(path_) / "Data" / "BasicData";
        ruvo_test::WriteDatabaseFiles(basic.string(), "DataBase",
                                      ruvo_test::MakeDbFiles({ruvo_test::MakeDbType("Rows", {1, 2, 1, 1}, 10'000, 5)}));
        std::vector<CommonEvent> events;
        for (int32_t i = 0; i < 1000; ++i) events.push_back(ruvo_test::MakeCommonEvent(i, "Event " + std::to_string(i), 200));
        bool ok = Put(basic / "CommonEvent.dat", ruvo_test::WriteCommonEventDat(events));

        constexpr int kSide = 500;
        MapData map = ruvo_test::MakeMap(kSide, kSide);
        map.header.mapName = "Large map";
        map.header.tileSetNumber = 0;  // the sample's one tile set
        for (int x = 0; x < kSide; ++x) {
            for (int y = 0; y < kSide; ++y) {
                map.layers[0][x][y] = (x + y) % 4;
                map.layers[1][x][y] = 0;
                map.layers[2][x][y] = 0;
            }
        }
        ok &= Put(std::filesystem::path(path_) / "Data" / "MapData" / "Sample.mps", ruvo_test::WriteMapFile(map));
        return ok;
    }
    static bool Put(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        return std::fclose(out) == 0 && written;
    }

    std::string path_;
    bool ok_ = false;
};

// Puts back what start-up and shutdown changed, as for a fresh process.
void ResetForNextStart() {
    CloseArchiveLayer();
    ResetShutDownForTest();
    DataFolderName = "Data/";
    BasicDataFolderName = "BasicData/";
    BasicDataFolderNameW = u"BasicData/";
    ArchiveExtension = ".ruvo";
    ArchivesReady = 0;
    CurrentGameInfo.SetDefaults();
}

// range(0): 0 the sample game, 1 the large one. range(1): 0 the real clock, 1 waits skipped.
void BM_StartUpToFirstFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const TempGame game(state.range(0) == 1);
    if (!game.ok()) {
        state.SkipWithError("the game could not be written");
        return;
    }
    const ProcessExitHook previousExit = SetProcessExitHook(&IgnoreExit);
    QuietMessageBox boxes;
    kit::ScopedMessageBoxService installBoxes(boxes);
    NoWaitClock noWait;
    kit::ScopedClock installClock(state.range(1) == 1 ? static_cast<kit::Clock&>(noWait) : kit::SystemClock());

    bool presented = true;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // As the player's entry does it.
        kit::SetGameFolder(game.path());
        const std::string folder = kit::GameFolder();
        ArchiveMode = FolderHasArchives(folder) || FolderHasArchives(folder + "Data/") ? 1 : -1;
        const CommandLineOptions options = ParseCommandLine({game.path()});
        bool started = StartUpGameData(options) == 0 && StartUpWindow() == 0;
        if (started) {
            InstallErrorReporter();
            MapScene scene;
            started = StartRun(scene, true);
            const int framesBefore = kit::GetPresentedFrameCount();
            if (started && BeginMainLoop(scene)) {
                while (kit::GetPresentedFrameCount() == framesBefore && MainLoopPass(scene)) {
                }
            }
            presented &= kit::GetPresentedFrameCount() > framesBefore;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        presented &= started;
        ShutDown();
        ResetForNextStart();
    }
    SetProcessExitHook(previousExit);
    state.counters["boxesPerStart"] = benchmark::Counter(boxes.shown, benchmark::Counter::kAvgIterations);
    if (!presented) state.SkipWithError("start-up did not reach a presented frame");
}
BENCHMARK(BM_StartUpToFirstFrame)
    ->ArgNames({"large", "noWait"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
