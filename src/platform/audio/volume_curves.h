#pragma once
// The level curves of the kit's sound, in one place: what a volume number that the player
// passes means as a linear amplitude (1.0 full scale).
#include <cmath>

namespace kit {

// A sound's volume 0 to 255 (clamped): (v / 255)^2.5, or (v / 255)^0.5 under the old curve
// that data of version 210 and lower selects (SetUseOldVolumeCalcFlag).
inline float SoundVolumeAmplitude(int volume, bool oldCurve) {
    if (volume <= 0) return 0.0f;
    if (volume >= 255) return 1.0f;
    const double x = volume / 255.0;
    return static_cast<float>(oldCurve ? std::sqrt(x) : x * x * std::sqrt(x));
}

// The MIDI master volume -127 to 0: ((m + 127) / 127)^2 on the synthesizer's output; -127 and
// below are silent, above 0 is full.
inline float MidiMasterAmplitude(int volume) {
    if (volume <= -127) return 0.0f;
    if (volume >= 0) return 1.0f;
    const double x = (volume + 127) / 127.0;
    return static_cast<float>(x * x);
}

// A movie's volume 0 to 10000: (10000 - v) / 100 dB below full; 0 and below are silent.
inline float MovieVolumeAmplitude(int volume) {
    if (volume <= 0) return 0.0f;
    if (volume >= 10000) return 1.0f;
    return static_cast<float>(std::pow(10.0, -((10000 - volume) / 100.0) / 20.0));
}

}  // namespace kit
