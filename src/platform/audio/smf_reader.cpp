/*
 * Checks a MIDI file byte by byte and builds its timing. ReadSmf validates the header and reads
 * each MTrk chunk through ReadTrack, which uses a bounds-checked Cursor and gathers every track's
 * tempo events into one list. That list is then sorted by tick and folded into the tempo map,
 * where each point records the song time at which it starts. The conversion functions search that
 * map by tick or by time, and only read the song they are given.
 */
#include "platform/audio/smf_reader.h"

#include <algorithm>

namespace kit {
namespace {

// A song longer than this (2^32 ticks) is refused rather than risk overflowing the
// time arithmetic; no real file comes near it.
constexpr int64_t kMaxTicks = int64_t{1} << 32;
// The most tracks a header may announce (the field is 16 bits anyway).
constexpr int kMaxTracks = 65535;

// A big-endian reader over one span; every read checks the bytes left, and after a failure each
// later read also fails and returns 0, so callers may test Failed() once after several reads.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - pos_; }
    size_t Pos() const { return pos_; }
    bool Failed() const { return failed_; }
    uint8_t U8() {
        if (Left() < 1) return Fail();
        return bytes_[pos_++];
    }
    uint8_t Peek() const { return Left() >= 1 ? bytes_[pos_] : 0; }
    uint32_t U16() {
        const uint32_t hi = U8();
        // The high byte is read in its own statement because the operands of | are unsequenced;
        // reading both inside one expression could swap the bytes.
        return (hi << 8) | U8();
    }
    uint32_t U32() {
        const uint32_t hi = U16();
        return (hi << 16) | U16();
    }
    // A variable-length number: at most four bytes, seven bits each.
    uint32_t VarLen() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = U8();
            // Bytes 0x81 0x00 give 1, then (1 << 7) | 0 = 128; the high bit of each byte says that
            // another byte follows.
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return value;
        }
        // Four bytes that all have their high bit set are refused, so the largest value is
        // 0x0FFFFFFF.
        return Fail();
    }
    bool Skip(size_t n) {
        if (Left() < n) {
            Fail();
            return false;
        }
        pos_ += n;
        return true;
    }
    std::span<const uint8_t> Take(size_t n) {
        if (Left() < n) {
            Fail();
            return {};
        }
        std::span<const uint8_t> out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

private:
    uint8_t Fail() {
        failed_ = true;
        // Moving to the end makes Left() 0, so the loops of callers stop and later reads fail.
        pos_ = bytes_.size();
        return 0;
    }
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

struct TempoEvent {
    int64_t tick;
    uint32_t micros;
    size_t order;  // keeps the file's order among events of one tick
};

bool SetError(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

// Reads one track's events; appends its tempo changes and raises the song's length.
bool ReadTrack(std::span<const uint8_t> data, SmfSong& song, std::vector<TempoEvent>& tempos,
               std::string* error) {
    Cursor in(data);
    int64_t tick = 0;
    uint8_t status = 0;  // the running status; 0 until a channel message sets it
    while (in.Left() > 0) {
        // A failed VarLen adds 0, so the tick stays sound until the check below.
        tick += in.VarLen();
        if (in.Failed()) return SetError(error, "a delta time runs past its track");
        // Each delta is at most 0x0FFFFFFF and the sum is checked after every addition, so the
        // int64 never nears overflow.
        if (tick > kMaxTicks) return SetError(error, "the song is too long");
        uint8_t first = in.U8();
        if (in.Failed()) return SetError(error, "an event is missing after its delta time");
        if (first == 0xFF) {
            const uint8_t type = in.U8();
            const uint32_t length = in.VarLen();
            std::span<const uint8_t> body = in.Take(length);
            if (in.Failed()) return SetError(error, "a meta event runs past its track");
            // Meta events count toward the length too, so a track's end-of-track tick sets
            // lengthTicks even after its last note.
            song.lengthTicks = std::max(song.lengthTicks, tick);
            if (type == 0x51) {
                if (length != 3) return SetError(error, "a tempo event is not 3 bytes");
                // Three big-endian bytes; 07 A1 20 gives 500000 microseconds a quarter note.
                const uint32_t micros = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
                if (micros == 0) return SetError(error, "a tempo of 0");
                tempos.push_back({tick, micros, tempos.size()});
            } else if (type == 0x2F) {
                return true;  // end of track: what follows inside the chunk is ignored
            }
            // The standard cancels running status here, yet files that rely on it across meta
            // events exist and other readers play them: it is kept.
            continue;
        }
        // System exclusive data is skipped by its length and leaves the running status alone.
        if (first == 0xF0 || first == 0xF7) {
            const uint32_t length = in.VarLen();
            if (in.Failed() || !in.Skip(length)) return SetError(error, "a system exclusive event runs past its track");
            song.lengthTicks = std::max(song.lengthTicks, tick);
            continue;
        }
        // Any other byte from 0xF1 up is refused, since only channel messages may follow here.
        if (first >= 0xF0) return SetError(error, "a system message inside a track");
        uint8_t data1;
        // A byte with its high bit set is a new status; one without it is the first data byte
        // under the status kept from before.
        if (first & 0x80) {
            status = first;
            data1 = in.U8();
        } else {
            if (status == 0) return SetError(error, "running status without a status byte");
            data1 = first;
        }
        const uint8_t kind = status & 0xF0;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte; every other
        // channel message carries two.
        const bool twoBytes = kind != 0xC0 && kind != 0xD0;
        const uint8_t data2 = twoBytes ? in.U8() : 0;
        if (in.Failed()) return SetError(error, "a channel message runs past its track");
        if ((data1 & 0x80) || (data2 & 0x80)) return SetError(error, "a data byte above 127");
        // A note-on of velocity 0 is not counted, because it ends a note.
        if (kind == 0x90 && data2 > 0) ++song.noteOnCount;
        song.lengthTicks = std::max(song.lengthTicks, tick);
    }
    return true;  // a track without its end-of-track event ends with its chunk
}

}  // namespace

std::optional<SmfSong> ReadSmf(std::span<const uint8_t> bytes, std::string* error) {
    Cursor in(bytes);
    const std::span<const uint8_t> magic = in.Take(4);
    if (in.Failed() || !std::equal(magic.begin(), magic.end(), "MThd")) {
        SetError(error, "no MThd header");
        return std::nullopt;
    }
    const uint32_t headerLength = in.U32();
    // The header length must leave its whole body in the file; six bytes are read and any extra
    // bytes are skipped below.
    if (in.Failed() || headerLength < 6 || headerLength > in.Left()) {
        SetError(error, "the header chunk is cut short");
        return std::nullopt;
    }
    SmfSong song;
    song.format = static_cast<int>(in.U16());
    const int declaredTracks = static_cast<int>(in.U16());
    const uint32_t division = in.U16();
    in.Skip(headerLength - 6);
    if (song.format != 0 && song.format != 1) {
        SetError(error, "not a format 0 or 1 file");
        return std::nullopt;
    }
    if (declaredTracks < 1 || declaredTracks > kMaxTracks || (song.format == 0 && declaredTracks != 1)) {
        SetError(error, "a track count that does not fit the format");
        return std::nullopt;
    }
    if (division & 0x8000) {
        // Time code: frames a second (as a negative byte) times ticks a frame.
        const int fps = -static_cast<int>(static_cast<int8_t>(division >> 8));
        const int perFrame = static_cast<int>(division & 0xFF);
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
            SetError(error, "a broken time-code division");
            return std::nullopt;
        }
        song.ticksPerSecond = fps * perFrame;
        song.ticksPerQuarter = 0;
    } else {
        if (division == 0) {
            SetError(error, "a division of 0 ticks");
            return std::nullopt;
        }
        song.ticksPerQuarter = static_cast<int>(division);
    }

    std::vector<TempoEvent> tempos;
    // Only MTrk chunks count toward the declared tracks; a file that ends first fails at the chunk
    // check.
    while (song.trackCount < declaredTracks) {
        const std::span<const uint8_t> id = in.Take(4);
        const uint32_t length = in.U32();
        if (in.Failed() || length > in.Left()) {
            SetError(error, "a chunk runs past the end of the file");
            return std::nullopt;
        }
        const std::span<const uint8_t> body = in.Take(length);
        if (!std::equal(id.begin(), id.end(), "MTrk")) continue;  // chunks of other kinds are skipped
        if (!ReadTrack(body, song, tempos, error)) return std::nullopt;
        ++song.trackCount;
    }

    // The stable sort keeps the read order among events of one tick: track order first, then the
    // order in each file.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
    // The default point covers tick 0 at 500000, so a song without tempo events plays at 120 beats
    // a minute.
    song.tempoMap.push_back(SmfTempoPoint{});
    // A time-code division runs at its own fixed rate: tempo events change nothing.
    if (song.ticksPerSecond > 0) tempos.clear();
    for (const TempoEvent& t : tempos) {
        SmfTempoPoint& last = song.tempoMap.back();
        // A tempo event at tick 0 lands here and replaces the default tempo.
        if (t.tick == last.tick) {
            last.microsPerQuarter = t.micros;  // the later of two at one tick holds
            continue;
        }
        SmfTempoPoint next;
        next.tick = t.tick;
        next.microsPerQuarter = t.micros;
        // With 480 ticks a quarter and the default point, a tempo at tick 960 starts at 960 *
        // 500000 / 480 = 1000000 microseconds. Ticks up to 2^32 times a tempo below 2^24 stay
        // inside int64.
        next.microsAtTick = last.microsAtTick + (t.tick - last.tick) * last.microsPerQuarter / song.ticksPerQuarter;
        song.tempoMap.push_back(next);
    }
    return song;
}

int64_t SmfTicksToMicros(const SmfSong& song, int64_t tick) {
    tick = std::clamp<int64_t>(tick, 0, kMaxTicks);
    // At 1000 ticks a second, tick 1500 is 1500000 microseconds.
    if (song.ticksPerSecond > 0) return tick * 1000000 / song.ticksPerSecond;
    if (song.tempoMap.empty() || song.ticksPerQuarter <= 0) return 0;
    // The last tempo point at or before the tick.
    auto it = std::upper_bound(song.tempoMap.begin(), song.tempoMap.end(), tick,
                               [](int64_t t, const SmfTempoPoint& p) { return t < p.tick; });
    // Maps built by ReadSmf start at tick 0, so the guard for the first point matters only for
    // maps made elsewhere.
    const SmfTempoPoint& p = *(it == song.tempoMap.begin() ? it : it - 1);
    // From a point at tick 960 (1000000 microseconds, 250000 a quarter) at 480 ticks a quarter,
    // tick 1200 gives 1000000 + 240 * 250000 / 480 = 1125000.
    return p.microsAtTick + (tick - p.tick) * p.microsPerQuarter / song.ticksPerQuarter;
}

int64_t SmfTicksToMs(const SmfSong& song, int64_t tick) { return SmfTicksToMicros(song, tick) / 1000; }

int64_t SmfMsToTicks(const SmfSong& song, int64_t ms) {
    const int64_t micros = std::clamp<int64_t>(ms, 0, int64_t{1} << 32) * 1000;
    // This rounds up: 1 ms at 30 ticks a second is 0.03 ticks and becomes tick 1.
    if (song.ticksPerSecond > 0) return (micros * song.ticksPerSecond + 999999) / 1000000;
    if (song.tempoMap.empty() || song.ticksPerQuarter <= 0) return 0;
    // The map's times rise with its ticks, so it can be searched by microsAtTick as well.
    auto it = std::upper_bound(song.tempoMap.begin(), song.tempoMap.end(), micros,
                               [](int64_t m, const SmfTempoPoint& p) { return m < p.microsAtTick; });
    const SmfTempoPoint& p = *(it == song.tempoMap.begin() ? it : it - 1);
    const int64_t rest = micros - p.microsAtTick;
    // Rounding up returns the first tick at or after the time. With the point above, 1100 ms gives
    // rest 100000 and 960 + 48000000 / 250000 = 1152.
    return p.tick + (rest * song.ticksPerQuarter + p.microsPerQuarter - 1) / p.microsPerQuarter;
}

}  // namespace kit
