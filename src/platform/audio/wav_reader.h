#pragma once
// The WAV reader: RIFF/WAVE files of PCM (8, 16, 24 or 32 bits) or 32-bit float samples, mono
// or stereo, plain or in the extensible format. Every chunk size and count is checked against
// the bytes present; a data chunk that claims more than the file holds is cut to what is there.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kit {

struct WavLayout {
    int channels = 0;          // 1 or 2
    int rate = 0;              // frames a second, 1 to 384000
    int bitsPerSample = 0;     // 8, 16, 24 or 32
    bool isFloat = false;      // 32-bit IEEE float samples
    size_t dataOffset = 0;     // first byte of the first frame
    int64_t frames = 0;        // whole frames present
    int BytesPerFrame() const { return channels * (bitsPerSample / 8); }
};

// The layout of a WAV image; nullopt when it is no WAV this reader plays or is damaged.
std::optional<WavLayout> ReadWavLayout(const uint8_t* bytes, size_t size);

// Converts `frames` frames from `in` (laid out as `layout` says) into stereo floats.
void ConvertWavFrames(const WavLayout& layout, const uint8_t* in, int64_t frames, float* out);

}  // namespace kit
