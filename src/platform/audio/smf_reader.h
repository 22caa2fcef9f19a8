#pragma once
// Our own reader of Standard MIDI Files (formats 0 and 1): it checks a file before the
// synthesizer sees it and gives the song's timing, so that positions and lengths read in
// milliseconds whatever the synthesizer does with its own clock.
//
// Every chunk size, variable-length number and event length is checked against the bytes
// present; a file that breaks any of them is refused. Running status is followed; the tempo
// changes of all tracks go into one map. Pure functions, any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

// One tempo in force from `tick` on.
struct SmfTempoPoint {
    int64_t tick = 0;
    uint32_t microsPerQuarter = 500000;  // 120 beats a minute until the first tempo event
    int64_t microsAtTick = 0;            // the song time at `tick`
};

struct SmfSong {
    int format = 0;      // 0 or 1
    int trackCount = 0;  // the tracks read
    // Ticks per quarter note; for a time-code division (SMPTE), ticks per second instead and
    // the tempo events play no part.
    int ticksPerQuarter = 480;
    int ticksPerSecond = 0;  // > 0 for a time-code division
    int64_t lengthTicks = 0;  // the tick of the last event of any track (its end-of-track)
    int64_t noteOnCount = 0;  // note-ons of velocity 1 or more
    std::vector<SmfTempoPoint> tempoMap;  // sorted by tick; the first is at tick 0
};

// Reads a Standard MIDI File image. Empty, with `error` (may be null) telling why, when the
// bytes are no format 0 or 1 file or any size or event in them is broken.
std::optional<SmfSong> ReadSmf(std::span<const uint8_t> bytes, std::string* error = nullptr);

// The song time at a tick, in microseconds and in milliseconds (rounded down); ticks below 0
// count as 0.
int64_t SmfTicksToMicros(const SmfSong& song, int64_t tick);
int64_t SmfTicksToMs(const SmfSong& song, int64_t tick);
// The first tick at or after a song time in milliseconds; below 0 counts as 0.
int64_t SmfMsToTicks(const SmfSong& song, int64_t ms);
// The song's length in milliseconds.
inline int64_t SmfLengthMs(const SmfSong& song) { return SmfTicksToMs(song, song.lengthTicks); }

}  // namespace kit
