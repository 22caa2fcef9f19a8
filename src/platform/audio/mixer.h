#pragma once
// Inside the kit's audio: the SDL glue that the mixer opens (audio_device_sdl.cpp). The
// public calls are in sound.h.
namespace kit {

// Opens SDL's audio device at 44,100 Hz, stereo float, whose callback calls MixSoundBlock;
// false when none opens.
bool OpenSdlAudioDevice();
void CloseSdlAudioDevice();

}  // namespace kit
