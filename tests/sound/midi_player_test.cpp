/*
 * Checks the MidiPlayer singleton against two sound-font settings. With a font list naming a
 * missing file, Load answers 1, every call answers 15 or 0, and both records come back
 * zero-filled. With TimGM6mb installed, a listed song is rendered through the mixer and its length
 * and position are read from the records. The singleton and the font list persist across tests, so
 * the first test puts TimGM6mb back before it ends.
 */
#include "sound/midi_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/audio/midi_synth.h"
#include "platform/audio/mixer_source.h"
#include "platform/files/game_folder.h"
#include "support/scratch_folder.h"
#include "support/smf_writer.h"

namespace {

constexpr const char* kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Without a soundfont every operation answers its "not loaded" value, and the records the
// callers read are zero-filled all the same.
TEST(MidiPlayer, WithoutASoundFontEveryCallAnswersNotLoaded) {
    ruvo_test::ScratchFolder game;
    kit::SetGameFolder(game.Path());
    // The scratch folder is empty, so this font list names a file that does not exist and Load
    // must fail.
    kit::SetMidiSystemSoundFonts({game / "none.sf2"});
    MidiPlayer& midi = MidiPlayer::Instance();
    EXPECT_EQ(midi.Load(), 1);
    const std::vector<uint8_t> song = ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4)});
    struct Case {
        const char* name;
        int result, expected;
    };
    // Each call runs while the array is built, in the listed order, before any result is checked.
    const Case cases[] = {
        {"OpenDevice", midi.OpenDevice(-1), 15},
        {"AddListFromMemory", midi.AddListFromMemory(song.data(), static_cast<int64_t>(song.size()), 1), 15},
        {"Play", midi.Play(1, 0, 0), 15},
        {"Stop", midi.Stop(), 0},
        {"Pause", midi.Pause(), 0},
        {"Restart", midi.Restart(), 0},
        {"SetMasterTempo", midi.SetMasterTempo(1.0), 0},
        {"SetMasterVolume", midi.SetMasterVolume(-127), 0},
        {"DeleteListItem", midi.DeleteListItem(1), 0},
        {"ClearList", midi.ClearList(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    uint8_t status[MidiPlayer::kStatusRecordBytes];
    uint8_t info[MidiPlayer::kInformationRecordBytes];
    // Filling both buffers with 0xAB first means the all-zero checks below prove the calls wrote
    // every byte.
    std::memset(status, 0xAB, sizeof status);
    std::memset(info, 0xAB, sizeof info);
    EXPECT_EQ(midi.GetPlayerStatus(status), 0);
    EXPECT_EQ(midi.GetSmfInformation(info, 1), 15);
    EXPECT_TRUE(std::all_of(std::begin(status), std::end(status), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(info), std::end(info), [](uint8_t b) { return b == 0; }));
    // Restores the font list for later tests that use the same singleton.
    kit::SetMidiSystemSoundFonts({kTimGM6mb});
}

// With TimGM6mb the operations reach the synthesizer: a listed song plays in the mixer and its
// length and position read through the records at their offsets.
TEST(MidiPlayer, ForwardsToTheSynthesizer) {
    if (!std::filesystem::exists(kTimGM6mb)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    ruvo_test::ScratchFolder game;
    kit::SetGameFolder(game.Path());
    kit::SetMidiSystemSoundFonts({kTimGM6mb});
    MidiPlayer& midi = MidiPlayer::Instance();
    ASSERT_EQ(midi.Load(), 0);
    ASSERT_EQ(midi.Load(), 0);  // loaded before
    kit::MidiSynthWaitForLoad();
    ASSERT_EQ(midi.OpenDevice(-1100), 0);
    std::vector<uint8_t> song = ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4)});
    ASSERT_EQ(midi.AddListFromMemory(song.data(), static_cast<int64_t>(song.size()), 5), 0);
    // Zeroing the caller's buffer here means the length read and playback below must come from the
    // player's own copy.
    std::fill(song.begin(), song.end(), 0);  // the player kept its own copy
    uint8_t info[MidiPlayer::kInformationRecordBytes];
    ASSERT_EQ(midi.GetSmfInformation(info, 5), 0);
    int32_t lengthMs;
    // The length in milliseconds sits at byte offset 4 of the information record: four quarter
    // notes come to 2000.
    std::memcpy(&lengthMs, info + 4, 4);
    EXPECT_EQ(lengthMs, 2000);

    midi.SetMasterVolume(0);
    midi.SetMasterTempo(1.0);
    ASSERT_EQ(midi.Play(5, 1000, 0), 0);
    // Stereo interleaved: 4410 frames take 2 x 4410 floats.
    std::vector<float> block(2 * 4410);
    kit::RenderMixerSources(block.data(), 4410);  // 100 ms
    EXPECT_TRUE(std::any_of(block.begin(), block.end(), [](float v) { return v != 0.0f; }));
    uint8_t status[MidiPlayer::kStatusRecordBytes];
    midi.GetPlayerStatus(status);
    int32_t positionMs;
    std::memcpy(&positionMs, status + 8, 4);
    // Playback started at 1000 ms, plus 100 ms rendered gives 1100, within 30 ms.
    EXPECT_NEAR(positionMs, 1100, 30);
    kit::MidiSynthShutDown();
}

}  // namespace
