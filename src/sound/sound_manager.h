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
};

}  // namespace sound

// Path -> kit sound handle; map 0 serves BGM and BGS, map 1 sound effects.
extern std::array<std::map<std::string, int>, 2> SoundFileNameMaps;

extern sound::SoundManager SoundManager;
