#pragma once
// Our own writer of Standard MIDI Files, for the tests of the SMF reader and of MIDI
// playback: tracks of events at absolute ticks, written with delta times and chunk sizes.
#include <cstdint>
#include <vector>

namespace ruvo_test {

struct SmfEvent {
    int64_t tick = 0;
    std::vector<uint8_t> bytes;  // a channel message, FF type len..., or F0 len...
};

struct SmfTrackContent {
    std::vector<SmfEvent> events;  // in tick order; an end-of-track is added after the last
};

struct SmfOptions {
    int format = 1;
    int division = 480;          // ticks per quarter note (or a raw time-code word)
    bool runningStatus = false;  // leave out repeated status bytes of channel messages
};

std::vector<uint8_t> WriteSmf(const std::vector<SmfTrackContent>& tracks, SmfOptions options = {});

// Events: a note of `lengthTicks` from `tick` (note-on velocity 100, then note-off), a tempo
// change in microseconds per quarter note, a program change.
void AddNote(SmfTrackContent& track, int channel, int key, int64_t tick, int64_t lengthTicks);
void AddTempo(SmfTrackContent& track, int64_t tick, uint32_t microsPerQuarter);
void AddProgram(SmfTrackContent& track, int channel, int program, int64_t tick = 0);

// `count` quarter notes of `key` on `channel` one after another from tick 0, at 480 ticks a
// quarter; with a tempo event of `microsPerQuarter` at tick 0 when it is not 0.
SmfTrackContent QuarterNotes(int channel, int key, int count, uint32_t microsPerQuarter = 500000);

// A dense General MIDI song: 16 channels with their own programs, chords of `notesPerChannel`
// keys on every beat (drums on channel 10), `bars` bars of 4/4 at 120 beats a minute.
std::vector<uint8_t> DenseSong(int bars, int notesPerChannel);

}  // namespace ruvo_test
