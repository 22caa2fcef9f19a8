// The kit's sounds: real files of every codec, the mixer's voices, loop points, tempo and
// volume, mixed through the manual output.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/sound.h"
#include "platform/audio/volume_curves.h"
#include "platform/audio/wav_reader.h"
#include "platform/files/game_folder.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/sound_encoders.h"
#include "support/sound_file_writer.h"

namespace {

using ruvo_test::WavSpec;

// Each test mixes through the manual output and pulls blocks with MixSoundBlock, so the samples it
// inspects are the ones the mixer produced. SetUp and TearDown both clear all sounds and reset the
// volume curve and the data type to 0, so no state carries from one test to the next.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetSoundOutputManual();
        kit::InitSoundMem();
        kit::SetUseOldVolumeCalcFlag(0);
        kit::SetCreateSoundDataType(0);
    }
    void TearDown() override {
        kit::InitSoundMem();
        kit::SetUseOldVolumeCalcFlag(0);
        kit::SetCreateSoundDataType(0);
    }
    // `frames` stereo frames of the mix, pulled in blocks of 512.
    static std::vector<float> Pull(int frames) {
        // The mix is interleaved stereo: two floats per frame, left then right, so frame k is at
        // out[2k].
        std::vector<float> out(static_cast<size_t>(2 * frames));
        // The last block is shorter when frames is not a multiple of 512. For example, 5100 frames
        // are nine blocks of 512 and one of 492.
        for (int done = 0; done < frames; done += 512) {
            kit::MixSoundBlock(out.data() + 2 * done, std::min(512, frames - done));
        }
        return out;
    }
    // Data type 0 decodes the whole sound on load and 2 streams it, as the overlap test shows.
    // Most tests run both.
    static int Load(const std::vector<uint8_t>& file, int dataType) {
        kit::SetCreateSoundDataType(dataType);
        return kit::LoadSoundMemByMemImage(file.data(), file.size());
    }
};

// A 16-bit mono WAV at 44,100 Hz whose frame k holds the sample value k.
std::vector<uint8_t> CountingWav(int frames) {
    std::vector<int32_t> samples(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k) samples[k] = k;
    return ruvo_test::WriteWav(WavSpec{}, samples);
}

// The left channel read back as the counting file's sample values.
std::vector<int> Counts(const std::vector<float>& mix) {
    std::vector<int> out;
    // 16-bit samples reach the mix divided by 32768. Scaling back and rounding recovers the k that
    // CountingWav wrote, provided the sound plays at full volume. Overlapping voices add, so they
    // read back as sums.
    for (size_t i = 0; i < mix.size(); i += 2) out.push_back(static_cast<int>(std::lrint(mix[i] * 32768.0f)));
    return out;
}

double Rms(const std::vector<float>& mix) {
    double sum = 0.0;
    for (float v : mix) sum += double{v} * v;
    // An empty mix gives 0 rather than dividing by zero.
    return mix.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(mix.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that does not open leaves the stream failed, and the copied range is then empty.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SoundTest, RealFilesOfEveryCodecLoadWithTheirLengthAndRate) {
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        int rate;           // GetFrequencySoundMem
        int64_t lengthMs;   // the source's length
    };
    std::vector<Case> cases;
    for (int bits : {8, 16}) {
        for (int channels : {1, 2}) {
            for (int rate : {22050, 44100}) {
                const WavSpec spec{.rate = rate, .channels = channels, .bits = bits};
                // rate * 3 / 2 frames last 1.5 s at any rate, hence 1500 ms in every WAV case. The
                // encoded cases likewise hold 1 or 2 s of tone.
                cases.push_back({"wav " + std::to_string(bits) + "/" + std::to_string(channels) + "/" + std::to_string(rate),
                                 ruvo_test::WriteWav(spec, ruvo_test::ToneSamples(rate, channels, rate * 3 / 2, 440, 0.5)),
                                 rate, 1500});
            }
        }
    }
    cases.push_back({"wav 24-bit", ruvo_test::WriteWav({.channels = 2, .bits = 24}, ruvo_test::ToneSamples(44100, 2, 44100, 440, 0.5)), 44100, 1000});
    cases.push_back({"wav float extensible", ruvo_test::WriteWav({.bits = 32, .isFloat = true, .extensible = true}, ruvo_test::ToneSamples(44100, 1, 44100, 440, 0.5)), 44100, 1000});
    const std::vector<float> tone = ruvo_test::ToneFloats(44100, 2, 88200, 440, 0.5);
    cases.push_back({"vorbis", ruvo_test::EncodeVorbis(44100, 2, tone), 44100, 2000});
    cases.push_back({"opus", ruvo_test::EncodeOpus(48000, 2, ruvo_test::ToneFloats(48000, 2, 96000, 440, 0.5)), 48000, 2000});
    cases.push_back({"mp3", ruvo_test::EncodeMp3(44100, 2, tone), 44100, 2000});
    cases.push_back({"mp3 mono 22050", ruvo_test::EncodeMp3(22050, 1, ruvo_test::ToneFloats(22050, 1, 22050, 440, 0.5)), 22050, 1000});
    const std::string theme = "/usr/share/sounds/freedesktop/stereo/complete.oga";
    // This system sound is used only where it is installed. Its length is not fixed here, so -1
    // skips the length check while the rate and the output are still checked.
    if (std::filesystem::exists(theme)) cases.push_back({"theme oga", ReadFile(theme), 44100, -1});

    for (const Case& c : cases) {
        for (int dataType : {0, 2}) {
            SCOPED_TRACE(c.name + " type " + std::to_string(dataType));
            const int handle = Load(c.file, dataType);
            ASSERT_GT(handle, 0);
            if (c.lengthMs >= 0) {
                EXPECT_NEAR(kit::GetSoundTotalTime(handle), c.lengthMs, 17);  // one frame at 60 fps
            }
            EXPECT_GT(kit::GetSoundTotalTime(handle), 0);
            EXPECT_EQ(kit::GetFrequencySoundMem(handle), c.rate);
            EXPECT_EQ(kit::PlaySoundMem(handle, kit::kPlayTypeBack), 0);
            // 8192 frames of a 0.5-amplitude tone have an RMS near 0.35. The 0.05 threshold only
            // demands that something audible was decoded and mixed.
            EXPECT_GT(Rms(Pull(8192)), 0.05);
            kit::DeleteSoundMem(handle);
        }
    }
}

TEST_F(SoundTest, DamagedOrForeignImagesGiveMinusOne) {
    std::vector<uint8_t> wav = CountingWav(1000);
    std::vector<uint8_t> vorbis = ruvo_test::EncodeVorbis(44100, 1, ruvo_test::ToneFloats(44100, 1, 4410, 440, 0.5));
    std::vector<uint8_t> badFormat = wav;
    // The offsets assume the canonical WAV header. Byte 22 is the channel count, 32 the block
    // alignment, and 16 the fmt chunk's length, which is set here to run far past the end of the
    // file.
    badFormat[22] = 3;  // three channels
    std::vector<uint8_t> badAlign = wav;
    badAlign[32] = 7;
    std::vector<uint8_t> hugeFmt = wav;
    hugeFmt[16] = 0xFF, hugeFmt[17] = 0xFF, hugeFmt[18] = 0xFF, hugeFmt[19] = 0x7F;
    // Each image must fail in both load paths. The images are: empty, a bare RIFF tag, a header
    // cut at 30 bytes, the three patched headers, the first 40 bytes of a Vorbis stream, 300 bytes
    // of filler and a PNG signature.
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {'R', 'I', 'F', 'F'},
        std::vector<uint8_t>(wav.begin(), wav.begin() + 30),
        badFormat,
        badAlign,
        hugeFmt,
        std::vector<uint8_t>(vorbis.begin(), vorbis.begin() + 40),
        std::vector<uint8_t>(300, 0x5A),
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        for (int dataType : {0, 2}) EXPECT_EQ(Load(cases[i], dataType), -1);
    }
    EXPECT_EQ(kit::LoadSoundMemByMemImage(nullptr, 10), -1);
}

TEST_F(SoundTest, WavDataCutShortPlaysWhatIsThere) {
    std::vector<uint8_t> wav = CountingWav(1000);
    // Mono 16-bit frames are 2 bytes, so removing 501 bytes takes 250 whole frames and one byte of
    // another. The partial frame is dropped, leaving 1000 - 251 = 749, even though the data chunk
    // still announces 1000.
    wav.resize(wav.size() - 501);  // 250 frames and half a frame gone
    const std::optional<kit::WavLayout> layout = kit::ReadWavLayout(wav.data(), wav.size());
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->frames, 749);
}

TEST_F(SoundTest, LoopPointsAreFrameExactInTheMix) {
    const std::vector<uint8_t> file = CountingWav(6000);
    for (int dataType : {0, 2}) {
        SCOPED_TRACE(dataType);
        const int handle = Load(file, dataType);
        ASSERT_GT(handle, 0);
        // Sample 3000 is where the loop jumps and 1000 is where it lands. After a first pass from
        // 0, frames 1000 to 2999 repeat.
        kit::SetLoopStartSamplePosSoundMem(3000, handle);
        kit::SetLoopSamplePosSoundMem(1000, handle);
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop);
        const std::vector<int> got = Counts(Pull(5100));
        for (int k = 0; k < 3000; ++k) ASSERT_EQ(got[k], k) << k;
        for (int k = 3000; k < 5000; ++k) ASSERT_EQ(got[k], 1000 + (k - 3000)) << k;  // 2999, 1000, 1001, ...
        // The loop body is 2000 frames, so mix frame 5000 is the second jump and lands on 1000
        // again. An exact match here shows no frame is lost or doubled at the seam.
        EXPECT_EQ(got[5000], 1000);
        kit::DeleteSoundMem(handle);
    }
}

TEST_F(SoundTest, LoopReturnInMillisecondsAndTheEndAsJumpPoint) {
    const std::vector<uint8_t> file = CountingWav(30000);
    for (int dataType : {0, 2}) {
        SCOPED_TRACE(dataType);
        const int handle = Load(file, dataType);
        // Only a return point is set, in milliseconds. With no jump point, the end of the sound
        // serves as one.
        kit::SetLoopTimePosSoundMem(500, handle);
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop);
        const std::vector<int> got = Counts(Pull(30010));
        EXPECT_EQ(got[29999], 29999);
        // 500 ms × 44.1 frames per ms gives frame 22050, the first frame after the wrap.
        EXPECT_EQ(got[30000], 22050);  // 500 ms at 44,100 Hz
        EXPECT_EQ(got[30001], 22051);
        EXPECT_EQ(kit::CheckSoundMem(handle), 1);
        kit::DeleteSoundMem(handle);
    }
}

TEST_F(SoundTest, APlayOnceEndsAndTheHandleReadsStopped) {
    const std::vector<uint8_t> file = CountingWav(2000);
    for (int dataType : {0, 2}) {
        SCOPED_TRACE(dataType);
        const int handle = Load(file, dataType);
        kit::PlaySoundMem(handle, kit::kPlayTypeBack);
        EXPECT_EQ(kit::CheckSoundMem(handle), 1);
        const std::vector<int> got = Counts(Pull(2500));
        EXPECT_EQ(got[1990], 1990);
        EXPECT_EQ(got[1999], 1999);  // the last frame sounds too
        EXPECT_EQ(got[2000], 0);
        // The last frame ends the voice within the same pull, so the handle already reads 0.
        EXPECT_EQ(kit::CheckSoundMem(handle), 0);
        kit::DeleteSoundMem(handle);
    }
}

TEST_F(SoundTest, TempoResamplesAndPositionsCountInTheSoundsOwnFrames) {
    const std::vector<uint8_t> file =
        ruvo_test::WriteWav({.channels = 2}, ruvo_test::ToneSamples(44100, 2, 44100 * 5, 440, 0.5));
    for (int dataType : {0, 2}) {
        SCOPED_TRACE(dataType);
        const int handle = Load(file, dataType);
        // 66150 = 1.5 × 44100, so the sound's frames are used 1.5 times as fast as the mixer's.
        kit::SetFrequencySoundMem(44100 * 3 / 2, handle);
        EXPECT_EQ(kit::GetFrequencySoundMem(handle), 66150);
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop);
        Pull(88200);  // 2 s
        // 2 s of mix at 1.5× use 3 s of the sound. The position is reported in the sound's own
        // time, which gives 3000.
        EXPECT_NEAR(kit::GetSoundCurrentTime(handle), 3000, 2);
        // -1 restores the rate the file was written at.
        kit::SetFrequencySoundMem(-1, handle);
        EXPECT_EQ(kit::GetFrequencySoundMem(handle), 44100);
        kit::DeleteSoundMem(handle);
    }
    // A sound at half the mixer's rate sounds at its own pitch: 22,050 frames fill 1 s.
    const int slow = Load(ruvo_test::WriteWav({.rate = 22050}, ruvo_test::ToneSamples(22050, 1, 44100, 440, 0.5)), 0);
    kit::PlaySoundMem(slow, kit::kPlayTypeBack);
    Pull(44100);
    EXPECT_NEAR(kit::GetSoundCurrentTime(slow), 1000, 2);
}

TEST_F(SoundTest, SeekAndContinueAfterAStop) {
    const std::vector<uint8_t> file = CountingWav(30000);
    for (int dataType : {0, 2}) {
        SCOPED_TRACE(dataType);
        const int handle = Load(file, dataType);
        kit::SetSoundCurrentTime(100, handle);  // frame 4410
        // A third argument of 0 continues from the current position, here the one set just above.
        // A value of 1 restarts from frame 0.
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop, 0);
        EXPECT_EQ(Counts(Pull(10))[0], 4410);
        kit::StopSoundMem(handle);
        const int64_t stoppedAt = kit::GetSoundCurrentTime(handle);
        EXPECT_NEAR(stoppedAt, 100, 1);
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop, 0);  // goes on from where it stopped
        // Ten frames were pulled before the stop, so play resumes near frame 4420, within 3
        // frames.
        EXPECT_NEAR(Counts(Pull(10))[0], 4420, 3);
        kit::StopSoundMem(handle);
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop, 1);  // from the start
        EXPECT_EQ(Counts(Pull(10))[0], 0);
        kit::DeleteSoundMem(handle);
    }
}

TEST_F(SoundTest, ADecodedSoundOverlapsUpToItsBufferCountAndAStreamedOneHasOneVoice) {
    const std::vector<uint8_t> file = CountingWav(20000);
    kit::SetCreateSoundDataType(0);
    // A buffer count of 3 gives the decoded sound three voices. Each play starts another voice
    // until all three sound.
    const int decoded = kit::LoadSoundMemByMemImageBase(file.data(), file.size(), 3);
    for (int i = 0; i < 3; ++i) {
        kit::PlaySoundMem(decoded, kit::kPlayTypeBack);
        Pull(100);
    }
    // Three voices at frames 300, 200 and 100.
    EXPECT_EQ(Counts(Pull(1))[0], 600);
    kit::PlaySoundMem(decoded, kit::kPlayTypeBack);  // restarts the oldest
    // The Pull(1) above moved the voices to 301, 201 and 101. The restart takes the one at 301
    // back to 0, so the next frame sums 0 + 201 + 101 = 302.
    EXPECT_EQ(Counts(Pull(1))[0], 0 + 201 + 101);
    // Stopping the handle stops every voice, and the mix falls silent.
    kit::StopSoundMem(decoded);
    EXPECT_EQ(kit::CheckSoundMem(decoded), 0);
    EXPECT_EQ(Counts(Pull(1))[0], 0);

    const int streamed = Load(file, 2);
    kit::PlaySoundMem(streamed, kit::kPlayTypeBack);
    Pull(100);
    // A streamed sound has a single voice. Playing it again while it sounds, even with 1, does not
    // restart it; it reads on from frame 100.
    kit::PlaySoundMem(streamed, kit::kPlayTypeBack, 1);  // goes on where it is
    EXPECT_EQ(Counts(Pull(1))[0], 100);
    kit::SetSoundCurrentTime(200, streamed);              // or from a position just set
    kit::PlaySoundMem(streamed, kit::kPlayTypeBack, 1);
    // 200 ms is frame 8820 at 44,100 Hz.
    EXPECT_EQ(Counts(Pull(1))[0], 8820);
}

TEST_F(SoundTest, DuplicatesShareTheDataAndPlayOnTheirOwn) {
    const std::vector<uint8_t> file = CountingWav(5000);
    for (int dataType : {0, 2}) {
        SCOPED_TRACE(dataType);
        const int handle = Load(file, dataType);
        // A copy gets a new, higher handle and a playing state of its own over the same data.
        const int copy = kit::DuplicateSoundMem(handle);
        ASSERT_GT(copy, handle);
        kit::PlaySoundMem(copy, kit::kPlayTypeBack);
        EXPECT_EQ(kit::CheckSoundMem(handle), 0);
        EXPECT_EQ(kit::CheckSoundMem(copy), 1);
        kit::DeleteSoundMem(handle);
        // Deleting the original leaves the copy's voice running: ten frames in, frame 5 still
        // holds 5.
        EXPECT_EQ(Counts(Pull(10))[5], 5);  // the copy plays on
        kit::DeleteSoundMem(copy);
    }
}

TEST_F(SoundTest, VolumeFollowsItsCurveAndRampsOverOneBlock) {
    const std::vector<uint8_t> file = ruvo_test::WriteWav({}, std::vector<int32_t>(20000, 16384));  // level 0.5
    const int handle = Load(file, 0);
    struct Case { int volume; bool oldCurve; };
    // Volumes from 0 to 255 are tried with both curves. 300 shows that values above 255 count as
    // full volume.
    for (const Case c : {Case{255, false}, Case{128, false}, Case{64, false}, Case{0, false}, Case{128, true}, Case{300, false}}) {
        SCOPED_TRACE(c.volume);
        kit::SetUseOldVolumeCalcFlag(c.oldCurve ? 1 : 0);
        kit::StopSoundMem(handle);
        kit::ChangeVolumeSoundMem(c.volume, handle);
        kit::PlaySoundMem(handle, kit::kPlayTypeLoop);
        const std::vector<float> mix = Pull(512);
        // Full volume keeps the 0.5 level. Below that, the level is scaled by (volume/255)^2.5, or
        // ^0.5 with the old curve. For 128 this gives 0.5 × 0.502^2.5 ≈ 0.089, or 0.5 × √0.502 ≈
        // 0.354 with the old curve.
        const double expected = 0.5 * (c.volume >= 255 ? 1.0 : std::pow(c.volume / 255.0, c.oldCurve ? 0.5 : 2.5));
        // Frame 500 lies near the end of the first block. The 1e-4 tolerance requires a sound
        // started after ChangeVolumeSoundMem to be at its level already.
        EXPECT_NEAR(mix[2 * 500], expected, 1e-4);
        EXPECT_NEAR(mix[2 * 500 + 1], expected, 1e-4);
    }
    // A change ramps: halfway through the next block the level is halfway.
    kit::SetUseOldVolumeCalcFlag(0);
    kit::ChangeVolumeSoundMem(255, handle);
    Pull(512);
    kit::ChangeVolumeSoundMem(0, handle);
    const std::vector<float> ramp = Pull(512);
    // The level goes from 0.5 down to 0 across one 512-frame block. Frame 255 is about halfway,
    // near 0.25, and the block after it is silent.
    EXPECT_NEAR(ramp[2 * 255], 0.25, 0.01);
    EXPECT_NEAR(Pull(512)[0], 0.0, 1e-6);
    // 8750 maps to -12.5 dB, an amplitude of about 0.237. A MIDI master value of -127 is silence.
    EXPECT_FLOAT_EQ(kit::MovieVolumeAmplitude(8750), static_cast<float>(std::pow(10.0, -12.5 / 20.0)));
    EXPECT_FLOAT_EQ(kit::MidiMasterAmplitude(-127), 0.0f);
}

TEST_F(SoundTest, HandlesAreNeverReusedAndStaleOnesDoNothing) {
    const std::vector<uint8_t> file = CountingWav(100);
    const int first = Load(file, 0);
    kit::DeleteSoundMem(first);
    const int second = Load(file, 0);
    // Handle numbers keep rising past deletions and past InitSoundMem, which frees every sound.
    EXPECT_GT(second, first);
    kit::InitSoundMem();
    const int third = Load(file, 0);
    EXPECT_GT(third, second);
    // Every call on a handle that was never given out, or that is gone, returns -1.
    for (int stale : {0, -1, first, second, 999999}) {
        SCOPED_TRACE(stale);
        EXPECT_EQ(kit::PlaySoundMem(stale, kit::kPlayTypeBack), -1);
        EXPECT_EQ(kit::CheckSoundMem(stale), -1);
        EXPECT_EQ(kit::StopSoundMem(stale), -1);
        EXPECT_EQ(kit::ChangeVolumeSoundMem(100, stale), -1);
        EXPECT_EQ(kit::SetFrequencySoundMem(100, stale), -1);
        EXPECT_EQ(kit::GetSoundTotalTime(stale), -1);
        EXPECT_EQ(kit::DuplicateSoundMem(stale), -1);
        EXPECT_EQ(kit::DeleteSoundMem(stale), -1);
    }
}

}  // namespace

namespace {

// LoadBGM resolves paths against the game folder. A relative path inside it loads; 4410 frames at
// 44,100 Hz give 100 ms.
TEST_F(SoundTest, LoadBgmReadsFilesBelowTheGameFolderOnly) {
    ruvo_test::ScopedGameFolder restore;
    ruvo_test::ScratchFolder game;
    kit::SetGameFolder(game.Path());
    const std::vector<uint8_t> file = CountingWav(4410);
    game.Put("Data/BGM/a.wav", std::string(file.begin(), file.end()));
    game.Put("outside.wav", std::string(file.begin(), file.end()));
    const int handle = kit::LoadBGM("Data/BGM/a.wav");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(kit::GetSoundTotalTime(handle), 100);
    // Each of these is refused with -1: a parent step, an absolute path, a .. that climbs above
    // the root, and a missing file. This holds even though outside.wav exists.
    for (const char* refused : {"../outside.wav", "/etc/hostname", "Data/../../outside.wav", "Data/BGM/missing.wav"}) {
        EXPECT_EQ(kit::LoadBGM(refused), -1) << refused;
    }
}

}  // namespace
