#pragma once
// The kit's sound decoders: each turns the bytes of a sound file into frames of floats.
//
// A decoder reads from an image that it shares (the kit keeps its own copy of every file image
// it was given), so a decoder may live on the decode thread while the handle that made it is
// deleted on the main thread. One decoder is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

// The bytes of a sound file as the kit keeps them; never changed once made.
using SoundImage = std::shared_ptr<const std::vector<uint8_t>>;

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    // Frames a second of the source (8000 to 192000).
    virtual int Rate() const = 0;
    // The length in frames at Rate(); 0 for an empty sound.
    virtual int64_t Frames() const = 0;
    // Goes to a frame (clamped to 0..Frames()); false when the decoder cannot.
    virtual bool Seek(int64_t frame) = 0;
    // Decodes up to `frames` stereo frames (left, right interleaved; a mono source gives both
    // sides the same value) at the position and advances it. The count decoded: fewer only at
    // the end of the sound or when the data is damaged past that point.
    virtual int Read(float* out, int frames) = 0;
};

enum class SoundFormat { Unknown, Wav, OggVorbis, OggOpus, Mp3 };

// The format told by the first bytes of a file image.
SoundFormat DetectSoundFormat(const uint8_t* bytes, size_t size);

// A decoder for the image, its format told by its bytes; nullptr when no decoder takes it or
// its headers are damaged.
std::unique_ptr<AudioDecoder> OpenAudioDecoder(const SoundImage& image);

// Per format (audio_decoder_*.cpp); nullptr when the image is not of that format or damaged.
std::unique_ptr<AudioDecoder> OpenWavDecoder(const SoundImage& image);
std::unique_ptr<AudioDecoder> OpenVorbisDecoder(const SoundImage& image);
std::unique_ptr<AudioDecoder> OpenOpusDecoder(const SoundImage& image);
std::unique_ptr<AudioDecoder> OpenMp3Decoder(const SoundImage& image);

}  // namespace kit
