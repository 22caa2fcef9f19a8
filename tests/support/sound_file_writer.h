#pragma once
// Writes WAV files: RIFF/WAVE with one "fmt " chunk (plain PCM, float, or the extensible form)
// and one "data" chunk, laid out as the format describes.
#include <cstdint>
#include <vector>

namespace ruvo_test {

struct WavSpec {
    int rate = 44100;
    int channels = 1;
    int bits = 16;            // 8, 16, 24 or 32
    bool isFloat = false;     // 32-bit float samples
    bool extensible = false;  // the WAVE_FORMAT_EXTENSIBLE header
};

// `samples` interleaved, as signed 16-bit values: 8-bit files keep their high byte (offset by
// 128), 24- and 32-bit files widen them, float files take them divided by 32768.
std::vector<uint8_t> WriteWav(const WavSpec& spec, const std::vector<int32_t>& samples);

// Samples of a sine tone at `hz`, peak `amplitude` of the 16-bit range, `frames` frames.
std::vector<int32_t> ToneSamples(int rate, int channels, int64_t frames, double hz, double amplitude);

}  // namespace ruvo_test
