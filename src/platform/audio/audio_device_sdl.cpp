// The SDL glue of the sound output: the device's callback only mixes.
#include <SDL.h>

#include "platform/audio/mixer.h"
#include "platform/audio/mixer_source.h"
#include "platform/audio/sound.h"

namespace kit {
namespace {

constexpr int kBlockFrames = 1024;
SDL_AudioDeviceID Device = 0;

void Callback(void*, Uint8* stream, int bytes) {
    MixSoundBlock(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

bool OpenSdlAudioDevice() {
    if (Device != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kMixerRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBlockFrames;
    want.callback = &Callback;
    SDL_AudioSpec have{};
    // SDL converts to whatever the card takes; the mixer always sees its own format.
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (Device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(Device, 0);
    return true;
}

void CloseSdlAudioDevice() {
    if (Device == 0) return;
    SDL_CloseAudioDevice(Device);
    Device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace kit
