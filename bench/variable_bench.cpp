// Access by variable number: the event interpreter reads and writes variables this way in its
// inner loop. Each benchmark walks 1024 numbers of one range (or a mix of all of them) and
// times the same walk over a plain array beside it, the floor that no decoding can beat:
// "ns_per_call" is the access, "floor_ns" the plain read or write of the same count of
// values, "x_floor" their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "shell/start_up.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

// Every walk has this many ids. The normal variable count in SetUpWorld and the floor's plain
// array both use this size, so access and floor always do the same number of operations.
constexpr int kBatch = 1024;
// These are the bases that RangeId adds its per-range offsets to. The largest id it can build is
// kVariableDbBase + 255 * 100 + 3 = 1100025503, which still fits in int32_t.
constexpr int32_t kSelfBase = 1000000;
constexpr int32_t kNormalBase = 2000000;
constexpr int32_t kStringBase = 3000000;
constexpr int32_t kSystemValueBase = 9000000;
constexpr int32_t kCommonSelfBase = 15000000;
constexpr int32_t kUserDbBase = 1000000000;
constexpr int32_t kVariableDbBase = 1100000000;

// System values kept in the system record (no clock, window, sound or font call behind them).
constexpr int32_t kRecordValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 25, 28, 29, 36,
                                     37, 40, 41, 42, 49, 50, 62, 63, 64, 65, 67, 73, 102, 122, 139};

// Each value picks one formula in RangeId. kMix interleaves six of the ranges; kString is not
// among them and has its own benchmarks.
enum class Range { kSelf, kNormal, kCommonSelf, kString, kSystemValue, kUserDbCell, kVariableDbCell, kMix };

// A small game: map 3 current, 1024 normal variables, 16 common events, and a database type of
// 256 rows and four number items in the user and variable databases. Built once per process.
void SetUpWorld() {
    // The flag makes the setup run once per process. Benchmarks that run later find GameVariables
    // holding whatever earlier benchmarks wrote into it.
    static bool done = false;
    if (done) return;
    done = true;
    TestPlay = 0;
    TileSize = 32;
    CurrentGameInfo.GameDataVersion() = 350;
    ResizeCommonEvents(16);
    SystemDatabase = Database{};
    SystemDatabase.SetTypeCount(16);
    // The row count is kBatch, the same count of numbers that Ids walks for Range::kNormal
    // (offsets 0 .. 1023).
    SystemDatabase.SetDataCount(14, kBatch);  // the normal variables
    for (Database* db : {&UserDatabase, &VariableDatabase}) {
        *db = Database{};
        db->SetTypeCount(1);
        // The type gets four items, and its 256 rows are set on the next line. RangeId's database
        // cells use item i % 4 and row i % 256, so every cell they name exists.
        db->SetItemLayout(0, {1, 1, 1, 1}, 4, {0, 0, 0, 0});
        db->SetDataCount(0, 256);
    }
    CurrentMap = Game_Map{};
    CurrentMap.MapId = 3;
    CurrentSystemState = SystemState{};
    GameVariables = VariableStore{};
}

int32_t RangeId(Range range, int i) {
    switch (range) {
        // For example, i = 1023 gives (23 * 10) + 3, so the id is kSelfBase + 233. Once i passes
        // 999, the numbers built for i = 0 .. 23 repeat.
        case Range::kSelf: return kSelfBase + (i % 1000) * 10 + i % 10;
        case Range::kNormal: return kNormalBase + i;
        case Range::kCommonSelf: {
            // The offsets run over 0 .. 4 and then 10 .. 99, skipping 5 .. 9, for 95 values in
            // all. For example, i = 7 gives slot 7, offset 12, event 7, so the id is 15000712.
            const int slot = i % 95;
            return kCommonSelfBase + (i % 16) * 100 + (slot < 5 ? slot : slot + 5);
        }
        case Range::kString: return kStringBase + i % 256;
        // This cycles through kRecordValues, so each system number in the table recurs across the
        // batch.
        case Range::kSystemValue: return kSystemValueBase + kRecordValues[i % std::size(kRecordValues)];
        // For example, i = 300 gives row 44 and item 0, so the id is 1000004400.
        case Range::kUserDbCell: return kUserDbBase + (i % 256) * 100 + i % 4;
        case Range::kVariableDbCell: return kVariableDbBase + (i % 256) * 100 + i % 4;
        case Range::kMix: {
            constexpr Range kMixed[] = {Range::kSelf, Range::kNormal, Range::kCommonSelf, Range::kSystemValue,
                                        Range::kUserDbCell, Range::kVariableDbCell};
            // i % 6 picks the range and i / 6 indexes within it, so consecutive ids change range.
            // For example, i = 13 gives kNormal with index 2, so the id is 2000002.
            return RangeId(kMixed[i % std::size(kMixed)], i / static_cast<int>(std::size(kMixed)));
        }
    }
    // This is reached only for a value outside the enumerators, which yields id 0.
    return 0;
}

std::vector<int32_t> Ids(Range range) {
    std::vector<int32_t> ids(kBatch);
    for (int i = 0; i < kBatch; ++i) ids[i] = RangeId(range, i);
    return ids;
}

// Positions of the floor's reads and writes: the same spread of the batch, over a plain array.
std::vector<int32_t> FloorIndexes() {
    std::vector<int32_t> indexes(kBatch);
    // Because 37 is odd and kBatch is a power of two, i * 37 mod 1024 is a permutation. Every slot
    // is touched exactly once, in a scattered order.
    for (int i = 0; i < kBatch; ++i) indexes[i] = (i * 37) % kBatch;
    return indexes;
}

double NsPerCall(std::chrono::steady_clock::duration elapsed, int64_t calls) {
    // This guards against division by zero when no iteration ran.
    return calls > 0 ? std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls) : 0;
}

void ReportFloor(benchmark::State& state, std::chrono::steady_clock::duration accessTime,
                 std::chrono::steady_clock::duration floorTime, int64_t calls) {
    const double access = NsPerCall(accessTime, calls);
    const double floor = NsPerCall(floorTime, calls);
    state.counters["ns_per_call"] = access;
    state.counters["floor_ns"] = floor;
    // The ratio is reported as 0 when the floor time rounds to nothing, rather than dividing by
    // zero.
    state.counters["x_floor"] = floor > 0 ? access / floor : 0;
    // This lets the library report items per second, counting one item per access.
    state.SetItemsProcessed(calls);
}

void BM_GetVariable(benchmark::State& state, Range range) {
    SetUpWorld();
    VariableStore& store = GameVariables;
    const std::vector<int32_t> ids = Ids(range);
    for (int32_t id : ids) store.SetVariable(id, id & 0xFF);  // self variables exist, cells hold values
    const std::vector<int32_t> indexes = FloorIndexes();
    std::vector<int32_t> plain(kBatch, 1);

    using Clock = std::chrono::steady_clock;
    Clock::duration accessTime{};
    Clock::duration floorTime{};
    // Each iteration times the access loop and the floor loop separately and adds them to their
    // own totals. The library's own iteration time covers both loops.
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        int32_t sum = 0;
        for (int32_t id : ids) sum += store.GetVariable(id);
        // Consuming the sums keeps the compiler from dropping either loop, since nothing else
        // reads the results.
        benchmark::DoNotOptimize(sum);
        const Clock::time_point middle = Clock::now();
        int32_t floorSum = 0;
        for (int32_t index : indexes) floorSum += plain[index];
        benchmark::DoNotOptimize(floorSum);
        benchmark::ClobberMemory();
        accessTime += middle - start;
        floorTime += Clock::now() - middle;
    }
    ReportFloor(state, accessTime, floorTime, state.iterations() * kBatch);
}

void BM_SetVariable(benchmark::State& state, Range range) {
    SetUpWorld();
    VariableStore& store = GameVariables;
    const std::vector<int32_t> ids = Ids(range);
    for (int32_t id : ids) store.SetVariable(id, 0);  // the first write grows the self variables
    const std::vector<int32_t> indexes = FloorIndexes();
    std::vector<int32_t> plain(kBatch, 0);

    using Clock = std::chrono::steady_clock;
    Clock::duration accessTime{};
    Clock::duration floorTime{};
    int32_t value = 0;
    for (auto _ : state) {
        // Each iteration writes a new value, so no pass stores what the previous pass already left
        // there.
        ++value;
        const Clock::time_point start = Clock::now();
        for (int32_t id : ids) store.SetVariable(id, value);
        // ClobberMemory keeps the writes from being moved past the middle timestamp.
        benchmark::ClobberMemory();
        const Clock::time_point middle = Clock::now();
        for (int32_t index : indexes) plain[index] = value;
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        accessTime += middle - start;
        floorTime += Clock::now() - middle;
    }
    ReportFloor(state, accessTime, floorTime, state.iterations() * kBatch);
}

// String variables: the floor copies the same texts out of a plain list.
void BM_GetStringVariable(benchmark::State& state) {
    SetUpWorld();
    VariableStore& store = GameVariables;
    const std::vector<int32_t> ids = Ids(Range::kString);
    // Each string id gets a distinct text before timing starts, so the reads return non-empty
    // strings of varying length.
    for (int32_t id : ids) store.SetStringVariable(id, nullptr, "text " + std::to_string(id));
    const std::vector<int32_t> indexes = FloorIndexes();
    std::vector<std::string> plain(kBatch);
    for (int i = 0; i < kBatch; ++i) plain[i] = "text " + std::to_string(ids[i]);

    using Clock = std::chrono::steady_clock;
    Clock::duration accessTime{};
    Clock::duration floorTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        size_t length = 0;
        for (int32_t id : ids) length += store.GetStringVariable(id).size();
        benchmark::DoNotOptimize(length);
        const Clock::time_point middle = Clock::now();
        size_t floorLength = 0;
        for (int32_t index : indexes) {
            // Taking the size of this local copy, and passing its data to DoNotOptimize, keeps the
            // copy from being optimised away.
            std::string copy = plain[index];
            floorLength += copy.size();
            benchmark::DoNotOptimize(copy.data());
        }
        benchmark::DoNotOptimize(floorLength);
        accessTime += middle - start;
        floorTime += Clock::now() - middle;
    }
    ReportFloor(state, accessTime, floorTime, state.iterations() * kBatch);
}

void BM_SetStringVariable(benchmark::State& state) {
    SetUpWorld();
    VariableStore& store = GameVariables;
    const std::vector<int32_t> ids = Ids(Range::kString);
    const std::string text = "a text of some length";
    // The strings are filled once before timing, so every timed write replaces an existing text of
    // the same length.
    for (int32_t id : ids) store.SetStringVariable(id, nullptr, text);
    const std::vector<int32_t> indexes = FloorIndexes();
    std::vector<std::string> plain(kBatch, text);

    using Clock = std::chrono::steady_clock;
    Clock::duration accessTime{};
    Clock::duration floorTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int32_t id : ids) store.SetStringVariable(id, nullptr, text);
        benchmark::ClobberMemory();
        const Clock::time_point middle = Clock::now();
        // The right-hand side builds a temporary string that is then assigned into the slot. Each
        // floor step therefore includes constructing a string, just as passing text by value
        // would.
        for (int32_t index : indexes) plain[index] = std::string(text);
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        accessTime += middle - start;
        floorTime += Clock::now() - middle;
    }
    ReportFloor(state, accessTime, floorTime, state.iterations() * kBatch);
}

// Each capture registers one benchmark named after its range, such as BM_GetVariable/Self, and
// passes that range as the extra argument.
BENCHMARK_CAPTURE(BM_GetVariable, Self, Range::kSelf);
BENCHMARK_CAPTURE(BM_GetVariable, Normal, Range::kNormal);
BENCHMARK_CAPTURE(BM_GetVariable, CommonSelf, Range::kCommonSelf);
BENCHMARK_CAPTURE(BM_GetVariable, SystemValue, Range::kSystemValue);
BENCHMARK_CAPTURE(BM_GetVariable, UserDbCell, Range::kUserDbCell);
BENCHMARK_CAPTURE(BM_GetVariable, VariableDbCell, Range::kVariableDbCell);
BENCHMARK_CAPTURE(BM_GetVariable, Mix, Range::kMix);
BENCHMARK_CAPTURE(BM_SetVariable, Self, Range::kSelf);
BENCHMARK_CAPTURE(BM_SetVariable, Normal, Range::kNormal);
BENCHMARK_CAPTURE(BM_SetVariable, CommonSelf, Range::kCommonSelf);
BENCHMARK_CAPTURE(BM_SetVariable, SystemValue, Range::kSystemValue);
BENCHMARK_CAPTURE(BM_SetVariable, UserDbCell, Range::kUserDbCell);
BENCHMARK_CAPTURE(BM_SetVariable, VariableDbCell, Range::kVariableDbCell);
BENCHMARK_CAPTURE(BM_SetVariable, Mix, Range::kMix);
// The string benchmarks take no range argument; they always walk Range::kString.
BENCHMARK(BM_GetStringVariable);
BENCHMARK(BM_SetStringVariable);

}  // namespace
