// The chip-writing command on a large map: a 500 x 500 map whose first layer holds base tiles,
// painted whole with autotile 5 by one command (the cells written, then the autotiles on the
// rectangle's edge joined to their neighbours again).
//
// BM_PaintMapChips500: one run of the command, alternating between autotile 5 and autotile 6 so
// that every run rewrites every cell. Its floor, measured in the same run, is a plain fill of
// the same 250,000 cells. "ms_per_paint" beside "goal_ms" (3) and "floor_ms"; "x_goal" and
// "x_floor" are the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/event_writer.h"

namespace {

constexpr int32_t kMapSize = 500;
constexpr double kPaintGoalMs = 3.0;

using Clock = std::chrono::steady_clock;

double PerIteration(Clock::duration d, benchmark::IterationCount n) {
    return n > 0 ? std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(n) : 0;
}

void SetUpMap() {
    CurrentGameInfo.GameDataVersion() = 350;
    CurrentGameInfo.Utf8Data = 1;
    CurrentSystemState = SystemState{};
    CurrentRun = RunState{};
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 1;
    CurrentMap.Width = CurrentMap.Height = kMapSize;
    CurrentMap.Data.header.width = CurrentMap.Data.header.height = kMapSize;
    for (auto& layer : CurrentMap.Data.layers) layer.assign(kMapSize, std::vector<int32_t>(kMapSize, 3));
    CurrentMap.ChipFlags.assign(64, 0);
}

void BM_PaintMapChips500(benchmark::State& state) {
    SetUpMap();
    // Chip numbers 5 and 6 are autotiles 5 and 6.
    const EventCommand paint5 = ruvo_test::MakeCommand(kCmdSetMapChips, {1, 0, 0, kMapSize, kMapSize, 5});
    const EventCommand paint6 = ruvo_test::MakeCommand(kCmdSetMapChips, {1, 0, 0, kMapSize, kMapSize, 6});
    EventInterpreter interpreter;
    std::vector<std::vector<int32_t>>& layer = CurrentMap.Data.layers[0];
    Clock::duration paintTime{}, floorTime{};
    bool odd = false;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (std::vector<int32_t>& column : layer) std::fill(column.begin(), column.end(), odd ? 704444 : 604444);
        benchmark::ClobberMemory();
        floorTime += Clock::now() - start;

        interpreter.currentCommand = odd ? &paint5 : &paint6;
        start = Clock::now();
        interpreter.CmdSetMapChips();
        benchmark::ClobberMemory();
        paintTime += Clock::now() - start;
        odd = !odd;
    }
    interpreter.currentCommand = nullptr;
    if (layer[0][0] / 100000 != 6 && layer[0][0] / 100000 != 7) state.SkipWithError("nothing was painted");
    const double ms = PerIteration(paintTime, state.iterations());
    const double floor = PerIteration(floorTime, state.iterations());
    state.counters["ms_per_paint"] = ms;
    state.counters["floor_ms"] = floor;
    state.counters["goal_ms"] = kPaintGoalMs;
    state.counters["x_goal"] = ms / kPaintGoalMs;
    state.counters["x_floor"] = floor > 0 ? ms / floor : 0;
    CurrentMap = Game_Map{};
}
BENCHMARK(BM_PaintMapChips500)->Unit(benchmark::kMicrosecond);

}  // namespace
