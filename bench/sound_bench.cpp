// The kit's sound: the mixer under a busy scene, and decoding speed per codec.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/audio/sound.h"
#include "support/sound_encoders.h"
#include "support/sound_file_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
// The goal: mixing costs under 2 % of one core (20 ms of CPU per second of sound).
constexpr double kGoalPercentOfCore = 2.0;

std::vector<uint8_t> StereoTone(int seconds, double hz) {
    return ruvo_test::WriteWav({.channels = 2}, ruvo_test::ToneSamples(kRate, 2, int64_t{kRate} * seconds, hz, 0.3));
}

// 2 BGM (at 150 %, resampled) + 2 BGS, streamed as the manager loads them, and 16 SE decoded
// at load, all playing; every volume changes at every block. One iteration mixes 1 s of sound.
// vorbis = 1: the music streams are Ogg Vorbis (their decoding is counted too); 0: WAV.
void BM_MixBusyScene(benchmark::State& state) {
    const bool vorbis = state.range(0) != 0;
    kit::SetSoundOutputManual();
    kit::InitSoundMem();
    std::vector<int> music, effects;
    kit::SetCreateSoundDataType(2);
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> file =
            vorbis ? ruvo_test::EncodeVorbis(kRate, 2, ruvo_test::ToneFloats(kRate, 2, kRate * 20, 220.0 + 50 * i, 0.3))
                   : StereoTone(20, 220.0 + 50 * i);
        const int handle = kit::LoadSoundMemByMemImage(file.data(), file.size());
        if (i < 2) kit::SetFrequencySoundMem(kRate * 3 / 2, handle);
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop);
        music.push_back(handle);
    }
    kit::SetCreateSoundDataType(0);
    const std::vector<uint8_t> effect = StereoTone(3, 880.0);
    for (int i = 0; i < 16; ++i) {
        const int handle = kit::LoadSoundMemByMemImage(effect.data(), effect.size());
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop);
        effects.push_back(handle);
    }
    std::vector<float> out(2 * kBlock);
    int volume = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < kRate; done += kBlock) {
            volume = (volume + 7) % 256;
            for (int h : music) kit::ChangeVolumeSoundMem(volume, h);
            for (int h : effects) kit::ChangeVolumeSoundMem(255 - volume, h);
            kit::MixSoundBlock(out.data(), kBlock);
            benchmark::DoNotOptimize(out.data());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // One iteration is one second of sound: its time in ms per second is a tenth of a percent.
    const double percent = 100.0 * seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["percent_of_core"] = percent;
    state.counters["goal_percent"] = kGoalPercentOfCore;
    state.counters["ratio_to_goal"] = percent / kGoalPercentOfCore;
    kit::InitSoundMem();
}
BENCHMARK(BM_MixBusyScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding a 10-second stereo file whole, as a sound effect is loaded; the figure is seconds of
// sound per second of decoding. The WAV reader is the floor the codecs are held against.
void Decode(benchmark::State& state, const std::vector<uint8_t>& file) {
    kit::SetSoundOutputManual();
    kit::SetCreateSoundDataType(0);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int handle = kit::LoadSoundMemByMemImage(file.data(), file.size());
        benchmark::DoNotOptimize(handle);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kit::DeleteSoundMem(handle);
    }
    // Seconds of sound per second of decoding: the ratio to real time.
    state.counters["x_realtime"] = 10.0 * static_cast<double>(state.iterations()) / std::max(seconds, 1e-9);
}

std::vector<float> TenSeconds() { return ruvo_test::ToneFloats(kRate, 2, int64_t{kRate} * 10, 440.0, 0.3); }

void BM_DecodeWav(benchmark::State& state) { Decode(state, StereoTone(10, 440.0)); }
void BM_DecodeVorbis(benchmark::State& state) { Decode(state, ruvo_test::EncodeVorbis(kRate, 2, TenSeconds())); }
void BM_DecodeOpus(benchmark::State& state) {
    Decode(state, ruvo_test::EncodeOpus(48000, 2, ruvo_test::ToneFloats(48000, 2, 480000, 440.0, 0.3)));
}
void BM_DecodeMp3(benchmark::State& state) { Decode(state, ruvo_test::EncodeMp3(kRate, 2, TenSeconds())); }
BENCHMARK(BM_DecodeWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeVorbis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeOpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
