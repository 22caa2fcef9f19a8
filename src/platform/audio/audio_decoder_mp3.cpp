// MP3 through mpg123, read from the kept image; the length comes from a full scan at open.
#include <mpg123.h>

#include <cstring>
#include <mutex>
#include <sys/types.h>

#include "platform/audio/audio_decoder.h"

namespace kit {
namespace {

// The read cursor over the shared image. mpg123 gets this object's address as its I/O handle, so
// it must stay alive as long as the mpg123 handle does; it does, because both are members of
// Mp3Decoder.
struct MemoryReader {
    SoundImage image;
    size_t pos = 0;
};

// Copies at most the bytes left after `pos` and returns 0 at the end of the image, which mpg123
// takes as end of stream. `pos` never passes the size because SeekMemory checks its target.
mpg123_ssize_t ReadMemory(void* source, void* out, size_t bytes) {
    auto* r = static_cast<MemoryReader*>(source);
    const size_t left = r->image->size() - r->pos;
    const size_t n = bytes < left ? bytes : left;
    std::memcpy(out, r->image->data() + r->pos, n);
    r->pos += n;
    return static_cast<mpg123_ssize_t>(n);
}

// Returns the new absolute position; a target before the start or past the end gives -1 and leaves
// `pos` unchanged.
off_t SeekMemory(void* source, off_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(source);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(r->pos);
    if (whence == SEEK_END) base = static_cast<int64_t>(r->image->size());
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(r->image->size())) return -1;
    r->pos = static_cast<size_t>(to);
    return static_cast<off_t>(to);
}

// mpg123_init runs once per process even when decoders are opened from several threads.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

class Mp3Decoder final : public AudioDecoder {
public:
    explicit Mp3Decoder(SoundImage image) { reader_.image = std::move(image); }
    // The stream is closed before the handle is deleted; a failed Open may leave a handle that was
    // never opened, which mpg123_close accepts.
    ~Mp3Decoder() override {
        if (handle_ != nullptr) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
    }
    bool Open() {
        InitLibrary();
        handle_ = mpg123_new(nullptr, nullptr);
        if (handle_ == nullptr) return false;
        // Forcing float output lets Read pass its float buffer straight to mpg123; gapless mode
        // trims encoder padding from the length and the samples.
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_GAPLESS, 0.0);
        if (mpg123_replace_reader_handle(handle_, &ReadMemory, &SeekMemory, nullptr) != MPG123_OK) return false;
        if (mpg123_open_handle(handle_, &reader_) != MPG123_OK) return false;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return false;
        // Only 8000 to 48000 frames a second and mono or stereo are accepted; anything else fails
        // the open.
        if (rate < 8000 || rate > 48000 || (channels != 1 && channels != 2)) return false;
        // One output format for the whole stream, whatever later frames say.
        mpg123_format_none(handle_);
        if (mpg123_format(handle_, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK) return false;
        rate_ = static_cast<int>(rate);
        channels_ = channels;
        // The scan reads the whole stream so that mpg123_length reports an exact frame count
        // rather than an estimate. A zero length fails the open, and Seek(0) then returns to the
        // start after the scan.
        if (mpg123_scan(handle_) != MPG123_OK) return false;
        const off_t length = mpg123_length(handle_);
        frames_ = length > 0 ? static_cast<int64_t>(length) : 0;
        return frames_ > 0 && Seek(0);
    }
    int Rate() const override { return rate_; }
    int64_t Frames() const override { return frames_; }
    bool Seek(int64_t frame) override {
        if (frame < 0) frame = 0;
        if (frame > frames_) frame = frames_;
        return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }
    int Read(float* out, int frames) override {
        int done = 0;
        while (done < frames) {
            size_t got = 0;
            // mpg123 writes channels_ floats per frame: stereo lands directly in place, mono is
            // written compactly at out + done and spread out below.
            float* at = channels_ == 2 ? out + 2 * done : out + done;
            const int result = mpg123_read(handle_, reinterpret_cast<unsigned char*>(at),
                                           static_cast<size_t>(frames - done) * channels_ * sizeof(float), &got);
            // `got` counts bytes, so it is divided by the bytes of one frame; for stereo that is
            // 8, so 4096 bytes give 512 frames.
            const int gotFrames = static_cast<int>(got / (channels_ * sizeof(float)));
            if (channels_ == 1) {
                // Spread the mono run to stereo in place, from its end.
                for (int i = gotFrames - 1; i >= 0; --i) {
                    const float v = at[i];
                    out[2 * (done + i)] = v;
                    out[2 * (done + i) + 1] = v;
                }
            }
            done += gotFrames;
            // A format notice with no data is only a notice, since the output format was fixed in
            // Open. Any other result, or zero frames, ends the read short.
            if (result == MPG123_NEW_FORMAT && gotFrames == 0) continue;
            if (result != MPG123_OK || gotFrames == 0) break;
        }
        return done;
    }

private:
    MemoryReader reader_;
    mpg123_handle* handle_ = nullptr;
    int rate_ = 44100;
    int channels_ = 2;
    int64_t frames_ = 0;
};

}  // namespace

// When Open fails, the unique_ptr destroys the decoder and its destructor releases the mpg123
// handle.
std::unique_ptr<AudioDecoder> OpenMp3Decoder(const SoundImage& image) {
    if (!image) return nullptr;
    auto decoder = std::make_unique<Mp3Decoder>(image);
    if (!decoder->Open()) return nullptr;
    return decoder;
}

}  // namespace kit
