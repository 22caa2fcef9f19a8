#include "platform/audio/midi_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/audio/mixer_source.h"
#include "platform/files/game_folder.h"
#include "platform/files/path_resolver.h"
#include "support/scratch_folder.h"
#include "support/smf_writer.h"

namespace {

constexpr const char* kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Pulls `ms` milliseconds from the mixer's sources in blocks of 512 frames, as the audio
// device would; returns the sum of squares of what they added.
double Pull(int ms) {
    std::vector<float> block(1024);
    double energy = 0;
    int frames = static_cast<int>(int64_t{kit::kMixerRate} * ms / 1000);
    while (frames > 0) {
        const int n = std::min(frames, 512);
        std::fill(block.begin(), block.end(), 0.0f);
        kit::RenderMixerSources(block.data(), n);
        for (int i = 0; i < 2 * n; ++i) energy += double{block[i]} * block[i];
        frames -= n;
    }
    return energy;
}

int32_t PositionMs() {
    uint8_t record[20];
    std::memset(record, 0xAB, sizeof record);
    kit::MidiSynthGetPlayerStatus(record, sizeof record);
    int32_t ms;
    std::memcpy(&ms, record + 8, 4);
    return ms;
}

class MidiSynthTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTimGM6mb)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
        kit::SetGameFolder(folder_.Path());
        kit::SetMidiSystemSoundFonts({kTimGM6mb});
        ASSERT_EQ(kit::MidiSynthLoad(), 0);
        ASSERT_EQ(kit::MidiSynthOpenDevice(-1), 0);
    }
    void TearDown() override {
        kit::MidiSynthShutDown();
        kit::SetMidiSystemSoundFonts({kTimGM6mb});
    }
    void List(int listId, const std::vector<uint8_t>& song) {
        ASSERT_EQ(kit::MidiSynthAddListFromMemory(song.data(), static_cast<int64_t>(song.size()), listId), 0);
    }
    ruvo_test::ScratchFolder folder_;
};

TEST_F(MidiSynthTest, LengthAndPositionReadInMilliseconds) {
    List(1, ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4)}));
    uint8_t info[36];
    std::memset(info, 0xAB, sizeof info);
    ASSERT_EQ(kit::MidiSynthGetSmfInformation(info, sizeof info, 1), 0);
    int32_t lengthMs;
    std::memcpy(&lengthMs, info + 4, 4);
    EXPECT_EQ(lengthMs, 2000);  // four quarter notes at 120 beats a minute
    for (size_t i = 0; i < sizeof info; ++i) {
        if (i < 4 || i >= 8) {
            EXPECT_EQ(info[i], 0) << i;  // the rest is zero-filled
        }
    }

    EXPECT_EQ(PositionMs(), 0);  // nothing plays: zero-filled
    ASSERT_EQ(kit::MidiSynthPlay(1, 0, 0), 0);
    Pull(500);
    EXPECT_NEAR(PositionMs(), 500, 30);
    Pull(700);
    EXPECT_NEAR(PositionMs(), 1200, 30);
    EXPECT_TRUE(kit::MidiSynthIsPlaying());

    // Paused, the position holds; restarted, it goes on.
    kit::MidiSynthPause();
    EXPECT_FALSE(kit::MidiSynthIsPlaying());
    Pull(300);
    EXPECT_NEAR(PositionMs(), 1200, 30);
    kit::MidiSynthRestart();
    Pull(300);
    EXPECT_NEAR(PositionMs(), 1500, 40);

    // Played from 1500 ms; the song loops at its end.
    ASSERT_EQ(kit::MidiSynthPlay(1, 1500, 0), 0);
    Pull(100);
    EXPECT_NEAR(PositionMs(), 1600, 40);
    Pull(700);
    EXPECT_NEAR(PositionMs(), 300, 60);
}

TEST_F(MidiSynthTest, TempoTwoHalvesTheTime) {
    List(1, ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 8)}));
    kit::MidiSynthSetMasterTempo(2.0f);
    ASSERT_EQ(kit::MidiSynthPlay(1, 0, 0), 0);
    Pull(500);
    EXPECT_NEAR(PositionMs(), 1000, 40);
    kit::MidiSynthSetMasterTempo(1.0f);  // applies to the song that plays
    Pull(500);
    EXPECT_NEAR(PositionMs(), 1500, 60);
}

TEST_F(MidiSynthTest, KeyShiftMovesEveryChannelButTen) {
    List(3, ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4), ruvo_test::QuarterNotes(9, 60, 4, 0)}));
    struct Case {
        int shift;
        std::vector<std::pair<int, int>> expected;
    };
    for (const Case& c : {Case{12, {{0, 72}, {9, 60}}}, Case{0, {{0, 60}, {9, 60}}}, Case{-12, {{0, 48}, {9, 60}}},
                          Case{80, {{9, 60}}}}) {  // 140 is off the keyboard: dropped
        SCOPED_TRACE(c.shift);
        ASSERT_EQ(kit::MidiSynthPlay(3, 0, c.shift), 0);
        Pull(100);
        std::vector<std::pair<int, int>> keys = kit::MidiSynthSoundingKeys();
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.expected);
    }
}

TEST_F(MidiSynthTest, MasterVolumeFollowsItsCurve) {
    List(1, ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 8)}));
    const auto loudness = [](int volume) {
        kit::MidiSynthSetMasterVolume(volume);
        kit::MidiSynthPlay(1, 0, 0);
        return Pull(300);
    };
    const double full = loudness(0);
    EXPECT_GT(full, 0.0);
    EXPECT_EQ(loudness(-127), 0.0);
    EXPECT_EQ(loudness(-500), 0.0);
    // -64: amplitude (63/127)^2, energy its square.
    const double half = loudness(-64);
    EXPECT_NEAR(half / full, std::pow(63.0 / 127.0, 4), 0.02);
}

TEST_F(MidiSynthTest, RefusesDamagedSongsAndUnknownLists) {
    std::vector<uint8_t> damaged = ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4)});
    damaged.resize(damaged.size() - 5);
    EXPECT_EQ(kit::MidiSynthAddListFromMemory(damaged.data(), static_cast<int64_t>(damaged.size()), 1), 15);
    EXPECT_EQ(kit::MidiSynthAddListFromMemory(nullptr, 10, 1), 15);
    EXPECT_EQ(kit::MidiSynthPlay(1, 0, 0), 15);
    uint8_t info[36];
    std::memset(info, 0xAB, sizeof info);
    EXPECT_EQ(kit::MidiSynthGetSmfInformation(info, sizeof info, 1), 15);
    EXPECT_TRUE(std::all_of(std::begin(info), std::end(info), [](uint8_t b) { return b == 0; }));

    // A song deleted from the list while it plays goes on; it can no longer be started.
    List(2, ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4)}));
    ASSERT_EQ(kit::MidiSynthPlay(2, 0, 0), 0);
    kit::MidiSynthDeleteListItem(2);
    Pull(200);
    EXPECT_NEAR(PositionMs(), 200, 30);
    EXPECT_EQ(kit::MidiSynthPlay(2, 0, 0), 15);
}

TEST_F(MidiSynthTest, RemembersTheDeviceOpened) {
    EXPECT_EQ(kit::MidiSynthDeviceId(), -1);
    EXPECT_EQ(kit::MidiSynthOpenDevice(-1100), 0);
    EXPECT_EQ(kit::MidiSynthDeviceId(), -1100);
    EXPECT_EQ(kit::MidiSynthSoundFont(), kTimGM6mb);
}

// The game folder's GM.sf2 or GM.sf3 (any letter case) comes before the system's soundfonts;
// without any soundfont the synthesizer does not load and every call answers "not loaded".
TEST(MidiSynthSoundFonts, GameFolderFirstThenSystemElseNotLoaded) {
    if (!std::filesystem::exists(kTimGM6mb)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    ruvo_test::ScratchFolder game;
    kit::SetGameFolder(game.Path());
    kit::SetMidiSystemSoundFonts({game / "missing.sf2"});
    std::vector<std::string> paths = kit::MidiSoundFontSearchPaths();
    EXPECT_EQ(paths, (std::vector<std::string>{game / "GM.sf2", game / "GM.sf3", game / "missing.sf2"}));
    EXPECT_EQ(kit::MidiSynthLoad(), 1);
    EXPECT_FALSE(kit::MidiSynthLoaded());
    EXPECT_EQ(kit::MidiSynthOpenDevice(-1), 15);
    EXPECT_EQ(kit::MidiSynthPlay(1, 0, 0), 15);
    EXPECT_EQ(kit::MidiSynthStop(), 0);
    uint8_t status[20];
    std::memset(status, 0xAB, sizeof status);
    EXPECT_EQ(kit::MidiSynthGetPlayerStatus(status, sizeof status), 0);
    EXPECT_TRUE(std::all_of(std::begin(status), std::end(status), [](uint8_t b) { return b == 0; }));

    // A damaged soundfont is passed over.
    game.Put("gm.SF2", "RIFF this is no soundfont");
    EXPECT_EQ(kit::MidiSynthLoad(), 1);

    std::filesystem::remove(game / "gm.SF2");
    std::filesystem::create_symlink(kTimGM6mb, game / "Gm.Sf3");
    kit::NotifyFolderChanged(game.Path());
    paths = kit::MidiSoundFontSearchPaths();
    EXPECT_EQ(paths[1], game / "Gm.Sf3");
    ASSERT_EQ(kit::MidiSynthLoad(), 0);
    EXPECT_EQ(kit::MidiSynthSoundFont(), game / "Gm.Sf3");
    kit::MidiSynthShutDown();
    kit::SetMidiSystemSoundFonts({kTimGM6mb});
}

// The soundfont loads off the caller's thread: the calls of the game's first frames are taken
// at once, and the song asked for meanwhile starts, from its start position, once the
// synthesizer is ready; one stopped meanwhile stays stopped.
TEST(MidiSynthBackgroundLoad, ASongAskedForWhileLoadingStartsWhenReady) {
    if (!std::filesystem::exists(kTimGM6mb)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    ruvo_test::ScratchFolder game;
    kit::SetGameFolder(game.Path());
    kit::SetMidiSystemSoundFonts({game / "missing.sf2"});
    EXPECT_EQ(kit::MidiSynthStartLoad(), 1);  // no soundfont file at all: said at once
    EXPECT_FALSE(kit::MidiSynthLoaded());

    kit::SetMidiSystemSoundFonts({kTimGM6mb});
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        ASSERT_EQ(kit::MidiSynthStartLoad(), 0);
        EXPECT_TRUE(kit::MidiSynthLoaded());
        EXPECT_EQ(kit::MidiSynthOpenDevice(-1), 0);
        const std::vector<uint8_t> song = ruvo_test::WriteSmf({ruvo_test::QuarterNotes(0, 60, 4)});
        ASSERT_EQ(kit::MidiSynthAddListFromMemory(song.data(), static_cast<int64_t>(song.size()), 3), 0);
        EXPECT_EQ(kit::MidiSynthPlay(4, 0, 0), 15);  // not listed
        EXPECT_EQ(kit::MidiSynthPlay(3, 1000, 0), 0);
        if (stopped) {
            EXPECT_EQ(kit::MidiSynthStop(), 0);
        }
        kit::MidiSynthWaitForLoad();
        EXPECT_TRUE(kit::MidiSynthReady());
        EXPECT_EQ(kit::MidiSynthSoundFont(), kTimGM6mb);
        EXPECT_EQ(kit::MidiSynthIsPlaying(), !stopped);
        const double energy = Pull(100);
        if (stopped) {
            EXPECT_LT(energy, 1e-6);  // silence, but for the synthesizer's rounding
        } else {
            EXPECT_GT(energy, 0.0);
            EXPECT_NEAR(PositionMs(), 1100, 30);
        }
        kit::MidiSynthShutDown();
    }
}

}  // namespace
