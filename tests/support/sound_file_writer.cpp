/*
 * Builds little-endian RIFF/WAVE bytes from samples in the 16-bit range. The samples are converted
 * to the spec's width first, then the fmt chunk is built, and both are wrapped in the RIFF header
 * with their sizes. ToneSamples makes input for it.
 */
#include "support/sound_file_writer.h"

#include <cmath>
#include <cstring>

namespace ruvo_test {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> WriteWav(const WavSpec& spec, const std::vector<int32_t>& samples) {
    const int bytes = spec.bits / 8;
    std::vector<uint8_t> data;
    for (int32_t s : samples) {
        if (spec.isFloat) {
            // A float sample is the 16-bit value divided by 32768, so -32768 maps to -1.0; it is
            // stored by its IEEE bit pattern.
            const float f = static_cast<float>(s) / 32768.0f;
            uint32_t raw;
            std::memcpy(&raw, &f, sizeof raw);
            Put32(data, raw);
        } else if (spec.bits == 8) {
            // 8-bit WAV is unsigned: the high byte plus 128, so 0 gives 128, -32768 gives 0 and
            // 32767 gives 255.
            data.push_back(static_cast<uint8_t>((s >> 8) + 128));
        } else {
            // 24- and 32-bit samples shift the 16-bit value into the top bits and write the low
            // byte first; at 16 bits the shift is 0. At 24 bits, 1 becomes 0x000100 and is written
            // as 00 01 00.
            const uint32_t wide = static_cast<uint32_t>(s) << (spec.bits - 16);
            for (int i = 0; i < bytes; ++i) data.push_back(static_cast<uint8_t>(wide >> (8 * i)));
        }
    }
    std::vector<uint8_t> fmt;
    // 0xFFFE marks the extensible form, whose sub-format then carries the real code: 3 for float,
    // 1 for PCM.
    const uint16_t code = spec.extensible ? 0xFFFE : (spec.isFloat ? 3 : 1);
    Put16(fmt, code);
    Put16(fmt, static_cast<uint32_t>(spec.channels));
    Put32(fmt, static_cast<uint32_t>(spec.rate));
    Put32(fmt, static_cast<uint32_t>(spec.rate * spec.channels * bytes));
    Put16(fmt, static_cast<uint32_t>(spec.channels * bytes));
    Put16(fmt, static_cast<uint32_t>(spec.bits));
    if (spec.extensible) {
        Put16(fmt, 22);  // extension size
        Put16(fmt, static_cast<uint32_t>(spec.bits));
        // The channel mask is front centre for mono and front left plus right otherwise.
        Put32(fmt, spec.channels == 1 ? 0x4u : 0x3u);
        Put16(fmt, spec.isFloat ? 3 : 1);  // the sub-format GUID, starting with the format code
        const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), rest, rest + 14);
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after its own field: the WAVE tag, both chunk headers and
    // bodies, and the pad byte that an odd-length data chunk needs.
    Put32(out, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, static_cast<uint32_t>(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Chunks are word-aligned, so an odd-length data chunk gets a pad byte that its own size does
    // not count.
    if (data.size() & 1) out.push_back(0);
    return out;
}

std::vector<int32_t> ToneSamples(int rate, int channels, int64_t frames, double hz, double amplitude) {
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        // The value is scaled by 32767 and rounded to nearest, so amplitude 1 peaks at plus or
        // minus 32767.
        const double v = std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / rate) * amplitude * 32767.0;
        for (int c = 0; c < channels; ++c) out.push_back(static_cast<int32_t>(std::lrint(v)));
    }
    return out;
}

}  // namespace ruvo_test
