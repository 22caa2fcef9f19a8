/*
 * Serializes test MIDI tracks into a Standard MIDI File. An MThd chunk holds the format, the track
 * count and the division. Then each track becomes an MTrk chunk, with its absolute ticks turned
 * into delta times. The Add helpers append one event and re-sort the track by tick, so callers may
 * add events in any order. QuarterNotes and DenseSong build whole tracks and songs from them.
 */
#include "support/smf_writer.h"

#include <algorithm>

namespace ruvo_test {
namespace {

// Big-endian, as SMF integer fields are; only the low 16 bits of v are written.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}
// Variable-length quantity: 7 bits per byte, most significant group first, with the high bit set
// on all but the last byte. For example 200 splits into groups 0x48 and 0x01 and is written as
// 0x81 0x48; 0 gives the single byte 0x00.
void PutVarLen(std::vector<uint8_t>& out, uint64_t v) {
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

}  // namespace

std::vector<uint8_t> WriteSmf(const std::vector<SmfTrackContent>& tracks, SmfOptions options) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    PutU32(out, 6);
    PutU16(out, static_cast<uint32_t>(options.format));
    PutU16(out, static_cast<uint32_t>(tracks.size()));
    PutU16(out, static_cast<uint32_t>(options.division));
    for (const SmfTrackContent& track : tracks) {
        std::vector<uint8_t> body;
        int64_t last = 0;
        uint8_t running = 0;
        for (const SmfEvent& e : track.events) {
            // Events must be in tick order: an earlier tick makes the difference negative, and the
            // cast turns that into a huge delta.
            PutVarLen(body, static_cast<uint64_t>(e.tick - last));
            last = e.tick;
            // An event with no bytes writes only its delta and clears running status.
            const uint8_t status = e.bytes.empty() ? 0 : e.bytes[0];
            const bool channel = status >= 0x80 && status < 0xF0;
            size_t from = 0;
            // The status byte is dropped only when it repeats the last channel message's status.
            // Meta and sysex events (0xF0 and up) clear running status, so the next channel
            // message after them carries its status again.
            if (channel && options.runningStatus && status == running) from = 1;
            running = channel ? status : 0;
            body.insert(body.end(), e.bytes.begin() + static_cast<std::ptrdiff_t>(from), e.bytes.end());
        }
        // Each track ends with an end-of-track meta event at delta 0 after its last event.
        PutVarLen(body, 0);
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // The chunk length counts only the body, not the MTrk tag or the length field.
        PutU32(out, static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// Note-on velocity is 100 and note-off velocity is 64. stable_sort keeps events of equal tick in
// the order they were added.
void AddNote(SmfTrackContent& track, int channel, int key, int64_t tick, int64_t lengthTicks) {
    const uint8_t ch = static_cast<uint8_t>(channel & 0x0F);
    track.events.push_back({tick, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key), 100}});
    track.events.push_back({tick + lengthTicks, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 64}});
    std::stable_sort(track.events.begin(), track.events.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
}

void AddTempo(SmfTrackContent& track, int64_t tick, uint32_t micros) {
    track.events.push_back({tick, {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16),
                                   static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)}});
    std::stable_sort(track.events.begin(), track.events.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
}

void AddProgram(SmfTrackContent& track, int channel, int program, int64_t tick) {
    track.events.push_back({tick, {static_cast<uint8_t>(0xC0 | (channel & 0x0F)), static_cast<uint8_t>(program)}});
    std::stable_sort(track.events.begin(), track.events.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
}

SmfTrackContent QuarterNotes(int channel, int key, int count, uint32_t microsPerQuarter) {
    SmfTrackContent track;
    if (microsPerQuarter != 0) AddTempo(track, 0, microsPerQuarter);
    // Note-off and the next note-on share a tick; the off comes first.
    for (int i = 0; i < count; ++i) AddNote(track, channel, key, int64_t{480} * i, 480);
    // Among events at one tick, note-offs go before every other event, the tempo event and
    // note-ons included; other ties keep their order. The comparator reads bytes[0], so every
    // event here must have at least one byte.
    std::stable_sort(track.events.begin(), track.events.end(), [](const SmfEvent& a, const SmfEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return (a.bytes[0] & 0xF0) == 0x80 && (b.bytes[0] & 0xF0) != 0x80;
    });
    return track;
}

// Track 0 holds only the tempo (500000 microseconds a quarter, 120 beats a minute); tracks 1 to 16
// carry channels 0 to 15.
std::vector<uint8_t> DenseSong(int bars, int notesPerChannel) {
    std::vector<SmfTrackContent> tracks(17);
    AddTempo(tracks[0], 0, 500000);
    for (int ch = 0; ch < 16; ++ch) {
        SmfTrackContent& t = tracks[ch + 1];
        // Channel index 9 (channel 10, drums) gets no program change. The others get programs 0,
        // 8, 16 and so on, up to 120.
        if (ch != 9) AddProgram(t, ch, (ch * 8) % 128);
        for (int beat = 0; beat < bars * 4; ++beat) {
            for (int n = 0; n < notesPerChannel; ++n) {
                // Drum keys cycle through 35 to 54 as the beat advances. Melodic keys are fixed
                // per channel and chord slot; for example, channel 2 with notesPerChannel 3 plays
                // 44, 48 and 52.
                const int key = ch == 9 ? 35 + (beat + n * 3) % 20 : 40 + ch * 2 + n * 4;
                // Each note lasts 470 of the beat's 480 ticks, so it ends before the next beat's
                // notes begin.
                AddNote(t, ch, key, int64_t{480} * beat, 470);
            }
        }
    }
    return WriteSmf(tracks);
}

}  // namespace ruvo_test
