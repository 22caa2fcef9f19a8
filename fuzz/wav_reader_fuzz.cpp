// Feeds bytes to the WAV reader as a whole file image: the layout, then every frame decoded,
// plain and after a seek.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_decoder.h"
#include "platform/audio/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    (void)kit::ReadWavLayout(data, size);
    const kit::SoundImage image = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::unique_ptr<kit::AudioDecoder> decoder = kit::OpenWavDecoder(image);
    if (!decoder) return 0;
    std::vector<float> out(2 * 1024);
    while (decoder->Read(out.data(), 1024) > 0) {
    }
    decoder->Seek(decoder->Frames() / 2);
    decoder->Read(out.data(), 1024);
    return 0;
}
