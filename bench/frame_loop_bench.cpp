// The frame loop's CPU time per frame on the real clock, headless (SDL's dummy drivers).
//
// BM_PacedFrameCpu: the pacing alone. Nothing is drawn (the hide-screen flag), the scene is an
// idle one that loads and draws nothing, and the map has no events, so the CPU time per frame
// is that of the sleeps (to the millisecond, then to just before the frame's end) and the short
// spin on the microsecond counter that ends it.
// Wall time per frame is 16.65 ms at full rate.
//
// BM_IdleMapFrameCpu: the sample game's start map, where nothing moves once the run has
// started, drawn and presented every frame; the CPU time of the whole process per frame (every
// thread counted: the render workers, the sound mixer). Beside it in the same run, the same
// game with the hide-screen flag set: the floor of a frame that draws and presents nothing.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/archive_detection.h"
#include "archive/archive_layer.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "gamedata/database.h"
#include "platform/files/game_folder.h"
#include "platform/render/render_list.h"
#include "platform/render/window.h"
#include "platform/system/message_box.h"
#include "shell/error_reporter.h"
#include "shell/loading_screen.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"
#include "support/sample_game_writer.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "platform/input/input_source.h"
#include "shell/frame_loop.h"
#include "shell/frame_stats.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/fake_input.h"
#include "support/idle_scene.h"

namespace {

using ruvo_test::IdleScene;

// range(0): TicksPerFrame. 1 settles into the fixed pacing (sleeps, then a short spin); 2 stays in the
// frame-skip pacing (sleep only).
void BM_PacedFrameCpu(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    FakeInput input;
    kit::ScopedInputSource installInput(input);
    TicksPerFrame = static_cast<int>(state.range(0));
    ResetFrameStatsForTest();
    CurrentGameInfo = GameInfo{};
    CurrentGameInfo.GameDataVersion() = 331;
    CurrentSystemState = SystemState{};
    SetFrameSkip(0);
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    CurrentRun.HideScreen = 1;
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 1;
    CurrentRun.TransferMapId = 1;
    IdleScene scene;
    if (!BeginMainLoop(scene)) {
        state.SkipWithError("the window is gone");
        return;
    }
    for (int i = 0; i < 70; ++i) MainLoopPass(scene);  // one second: the loop rate settles
    for (auto _ : state) {
        if (!MainLoopPass(scene)) {
            state.SkipWithError("the loop ended");
            break;
        }
    }
    state.counters["loop_rate"] = CurrentSystemState.LoopRate;
    TicksPerFrame = 1;
    CurrentRun = RunState{};
}
BENCHMARK(BM_PacedFrameCpu)->Arg(1)->Arg(2)->Iterations(120)->Unit(benchmark::kMicrosecond);

int64_t ProcessCpuNanos() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Answers every box with its default (the sample asks for MIDI, which may be missing).
class QuietMessageBox final : public kit::MessageBoxService {
public:
    kit::MessageBoxAnswer Show(std::string_view, std::string_view, kit::MessageBoxButtons,
                               kit::MessageBoxAnswer defaultAnswer) override {
        return defaultAnswer;
    }
};

// The process CPU time of `frames` passes of the frame loop, per frame, in milliseconds; a
// negative value when the loop ended.
double CpuPerFrameMs(MapScene& scene, int frames) {
    const int64_t from = ProcessCpuNanos();
    for (int i = 0; i < frames; ++i) {
        if (!MainLoopPass(scene)) return -1;
    }
    return static_cast<double>(ProcessCpuNanos() - from) / 1e6 / frames;
}

// Each iteration: 60 frames drawn (the reported figure, as manual time), then 60 frames with
// the hide-screen flag (the floor, counter floor_ms). Counter x_floor: drawn / floor; counter
// found_drawn: the screens of this run found drawn already (render_list.h), not drawn again.
void BM_IdleMapFrameCpu(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string folder = (std::filesystem::temp_directory_path() / "ruvo-idle-map-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr || !ruvo_test::WriteSampleGame(folder)) {
        state.SkipWithError("the game could not be written");
        return;
    }
    const ProcessExitHook previousExit = SetProcessExitHook([](int) {});
    QuietMessageBox boxes;
    kit::ScopedMessageBoxService installBoxes(boxes);
    kit::SetGameFolder(folder);
    ArchiveMode = FolderHasArchives(kit::GameFolder()) ? 1 : -1;
    const uint64_t foundDrawnBefore = kit::render::ListsFoundDrawn();
    bool ok = StartUpGameData(ParseCommandLine({folder})) == 0 && StartUpWindow() == 0;
    double drawn = 0, floor = 0;
    int rounds = 0;
    if (ok) {
        // The sample's sky drifts: held still, nothing on the map moves but the water's
        // ripple (a new picture of it every few frames).
        SystemDatabase.SetString(0, 0, 7, "Picture/Sky.png\n0\n0\n2");
        InstallErrorReporter();
        MapScene scene;
        ok = StartRun(scene, true) && BeginMainLoop(scene);
        // Two seconds: the start's fades end and the loop rate settles.
        for (int i = 0; ok && i < 120; ++i) ok = MainLoopPass(scene);
        for (auto _ : state) {
            if (!ok) break;
            CurrentRun.HideScreen = 0;
            const double d = CpuPerFrameMs(scene, 60);
            CurrentRun.HideScreen = 1;
            const double f = CpuPerFrameMs(scene, 60);
            CurrentRun.HideScreen = 0;
            ok = d >= 0 && f >= 0;
            drawn += d;
            floor += f;
            ++rounds;
            state.SetIterationTime(d / 1e3);
        }
    }
    ShutDown();
    ResetShutDownForTest();
    SetProcessExitHook(previousExit);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!ok) {
        state.SkipWithError("the run did not go on");
        return;
    }
    state.counters["cpu_ms"] = drawn / rounds;
    state.counters["floor_ms"] = floor / rounds;
    state.counters["x_floor"] = floor > 0 ? drawn / floor : 0;
    state.counters["found_drawn"] =
        static_cast<double>(kit::render::ListsFoundDrawn() - foundDrawnBefore);
}
BENCHMARK(BM_IdleMapFrameCpu)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
