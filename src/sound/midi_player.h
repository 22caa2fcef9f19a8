#pragma once
// Stand-in of the MIDI player until sound is built. The calls log their name
// (common/frame_call_log.h).
#include "common/frame_call_log.h"

class MidiPlayer {
public:
    static MidiPlayer& Instance() {
        static MidiPlayer player;
        return player;
    }
    void Stop() { LogFrameCall("MidiPlayer::Stop"); }
    void ClearList() { LogFrameCall("MidiPlayer::ClearList"); }
};
