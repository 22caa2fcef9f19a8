// Ogg Vorbis through vorbisfile, read from the kept image.
#include <vorbis/vorbisfile.h>

#include <cstring>

#include "platform/audio/audio_decoder.h"

namespace kit {
namespace {

// The read cursor handed to vorbisfile as its data source. It is a member of VorbisDecoder, so it
// lives as long as file_.
struct MemoryReader {
    SoundImage image;
    size_t pos = 0;
};

// Behaves like fread and copies whole items only. For example, size 4, count 10 and 9 bytes left
// give 2 items (8 bytes). A zero item size returns 0 before the division.
size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    auto* r = static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    const size_t left = r->image->size() - r->pos;
    size_t items = count;
    if (items > left / size) items = left / size;
    std::memcpy(out, r->image->data() + r->pos, items * size);
    r->pos += items * size;
    return items;
}

// vorbisfile expects 0 on success and -1 on failure, and asks for the position separately through
// TellMemory; a rejected target leaves `pos` unchanged.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(source);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(r->pos);
    if (whence == SEEK_END) base = static_cast<int64_t>(r->image->size());
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(r->image->size())) return -1;
    r->pos = static_cast<size_t>(to);
    return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->pos); }

class VorbisDecoder final : public AudioDecoder {
public:
    explicit VorbisDecoder(SoundImage image) { reader_.image = std::move(image); }
    ~VorbisDecoder() override {
        if (open_) ov_clear(&file_);
    }
    bool Open() {
        // No close callback is given, because the reader belongs to this decoder and has nothing
        // to release.
        const ov_callbacks callbacks{&ReadMemory, &SeekMemory, nullptr, &TellMemory};
        if (ov_open_callbacks(&reader_, &file_, nullptr, 0, callbacks) != 0) return false;
        // Set right after a successful open so that the destructor clears file_ even when the
        // stream checks below fail the open.
        open_ = true;
        const vorbis_info* info = ov_info(&file_, -1);
        // The stream needs at least one channel and a rate of 1000 to 384000 frames a second.
        if (info == nullptr || info->channels < 1 || info->rate < 1000 || info->rate > 384000) return false;
        channels_ = info->channels;
        rate_ = static_cast<int>(info->rate);
        const ogg_int64_t total = ov_pcm_total(&file_, -1);
        frames_ = total > 0 ? total : 0;
        return true;
    }
    int Rate() const override { return rate_; }
    int64_t Frames() const override { return frames_; }
    bool Seek(int64_t frame) override {
        if (frame < 0) frame = 0;
        if (frame > frames_) frame = frames_;
        return ov_pcm_seek(&file_, frame) == 0;
    }
    int Read(float* out, int frames) override {
        int done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            // Returns planar arrays, one per channel, holding up to frames - done samples. Only
            // the first two channels reach the interleaved output, and mono is copied to both
            // sides.
            const long got = ov_read_float(&file_, &pcm, frames - done, &section);
            if (got == OV_HOLE) continue;  // a gap in the data: go on after it
            if (got <= 0) break;
            // Chained streams may change the channel count; read it per section.
            const vorbis_info* info = ov_info(&file_, -1);
            const int channels = info != nullptr ? info->channels : channels_;
            for (long i = 0; i < got; ++i) {
                const float left = pcm[0][i];
                const float right = channels > 1 ? pcm[1][i] : left;
                out[2 * (done + i)] = left;
                out[2 * (done + i) + 1] = right;
            }
            // `got` never exceeds frames - done, so the cast back to int cannot overflow.
            done += static_cast<int>(got);
        }
        return done;
    }

private:
    MemoryReader reader_;
    OggVorbis_File file_{};
    bool open_ = false;
    int channels_ = 2;
    int rate_ = 44100;
    int64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<AudioDecoder> OpenVorbisDecoder(const SoundImage& image) {
    if (!image) return nullptr;
    auto decoder = std::make_unique<VorbisDecoder>(image);
    if (!decoder->Open()) return nullptr;
    return decoder;
}

}  // namespace kit
