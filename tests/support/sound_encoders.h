#pragma once
// Encodes test sounds with the reference encoders (libvorbisenc, libopusenc, libmp3lame), so
// the kit's decoders read real files. Interleaved float samples, -1..1.
#include <cstdint>
#include <string>
#include <vector>

namespace ruvo_test {

// An Ogg Vorbis file; each comment ("LOOPSTART=1000") goes into the comment header.
std::vector<uint8_t> EncodeVorbis(int rate, int channels, const std::vector<float>& samples,
                                  const std::vector<std::string>& comments = {});
// An Ogg Opus file (the encoder resamples to 48 kHz).
std::vector<uint8_t> EncodeOpus(int rate, int channels, const std::vector<float>& samples);
// An MP3 file at 128 kbit/s with its LAME tag (the decoder trims the encoder's delay by it).
std::vector<uint8_t> EncodeMp3(int rate, int channels, const std::vector<float>& samples);

// A sine tone as interleaved floats.
std::vector<float> ToneFloats(int rate, int channels, int64_t frames, double hz, double amplitude);

}  // namespace ruvo_test
