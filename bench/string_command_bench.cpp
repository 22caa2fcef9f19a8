// The string command on large texts and the string-input box's drawing.
//
// BM_StringReplace100K: replace "a" by "aa" in a 100 KB text of words (one "a" in six bytes).
// BM_StringRemove100K: remove "ab" from 50,000 "a" followed by 50,000 "b": every removal joins a
// new occurrence, so the text empties completely (the search from the start after each removal
// would be quadratic). Both run the command itself, on a string variable; their floor is the
// same text's round trip through the string variable (set, then read), which every run pays.
// Goal: under 1 ms each.
// BM_ReadLegacyFile1M: reading a 1 MB text file in the Japanese legacy code page (CP932) with
// conversion to UTF-8; the floor is reading the same bytes through the kit's file functions.
// Goal: under 5 ms.
// BM_DrawStringInput: one frame's drawing of an open string-input box holding 20 characters and
// a composition of four; the floor is drawing the same text once with the default font. Goal:
// under 0.2 ms.
//
// Counters: "ms_per_op" beside "goal_ms" and "floor_ms"; "x_goal" and "x_floor" are the ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/globals.h"
#include "common/text.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "platform/files/file_read.h"
#include "platform/files/game_folder.h"
#include "platform/font/font.h"
#include "platform/input/key_input.h"
#include "platform/render/graph.h"
#include "platform/render/graph_state.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_access.h"
#include "state/variable_store.h"
#include "support/event_writer.h"

namespace {

constexpr int32_t kS1 = 3000001;
using Clock = std::chrono::steady_clock;

double PerIteration(Clock::duration d, benchmark::IterationCount n) {
    return n > 0 ? std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(n) : 0;
}

void Report(benchmark::State& state, Clock::duration work, Clock::duration floor, double goalMs) {
    const double ms = PerIteration(work, state.iterations());
    const double floorMs = PerIteration(floor, state.iterations());
    state.counters["ms_per_op"] = ms;
    state.counters["floor_ms"] = floorMs;
    state.counters["goal_ms"] = goalMs;
    state.counters["x_goal"] = ms / goalMs;
    state.counters["x_floor"] = floorMs > 0 ? ms / floorMs : 0;
}

void SetUpWorld() {
    TestPlay = 0;
    CurrentGameInfo.GameDataVersion() = 350;
    CurrentGameInfo.Utf8Data = 1;
    CodePageIndex = 1;
    SystemDatabase = Database{};
    SystemDatabase.SetTypeCount(17);
    for (int k = 0; k < 3; ++k) SystemDatabase.SetDataCount(14 + k, 20);
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 1;
    CurrentRun = RunState{};
    CurrentRun.RunMode = 1;
    CurrentSystemState = SystemState{};
    GameVariables = VariableStore{};
}

// Runs one string command on S1 holding `text`; the floor is the text's round trip alone.
void RunOnText(benchmark::State& state, const std::string& text, const EventCommand& command, size_t expectSize) {
    SetUpWorld();
    EventInterpreter interpreter;
    interpreter.currentCommand = &command;
    Clock::duration work{}, floor{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        SetStringVariable(kS1, text);
        benchmark::DoNotOptimize(GetStringVariable(kS1).size());
        floor += Clock::now() - start;

        SetStringVariable(kS1, text);
        start = Clock::now();
        interpreter.CmdStringOperation();
        work += Clock::now() - start;
    }
    interpreter.currentCommand = nullptr;
    if (GetStringVariable(kS1).size() != expectSize) state.SkipWithError("unexpected result");
    Report(state, work, floor, 1.0);
}

void BM_StringReplace100K(benchmark::State& state) {
    std::string text;
    while (text.size() < 100000) text += "cat a ";
    const size_t count = text.size() / 6 * 2;
    const EventCommand command = ruvo_test::MakeCommand(kCmdStringOperation, {kS1, 0x900}, {"a", "aa"});
    RunOnText(state, text, command, text.size() + count);
}
BENCHMARK(BM_StringReplace100K)->Unit(benchmark::kMicrosecond);

void BM_StringRemove100K(benchmark::State& state) {
    const std::string text = std::string(50000, 'a') + std::string(50000, 'b');
    const EventCommand command = ruvo_test::MakeCommand(kCmdStringOperation, {kS1, 0x800}, {"ab"});
    RunOnText(state, text, command, 0);
}
BENCHMARK(BM_StringRemove100K)->Unit(benchmark::kMicrosecond);

void BM_ReadLegacyFile1M(benchmark::State& state) {
    SetUpWorld();
    char pattern[] = "/tmp/ruvo-bench-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    if (folder == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string previous = kit::GameFolder();
    kit::SetGameFolder(folder);
    GameFolder = kit::GameFolder();
    // Lines of Japanese text in CP932 ("あいうえお" and so on), 1 MB in all.
    std::string line;
    for (int i = 0; i < 30; ++i) line += "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8";
    line += "\r\n";
    std::string bytes;
    while (bytes.size() < (1u << 20)) bytes += line;
    std::ofstream(std::string(folder) + "/legacy.txt", std::ios::binary) << bytes;

    const EventCommand command = ruvo_test::MakeCommand(kCmdStringOperation, {kS1, 0x500, 0, 2}, {"legacy.txt"});
    EventInterpreter interpreter;
    interpreter.currentCommand = &command;
    Clock::duration work{}, floor{};
    std::string buffer(bytes.size(), '\0');
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const int handle = kit::FileRead_open(std::string(folder) + "/legacy.txt");
        kit::FileRead_read(buffer.data(), static_cast<int64_t>(buffer.size()), handle);
        kit::FileRead_close(handle);
        benchmark::DoNotOptimize(buffer.data());
        floor += Clock::now() - start;

        start = Clock::now();
        interpreter.CmdStringOperation();
        CurrentRun.CommandsThisFrame = 0;
        work += Clock::now() - start;
    }
    interpreter.currentCommand = nullptr;
    const std::string got = GetStringVariable(kS1);
    if (got.size() <= bytes.size() || !IsValidUtf8(got.c_str()) || got.compare(0, 6, "\xE3\x81\x82\xE3\x81\x84") != 0) {
        state.SkipWithError("not converted");
    }
    Report(state, work, floor, 5.0);
    std::filesystem::remove_all(folder);
    kit::SetGameFolder(previous);
    GameFolder = kit::GameFolder();
}
BENCHMARK(BM_ReadLegacyFile1M)->Unit(benchmark::kMicrosecond);

void BM_DrawStringInput(benchmark::State& state) {
    SetUpWorld();
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    kit::InitGraph();
    const int screen = kit::MakeScreen(640, 480);
    kit::SetDrawScreen(screen);
    GameVariables.SetSystemValue(8, 24);
    GameVariables.SetSystemValue(40, 100);
    GameVariables.SetSystemValue(41, 200);
    GameVariables.SetSystemValue(42, 1);
    const std::string typed = "\xE5\x90\x8D\xE5\x89\x8D" "Alexander the Great!!";  // 20 characters
    const std::string composing = "\xE3\x81\x8B\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91";

    const EventCommand open = ruvo_test::MakeCommand(kCmdStringOperation, {kS1, 0x3, 100});
    EventInterpreter interpreter;
    interpreter.currentCommand = &open;
    interpreter.CmdStringOperation();
    interpreter.currentCommand = nullptr;
    kit::FeedKeyInputText(typed);
    kit::FeedKeyInputComposition(composing, 2, 0);
    interpreter.DrawStringInput();  // fonts and glyphs made once, as in the first frame

    Clock::duration work{}, floor{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        kit::DrawString(100, 200, typed + composing, 0xFFFFFF, 0);
        floor += Clock::now() - start;

        start = Clock::now();
        interpreter.DrawStringInput();
        work += Clock::now() - start;
    }
    Report(state, work, floor, 0.2);
    kit::DeleteKeyInput(interpreter.inputHandle);
    interpreter.inputHandle = 0;
    CurrentRun.StringInputOpen = 0;
    kit::SetDrawScreen(kit::kScreenBack);
    kit::InitGraph();
}
BENCHMARK(BM_DrawStringInput)->Unit(benchmark::kMicrosecond);

}  // namespace
