// The picture command's move over a range: a 150 move over the numbers 1 to 100,000 while 50
// pictures are shown, goal under 20 us per command; beside it, in the same run, the floor of
// calling the slot's own move on the same 50 pictures directly, and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "common/globals.h"
#include "display/picture_list.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "platform/render/window.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/event_writer.h"

namespace {

using ruvo_test::MakeCommand;

constexpr double kMoveGoalUs = 20.0;
constexpr int kMoves = 1000;  // commands timed per iteration

void SetUpPictures() {
    TestPlay = 0;
    TicksPerFrame = 1;
    CurrentGameInfo.GameDataVersion() = 350;
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 1;
    CurrentSystemState = SystemState{};
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    kit::SetGraphMode(640, 480, 32);
    Pictures.Clear(1);
    // 50 shapes spread over the range.
    for (int32_t n = 1; n <= 50; ++n) {
        PictureSlot& slot = Pictures.Items.emplace_back(n * 1999);
        ShowPicture(slot, 8, 8, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, 0, 4, "<SQUARE>");
    }
    Pictures.RebuildPictureSampleIndex();
}

// A list of 150 moves: element 1 move (1) over a range (0x1000000), first number 1, range end
// 100,000, as literals.
std::vector<EventCommand> MoveList() {
    std::vector<int32_t> args(25, 0);
    args[0] = 1 | 0x1000000;
    args[1] = 1;        // first
    args[2] = 30;       // frames
    args[5] = 1;        // pattern
    args[6] = 200;      // opacity
    args[7] = 320;      // x
    args[8] = 240;      // y
    args[9] = 100;      // zoom
    args[12] = 0x646464;
    args[14] = 100000;  // range end
    std::vector<EventCommand> list;
    for (int i = 0; i < kMoves; ++i) list.push_back(MakeCommand(kCmdPicture, args));
    list.push_back(MakeCommand(kEndMarker));
    return list;
}

void BM_PictureMoveOverARange(benchmark::State& state) {
    SetUpPictures();
    const std::vector<EventCommand> list = MoveList();
    double commandNs = 0.0, floorNs = 0.0;
    int64_t rounds = 0;
    for (auto _ : state) {
        EventInterpreter interpreter;
        interpreter.Start(CommandListRef::Copy(list), -1, -1);
        CurrentRun.CommandsThisFrame = 0;
        const auto start = std::chrono::steady_clock::now();
        interpreter.Update();
        const auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kMoves; ++i) {
            for (PictureSlot& slot : Pictures.Items) {
                slot.Move({.x0 = 320, .y0 = 240, .pattern = 1, .opacity = 200, .blend = 0, .frames = 30, .zoomX = 100,
                           .zoomY = 100, .angle = 0, .colour = 0x646464});
            }
        }
        const auto stop = std::chrono::steady_clock::now();
        commandNs += std::chrono::duration<double, std::nano>(middle - start).count();
        floorNs += std::chrono::duration<double, std::nano>(stop - middle).count();
        ++rounds;
        benchmark::DoNotOptimize(Pictures.Items.data());
    }
    const double perCommandUs = commandNs / 1000.0 / (static_cast<double>(rounds) * kMoves);
    const double floorUs = floorNs / 1000.0 / (static_cast<double>(rounds) * kMoves);
    state.counters["us_per_command"] = perCommandUs;
    state.counters["goal_us"] = kMoveGoalUs;
    state.counters["x_goal"] = perCommandUs / kMoveGoalUs;
    state.counters["slot_moves_floor_us"] = floorUs;
    state.counters["x_floor"] = floorUs > 0 ? perCommandUs / floorUs : 0;
    state.counters["pictures"] = static_cast<double>(Pictures.Items.size());
    Pictures.Clear(1);
}
BENCHMARK(BM_PictureMoveOverARange)->Unit(benchmark::kMillisecond);

}  // namespace
