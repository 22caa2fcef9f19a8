// The map object on a large map: a 500 x 500 map of 32-pixel tiles with one closed tile in ten
// and 500 map events, each of one page showing a graphic.
//
// BM_MapUpdate500Events: one frame of Game_Map::Update with every standing event taking a step in
// a random direction first (the benchmark drives the steps the way random movement does). Its
// floor, measured in the same run, is the same frame without the map's update around the
// events: the steps and each event's motion only. "ms_per_frame" beside "goal_ms" (0.25) and
// "floor_ms"; "x_goal" and "x_floor" are the ratios.
//
// BM_MapUpdate500ParallelEvents: one frame of Game_Map::Update with every event's page parallel,
// its own interpreter waiting on a long timed wait. Its floor, measured in the same run, is the
// 500 interpreters' own updates alone.
//
// BM_MapLoad500Events: Game_Map::Load of that map from its file (the events built with their
// pages). Its floor is MapData::Load of the same file alone, measured in the same run; "goal_ms"
// is 5.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/files/game_folder.h"
#include "shell/start_up.h"
#include "state/system_state.h"
#include "support/event_writer.h"
#include "support/map_writer.h"

namespace {

constexpr int32_t kMapSize = 500;
constexpr int kEvents = 500;
constexpr double kUpdateGoalMs = 0.25;
constexpr double kLoadGoalMs = 5.0;

using Clock = std::chrono::steady_clock;

uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

MapData MakeLargeMap() {
    uint32_t seed = 7;
    MapData map;
    map.header.width = map.header.height = kMapSize;
    map.header.tileSetNumber = 0;
    for (auto& layer : map.layers) layer.assign(kMapSize, std::vector<int32_t>(kMapSize, MapData::kNoTile));
    for (auto& column : map.layers[0]) {
        for (int32_t& cell : column) cell = Next(seed) % 10 == 0 ? 1 : 0;
    }
    for (int i = 0; i < kEvents; ++i) {
        MapEvent e;
        e.id = i + 1;
        e.name = "event" + std::to_string(i);
        e.x = static_cast<int32_t>(Next(seed) % kMapSize);
        e.y = static_cast<int32_t>(Next(seed) % kMapSize);
        EventPage& page = e.pages[0];
        page.graphicFile = "CharaChip/walker.png";
        page.moveRoute.settings = {2, 3, 4, 1, 0x02, 0};
        page.commands.assign(3, EventCommand{});
        page.commands.back().intArgs = {kEndMarker};
        e.pages = {page};
        map.events.push_back(std::move(e));
    }
    return map;
}

void SetUpGame() {
    TileSize = 32;
    TicksPerFrame = 1;
    CurrentGameInfo.GameDataVersion() = 350;
    CurrentGameInfo.SettingByte(0) = 32;
    for (int i = 1; i <= 14; ++i) CurrentGameInfo.SettingShort(i) = 4;
    CurrentSystemState = SystemState{};
    Player = Game_Player{};
    CurrentMap = Game_Map{};
    TileSet tiles;
    tiles.TileFlags.assign(64, 0);
    tiles.TileFlags[33] = 0xF;
    CurrentMap.TileSets.TileSets = {tiles};
}

// A game folder holding the large map, and the map settings naming it as map 0.
void MapFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/ruvo-bench-map-XXXXXX";
        const std::string path = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        std::filesystem::create_directories(path + "/Data/MapData");
        const std::vector<uint8_t> bytes = ruvo_test::WriteMapFile(MakeLargeMap());
        std::ofstream(path + "/Data/MapData/Large.mps", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }();
    kit::SetGameFolder(folder);
    DataFolderPath = folder + "/Data/";
    SystemDatabase = Database{};
    SystemDatabase.SetTypeCount(1);
    SystemDatabase.SetItemLayout(0, {2, 1, 1, 1, 1, 2, 2, 2}, 8, std::vector<int32_t>(8, 0));
    SystemDatabase.SetDataCount(0, 1);
    SystemDatabase.SetString(0, 0, 0, "MapData/Large.mps");
    SystemDatabase.SetNumber(0, 0, 4, -2);
}

double PerIteration(Clock::duration d, benchmark::IterationCount n) {
    return n > 0 ? std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(n) : 0;
}

// The update's time per frame beside its floor, timed in the same iterations; returns the
// update's milliseconds per frame.
double ReportUpdateAndFloor(benchmark::State& state, Clock::duration updateTime, Clock::duration floorTime) {
    const double ms = PerIteration(updateTime, state.iterations());
    const double floor = PerIteration(floorTime, state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = floor > 0 ? ms / floor : 0;
    return ms;
}

void BM_MapUpdate500Events(benchmark::State& state) {
    SetUpGame();
    MapFolder();
    CurrentMap.Load(0);
    if (CurrentMap.Events.size() != static_cast<size_t>(kEvents)) state.SkipWithError("the map did not load");
    constexpr int32_t kDirections[] = {2, 4, 6, 8};
    uint32_t seed = 11;
    Clock::duration updateTime{}, floorTime{};
    int64_t steps = 0;
    for (auto _ : state) {
        // The floor: the events' steps and motion alone, on a copy of the events' positions.
        Clock::time_point start = Clock::now();
        for (Game_Event& e : CurrentMap.Events) {
            if (!e.IsMoving()) e.StepInDirection(kDirections[Next(seed) & 3], true);
            e.UpdateMotion();
        }
        benchmark::ClobberMemory();
        floorTime += Clock::now() - start;

        start = Clock::now();
        for (Game_Event& e : CurrentMap.Events) {
            if (!e.IsMoving() && e.StepInDirection(kDirections[Next(seed) & 3], true)) ++steps;
        }
        CurrentMap.Update();
        benchmark::ClobberMemory();
        updateTime += Clock::now() - start;
    }
    const double ms = ReportUpdateAndFloor(state, updateTime, floorTime);
    state.counters["goal_ms"] = kUpdateGoalMs;
    state.counters["x_goal"] = ms / kUpdateGoalMs;
    state.counters["steps_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(steps) / static_cast<double>(state.iterations()) : 0;
    CurrentMap = Game_Map{};
    SystemDatabase = Database{};
}
BENCHMARK(BM_MapUpdate500Events)->Unit(benchmark::kMicrosecond);

void BM_MapUpdate500ParallelEvents(benchmark::State& state) {
    SetUpGame();
    MapFolder();
    CurrentMap.Load(0);
    if (CurrentMap.Events.size() != static_cast<size_t>(kEvents)) state.SkipWithError("the map did not load");
    // Every event's page turned parallel, waiting on a long timed wait.
    std::vector<Game_Event> events;
    for (const Game_Event& standing : CurrentMap.Events) {
        MapEvent record = *standing.mapEvent;
        record.pages[0].conditionFlags = 2;
        record.pages[0].commands = {ruvo_test::MakeCommand(kCmdWait, {2000000000}), ruvo_test::MakeCommand(kEndMarker)};
        events.emplace_back(0, std::make_shared<const MapEvent>(std::move(record)));
    }
    CurrentMap.Events = std::move(events);
    CurrentRun.RunMode = 1;
    CurrentMap.Update();  // the interpreters start their lists
    Clock::duration updateTime{}, floorTime{};
    for (auto _ : state) {
        // The floor: the events' interpreters run directly, without the map's frame.
        Clock::time_point start = Clock::now();
        CurrentRun.CommandsThisFrame = 0;
        for (Game_Event& e : CurrentMap.Events) {
            if (!e.interpreters.empty()) e.interpreters.front()->Update();
        }
        benchmark::ClobberMemory();
        floorTime += Clock::now() - start;

        start = Clock::now();
        CurrentRun.CommandsThisFrame = 0;
        CurrentMap.Update();
        benchmark::ClobberMemory();
        updateTime += Clock::now() - start;
    }
    ReportUpdateAndFloor(state, updateTime, floorTime);
    CurrentMap = Game_Map{};
    SystemDatabase = Database{};
}
BENCHMARK(BM_MapUpdate500ParallelEvents)->Unit(benchmark::kMicrosecond);

void BM_MapLoad500Events(benchmark::State& state) {
    SetUpGame();
    MapFolder();
    Clock::duration loadTime{}, floorTime{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        MapData file;
        if (!file.Load("MapData/Large.mps")) state.SkipWithError("the map file did not load");
        benchmark::DoNotOptimize(file.layers[0].data());
        floorTime += Clock::now() - start;

        start = Clock::now();
        CurrentMap.Load(0);
        benchmark::DoNotOptimize(CurrentMap.Events.data());
        loadTime += Clock::now() - start;
    }
    if (CurrentMap.Events.size() != static_cast<size_t>(kEvents)) state.SkipWithError("the map did not load");
    const double ms = PerIteration(loadTime, state.iterations());
    const double floor = PerIteration(floorTime, state.iterations());
    state.counters["ms_per_load"] = ms;
    state.counters["floor_ms"] = floor;
    state.counters["goal_ms"] = kLoadGoalMs;
    state.counters["x_goal"] = ms / kLoadGoalMs;
    state.counters["x_floor"] = floor > 0 ? ms / floor : 0;
    CurrentMap = Game_Map{};
    SystemDatabase = Database{};
}
BENCHMARK(BM_MapLoad500Events)->Unit(benchmark::kMillisecond);

}  // namespace
