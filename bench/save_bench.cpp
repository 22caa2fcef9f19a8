// Writing and reading a save of a large game state: a 500 x 500 map's worth of body (three
// tile layers of 32-bit cells, 3 MB, through the map's section), 10,000 variables and 1,000
// string variables. The goal is at most 5 ms of CPU each on one core, the page faults counted
// in. Each benchmark reports per operation its wall time (ms), its CPU time on this thread
// (cpu_ms, of which sys_ms in the kernel) and its minor page faults (faults), and, measured in the same run on the same bytes,
// two floors: copying the uncompressed body once (memcpy_ms) and LZ4 alone (lz4_ms: compressing
// the body for the writers, decoding its block for the load), with the ratio of the CPU time to
// each (x_memcpy, x_lz4).
//
// WriteSaveImage builds the file image (both passes, checksum, LZ4, scrambling); WriteSaveFile
// adds the file (temporary file, flush to disk, rename); LoadSaveSlot reads the file back into a
// slot's snapshot with every check.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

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
        // The tiles are read into memory kept across loads: the map's own reader fills columns of
        // 2 KB from the heap, where this stand-in's one 3 MB block would get fresh pages from
        // the system at every load and count them against the save code.
        Game_Map::SaveSeam.read = [](Game_Map&) {
            static std::vector<uint8_t> into;
            into.resize(MapTiles().size() * 4);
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
        SaveBuffer::StartWritePass(bodyBytes);
        WriteSaveBody(snapshot);
        body = SaveBuffer::data;
        SaveBuffer::Release();
        block.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bodyBytes))));
        block.resize(static_cast<size_t>(LZ4_compress_default(reinterpret_cast<const char*>(body.data()), block.data(),
                                                              static_cast<int>(bodyBytes), static_cast<int>(block.size()))));
    }
    ~LargeGame() {
        Game_Map::SaveSeam = {};
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    size_t bodyBytes = 0;
    std::vector<uint8_t> body;  // the uncompressed body, for the floors
    std::vector<char> block;    // its LZ4 block
};

LargeGame& Game() {
    static LargeGame game;
    return game;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

rusage ThreadUsage() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

double SystemMs(const rusage& usage) {
    return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

// What one timed operation took: wall and CPU milliseconds and minor page faults, summed.
class OperationMeter {
public:
    void Start() {
        const rusage usage = ThreadUsage();
        faults_ -= usage.ru_minflt;
        systemMs_ -= SystemMs(usage);
        cpuMs_ -= ThreadCpuMs();
        start_ = std::chrono::steady_clock::now();
    }
    void Stop() {
        wallMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        cpuMs_ += ThreadCpuMs();
        const rusage usage = ThreadUsage();
        faults_ += usage.ru_minflt;
        systemMs_ += SystemMs(usage);
    }
    double wallMs() const { return wallMs_; }
    double cpuMs() const { return cpuMs_; }
    double systemMs() const { return systemMs_; }
    long faults() const { return faults_; }

private:
    std::chrono::steady_clock::time_point start_;
    double wallMs_ = 0;
    double cpuMs_ = 0;
    double systemMs_ = 0;
    long faults_ = 0;
};

// The best of a few tries of `work` in milliseconds; its buffers are made beforehand.
template <typename Work>
double BestMs(Work work) {
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

enum class Lz4Floor { kCompress, kDecompress };

void ReportFloors(benchmark::State& state, const OperationMeter& meter, Lz4Floor lz4) {
    const LargeGame& game = Game();
    std::vector<uint8_t> copy(game.bodyBytes);
    const double memcpyMs = BestMs([&] {
        std::memcpy(copy.data(), game.body.data(), game.bodyBytes);
        benchmark::DoNotOptimize(copy.data());
    });
    std::vector<char> out(std::max<size_t>(game.bodyBytes, static_cast<size_t>(LZ4_compressBound(static_cast<int>(game.bodyBytes)))));
    const double lz4Ms = BestMs([&] {
        const int n = lz4 == Lz4Floor::kCompress
                          ? LZ4_compress_default(reinterpret_cast<const char*>(game.body.data()), out.data(),
                                                 static_cast<int>(game.bodyBytes), static_cast<int>(out.size()))
                          : LZ4_decompress_safe(game.block.data(), out.data(), static_cast<int>(game.block.size()),
                                                static_cast<int>(out.size()));
        benchmark::DoNotOptimize(n);
    });
    const double n = static_cast<double>(state.iterations());
    const double cpuMs = meter.cpuMs() / n;
    state.counters["body_MB"] = static_cast<double>(game.bodyBytes) / 1e6;
    state.counters["ms"] = meter.wallMs() / n;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["sys_ms"] = meter.systemMs() / n;
    state.counters["faults"] = static_cast<double>(meter.faults()) / n;
    state.counters["memcpy_ms"] = memcpyMs;
    state.counters["lz4_ms"] = lz4Ms;
    state.counters["x_memcpy"] = cpuMs / memcpyMs;
    state.counters["x_lz4"] = cpuMs / lz4Ms;
}

void WriteSaveImage(benchmark::State& state) {
    (void)Game();
    SaveSnapshot snapshot;
    snapshot.CopyFromLiveGame();
    OperationMeter meter;
    for (auto _ : state) {
        meter.Start();
        auto image = BuildSaveImage(snapshot, 1234, "bench");
        benchmark::DoNotOptimize(image);
        meter.Stop();
    }
    ReportFloors(state, meter, Lz4Floor::kCompress);
}

void WriteSaveFile(benchmark::State& state) {
    (void)Game();
    OperationMeter meter;
    for (auto _ : state) {
        meter.Start();
        if (!SaveGame(1, "Save/SaveData")) state.SkipWithError("save failed");
        meter.Stop();
    }
    ReportFloors(state, meter, Lz4Floor::kCompress);
}

void LoadSaveSlot(benchmark::State& state) {
    (void)Game();
    if (!SaveGame(1, "Save/SaveData")) state.SkipWithError("save failed");
    OperationMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        SaveSlots = SaveCache{};
        state.ResumeTiming();
        meter.Start();
        if (!LoadGame(1, false, false, "Save/SaveData")) state.SkipWithError("load failed");
        meter.Stop();
    }
    ReportFloors(state, meter, Lz4Floor::kDecompress);
}

}  // namespace

BENCHMARK(WriteSaveImage)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSaveSlot)->Unit(benchmark::kMillisecond);
