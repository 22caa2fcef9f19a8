// Feeds bytes to the movie decoder through its I/O context (as LoadGraph does with a file),
// then decodes pictures and sound, seeks and decodes again, as the movie worker would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/movie/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoder = kit::MovieDecoder::Open(kit::MemoryMovieInput(data, size));
    if (decoder == nullptr) return 0;
    const kit::MovieInfo& info = decoder->Info();
    if (info.width < 1 || info.height < 1) __builtin_trap();  // Open promised a picture size
    kit::MovieFrame frame;
    std::vector<float> audio;
    int64_t audioStart = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 12; ++i) {
            const auto step = decoder->Next(&frame, &audio, &audioStart);
            if (step != kit::MovieDecoder::Step::kFrame) break;
            // Every picture has the size the graph was made with.
            if (frame.pixels.size() != static_cast<size_t>(info.width) * info.height) __builtin_trap();
            if (audio.size() % 2 != 0) __builtin_trap();
        }
        decoder->Seek(info.durationMicros / 2);
    }
    return 0;
}
