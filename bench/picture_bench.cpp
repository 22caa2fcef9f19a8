// The picture list's per-frame work and its save section.
//
// UpdatePictures: 10,000 shown pictures, each with a running move and two running effects (a
// colour tween and an added angle), goal under 1 ms per frame on one core; beside it, in the
// same run, the floor of touching every record once (one counter per record), and the ratio.
// FindPictureIndex in 10,000 pictures, goal under 0.2 us; beside it std::lower_bound over the
// same records. Writing and reading the picture section of 1,000 pictures (both passes of the
// writer; a snapshot's read), goal under 1 ms each; beside it a memcpy of the section's bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "common/globals.h"
#include "display/picture_list.h"
#include "gamedata/save_buffer.h"

namespace {

// Goals are reported through x_goal counters, where a value below 1 means the measured mean beat
// the goal.
constexpr double kUpdateGoalMs = 1.0;
constexpr double kFindGoalUs = 0.2;
constexpr double kSectionGoalMs = 1.0;

// `count` shown image pictures numbered 3, 6, 9 ... with long-running changes and effects, so
// that every frame of the benchmark does the same work.
void FillPictures(int count) {
    Pictures = PictureList{};
    Pictures.Items.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Numbers rise with i, e.g. i = 0 gives 3 and i = 9999 gives 30000, so Items stays sorted
        // by Number as the std::lower_bound comparison in FindPictureIndexBench needs.
        PictureSlot s((i + 1) * 3);
        s.Hidden = 0;
        s.ImageName = "Picture/sprite.png";
        s.X = i % 640;
        s.Y = i % 480;
        s.RemainingFrames = s.TotalFrames = 1000000000;
        s.Opacity = 255;
        s.TintTarget = 0x64C864;
        s.TintRemainingFrames = s.TintTotalFrames = 1000000000;
        s.AngleOffsetTarget = 3600;
        s.AngleOffsetRemainingFrames = s.AngleOffsetTotalFrames = 1000000000;
        Pictures.Items.push_back(std::move(s));
    }
    Pictures.RebuildPictureSampleIndex();
}

// Times one call of f with the steady clock and returns the elapsed milliseconds, so two parts of
// the same iteration can be measured apart.
template <class F>
double TimeMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void UpdatePicturesBench(benchmark::State& state) {
    TicksPerFrame = 1;
    FillPictures(10000);
    double totalMs = 0;
    double floorMs = 0;
    int64_t sink = 0;
    for (auto _ : state) {
        // Both timings fall in the same iteration, so a burst of load on the machine weighs on the
        // update and its floor alike.
        totalMs += TimeMs([] { UpdatePictures(); });
        floorMs += TimeMs([&] {
            // Each incremented counter is added into sink, which DoNotOptimize keeps alive, so the
            // compiler cannot drop the loop.
            for (PictureSlot& p : Pictures.Items) sink += ++p.LastDrawnOpacity;
        });
    }
    benchmark::DoNotOptimize(sink);
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = totalMs / n;
    state.counters["goal_ms"] = kUpdateGoalMs;
    state.counters["x_goal"] = totalMs / n / kUpdateGoalMs;
    state.counters["touch_floor_ms"] = floorMs / n;
    state.counters["x_floor"] = floorMs > 0 ? totalMs / floorMs : 0;
    Pictures = PictureList{};
}
BENCHMARK(UpdatePicturesBench)->Unit(benchmark::kMillisecond);

void FindPictureIndexBench(benchmark::State& state) {
    FillPictures(10000);
    std::vector<int32_t> wanted;
    // A fixed-seed linear congruential sequence, so every run looks up the same 4096 numbers.
    uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        // Dropping the low 8 bits of x and taking modulo 30010 gives 0 to 30009; picture numbers
        // are the multiples of 3 from 3 to 30000, so roughly one number in three hits and the
        // rest, including 30001 to 30009, miss.
        wanted.push_back(static_cast<int32_t>((x >> 8) % 30010));
    }
    constexpr int kLookups = 4096;
    double oursMs = 0;
    double lowerBoundMs = 0;
    int64_t sink = 0;
    for (auto _ : state) {
        oursMs += TimeMs([&] {
            int32_t index = 0;
            for (const int32_t n : wanted) sink += FindPictureIndex(n, index);
        });
        lowerBoundMs += TimeMs([&] {
            for (const int32_t n : wanted) {
                // The baseline is a plain binary search over Items by Number, counted as its
                // distance from begin().
                sink += std::lower_bound(Pictures.Items.begin(), Pictures.Items.end(), n,
                                         [](const PictureSlot& p, int32_t v) { return p.Number < v; }) -
                        Pictures.Items.begin();
            }
        });
    }
    benchmark::DoNotOptimize(sink);
    // Each iteration runs kLookups look-ups, so per-look-up microseconds are the summed
    // milliseconds times 1000 over iterations times 4096.
    const double lookups = static_cast<double>(state.iterations()) * kLookups;
    state.counters["us_per_lookup"] = oursMs * 1000 / lookups;
    state.counters["goal_us"] = kFindGoalUs;
    state.counters["x_goal"] = oursMs * 1000 / lookups / kFindGoalUs;
    state.counters["lower_bound_us"] = lowerBoundMs * 1000 / lookups;
    state.counters["x_lower_bound"] = lowerBoundMs > 0 ? oursMs / lowerBoundMs : 0;
    Pictures = PictureList{};
}
BENCHMARK(FindPictureIndexBench)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> WriteSection() {
    SaveBodyVersion = kCurrentSaveBodyVersion;
    // The size pass runs WriteSave once to learn the section's length in SaveBuffer::position; the
    // write pass then starts with that size and runs WriteSave again over the same Pictures, so
    // the two calls must stay in this order.
    SaveBuffer::StartSizePass();
    Pictures.WriteSave();
    SaveBuffer::StartWritePass(static_cast<size_t>(SaveBuffer::position));
    Pictures.WriteSave();
    return SaveBuffer::data;
}

double MemcpyMs(const std::vector<uint8_t>& bytes) {
    // The destination is allocated before timing starts, so only the copy itself is measured.
    std::vector<uint8_t> copy(bytes.size());
    return TimeMs([&] {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    });
}

void WritePictureSectionBench(benchmark::State& state) {
    FillPictures(1000);
    double totalMs = 0;
    double floorMs = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> section;
        // The whole size-then-write sequence is timed, and the bytes it returns size the memcpy
        // floor of the same iteration.
        totalMs += TimeMs([&] { section = WriteSection(); });
        bytes = section.size();
        floorMs += MemcpyMs(section);
    }
    SaveBuffer::Release();
    const double n = static_cast<double>(state.iterations());
    state.counters["section_KB"] = static_cast<double>(bytes) / 1024;
    state.counters["ms"] = totalMs / n;
    state.counters["goal_ms"] = kSectionGoalMs;
    state.counters["x_goal"] = totalMs / n / kSectionGoalMs;
    state.counters["memcpy_floor_ms"] = floorMs / n;
    state.counters["x_floor"] = floorMs > 0 ? totalMs / floorMs : 0;
    Pictures = PictureList{};
}
BENCHMARK(WritePictureSectionBench)->Unit(benchmark::kMillisecond);

void ReadPictureSectionBench(benchmark::State& state) {
    FillPictures(1000);
    // The section is written once outside the loop, and every iteration reads the same bytes back.
    const std::vector<uint8_t> section = WriteSection();
    SaveBuffer::Release();
    SaveStringsUtf8 = true;
    PictureList snapshot;
    double totalMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        // Assigned anew in each iteration, outside the timed part, before the restore reads it.
        SaveBuffer::AssignForReading(section);
        totalMs += TimeMs([&] {
            // Clearing sits inside the timed part, so the figure covers emptying the snapshot as
            // well as refilling it.
            snapshot.Clear(0);
            benchmark::DoNotOptimize(snapshot.RestoreFromSave(0));
        });
        floorMs += MemcpyMs(section);
    }
    SaveBuffer::Release();
    const double n = static_cast<double>(state.iterations());
    // Reports how many pictures the last restore produced, showing that the timed reads did real
    // work.
    state.counters["pictures"] = static_cast<double>(snapshot.Items.size());
    state.counters["ms"] = totalMs / n;
    state.counters["goal_ms"] = kSectionGoalMs;
    state.counters["x_goal"] = totalMs / n / kSectionGoalMs;
    state.counters["memcpy_floor_ms"] = floorMs / n;
    state.counters["x_floor"] = floorMs > 0 ? totalMs / floorMs : 0;
    Pictures = PictureList{};
}
BENCHMARK(ReadPictureSectionBench)->Unit(benchmark::kMillisecond);

}  // namespace
