#pragma once
// `ReplayRecord`: the game keys of every frame of a run, as run lengths with seed markers, so
// that a run can be played again from a save (its seed and its input).
//
// Entries are (code, value) pairs in `Codes` and `Values`:
//  - code 1..240: the game-key byte in value, for that many frames (recording writes these);
//  - code 250: seed marker, the generator's seed when the record was started;
//  - code 251: seed check, the seed that playback expects at this point;
//  - code 0: a run that playback has used up.
// The game-key byte: bit 0 up, 1 down, 2 left, 3 right, 4 confirm, 5 cancel, 6 sub, 7 the
// fourth key. Playback takes every code of 1..249 as a run and skips the others.
//
// Main thread only.
#include <cstdint>
#include <vector>

struct ReplayRecord {
    // An empty record holding one entry: (250, the current seed).
    ReplayRecord();

    // Counts one live frame with game-key byte `keys`. A run is appended when the byte changes
    // or when it reaches 240 frames; the run in progress stays in `State` and `RunLength`.
    void RecordFrame(uint8_t keys);

    // Plays one frame: sets the eight held flags from the next run with frames left (all 0
    // for a run of byte 0) and uses one frame of it. A seed check from the eleventh entry on
    // that disagrees with the generator is reported; playback goes on. When the entries are
    // used up it reports the end once and sets `ReplayEnded`; the flags stay 0.
    void PlayFrame(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& confirm,
                   uint8_t& cancel, uint8_t& sub, uint8_t& fourth);

    // The replay section of a save body, through `SaveBuffer`. The writer stores "no entries"
    // (one byte 0). The reader takes either form: a byte other than 1 leaves the record as it
    // is; 1 is followed by an i32 count and the entries (a code byte, then a one-byte value
    // for codes below 250, else an i32). A count that the remaining bytes cannot hold, a
    // negative count or a cut-off entry sets `SaveReadError` and returns false; entries read
    // before a cut-off stay. `State`, `RunLength`, `Cursor` and `FramesPlayed` are untouched.
    void WriteSave() const;
    bool ReadSave();

    uint8_t State = 0;       // the game-key byte of the run being counted
    int32_t RunLength = 0;   // frames counted in that run so far
    std::vector<uint8_t> Codes;
    std::vector<int32_t> Values;  // one per code
    int32_t Cursor = 0;        // playback position in the lists
    int32_t FramesPlayed = 0;  // frames delivered by playback
};

inline constexpr uint8_t kReplayLongestRun = 240;
inline constexpr uint8_t kReplaySeedMarker = 250;
inline constexpr uint8_t kReplaySeedCheck = 251;

extern ReplayRecord CurrentReplay;  // per run

// Playback is on: set by loading a save in replay mode; the per-frame input then takes the
// game keys from `CurrentReplay`.
extern uint8_t ReplayPlayback;
// Playback has finished (the entries ran out) or was stopped.
extern uint8_t ReplayEnded;
