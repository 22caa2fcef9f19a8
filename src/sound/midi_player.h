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
    // Loads the MIDI library: 0 on success, non-zero when it is missing. Until sound is built
    // there is none, so start-up goes on without MIDI.
    int Load() {
        LogFrameCall("MidiPlayer::Load");
        return 1;
    }
    // Opens the MIDI device (-1, or -1100 by the Game.dat settings byte 6).
    void OpenDevice(int device) {
        (void)device;
        LogFrameCall("MidiPlayer::OpenDevice");
    }
    void Stop() { LogFrameCall("MidiPlayer::Stop"); }
    // rate 1.0 is the normal tempo.
    int SetMasterTempo(double rate) {
        (void)rate;
        LogFrameCall("MidiPlayer::SetMasterTempo");
        return 0;
    }
    void ClearList() { LogFrameCall("MidiPlayer::ClearList"); }
};
