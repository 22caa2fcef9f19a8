// Characters on a large map: 500 map events with graphics on a 500 x 500 map with scattered
// closed tiles, each taking a step in a random direction whenever it stands and gliding at speed
// 4, the way autonomous random movement drives them. One benchmark iteration is one frame of
// every event's steps (passability and collisions against all events) and motion. The goal of
// the map's whole frame update is 0.25 ms on one core: "ms_per_frame" is the characters' part,
// "goal_ms" the goal beside it and "x_goal" their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "shell/start_up.h"
#include "state/system_state.h"

namespace {

constexpr int32_t kMapSize = 500;
constexpr int kEvents = 500;
constexpr double kGoalMs = 0.25;

// A fixed generator of the benchmark's own, so that runs compare.
uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void SetUpMap() {
    TileSize = 32;
    TicksPerFrame = 1;
    CurrentGameInfo.GameDataVersion() = 350;
    for (int i = 1; i <= 14; ++i) CurrentGameInfo.SettingShort(i) = 4;
    CurrentSystemState = SystemState{};
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 1;
    CurrentMap.Width = kMapSize;
    CurrentMap.Height = kMapSize;
    CurrentMap.Data.header.width = kMapSize;
    CurrentMap.Data.header.height = kMapSize;
    uint32_t seed = 7;
    for (auto& layer : CurrentMap.Data.layers) {
        layer.assign(kMapSize, std::vector<int32_t>(kMapSize, MapData::kNoTile));
    }
    for (auto& column : CurrentMap.Data.layers[0]) {
        for (int32_t& cell : column) cell = Next(seed) % 10 == 0 ? 1 : 0;  // one tile in ten closed
    }
    CurrentMap.ChipFlags.assign(64, 0);
    CurrentMap.ChipFlags[33] = 0xF;
    Player = Game_Player{};
    CurrentMap.Events.resize(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        Game_Event& e = CurrentMap.Events[static_cast<size_t>(i)];
        e.id = i + 1;
        e.SetGraphic("chara.png");
        e.PlaceOnMap(static_cast<int32_t>(Next(seed) % kMapSize), static_cast<int32_t>(Next(seed) % kMapSize), 0);
    }
}

void BM_CharacterFrame500Events(benchmark::State& state) {
    SetUpMap();
    uint32_t seed = 11;
    constexpr int32_t kDirections[] = {2, 4, 6, 8};
    using Clock = std::chrono::steady_clock;
    Clock::duration elapsed{};
    int64_t steps = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (Game_Event& e : CurrentMap.Events) {
            if (!e.IsMoving() && e.StepInDirection(kDirections[Next(seed) & 3], true)) ++steps;
            e.UpdateMotion();
        }
        benchmark::ClobberMemory();
        elapsed += Clock::now() - start;
    }
    const double ms = state.iterations() > 0
                          ? std::chrono::duration<double, std::milli>(elapsed).count() / static_cast<double>(state.iterations())
                          : 0;
    state.counters["ms_per_frame"] = ms;
    state.counters["goal_ms"] = kGoalMs;
    state.counters["x_goal"] = ms / kGoalMs;
    state.counters["steps_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(steps) / static_cast<double>(state.iterations()) : 0;
    CurrentMap = Game_Map{};
}
BENCHMARK(BM_CharacterFrame500Events)->Unit(benchmark::kMicrosecond);

}  // namespace
