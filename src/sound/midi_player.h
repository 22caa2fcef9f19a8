#pragma once
// The player's MIDI layer: twelve operations forwarded to the kit's synthesizer
// (platform/audio/midi_synth.h), FluidSynth with a General MIDI soundfont. Until `Load`
// succeeded every operation does nothing and answers its "not loaded" value (15 for
// OpenDevice, Play, AddListFromMemory and GetSmfInformation, else 0).
//
// List ids: the BGM data row number plus 1 (temporary rows included).
//
// Each call also logs its name (common/frame_call_log.h). Main thread only.
#include <cstdint>

#include "common/frame_call_log.h"

class MidiPlayer {
public:
    // The one MIDI player; never destroyed.
    static MidiPlayer& Instance();
    // Finds a General MIDI soundfont and starts making the synthesizer off the game's thread:
    // 0 when a soundfont is there (or loaded before), 1 when none is found. The calls below work
    // at once; a song asked to play starts when the synthesizer is ready.
    int Load();
    // Opens the MIDI device (-1, or -1100 by the Game.dat settings byte 6).
    int OpenDevice(int device);
    // Starts a listed song from startMs, transposed by keyShift semitones (-24..24), looping,
    // in place of whatever played.
    int Play(int listId, int startMs, int keyShift);
    int Stop();
    int Pause();
    int Restart();
    // rate 1.0 is the normal tempo.
    int SetMasterTempo(double rate);
    // -127 silent .. 0 full.
    int SetMasterVolume(int volume);
    // A 20-byte status record: the play position in ms at byte 8. Zero-filled first, also
    // when nothing is loaded.
    int GetPlayerStatus(void* record);
    // Copies a Standard MIDI File image under a list id; the caller may free it at once.
    int AddListFromMemory(const void* image, int64_t size, int listId);
    int DeleteListItem(int listId);
    int ClearList();
    // A 36-byte information record of a listed song: its length in ms at byte 4. Zero-filled
    // first, also when nothing is loaded.
    int GetSmfInformation(void* record, int listId);

    static constexpr int kStatusRecordBytes = 20;
    static constexpr int kInformationRecordBytes = 36;

private:
    MidiPlayer() = default;
};
