// Feeds bytes to the movie decoder through its I/O context (as LoadGraph does with a file),
// then decodes pictures and sound, seeks and decodes again, as the movie worker would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/movie/movie_decoder.h"

namespace {

// The pixels that one input may have decoded after its opening, both passes together. A few
// hundred bytes can declare a picture of thousands of pixels a side, and under the sanitizers
// each such picture takes seconds to convert: each pass decodes only as many pictures as fit in
// its half, which leaves movies up to 640 x 480 all 12 of each pass, and one whose pictures are
// too large for a single one the picture that opening it decoded.
constexpr int64_t kPixelsPerInput = 8 * 1024 * 1024;
constexpr int64_t kFramesPerPass = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoder = kit::MovieDecoder::Open(kit::MemoryMovieInput(data, size));
    if (decoder == nullptr) return 0;
    const kit::MovieInfo& info = decoder->Info();
    if (info.width < 1 || info.height < 1) __builtin_trap();  // Open promised a picture size
    const int64_t framePixels = int64_t{info.width} * info.height;
    const int64_t framesPerPass = std::min(kFramesPerPass, kPixelsPerInput / 2 / framePixels);
    kit::MovieFrame frame;
    std::vector<float> audio;
    int64_t audioStart = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t i = 0; i < framesPerPass; ++i) {
            const auto step = decoder->Next(&frame, &audio, &audioStart);
            if (step != kit::MovieDecoder::Step::kFrame) break;
            // Every picture has the size the graph was made with.
            if (frame.pixels.size() != static_cast<size_t>(framePixels)) __builtin_trap();
            if (audio.size() % 2 != 0) __builtin_trap();
        }
        decoder->Seek(info.durationMicros / 2);
    }
    return 0;
}
