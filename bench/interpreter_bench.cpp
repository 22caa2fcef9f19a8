// The event interpreter's hot paths: a common-event loop of variable operations run plain (before
// the speed-up pass) and prepared, in one benchmark so that the ratio stands beside the figures
// ("plain_ns_per_cmd", "prepared_ns_per_cmd", "x_faster"; goals: 3x and under 30 ns per prepared
// command); the pass over 1,000 freshly copied common events of 200 commands (goal under 10 ms;
// "walk_ms" is a read walk over the same lists, "x_walk" the pass against it); a call with two
// numeric arguments and a return value into a three-command common event (goal under 0.5 us);
// and one frame of 500 parallel interpreters waiting on a timed wait (goal under 25 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_access.h"
#include "state/variable_store.h"
#include "support/event_writer.h"

namespace {

using ruvo_test::MakeCommand;

void SetUpWorld() {
    TestPlay = 0;
    TicksPerFrame = 1;
    CurrentGameInfo.GameDataVersion() = 350;
    ResizeCommonEvents(16);
    SystemDatabase = Database{};
    SystemDatabase.SetTypeCount(16);
    SystemDatabase.SetDataCount(14, 100);
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 3;
    CurrentSystemState = SystemState{};
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    GameVariables = VariableStore{};
}

std::vector<EventCommand> Closed(std::vector<EventCommand> list) {
    list.push_back(MakeCommand(kEndMarker));
    return list;
}

// A 179 loop of 1,000,000 passes (the count in V8) over three operations with mixed operands: V1 := V2 + 5,
// V3 += V4 x V5, V6 -= own self variable 1 - V7. 4,000,001 commands in one frame.
std::vector<EventCommand> LoopList() {
    return Closed({MakeCommand(kCmdLoopCount, {2000008}),
                   MakeCommand(kCmdVariableOperation, {2000001, 2000002, 5, 0x0000}, {}, 1),
                   MakeCommand(kCmdVariableOperation, {2000003, 2000004, 2000005, 0x2100}, {}, 1),
                   MakeCommand(kCmdVariableOperation, {2000006, 1600001, 2000007, 0x1200}, {}, 1),
                   MakeCommand(kCmdLoopEnd)});
}

double RunLoopFrameNs(int32_t common) {
    EventInterpreter interpreter;
    interpreter.Start(CommandListRef::Common(common), -1, common);
    CurrentRun.CommandsThisFrame = 0;
    const auto start = std::chrono::steady_clock::now();
    interpreter.Update();
    const auto stop = std::chrono::steady_clock::now();
    if (!interpreter.IsIdle()) return -1.0;
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

void BM_CommonEventLoopPlainAndPrepared(benchmark::State& state) {
    SetUpWorld();
    SetVariable(2000004, 3);
    SetVariable(2000005, 1);
    SetVariable(2000008, 1000000);
    constexpr double kCommands = 4000001.0;
    double plainNs = 0.0, preparedNs = 0.0;
    for (auto _ : state) {
        CommonEvents[1].commands = LoopList();
        plainNs += RunLoopFrameNs(1);
        OptimizeCommonEvents();
        preparedNs += RunLoopFrameNs(1);
        if (plainNs < 0 || preparedNs < 0) state.SkipWithError("the loop did not end in one frame");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ns_per_cmd"] = plainNs / n / kCommands;
    state.counters["prepared_ns_per_cmd"] = preparedNs / n / kCommands;
    state.counters["x_faster"] = plainNs / preparedNs;
}
BENCHMARK(BM_CommonEventLoopPlainAndPrepared)->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 common events of 200 commands each: comment runs, loops, branches, operations, jumps.
std::vector<EventCommand> PassList() {
    std::vector<EventCommand> list;
    while (list.size() < 190) {
        list.push_back(MakeCommand(kCmdComment));
        list.push_back(MakeCommand(kCmdComment));
        list.push_back(MakeCommand(kCmdLoopCount, {10}));
        list.push_back(MakeCommand(kCmdVariableOperation, {2000001, 2000002, 5, 0x1100}, {}, 1));
        list.push_back(MakeCommand(kCmdConditionNumber, {2, 2000001, 10, 0, 2000002, 1600003, 2}, {}, 1));
        list.push_back(MakeCommand(kCmdConditionCase, {1}, {}, 1));
        list.push_back(MakeCommand(kCmdVariableOperation, {2000003, 2000001, 2000002, 0x2000}, {}, 2));
        list.push_back(MakeCommand(kCmdConditionCase, {2}, {}, 1));
        list.push_back(MakeCommand(kCmdLoopBreak, {}, {}, 2));
        list.push_back(MakeCommand(kCmdConditionElse, {0}, {}, 1));
        list.push_back(MakeCommand(kCmdJumpToLabel, {}, {"next"}, 2));
        list.push_back(MakeCommand(kCmdBranchEnd, {}, {}, 1));
        list.push_back(MakeCommand(kCmdLoopEnd));
        list.push_back(MakeCommand(kCmdLabel, {}, {"next"}));
    }
    list.resize(199);
    return Closed(std::move(list));
}

// Every common event gets a new copy of the list, as a load reads them: assigning over the old
// lists would leave their prepared blocks' buffers in place for the next pass to reuse.
void FreshLists(const std::vector<EventCommand>& list) {
    for (CommonEvent& event : CommonEvents) std::vector<EventCommand>().swap(event.commands);
    for (CommonEvent& event : CommonEvents) event.commands = list;
}

void BM_SpeedUpPass(benchmark::State& state) {
    SetUpWorld();
    double walkSeconds = 0.0, passSeconds = 0.0;
    int64_t walks = 0;
    const std::vector<EventCommand> list = PassList();
    for (auto _ : state) {
        state.PauseTiming();
        ResizeCommonEvents(1000);
        FreshLists(list);
        state.ResumeTiming();
        const auto passStart = std::chrono::steady_clock::now();
        OptimizeCommonEvents();
        passSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - passStart).count();
        state.PauseTiming();
        // The floor in the same iteration: one walk that touches what the pass must read of
        // every command (its code, indent and texts) on lists as freshly copied.
        FreshLists(list);
        const auto start = std::chrono::steady_clock::now();
        int64_t sum = 0;
        for (const CommonEvent& event : CommonEvents) {
            for (const EventCommand& command : event.commands) {
                sum += (command.intArgs.empty() ? 0 : command.intArgs[0]) + command.indent +
                       static_cast<int64_t>(command.stringArgs.size() + command.jumpBlock.size());
            }
        }
        benchmark::DoNotOptimize(sum);
        walkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++walks;
        state.ResumeTiming();
    }
    // The pass's time is the benchmark's; the walk is timed apart, outside it.
    state.counters["walk_ms"] = walks > 0 ? 1000.0 * walkSeconds / static_cast<double>(walks) : 0.0;
    state.counters["x_walk"] = walkSeconds > 0.0 ? passSeconds / walkSeconds : 0.0;
    ResizeCommonEvents(16);
}
BENCHMARK(BM_SpeedUpPass)->Unit(benchmark::kMillisecond);

// 100,000 calls of common event 5 with two numeric arguments and a return value; the callee
// adds them into its return variable.
void BM_CallWithArgumentsAndReturnValue(benchmark::State& state) {
    SetUpWorld();
    CommonEvents[5].returnVariable = 2;
    CommonEvents[5].commands = Closed({MakeCommand(kCmdVariableOperation, {1600002, 1600000, 1600001, 0}),
                                       MakeCommand(kCmdVariableOperation, {1600003, 1600002, 0, 0x100})});
    constexpr int kCalls = 100000;
    CommonEvents[6].commands = Closed({MakeCommand(kCmdLoopCount, {kCalls}),
                                       MakeCommand(kCmdCallEvent, {500005, 2 | (1 << 24), 2000001, 7, 2000002}, {}, 1),
                                       MakeCommand(kCmdLoopEnd)});
    OptimizeCommonEvents();
    SetVariable(2000001, 3);
    for (auto _ : state) {
        EventInterpreter interpreter;
        interpreter.Reset(true);
        interpreter.Start(CommandListRef::Common(6), -1, 6);
        CurrentRun.CommandsThisFrame = 0;
        interpreter.Update();
        if (!interpreter.IsIdle() || GetVariable(2000002) != 10) state.SkipWithError("the calls did not finish");
    }
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCalls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CallWithArgumentsAndReturnValue)->Unit(benchmark::kMillisecond);

void BM_FrameOf500WaitingParallelInterpreters(benchmark::State& state) {
    SetUpWorld();
    CommonEvents[3].commands = Closed({MakeCommand(kCmdWait, {2000000000})});
    std::vector<std::unique_ptr<EventInterpreter>> interpreters;
    for (int i = 0; i < 500; ++i) {
        interpreters.push_back(std::make_unique<EventInterpreter>());
        interpreters.back()->Reset(false);
        interpreters.back()->isParallel = 1;
        interpreters.back()->Start(CommandListRef::Common(3), -1, 3);
    }
    for (auto _ : state) {
        CurrentRun.CommandsThisFrame = 0;
        for (auto& interpreter : interpreters) interpreter->Update();
    }
    benchmark::DoNotOptimize(interpreters.front()->waitTicks);
}
BENCHMARK(BM_FrameOf500WaitingParallelInterpreters)->Unit(benchmark::kMicrosecond);

}  // namespace
