// Ogg Opus through opusfile: always 48,000 frames a second, decoded as stereo.
#include <opusfile.h>

#include "platform/audio/audio_decoder.h"

namespace kit {
namespace {

constexpr int kOpusRate = 48000;

class OpusDecoder final : public AudioDecoder {
public:
    explicit OpusDecoder(SoundImage image) : image_(std::move(image)) {}
    ~OpusDecoder() override {
        if (file_ != nullptr) op_free(file_);
    }
    // opusfile reads the shared image in place; image_ keeps it alive for as long as file_ exists.
    // The length covers all links (-1), and an error total becomes 0. Unlike the MP3 decoder, a
    // zero length does not fail the open.
    bool Open() {
        int error = 0;
        file_ = op_open_memory(image_->data(), image_->size(), &error);
        if (file_ == nullptr) return false;
        const ogg_int64_t total = op_pcm_total(file_, -1);
        frames_ = total > 0 ? total : 0;
        return true;
    }
    int Rate() const override { return kOpusRate; }
    int64_t Frames() const override { return frames_; }
    // op_pcm_seek returns 0 on success; any other value makes Seek report false.
    bool Seek(int64_t frame) override {
        if (frame < 0) frame = 0;
        if (frame > frames_) frame = frames_;
        return op_pcm_seek(file_, frame) == 0;
    }
    int Read(float* out, int frames) override {
        int done = 0;
        while (done < frames) {
            // The buffer size is given in floats (two per frame), and the return value counts
            // frames. A hole is skipped by reading again; 0 (end) or an error stops the read.
            const int got = op_read_float_stereo(file_, out + 2 * done, 2 * (frames - done));
            if (got == OP_HOLE) continue;
            if (got <= 0) break;
            done += got;
        }
        return done;
    }

private:
    SoundImage image_;
    OggOpusFile* file_ = nullptr;
    int64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<AudioDecoder> OpenOpusDecoder(const SoundImage& image) {
    if (!image) return nullptr;
    auto decoder = std::make_unique<OpusDecoder>(image);
    if (!decoder->Open()) return nullptr;
    return decoder;
}

}  // namespace kit
