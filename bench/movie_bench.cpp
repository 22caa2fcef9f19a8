#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/movie/movie_decoder.h"
#include "support/movie_writer.h"

namespace {

// Decoding one Theora picture and converting it to the kit's pixels, as the movie worker does
// for every frame. The movie (made here with FFmpeg's encoders, detailed pictures that move,
// at 1.5 Mbit/s for 640 x 480 and 3 Mbit/s for 1280 x 720)
// is read from memory, so the file system plays no part. Goals: under 2 ms a frame at
// 640 x 480 and under 5 ms at 1280 x 720; `of_goal` is the measured time over the goal.
void BM_TheoraFrameDecodeAndConvert(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const double goalMs = width <= 640 ? 2.0 : 5.0;
    ruvo_test::MovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = 60;
    spec.sound = false;
    spec.textured = true;
    // Bit rates of cut scenes as games ship them.
    spec.bitRate = width <= 640 ? 1500000 : 3000000;
    const std::string path = "/tmp/ruvo-bench-movie-" + std::to_string(width) + ".ogv";
    if (!ruvo_test::WriteTestMovie(path, spec)) {
        state.SkipWithError("the test movie cannot be written");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    auto decoder = kit::MovieDecoder::Open(kit::MemoryMovieInput(bytes.data(), bytes.size()));
    if (decoder == nullptr) {
        state.SkipWithError("the movie does not open");
        return;
    }
    kit::MovieFrame frame;
    std::vector<float> audio;
    int64_t audioStart = 0;
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double cpuStart = threadCpu();
    for (auto _ : state) {
        if (decoder->Next(&frame, &audio, &audioStart) != kit::MovieDecoder::Step::kFrame) {
            state.PauseTiming();
            decoder->Seek(0);
            state.ResumeTiming();
            decoder->Next(&frame, &audio, &audioStart);
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["goal_ms"] = goalMs;
    // CPU milliseconds per frame, beside the goal and their ratio.
    const double ms = 1000.0 * (threadCpu() - cpuStart) / iterations;
    state.counters["cpu_ms"] = ms;
    state.counters["of_goal"] = ms / goalMs;
}
BENCHMARK(BM_TheoraFrameDecodeAndConvert)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace
