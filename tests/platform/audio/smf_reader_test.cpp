/*
 * Exercises kit::ReadSmf, the standard MIDI file reader, and the helpers that turn its ticks into
 * milliseconds. Good files come from ruvo_test::WriteSmf, with tracks built by QuarterNotes and
 * AddTempo, or from bytes typed in place. Each good file must report its format, its track count,
 * its length in ticks and its count of sounding note-ons. The tempo events of all tracks form one
 * map, which SmfTicksToMs and SmfMsToTicks walk in both directions. Damaged images, including
 * every prefix of a good one, must give no song and a non-empty error string.
 */
#include "platform/audio/smf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "support/smf_writer.h"

namespace {

using ruvo_test::SmfTrackContent;

// Every test reads through here. The vector is viewed as a span over its own bytes, and error
// stays null unless a caller wants the reason for a refusal.
std::optional<kit::SmfSong> Read(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
    return kit::ReadSmf(std::span<const uint8_t>(bytes.data(), bytes.size()), error);
}

TEST(SmfReader, ReadsFormatsZeroAndOneWithTheirLengths) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int format, tracks;
        int64_t lengthTicks, lengthMs, notes;
    };
    // A track holding nothing but a tempo of 500000 µs a quarter (120 bpm) at tick 0, set beside
    // the voice tracks as their conductor.
    SmfTrackContent conductor;
    ruvo_test::AddTempo(conductor, 0, 500000);
    SmfTrackContent tempoChanges = ruvo_test::QuarterNotes(0, 60, 4);
    ruvo_test::AddTempo(tempoChanges, 960, 250000);
    // The numbers follow from 480 ticks to a quarter. Four quarters are 1920 ticks: 2000 ms at
    // 500000 µs a quarter, or 4000 ms at 1000000. With no tempo event the reader assumes 120 bpm,
    // so two quarters give 960 ticks and 1000 ms. Eight quarters on the second voice give 3840
    // ticks and 4 + 8 = 12 note-ons. In the time-code case the tempo change at 960 has no effect.
    const Case cases[] = {
        {"four quarters at 120 bpm", ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4)}, {.format = 0}), 0, 1,
         1920, 2000, 4},
        {"running status", ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4)}, {.format = 0, .runningStatus = true}),
         0, 1, 1920, 2000, 4},
        {"no tempo event: 120 bpm", ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 2, 0)}), 1, 1, 960, 1000, 2},
        {"60 bpm", ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4, 1000000)}), 1, 1, 1920, 4000, 4},
        {"a conductor track and two voices",
         ruvo_test::WriteSmf({conductor, ruvo_test::QuarterNotes(0, 60, 4, 0), ruvo_test::QuarterNotes(1, 64, 8, 0)}), 1,
         3, 3840, 4000, 12},
        // 25 frames of 40 ticks: 1000 ticks a second whatever the tempo events say.
        {"time code", ruvo_test::WriteSmf({tempoChanges}, {.division = 0xE728}), 1, 1, 1920, 1920, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto song = Read(c.bytes, &error);
        ASSERT_TRUE(song.has_value()) << error;
        EXPECT_EQ(song->format, c.format);
        EXPECT_EQ(song->trackCount, c.tracks);
        EXPECT_EQ(song->lengthTicks, c.lengthTicks);
        EXPECT_EQ(kit::SmfLengthMs(*song), c.lengthMs);
        EXPECT_EQ(song->noteOnCount, c.notes);
    }
}

// The tempo changes of every track make one map, and ticks and milliseconds convert both ways
// across it.
TEST(SmfReader, MergesTempoChangesOfAllTracksAndConvertsBothWays) {
    SmfTrackContent first = ruvo_test::QuarterNotes(0, 60, 8, 500000);  // 120 bpm from 0
    SmfTrackContent second = ruvo_test::QuarterNotes(1, 64, 8, 0);
    ruvo_test::AddTempo(second, 960, 250000);   // 240 bpm from tick 960 (1000 ms)
    ruvo_test::AddTempo(first, 1920, 1000000);  // 60 bpm from tick 1920 (1500 ms)
    // Neither track alone holds the full map. The reader must merge the changes of both into three
    // entries, at ticks 0, 960 and 1920, to reach these times.
    const auto song = Read(ruvo_test::WriteSmf({first, second}));
    ASSERT_TRUE(song.has_value());
    ASSERT_EQ(song->tempoMap.size(), 3u);
    struct Point {
        int64_t tick, ms;
    };
    // Each point is checked both ways. Tick 1440 is 480 ticks past 960, one quarter at 250000 µs,
    // so 1000 + 250 = 1250 ms. Tick 2400 is a quarter past 1920 at 1000000 µs, so 1500 + 1000 =
    // 2500. Tick 3840 adds four such quarters to 1500, giving 5500.
    for (const Point p : {Point{0, 0}, Point{480, 500}, Point{960, 1000}, Point{1440, 1250}, Point{1920, 1500},
                          Point{2400, 2500}, Point{3840, 5500}}) {
        SCOPED_TRACE(p.tick);
        EXPECT_EQ(kit::SmfTicksToMs(*song, p.tick), p.ms);
        EXPECT_EQ(kit::SmfMsToTicks(*song, p.ms), p.tick);
    }
    EXPECT_EQ(kit::SmfLengthMs(*song), 5500);
    // Negative ticks and negative milliseconds both clamp to 0.
    EXPECT_EQ(kit::SmfTicksToMs(*song, -5), 0);
    EXPECT_EQ(kit::SmfMsToTicks(*song, -5), 0);
}

// `good` is read first, so any refusal below comes from the one field each case damages.
TEST(SmfReader, RefusesBrokenFiles) {
    const std::vector<uint8_t> good = ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 2)}, {.format = 0});
    ASSERT_TRUE(Read(good).has_value());
    // Offsets in `good`: header 0-13, "MTrk" 14, length 18, events from 22 (delta 0, FF 51 03 ...).
    const auto patched = [&good](size_t at, std::vector<uint8_t> bytes) {
        // Overwrites bytes of a copy of `good` starting at `at`. The copy keeps its size.
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    };
    // Builds a one-track image by hand, with division 480 (bytes 1, 0xE0) and the given format and
    // announced track count. The track length is a single byte, so the body must stay under 256
    // bytes.
    const auto track = [](std::vector<uint8_t> body, int format = 0, int count = 1) {
        const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0,
                                static_cast<uint8_t>(count), 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                                static_cast<uint8_t>(body.size())};
        std::vector<uint8_t> out(sizeof head + body.size());
        std::copy(std::begin(head), std::end(head), out.begin());
        std::copy(body.begin(), body.end(), out.begin() + sizeof head);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The offsets are 4 for the header length, 8 for the format, 10 for the track count, 12 for
    // the division and 18 for the first track length. 0xE1 as a signed byte is -31 frames a
    // second, which is not a time-code rate. A delta time may take at most four bytes, and a tempo
    // event must carry three bytes and a non-zero value.
    const Case cases[] = {
        {"empty", {}},
        {"no MThd", patched(0, {'R', 'I', 'F', 'F'})},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"header length beyond the file", patched(4, {0x7F, 0, 0, 0})},
        {"header length below 6", patched(4, {0, 0, 0, 5})},
        {"format 2", patched(8, {0, 2})},
        {"format 0 with two tracks", patched(10, {0, 2})},
        {"no tracks", patched(10, {0, 0})},
        {"division 0", patched(12, {0, 0})},
        {"time code of 31 frames", patched(12, {0xE1, 0x28})},
        {"track length beyond the file", patched(18, {0, 0, 0x10, 0})},
        {"fewer tracks than announced", track({0, 0xFF, 0x2F, 0}, 1, 2)},
        {"running status with no status before", track({0, 60, 100, 0, 0xFF, 0x2F, 0})},
        {"a delta time of five bytes", track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100})},
        {"a delta time cut short", track({0x81})},
        {"a note cut short", track({0, 0x90, 60})},
        {"a data byte above 127", track({0, 0x90, 0xC0, 100})},
        {"a meta event longer than its track", track({0, 0xFF, 0x01, 0x10, 'a'})},
        {"a tempo event of 2 bytes", track({0, 0xFF, 0x51, 2, 7, 0xA1, 0, 0xFF, 0x2F, 0})},
        {"a tempo of 0", track({0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0xFF, 0x2F, 0})},
        {"a system exclusive longer than its track", track({0, 0xF0, 0x20, 1, 2})},
        {"a system message in a track", track({0, 0xF8, 0, 0xFF, 0x2F, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Read(c.bytes, &error).has_value());
        EXPECT_FALSE(error.empty());
    }
}

TEST(SmfReader, ToleratesWhatRealFilesCarry) {
    // A chunk of another kind before the track, a track without its end-of-track event, a
    // system exclusive message and bytes after the last track.
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                  'X', 'F', 'I', 'H', 0, 0, 0, 2, 0xAA, 0xBB,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 14,
                                  0, 0xF0, 3, 0x7E, 0x7F, 0xF7,
                                  0, 0x90, 60, 100,
                                  0x83, 0x60, 60, 0,  // running status; a note-on of velocity 0
                                  0xDE, 0xAD};
    // Running status carried over a meta event, as some sequencers write it.
    const std::vector<uint8_t> carried = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                          'M', 'T', 'r', 'k', 0, 0, 0, 11,
                                          0, 0x90, 60, 100, 0, 0xFF, 0x01, 0, 0, 62, 100};
    // Length 11 covers a note-on, an empty text meta event, and then 62 100 with no status byte.
    // The reader must carry 0x90 across the meta event and count two note-ons.
    ASSERT_TRUE(Read(carried).has_value());
    EXPECT_EQ(Read(carried)->noteOnCount, 2);
    // The track's 14 bytes are the sysex (6 bytes), the note-on (4) and a velocity-0 note-on after
    // delta 0x83 0x60 = 3 × 128 + 96 = 480. That gives a length of 480 and one counted note. The
    // XFIH chunk and the two trailing bytes are skipped.
    const auto song = Read(bytes);
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(song->lengthTicks, 480);
    EXPECT_EQ(song->noteOnCount, 1);
}

// Every cut of a good file is read or refused, never read past its end (the sanitizers and
// the fuzz target watch the same code).
TEST(SmfReader, EveryTruncationIsHandled) {
    SmfTrackContent conductor;
    ruvo_test::AddTempo(conductor, 0, 400000);
    const std::vector<uint8_t> good =
        ruvo_test::WriteSmf({conductor, ruvo_test::QuarterNotes(2, 50, 3, 0)}, {.runningStatus = true});
    // Every prefix, from 0 bytes up to one short of the whole, must be refused. Even dropping the
    // last byte leaves a track length pointing past the data.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(Read(cut).has_value()) << n;
    }
    EXPECT_TRUE(Read(good).has_value());
}

}  // namespace
