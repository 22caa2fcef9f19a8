// Feeds bytes to the kit's sound loader as a file image (Ogg Vorbis, Ogg Opus, MP3 and WAV, told
// by their bytes), decoded whole at load and decoded while playing, with the loop points the
// sound manager reads from the image's loop tags; then plays it looped through the mixer, seeks
// to its middle and plays on. The mix must stay finite and inside -1..1.
#include "fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/sound.h"
#include "sound/sound_manager.h"

namespace {

constexpr int kBlockFrames = 1024;

void MixAndCheck(int blocks) {
    static std::vector<float> block(2 * kBlockFrames);
    for (int i = 0; i < blocks; ++i) {
        kit::MixSoundBlock(block.data(), kBlockFrames);
        for (float v : block) {
            if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    static const bool manual = (kit::SetSoundOutputManual(), true);
    (void)manual;
    // 0: decoded whole at load; 2: decoded while it plays.
    for (int type : {0, 2}) {
        kit::SetCreateSoundDataType(type);
        const int handle = kit::LoadSoundMemByMemImage(data, size);
        if (handle == -1) continue;
        sound::SoundManager manager;
        manager.ReadOggLoopTags(handle, data, size);
        // As the sound manager sets a BGM's loop from its tags.
        if (const auto start = manager.LoopStartSample.find(handle); start != manager.LoopStartSample.end()) {
            kit::SetLoopSamplePosSoundMem(start->second, handle);
        }
        if (const auto end = manager.LoopEndSample.find(handle); end != manager.LoopEndSample.end()) {
            kit::SetLoopStartSamplePosSoundMem(end->second, handle);
        }
        const int64_t total = kit::GetSoundTotalTime(handle);
        if (total < 0) __builtin_trap();
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop);
        MixAndCheck(3);
        kit::SetSoundCurrentTime(total / 2, handle);
        kit::SetFrequencySoundMem(kit::GetFrequencySoundMem(handle) * 3 / 2, handle);
        MixAndCheck(2);
        kit::DeleteSoundMem(handle);
        manager.LoopStartSample.clear();
        manager.LoopEndSample.clear();
    }
    return 0;
}
