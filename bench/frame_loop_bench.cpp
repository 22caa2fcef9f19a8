// The CPU time that the frame loop's pacing spends per frame while it waits for the next frame,
// on the real clock. Nothing is drawn (the hide-screen flag), the scene is an idle one that
// loads and draws nothing, and the map has no events, so the CPU time per frame is that of the
// pacing: the millisecond sleep and the spin on the microsecond counter that follows it. Wall
// time per frame is 16.65 ms at full rate.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "common/globals.h"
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

// range(0): TicksPerFrame. 1 settles into the fixed pacing (sleep, then spin); 2 stays in the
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

}  // namespace
