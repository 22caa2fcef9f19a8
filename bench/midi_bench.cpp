#include <benchmark/benchmark.h>

#include <time.h>

#include <filesystem>
#include <vector>

#include "platform/audio/midi_synth.h"
#include "platform/audio/mixer_source.h"
#include "platform/files/game_folder.h"
#include "support/smf_writer.h"

namespace {

// FluidSynth with TimGM6mb rendering a dense General MIDI song (16 channels, chords of three
// keys on every beat, drums on channel 10) through the mixer's source, one second of sound
// per iteration in blocks of 512 frames. The goal: under 5 % of one core, that is under
// 50 ms of CPU per second of sound; `of_goal` is the measured time over that.
void BM_FluidSynthDenseSongSecond(benchmark::State& state) {
    constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::filesystem::exists(kSoundFont)) {
        state.SkipWithError("timgm6mb-soundfont is not installed");
        return;
    }
    kit::SetGameFolder("/nonexistent-game-folder");
    kit::SetMidiSystemSoundFonts({kSoundFont});
    if (kit::MidiSynthLoad() != 0 || kit::MidiSynthOpenDevice(-1) != 0) {
        state.SkipWithError("the synthesizer does not load");
        return;
    }
    const std::vector<uint8_t> song = ruvo_test::DenseSong(64, 1);
    kit::MidiSynthAddListFromMemory(song.data(), static_cast<int64_t>(song.size()), 1);
    kit::MidiSynthPlay(1, 0, 0);
    std::vector<float> block(2 * 512);
    const auto second = [&] {
        for (int done = 0; done < kit::kMixerRate; done += 512) {
            std::fill(block.begin(), block.end(), 0.0f);
            kit::RenderMixerSources(block.data(), 512);
        }
    };
    second();  // the song under way, every channel sounding
    int64_t voices = 0;
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double cpuStart = threadCpu();
    for (auto _ : state) {
        second();
        voices += kit::MidiSynthVoiceCount();
        benchmark::DoNotOptimize(block.data());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["voices"] = static_cast<double>(voices) / iterations;
    // CPU time per second of sound, in percent of one core, beside the goal and their ratio.
    const double percent = 100.0 * (threadCpu() - cpuStart) / iterations;
    state.counters["cpu_percent"] = percent;
    state.counters["goal_percent"] = 5.0;
    state.counters["of_goal"] = percent / 5.0;
    kit::MidiSynthShutDown();
}
BENCHMARK(BM_FluidSynthDenseSongSecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
