// The per-frame update: cross-fades heard in the mix, MIDI volumes and pause, the SE queue.
#include "sound/sound_fixture.h"

namespace {

using ruvo_test::SoundFixture;

using SoundUpdateTest = SoundFixture;

// Starts BGM row `row` with no fade and lets it reach its volume.
void StartFull(int32_t row) {
    // Play's first argument picks BGM (0), BGS (1) or a sound effect (2), as these tests use it. A
    // fade of 0 still starts the track at volume 0.
    SoundManager.Play(0, row, 0, 0, -1);
    // Two updates are needed. As FadeZeroIsSilentInTheFirstUpdateAndFullInTheSecond checks, the
    // first update after a fade-0 start leaves the volume at 0, and only the second reaches the
    // row's volume.
    SoundManager.Update();
    SoundManager.Update();
}

// Each case runs a whole cross-fade, one Update per step, and checks both sides of the mix against
// the fade formulas. The counter starts at fade + 1 = 61 and drops by TicksPerFrame each update,
// but it stops at 0 before going to -1. One tick a frame therefore takes 62 updates (61 down to
// 0), and two ticks take 32 (61, 59, …, 1, then 0).
TEST_F(SoundUpdateTest, CrossFadeFollowsTheFormulasThroughTheCurve) {
    struct Case { int ticksPerFrame; int updates; };
    for (const Case c : {Case{1, 62}, Case{2, 32}}) {
        SCOPED_TRACE(c.ticksPerFrame);
        // The cases share one test body, so the fixture is set up again to start each case from
        // silence.
        SetUp();
        TicksPerFrame = c.ticksPerFrame;
        StartFull(0);  // left.wav
        const int oldHandle = SoundManager.Bgm.CurHandle;
        EXPECT_NEAR(Mix().first, Level(250), 1e-4);
        SoundManager.Play(0, 1, 60, 0, -1);  // right.wav over 60 ticks
        EXPECT_EQ(SoundManager.Bgm.FadeLeft, 61);
        std::vector<int32_t> counters;
        int updates = 0;
        while (SoundManager.Bgm.FadeLeft != -1) {
            const int32_t n = SoundManager.Bgm.FadeLeft;
            const int32_t length = SoundManager.Bgm.FadeLength;
            counters.push_back(n);
            // The old track stays loaded through every step before the one at n = 0.
            ASSERT_EQ(kit::CheckSoundMem(oldHandle), 1) << n;  // still there before the last
            const auto [left, right] = UpdateAndMix();
            ++updates;
            // Each side's volume is its share of the fade in whole percent, scaled by 2.5 and
            // truncated. For n = 30 of a length of 60, the old side gets 50 percent, which is 125,
            // and the new side gets the same.
            const int oldVolume = static_cast<int>(static_cast<int>(static_cast<double>(n) / length * 100) * 2.5);
            const int newVolume = static_cast<int>(static_cast<int>(static_cast<double>(length - n) / length * 100) * 2.5);
            // At n = 0 the old track is stopped inside that update, so its side is silent rather
            // than at the level of volume 0.
            EXPECT_NEAR(left, n == 0 ? 0.0f : Level(oldVolume), 1e-4) << n;
            EXPECT_NEAR(right, Level(newVolume), 1e-4) << n;
        }
        EXPECT_EQ(updates, c.updates);
        EXPECT_EQ(counters.front(), 61);
        EXPECT_EQ(counters.back(), 0);
        if (c.ticksPerFrame == 2) {
            // With two ticks the counter passes 1 and is clamped to 0 instead of -1, so the fade
            // still gets its final step.
            EXPECT_EQ(counters[counters.size() - 2], 1);
        }
        EXPECT_EQ(kit::CheckSoundMem(oldHandle), -1);  // stopped and deleted in the last update
        // Row 0's handle is released together with the old track.
        EXPECT_EQ(SoundManager.RowHandle(0, 0), 0);
        EXPECT_NEAR(Mix().second, Level(250), 1e-4);
    }
}

TEST_F(SoundUpdateTest, FadeZeroIsSilentInTheFirstUpdateAndFullInTheSecond) {
    SoundManager.Play(0, 1, 0, 0, -1);
    // Checked straight after Play, before any Update has run.
    EXPECT_NEAR(Mix().second, 0.0f, 1e-6);  // started at volume 0
    EXPECT_NEAR(UpdateAndMix().second, 0.0f, 1e-6);
    EXPECT_NEAR(UpdateAndMix().second, Level(250), 1e-4);
    EXPECT_EQ(SoundManager.Bgm.FadeLeft, -1);
}

TEST_F(SoundUpdateTest, OldDataSendsThePercentageOnTheOldCurve) {
    // Data version 210 with the old volume flag sends the percentage itself to the mixer instead
    // of scaling it by 2.5.
    CurrentGameInfo.GameDataVersion() = 210;
    kit::SetUseOldVolumeCalcFlag(1);  // as start-up selects for this data
    SoundManager.Play(0, 1, 0, 0, -1);
    SoundManager.Update();
    const float right = UpdateAndMix().second;
    // VolumeScale is unchanged, so the lower level comes from the old curve alone.
    EXPECT_DOUBLE_EQ(SoundManager.VolumeScale, 1.0);
    EXPECT_NEAR(right, 0.5 * std::sqrt(100.0 / 255.0), 1e-4);  // 100, not 250
}

// Background sounds cross-fade like BGM. During the fade the outgoing handle is kept in
// Bgs.PrevHandle. A stop request clears the current id at once, but the sound only goes quiet
// through later updates.
TEST_F(SoundUpdateTest, BgsCrossFadeAndStop) {
    SoundManager.Play(1, 0, 0, 0, -1);
    SoundManager.Update();
    EXPECT_NEAR(UpdateAndMix().first, Level(250), 1e-4);
    SoundManager.Play(1, 2, 10, 0, -1);
    const int oldHandle = SoundManager.Bgs.PrevHandle;
    // At one tick a frame, a fade of 10 starts its counter at 11, so 12 updates carry it to 0,
    // where the old BGS is stopped and deleted.
    for (int i = 0; i < 12; ++i) SoundManager.Update();
    const auto [left, right] = Mix();
    EXPECT_NEAR(left, 0.0f, 1e-6);
    EXPECT_NEAR(right, Level(250), 1e-4);
    EXPECT_EQ(kit::CheckSoundMem(oldHandle), -1);
    SoundManager.Play(1, -1, 0, 0, -1);
    EXPECT_EQ(CurrentSystemState.CurrentBgsId, -1);
    SoundManager.Update();
    EXPECT_NEAR(UpdateAndMix().second, 0.0f, 1e-6);
}

// Each case forces a finished fade (counter 0, length 1, FadeFrom equal to Volume), so one Update
// sends only the target volume. The raw value is (volume - 110) * 1.27, truncated, then passed
// through MidiVolumeCurve. At volume 50 that is -76.2, truncated to -76, which data version 300
// sends as it is and version 210 turns into -38. Volume 110 sends 0 on both curves.
TEST_F(SoundUpdateTest, MidiVolumesFollowTheCurveOfTheDataVersion) {
    struct Case { int32_t volume; int32_t sent; int32_t sentOld; };
    constexpr Case kCases[] = {{100, -12, -6}, {50, -76, -38}, {0, -125, -69}, {110, 0, 0}};
    for (const Case& c : kCases) {
        for (bool old : {false, true}) {
            SCOPED_TRACE(std::to_string(c.volume) + (old ? " old" : ""));
            CurrentGameInfo.GameDataVersion() = old ? 210 : 300;
            SoundManager.CurBgmIsMidi = 1;
            SoundManager.MidiPaused = 0;
            SoundManager.Bgm.Volume = c.volume;
            SoundManager.Bgm.FadeFrom = c.volume;
            SoundManager.Bgm.FadeLeft = 0;
            SoundManager.Bgm.FadeLength = 1;
            CurrentSystemState.CurrentBgmId = 2;
            CurrentSystemState.BgmMasterVolume = 100;
            midiCalls_.clear();
            SoundManager.Update();
            // Volume 0 pauses the MIDI instead of sending a level, so the curve's value for it is
            // checked by calling MidiVolumeCurve directly.
            if (c.volume == 0) {
                EXPECT_EQ(midiCalls_, std::vector<std::string>{"Pause"});  // paused, no volume sent
                EXPECT_EQ(sound::MidiVolumeCurve(static_cast<int32_t>((0 - 110) * 1.27)), old ? c.sentOld : c.sent);
            } else {
                EXPECT_EQ(midiCalls_, std::vector<std::string>{"SetMasterVolume " + std::to_string(old ? c.sentOld : c.sent)});
            }
        }
    }
}

// A MIDI started at volume 0 is loaded, set and played, then paused at once. Raising the volume
// later sends Restart before anything else and clears MidiPaused.
TEST_F(SoundUpdateTest, MidiStartedAtVolumeZeroPausesAndRestartsWhenRaised) {
    SetRow(0, 2, 0, 0, 30);  // volume 0 means 100 for the row; the master volume makes it 0
    CurrentSystemState.BgmMasterVolume = 0;
    SoundManager.Play(0, 2, 0, 0, -1);
    EXPECT_EQ(midiCalls_, (std::vector<std::string>{"AddListFromMemory 14 3", "SetMasterVolume -127", "SetMasterTempo 1",
                                                    "Play 3 0 24", "Pause"}));
    EXPECT_EQ(SoundManager.MidiPaused, 1);
    midiCalls_.clear();
    SoundManager.Update();
    SoundManager.Update();
    EXPECT_EQ(midiCalls_, std::vector<std::string>{"SetMasterVolume -125"});  // n = 1; at n = 0 it stays paused
    // The BGM volume system value: fade of 3 ticks from the old volume.
    CurrentSystemState.BgmMasterVolume = 100;
    SoundManager.Bgm.FadeFrom = SoundManager.Bgm.Volume;
    SoundManager.Bgm.Volume = 100;
    SoundManager.Bgm.FadeLeft = SoundManager.Bgm.FadeLength = 3;
    midiCalls_.clear();
    // The first step of this fade lifts the volume above 0, which must restart the paused MIDI
    // before any level is sent.
    SoundManager.Update();
    ASSERT_FALSE(midiCalls_.empty());
    EXPECT_EQ(midiCalls_[0], "Restart");
    EXPECT_EQ(SoundManager.MidiPaused, 0);
}

// Going from MIDI to a wave track fades the MIDI's master volume down step by step and stops it
// after the last step, while the wave comes in on the mixer.
TEST_F(SoundUpdateTest, MidiToWaveFadesTheMidiOutAndStopsIt) {
    SoundManager.Play(0, 2, 0, 0, -1);
    SoundManager.Update();
    SoundManager.Update();
    midiCalls_.clear();
    SoundManager.Play(0, 1, 2, 0, -1);  // fade 2: counters 3, 2, 1, 0
    // Taking L as the first counter, 3: n = 2 gives -12.7 - 42.3 = -55.0, sent as -55. n = 0 gives
    // -139.7, which the curve turns into -125. The fourth update also sends Stop.
    for (int i = 0; i < 4; ++i) SoundManager.Update();
    // (100 - 110) * 1.27 - 127 * (L - n) / L, through the curve, then the stop.
    EXPECT_EQ(midiCalls_, (std::vector<std::string>{"SetMasterVolume -12", "SetMasterVolume -55", "SetMasterVolume -97",
                                                    "SetMasterVolume -125", "Stop"}));
    EXPECT_NEAR(Mix().second, Level(250), 1e-4);
}

// As these tests use CheckSoundMem, 1 means playing, 0 means loaded but silent, and -1 means
// deleted. A delay of 3 keeps the loaded effect waiting through three updates.
TEST_F(SoundUpdateTest, ASoundEffectWithDelayThreeStartsInTheFourthUpdate) {
    SoundManager.Play(2, 0, 3, 0, 0);
    const int handle = SoundManager.RowHandle(2, 0);
    ASSERT_GT(handle, 0);
    for (int update = 1; update <= 3; ++update) {
        SoundManager.Update();
        EXPECT_EQ(kit::CheckSoundMem(handle), 0) << update;
    }
    SoundManager.Update();
    EXPECT_EQ(kit::CheckSoundMem(handle), 1);
    // Delay 0 starts in the first update.
    SoundManager.Play(2, 2, 0, 0, 0);
    SoundManager.Update();
    EXPECT_EQ(kit::CheckSoundMem(SoundManager.RowHandle(2, 2)), 1);
}

// Four entries go on the queue: row 0 three times, on channels 2, -1 and 0, and the long row 2 on
// channel 0. The entries not on channel 0 get handles of their own, which are deleted when they
// finish. The channel 0 entry of row 0 uses the row's handle, which is unloaded once nothing
// queued still needs the row.
TEST_F(SoundUpdateTest, FinishedEffectsReleaseTheirDuplicatesAndRows) {
    SoundManager.Play(2, 0, 0, 0, 2);
    SoundManager.Play(2, 0, 0, 0, -1);
    SoundManager.Play(2, 0, 0, 0, 0);
    SoundManager.Play(2, 2, 0, 0, 0);  // long.wav: still queued when the others end
    ASSERT_EQ(SoundManager.SeQueueHandle.size(), 4u);
    // The handles are copied because the update removes finished entries from SeQueueHandle.
    const std::vector<int32_t> handles = SoundManager.SeQueueHandle;
    SoundManager.Update();
    for (int h : handles) EXPECT_EQ(kit::CheckSoundMem(h), 1);
    Mix();
    Mix();  // 2048 frames: click.wav (2000 frames) has ended
    SoundManager.Update();
    EXPECT_EQ(kit::CheckSoundMem(handles[0]), -1);  // the duplicates are deleted
    EXPECT_EQ(kit::CheckSoundMem(handles[1]), -1);
    EXPECT_EQ(kit::CheckSoundMem(handles[2]), -1);  // channel 0: the row is unloaded
    EXPECT_EQ(SoundManager.RowHandle(2, 0), 0);
    EXPECT_EQ(SoundManager.SeQueueHandle, std::vector<int32_t>{handles[3]});
    EXPECT_EQ(SoundManager.RowHandle(2, 2), handles[3]);
}

// A second entry of row 0, waiting on a delay of 200, keeps the row's handle loaded after the
// first entry finishes. Only the finished entry leaves the queue.
TEST_F(SoundUpdateTest, EffectsOfOneRowStayLoadedWhileAnotherEntryIsQueued) {
    SoundManager.Play(2, 0, 0, 0, 0);
    SoundManager.Play(2, 0, 200, 0, 0);  // the same handle, waiting
    const int handle = SoundManager.RowHandle(2, 0);
    SoundManager.Update();
    Mix();
    Mix();
    SoundManager.Update();
    EXPECT_EQ(SoundManager.RowHandle(2, 0), handle);
    EXPECT_EQ(SoundManager.SeQueueHandle.size(), 1u);
}

// Three entries fall due in the same update: a row 0 effect on channel 5, a stop of channel 5,
// then row 2. Processing the stop ends that update's start pass, so the queue keeps a single entry
// and row 2 has not started.
TEST_F(SoundUpdateTest, StopRequestsEndTheStartPass) {
    SoundManager.Play(2, 0, 2, 0, 5);
    SoundManager.Play(2, -1, 2, 0, 5);  // a delayed stop of channel 5
    SoundManager.Play(2, 2, 2, 0, 0);
    // A delay of 2 falls due in the third update, just as a delay of 3 does in the fourth.
    SoundManager.Update();
    SoundManager.Update();
    SoundManager.Update();  // all three due: the stop ends the pass before row 2
    EXPECT_EQ(SoundManager.SeQueueHandle.size(), 1u);
    EXPECT_EQ(kit::CheckSoundMem(SoundManager.RowHandle(2, 2)), 0);
}

}  // namespace
