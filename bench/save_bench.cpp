// Writing and reading a save of a large game state: a 500 x 500 map's worth of body (three
// tile layers of 32-bit cells, 3 MB, through the map's section), 10,000 variables and 1,000
// string variables. The goal is under 10 ms each on one core. Each benchmark reports, measured
// in the same run, the floor of copying the uncompressed body once (memcpy) and its ratio.
//
// WriteSaveImage builds the file image (both passes, checksum, LZ4, scrambling); WriteSaveFile
// adds the file (temporary file, flush to disk, rename); LoadSaveSlot reads the file back into a
// slot's snapshot with every check.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "map/game_map.h"
#include "platform/files/game_folder.h"
#include "shell/save_cache.h"
#include "shell/save_file.h"
#include "state/save_game.h"
#include "state/variable_store.h"
#include "support/sample_game_writer.h"

namespace {

constexpr int kMapCells = 500 * 500;
constexpr int kLayers = 3;
constexpr int kVariables = 10000;
constexpr int kStringVariables = 1000;

std::vector<int32_t>& MapTiles() {
    static std::vector<int32_t> tiles;
    return tiles;
}

struct LargeGame {
    LargeGame() {
        char pattern[] = "/tmp/ruvo-save-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        // The variable database's section reads the game's CDataBase.project: the sample game.
        ruvo_test::WriteSampleGame(folder);
        kit::SetGameFolder(folder);
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + DataFolderName;
        CurrentGameInfo.GameTitle() = "Bench";
        // Tiles as a map holds them: runs of floor with scattered objects.
        std::vector<int32_t>& tiles = MapTiles();
        tiles.resize(static_cast<size_t>(kMapCells) * kLayers);
        uint32_t x = 12345;
        for (size_t i = 0; i < tiles.size(); ++i) {
            x = x * 1103515245u + 12345u;
            tiles[i] = (x >> 16) % 8 == 0 ? static_cast<int32_t>((x >> 8) % 4096) : (i < static_cast<size_t>(kMapCells) ? 1000 : 0);
        }
        Game_Map::SaveSeam.write = [](const Game_Map&) {
            SaveBuffer::WriteBytes(std::span(reinterpret_cast<const uint8_t*>(MapTiles().data()), MapTiles().size() * 4));
        };
        Game_Map::SaveSeam.read = [](Game_Map&) {
            std::vector<uint8_t> into(MapTiles().size() * 4);
            return SaveBuffer::ReadBytes(into);
        };
        GameVariables.VariableSets.assign(1, std::vector<int32_t>(kVariables));
        for (int i = 0; i < kVariables; ++i) GameVariables.VariableSets[0][i] = i * 37 % 100000;
        GameVariables.StringVariables.resize(kStringVariables);
        for (int i = 0; i < kStringVariables; ++i) GameVariables.StringVariables[i] = "string variable " + std::to_string(i);
        SaveSnapshot snapshot;
        snapshot.CopyFromLiveGame();
        SaveBuffer::StartSizePass();
        WriteSaveBody(snapshot);
        bodyBytes = static_cast<size_t>(SaveBuffer::position);
        SaveBuffer::Release();
    }
    ~LargeGame() {
        Game_Map::SaveSeam = {};
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    size_t bodyBytes = 0;
};

LargeGame& Game() {
    static LargeGame game;
    return game;
}

// Milliseconds to copy the uncompressed body once, the best of a few tries.
double MemcpyFloorMs(size_t bytes) {
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void ReportFloor(benchmark::State& state, double totalMs) {
    const double floorMs = MemcpyFloorMs(Game().bodyBytes);
    const double perIteration = totalMs / static_cast<double>(state.iterations());
    state.counters["body_MB"] = static_cast<double>(Game().bodyBytes) / 1e6;
    state.counters["ms"] = perIteration;
    state.counters["memcpy_floor_ms"] = floorMs;
    state.counters["x_floor"] = perIteration / floorMs;
}

void WriteSaveImage(benchmark::State& state) {
    SaveSnapshot snapshot;
    snapshot.CopyFromLiveGame();
    (void)Game();
    snapshot.CopyFromLiveGame();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto image = BuildSaveImage(snapshot, 1234, "bench");
        benchmark::DoNotOptimize(image);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    ReportFloor(state, totalMs);
}

void WriteSaveFile(benchmark::State& state) {
    (void)Game();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!SaveGame(1, "Save/SaveData")) state.SkipWithError("save failed");
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    ReportFloor(state, totalMs);
}

void LoadSaveSlot(benchmark::State& state) {
    (void)Game();
    if (!SaveGame(1, "Save/SaveData")) state.SkipWithError("save failed");
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SaveSlots = SaveCache{};
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!LoadGame(1, false, false, "Save/SaveData")) state.SkipWithError("load failed");
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    ReportFloor(state, totalMs);
}

}  // namespace

BENCHMARK(WriteSaveImage)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSaveSlot)->Unit(benchmark::kMillisecond);
