#pragma once
// Placeholder: `SoundManager` is filled in by its own module later. The calls that the run loop
// and the frame make log their name (common/frame_call_log.h) and do nothing else.
//
// The type lives in namespace sound because the one global object carries the same name,
// `SoundManager`, in the global namespace: code says `SoundManager.Member()` for the object
// and `sound::SoundManager` for the type.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "common/frame_call_log.h"

namespace sound {

class SoundManager {
public:
    // Per-frame fades and queues.
    void Update() { LogFrameCall("SoundManager::Update"); }
    // kind 0 BGM, 1 BGS, 2 SE; row -1 stops the kind.
    void Play(int kind, int row, int fadeTicks, int startMs, int channel) {
        (void)kind, (void)row, (void)fadeTicks, (void)startMs, (void)channel;
        LogFrameCall("SoundManager::Play");
    }
    void StopSe(int mode) {
        (void)mode;
        LogFrameCall("SoundManager::StopSe");
    }
    // all: every handle and the file-name maps; else only those not playing.
    void ReleaseSounds(bool all) {
        (void)all;
        LogFrameCall("SoundManager::ReleaseSounds");
    }
    void ResizeTables() { LogFrameCall("SoundManager::ResizeTables"); }
    void LoadSoundFile(int kind, int row, const std::string& file) {
        (void)kind, (void)row, (void)file;
        LogFrameCall("SoundManager::LoadSoundFile");
    }

    // The background music (Bgm) and sound (Bgs) that play: the fade counter and length in
    // ticks (counter below 0: no fade), the playing volume, the volume the fade starts from,
    // the volume the script asked for, the tempo percent, the sound handle and whether the
    // music is MIDI; and the base frequency of each sound handle.
    int32_t BgmFadeLeft = -1, BgmFadeLength = 0, BgmVolume = 100, BgmFadeFrom = 100, BgmRowVolume = 100;
    int32_t BgmTempo = 100, CurBgmHandle = -1;
    uint8_t CurBgmIsMidi = 0;
    int32_t BgsFadeLeft = -1, BgsFadeLength = 0, BgsVolume = 100, BgsFadeFrom = 100, BgsRowVolume = 100;
    int32_t BgsTempo = 100, CurBgsHandle = -1;
    std::map<int, int> BaseFrequency;
};

}  // namespace sound

// Sets the playing frequency of a sound handle, in Hz.
inline void SetFrequencySoundMem(int frequency, int handle) {
    (void)frequency, (void)handle;
    LogFrameCall("SetFrequencySoundMem");
}

// Path -> kit sound handle; map 0 serves BGM and BGS, map 1 sound effects.
extern std::array<std::map<std::string, int>, 2> SoundFileNameMaps;

extern sound::SoundManager SoundManager;
