// The hero's frame on a large map: the hero walks right and down across a 500 x 500 map
// with 500 map events (hero-touch and confirm triggers) while the five followers trail it in
// step. One iteration is one frame of the hero's two phases: input steps, motion, the followers'
// replay, the view, the own-cell trigger check against every event, and the confirm check. The
// goal of the map's whole frame update is 0.25 ms on one core: "ms_per_frame" is the hero's part,
// "goal_ms" the goal beside it and "x_goal" their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/input_state.h"
#include "shell/start_up.h"
#include "state/system_state.h"

namespace {

constexpr int32_t kMapSize = 500;
constexpr int kEvents = 500;
constexpr double kGoalMs = 0.25;

uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void SetUpMap() {
    TileSize = 32;
    TicksPerFrame = 1;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    CurrentGameInfo.GameDataVersion() = 350;
    CurrentGameInfo.SettingByte(2) = 4;
    for (int i = 1; i <= 14; ++i) CurrentGameInfo.SettingShort(i) = 8;
    CurrentSystemState = SystemState{};
    CurrentSystemState.FollowersEnabled = 1;
    CurrentSystemState.PartySeparation = 2;
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 1;
    CurrentMap.Width = kMapSize;
    CurrentMap.Height = kMapSize;
    CurrentMap.Data.header.width = kMapSize;
    CurrentMap.Data.header.height = kMapSize;
    for (auto& layer : CurrentMap.Data.layers) {
        layer.assign(kMapSize, std::vector<int32_t>(kMapSize, MapData::kNoTile));
    }
    CurrentMap.ChipFlags.assign(64, 0);
    uint32_t seed = 5;
    CurrentMap.Events.resize(kEvents);
    const auto commands = std::make_shared<const std::vector<EventCommand>>(1);
    for (int i = 0; i < kEvents; ++i) {
        Game_Event& e = CurrentMap.Events[static_cast<size_t>(i)];
        e.id = i + 1;
        e.trigger = i % 2 == 0 ? 3 : 0;
        e.pageCommands = commands;
        e.passThrough = 1;  // no graphic, nothing in the hero's way
        e.PlaceOnMap(static_cast<int32_t>(Next(seed) % kMapSize), static_cast<int32_t>(Next(seed) % kMapSize), 0);
    }
    Player = Game_Player{};
    Player.PlaceOnMap(20, 20, 1);
    CenterMapOn(20, 20);
    Player.GatherParty();
    CurrentInput = InputState{};
}

void BM_HeroFrameWithFollowers500Events(benchmark::State& state) {
    SetUpMap();
    using Clock = std::chrono::steady_clock;
    Clock::duration elapsed{};
    int64_t frame = 0;
    for (auto _ : state) {
        // Right for a while, then down, so the walk stays on the map.
        CurrentInput.Dir4 = (frame / 512) % 2 == 0 ? 6 : 2;
        CurrentInput.ConfirmPressed = frame % 30 == 0 ? 1 : 0;
        if (Player.x > 2 * kMapSize - 40 || Player.y > 2 * kMapSize - 40) {
            Player.PlaceOnMap(20, 20, 1);
            Player.GatherParty();
        }
        const Clock::time_point start = Clock::now();
        Player.UpdateFrame(false, true);
        Player.UpdateFrame(true, false);
        benchmark::ClobberMemory();
        elapsed += Clock::now() - start;
        for (Game_Event& e : CurrentMap.Events) e.startRequest = 0;
        ++frame;
    }
    const double ms = state.iterations() > 0
                          ? std::chrono::duration<double, std::milli>(elapsed).count() / static_cast<double>(state.iterations())
                          : 0;
    state.counters["ms_per_frame"] = ms;
    state.counters["goal_ms"] = kGoalMs;
    state.counters["x_goal"] = ms / kGoalMs;
    CurrentMap = Game_Map{};
    Player = Game_Player{};
}
BENCHMARK(BM_HeroFrameWithFollowers500Events)->Unit(benchmark::kMicrosecond);

}  // namespace
