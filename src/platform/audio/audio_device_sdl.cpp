// The SDL glue of the sound output: the device's callback only mixes.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>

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

// ALSA's library prints every step of a failed device search to standard error (eight lines on
// a machine without a sound card) before SDL reports the failure, which the player turns into
// its own one line. While the device opens, ALSA's messages on this thread go nowhere: its
// thread-local handler leaves other threads, and the messages after the open, as they were.
// ALSA is reached through the copy SDL already loaded, so the player does not link it.
using AlsaLocalHandler = void (*)(const char*, int, const char*, int, const char*, va_list);
using AlsaSetLocalHandler = AlsaLocalHandler (*)(AlsaLocalHandler);

void DropAlsaMessage(const char*, int, const char*, int, const char*, va_list) {}

class QuietAlsaOnThisThread {
public:
    QuietAlsaOnThisThread() {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (alsa == nullptr) return;
        setLocal_ = reinterpret_cast<AlsaSetLocalHandler>(dlsym(alsa, "snd_lib_error_set_local"));
        // The handle is closed at once: SDL's own reference keeps the library loaded.
        dlclose(alsa);
        if (setLocal_ != nullptr) previous_ = setLocal_(&DropAlsaMessage);
    }
    ~QuietAlsaOnThisThread() {
        if (setLocal_ != nullptr) setLocal_(previous_);
    }
    QuietAlsaOnThisThread(const QuietAlsaOnThisThread&) = delete;
    QuietAlsaOnThisThread& operator=(const QuietAlsaOnThisThread&) = delete;

private:
    AlsaSetLocalHandler setLocal_ = nullptr;
    AlsaLocalHandler previous_ = nullptr;
};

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
    {
        QuietAlsaOnThisThread quiet;
        Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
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
