/*
 * Reads WAV images. ReadWavLayout walks the RIFF chunks, takes the format from the "fmt " chunk
 * and stops at the first "data" chunk after it. ConvertWavFrames turns little-endian PCM or float
 * samples into interleaved stereo floats. WavDecoder keeps the image and a frame position and
 * converts only the frames asked for on each Read. OpenWavDecoder joins the two, and returns null
 * when the layout is refused.
 */
#include "platform/audio/wav_reader.h"

#include "platform/audio/audio_decoder.h"

#include <cstring>

namespace kit {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxRate = 384000;

// WAV numbers are little-endian.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::optional<WavLayout> ReadWavLayout(const uint8_t* bytes, size_t size) {
    // Twelve bytes hold the RIFF id, its size and the WAVE id; the RIFF size field is not checked.
    if (bytes == nullptr || size < 12) return std::nullopt;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return std::nullopt;
    WavLayout layout;
    bool haveFormat = false;
    size_t pos = 12;
    // Chunks follow one another; each size is checked against what is left, so a damaged size
    // ends the walk instead of reading past the image.
    while (size - pos >= 8) {
        const uint8_t* chunk = bytes + pos;
        // Held as 64 bits so that body + chunkSize below cannot overflow.
        const uint64_t chunkSize = U32(chunk + 4);
        const size_t body = pos + 8;
        const size_t left = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || chunkSize > left) return std::nullopt;
            uint16_t format = U16(chunk + 8);
            const int channels = U16(chunk + 10);
            const uint32_t rate = U32(chunk + 12);
            // The block alignment sits 12 bytes into the body, after the format, channel count,
            // rate and bytes per second.
            const uint16_t blockAlign = U16(chunk + 20);
            const int bits = U16(chunk + 22);
            if (format == kFormatExtensible) {
                // The sub-format GUID starts 24 bytes into the extension block; its first two
                // bytes are the plain format code.
                if (chunkSize < 40) return std::nullopt;
                format = U16(chunk + 8 + 24);
            }
            if (format != kFormatPcm && format != kFormatFloat) return std::nullopt;
            if (channels != 1 && channels != 2) return std::nullopt;
            if (rate == 0 || rate > kMaxRate) return std::nullopt;
            if (format == kFormatFloat && bits != 32) return std::nullopt;
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
            // Stereo 16-bit must give 4 bytes a frame; any other alignment is refused.
            if (blockAlign != channels * (bits / 8)) return std::nullopt;
            layout.channels = channels;
            layout.rate = static_cast<int>(rate);
            layout.bitsPerSample = bits;
            layout.isFloat = format == kFormatFloat;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return std::nullopt;
            // A data chunk cut short plays what is present in whole frames: 998 bytes of stereo
            // 16-bit give 249 frames.
            const uint64_t present = chunkSize < left ? chunkSize : left;
            layout.dataOffset = body;
            layout.frames = static_cast<int64_t>(present / static_cast<uint64_t>(layout.BytesPerFrame()));
            // Chunks after the first data chunk are never read.
            return layout;
        }
        // A RIFF chunk of odd size is followed by one pad byte.
        const uint64_t next = static_cast<uint64_t>(body) + chunkSize + (chunkSize & 1);
        // A chunk that claims more than the image ends the walk, and the image is refused.
        if (next > size) break;
        pos = static_cast<size_t>(next);
    }
    return std::nullopt;
}

// The output is always stereo, so `out` must hold frames * 2 floats; a mono sample is written to
// both channels.
void ConvertWavFrames(const WavLayout& layout, const uint8_t* in, int64_t frames, float* out) {
    const int bytes = layout.bitsPerSample / 8;
    const int64_t samples = frames * layout.channels;
    for (int64_t i = 0; i < samples; ++i) {
        const uint8_t* p = in + i * bytes;
        float v = 0.0f;
        switch (layout.bitsPerSample) {
            // 8-bit samples are unsigned around 128: 0 gives -1.0 and 255 gives 0.992.
            case 8: v = (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f); break;
            case 16: v = static_cast<int16_t>(U16(p)) * (1.0f / 32768.0f); break;
            case 24: {
                // The three bytes go into the top of an int32 and the shift back sign-extends
                // them: 00 00 80 gives 0x80000000, then -8388608, so -1.0.
                const int32_t s = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                                       (static_cast<uint32_t>(p[1]) << 16) |
                                                       (static_cast<uint32_t>(p[2]) << 24));
                v = static_cast<float>(s >> 8) * (1.0f / 8388608.0f);
                break;
            }
            // Only 32-bit samples reach here: float ones are copied bit for bit, and integer ones
            // are scaled by 2^31.
            default:
                if (layout.isFloat) {
                    const uint32_t raw = U32(p);
                    std::memcpy(&v, &raw, sizeof v);
                    if (!(v == v)) v = 0.0f;  // NaN in a file plays as silence
                } else {
                    v = static_cast<float>(static_cast<int32_t>(U32(p)) / 2147483648.0);
                }
        }
        // For stereo, sample i is already the output index; for mono, sample i is frame i.
        if (layout.channels == 2) {
            out[i] = v;
        } else {
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
    }
}

namespace {

class WavDecoder final : public AudioDecoder {
public:
    WavDecoder(SoundImage image, const WavLayout& layout) : image_(std::move(image)), layout_(layout) {}
    int Rate() const override { return layout_.rate; }
    int64_t Frames() const override { return layout_.frames; }
    bool Seek(int64_t frame) override {
        // Out-of-range frames clamp to 0 or to the end, so Seek never fails.
        pos_ = frame < 0 ? 0 : (frame > layout_.frames ? layout_.frames : frame);
        return true;
    }
    int Read(float* out, int frames) override {
        // At the end `left` is 0, and Read returns 0.
        const int64_t left = layout_.frames - pos_;
        const int n = static_cast<int>(frames < left ? frames : left);
        if (n <= 0) return 0;
        // The data starts at dataOffset, and whole frames of BytesPerFrame each precede the
        // current one.
        ConvertWavFrames(layout_, image_->data() + layout_.dataOffset + pos_ * layout_.BytesPerFrame(), n, out);
        pos_ += n;
        return n;
    }

private:
    SoundImage image_;
    WavLayout layout_;
    int64_t pos_ = 0;
};

}  // namespace

std::unique_ptr<AudioDecoder> OpenWavDecoder(const SoundImage& image) {
    // An empty image gives no decoder, before any bytes are read.
    if (!image) return nullptr;
    const std::optional<WavLayout> layout = ReadWavLayout(image->data(), image->size());
    if (!layout) return nullptr;
    return std::make_unique<WavDecoder>(image, *layout);
}

}  // namespace kit
