#pragma once
// Demuxing and decoding one movie with FFmpeg's libraries: pictures converted to the kit's
// 32-bit pixels at the movie's size, sound converted to interleaved stereo float at the
// mixer's rate. The bytes come through a MovieInput (the kit's file functions, so archives
// serve movies too; or memory), never from a path FFmpeg opens itself.
//
// Every movie is outside input: a file no decoder opens, a picture larger than the image
// limits (checked before any pixel memory is taken) or a stream that fails to decode gives
// a clean failure, as does a movie from which no picture can be decoded. Every decoded frame,
// its sample format, channel layout and rate, is checked before it is converted; what cannot be
// converted is left out (TakeProblem tells). One decoder is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// Where a movie's bytes come from.
class MovieInput {
public:
    virtual ~MovieInput() = default;
    // Up to `bytes` bytes; 0 at the end or on failure.
    virtual int64_t Read(void* out, int64_t bytes) = 0;
    // To an absolute position; false when it cannot.
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t Tell() = 0;
    // The size in bytes; -1 when unknown.
    virtual int64_t Size() = 0;
};

// The bytes of a file opened with the kit's file functions (FileRead_open); closes it.
std::unique_ptr<MovieInput> OpenMovieFileInput(std::string_view path);
// A copy of bytes in memory.
std::unique_ptr<MovieInput> MemoryMovieInput(const void* data, size_t size);

struct MovieInfo {
    int width = 0;
    int height = 0;
    int64_t frameMicros = 0;   // one frame's time
    int64_t totalFrames = 0;   // from the stream's length, read at open
    int64_t durationMicros = 0;
    bool hasAudio = false;
};

struct MovieFrame {
    int64_t ptsMicros = 0;          // from the movie's start
    std::vector<uint32_t> pixels;   // width x height, 0xFFRRGGBB (opaque)
};

class MovieDecoder {
public:
    ~MovieDecoder();
    // Opens a movie: nullptr, with `error` (may be null) telling why, when no demuxer or
    // decoder takes it, it has no picture, or its picture breaks the image limits.
    static std::unique_ptr<MovieDecoder> Open(std::unique_ptr<MovieInput> input, std::string* error = nullptr);

    const MovieInfo& Info() const { return info_; }

    enum class Step { kFrame, kEnd, kError };
    // Decodes on to the next picture into `frame`. Sound decoded on the way is appended to
    // `audio` (interleaved stereo float at the mixer's rate); `audioStartMicros` gets the time
    // of the first sample appended when `audio` was empty (else it is left alone).
    Step Next(MovieFrame* frame, std::vector<float>* audio, int64_t* audioStartMicros);
    // Goes to the keyframe at or before `micros`; the next pictures follow from there.
    bool Seek(int64_t micros);
    // Why a part of the movie was left out since the last call: sound or a picture that was
    // damaged or in a form that cannot be converted (such parts are dropped and decoding goes
    // on); the first such reason only, empty when nothing was left out.
    std::string TakeProblem();

private:
    MovieDecoder() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    MovieInfo info_;
};

}  // namespace kit
