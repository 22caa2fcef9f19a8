// The sound manager's tables, loading and releasing, and playback.
#include <climits>

#include "archive/archive_layer.h"
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "sound/sound_fixture.h"
#include "support/archive_writer.h"
#include "support/sound_encoders.h"

namespace {

using ruvo_test::SoundFixture;

using SoundManagerTest = SoundFixture;

// Each expected message goes through the same catalog lookup as the code under test, so the tests
// compare against the catalog's output rather than against fixed wording.
std::string Text(const char16_t* key) { return TranslateText(key); }

TEST_F(SoundManagerTest, AnEmptyFileNameIsReportedAsEmpty) {
    // Row 3 of BGM has an empty name: the load fails with one report.
    EXPECT_FALSE(SoundManager.LoadSound(0, 3));
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, Text(u"音声ファイル読み込みエラー"));
    // The second line names the sound as type-row, here "1-3": type 1 is BGM, row 3.
    EXPECT_NE(errors_.errors()[0].line2.find("1-3"), std::string::npos);
    // The checked phrase must be absent, so an empty name gets a different second line from the
    // one that missing.ogg gets below.
    EXPECT_EQ(errors_.errors()[0].line2.find("見つかりません"), std::string::npos);
    errors_.Clear();
    EXPECT_FALSE(SoundManager.LoadSound(0, 5));  // missing.ogg
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_NE(errors_.errors()[0].line2.find("BGM/missing.ogg"), std::string::npos);
    // Rows that are not loaded here.
    EXPECT_TRUE(SoundManager.LoadSound(0, -1));
    // The slot base is the first temporary row. Loading it or row -1 reports success without
    // reading any file.
    EXPECT_TRUE(SoundManager.LoadSound(0, CurrentRun.SoundSlotBase[0]));
    EXPECT_TRUE(SoundManager.LoadSound(0, 0));
    // A row that is already loaded still returns true, and its handle is kept.
    EXPECT_TRUE(SoundManager.LoadSound(0, 0));  // loaded once
    EXPECT_GT(SoundManager.RowHandle(0, 0), 0);
    // BaseFrequency is indexed by handle, not by row. It holds the rate read from the fixture's
    // WAV header.
    EXPECT_EQ(SoundManager.BaseFrequency[SoundManager.RowHandle(0, 0)], 44100);
}

TEST_F(SoundManagerTest, MidiNamesAreToldByTheirEnd) {
    struct Case { std::string name; bool midi; };
    // Only the end of the name decides: ".mid" or ".MID", with at most one trailing space. Two
    // spaces, a later ".ogg" or mixed case give a wave row.
    const Case kCases[] = {{"BGM/a.mid", true}, {"BGM/a.MID", true}, {"BGM/a.mid ", true}, {"BGM/a.mid  ", false},
                           {"BGM/town.mid.ogg", false}, {"BGM/a.Mid", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The flag is seeded with -5, so a result of 0 proves that LoadSoundFile wrote the flag,
        // not that it was left alone.
        SoundManager.MidiFlags[8] = -5;
        SoundManager.LoadSoundFile(0, 8, c.name);
        EXPECT_EQ(SoundManager.MidiFlags[8], c.midi ? 1 : 0);
    }
    // The MIDI list takes the same test.
    SystemDatabase.SetString(1, 0, 0, "BGM/song.mid ");
    Put("Data/BGM/song.mid ", {'M', 'T', 'h', 'd'});
    // LoadMidiList applies the same end test to every BGM row: rows 0 and 2 become 1, and row 1
    // (right.wav) becomes 0.
    SoundManager.LoadMidiList();
    EXPECT_EQ(SoundManager.MidiFlags[0], 1);
    EXPECT_EQ(SoundManager.MidiFlags[2], 1);
    EXPECT_EQ(SoundManager.MidiFlags[1], 0);
}

TEST_F(SoundManagerTest, AMissingMidiFileIsMarkedAndReported) {
    SystemDatabase.SetString(1, 1, 0, "BGM/gone.mid");
    SoundManager.LoadMidiList();
    // A MIDI name whose file is absent is flagged -1, unlike 0 for a wave row.
    EXPECT_EQ(SoundManager.MidiFlags[1], -1);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, Text(u"MIDI読み込みエラー"));
    // The list counts as loaded even though one of its files failed.
    EXPECT_EQ(SoundManager.MidiListLoaded, 1);
    // A BGM row whose MIDI file is missing plays nothing and leaves the BGM as it was.
    SoundManager.Play(0, 0, 0, 0, -1);
    const int playing = SoundManager.Bgm.CurHandle;
    // Row 1 is flagged -1, so Play keeps the current handle, and that handle goes on playing.
    SoundManager.Play(0, 1, 0, 0, -1);
    EXPECT_EQ(SoundManager.Bgm.CurHandle, playing);
    EXPECT_EQ(kit::CheckSoundMem(playing), 1);
}

TEST_F(SoundManagerTest, MidiInTheNameOfABgsOrSeRowIsRefused) {
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        errors_.Clear();
        // Row 1 of both BGS and SE is town.mid.ogg. The BGM end test calls that name a wave file,
        // but for these kinds it is refused although the file exists.
        EXPECT_FALSE(SoundManager.LoadSound(kind, 1));
        ASSERT_EQ(errors_.errors().size(), 1u);
        // The two expected keys differ in their spacing, so each kind's message is matched
        // exactly.
        EXPECT_EQ(errors_.errors()[0].line1, kind == 1 ? Text(u"音声ファイル読み込みエラー  BGSにMIDIが設定されています")
                                                      : Text(u"音声ファイル読み込みエラー　SEにMIDIが設定されています"));
        EXPECT_EQ(errors_.errors()[0].line2, "BGS/town.mid.ogg");
        EXPECT_EQ(SoundManager.RowHandle(kind, 1), 0);
    }
}

TEST_F(SoundManagerTest, TemporaryRowsOfOneFileShareAHandle) {
    // PlayFile returns the temporary row it wrote. Its numeric arguments are, in order, the kind,
    // a fade count, item 3, the volume and the tempo, with the text last.
    const int32_t first = SoundManager.PlayFile(0, 0, 0, 100, 100, 0, "BGM/left.wav");
    const int32_t second = SoundManager.PlayFile(0, 0, 0, 100, 100, 0, "BGM/left.wav");
    // The first call takes the slot base, and the second takes the next temporary row.
    EXPECT_EQ(first, CurrentRun.SoundSlotBase[0]);
    EXPECT_EQ(second, first + 1);
    const int handle = SoundManager.RowHandle(0, first);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(SoundManager.RowHandle(0, second), handle);
    // The name map keys on the Data-prefixed path and maps it to the one handle that both rows
    // share.
    EXPECT_EQ(SoundFileNameMaps[0].at("Data/BGM/left.wav"), handle);
    // Only the latest temporary row keeps its file name.
    std::string name;
    SystemDatabase.GetString(name, 1, first, 0);
    EXPECT_EQ(name, "");
    SystemDatabase.GetString(name, 1, second, 0);
    EXPECT_EQ(name, "BGM/left.wav");

    // ReleaseHandle drops the first map entry that holds the handle; ReleaseSounds all of them.
    SoundFileNameMaps[0]["Data/BGM/alias.wav"] = handle;
    // The handle is deleted outright, as the -1 below shows, while the second row still names it.
    SoundManager.ReleaseHandle(0, handle);
    EXPECT_EQ(SoundFileNameMaps[0].count("Data/BGM/alias.wav"), 0u);
    EXPECT_EQ(SoundFileNameMaps[0].count("Data/BGM/left.wav"), 1u);
    EXPECT_EQ(SoundManager.RowHandle(0, first), 0);
    EXPECT_EQ(SoundManager.RowHandle(0, second), handle);  // only the first row holding it is cleared
    EXPECT_EQ(kit::CheckSoundMem(handle), -1);

    // Right.wav lands in the third temporary row, first + 2, with a handle of its own.
    const int32_t third = SoundManager.PlayFile(0, 0, 0, 100, 100, 0, "BGM/right.wav");
    const int other = SoundManager.RowHandle(0, third);
    SoundFileNameMaps[0]["Data/BGM/alias.wav"] = other;
    // With nothing playing, ReleaseSounds(false) drops every map entry for a released handle, the
    // alias included.
    SoundManager.ReleaseSounds(false);
    EXPECT_EQ(SoundFileNameMaps[0].count("Data/BGM/alias.wav"), 0u);
    EXPECT_EQ(SoundFileNameMaps[0].count("Data/BGM/right.wav"), 0u);
    EXPECT_EQ(kit::CheckSoundMem(other), -1);
}

TEST_F(SoundManagerTest, UnloadRefusesTheCurrentMusicForEveryKind) {
    SoundManager.Play(0, 0, 0, 0, -1);
    SoundManager.Play(1, 2, 0, 0, -1);
    const int bgm = SoundManager.Bgm.CurHandle;
    const int bgs = SoundManager.Bgs.CurHandle;
    for (int kind = 0; kind < 3; ++kind) {
        // The current BGM handle is planted in row 7 of each kind's table. UnloadSound refuses it
        // whichever table holds it, and then the BGS handle as well.
        SoundManager.RowHandles[kind][7] = bgm;
        EXPECT_FALSE(SoundManager.UnloadSound(kind, 7)) << kind;
        SoundManager.RowHandles[kind][7] = bgs;
        EXPECT_FALSE(SoundManager.UnloadSound(kind, 7)) << kind;
        SoundManager.RowHandles[kind][7] = 0;
    }
    // Row -1 never unloads.
    EXPECT_FALSE(SoundManager.UnloadSound(0, -1));
    // The third argument delays the effect, so it waits in the queue. Unloading it still succeeds
    // and deletes the handle.
    SoundManager.Play(2, 0, 100, 0, 0);  // queued, waiting
    const int se = SoundManager.RowHandle(2, 0);
    EXPECT_TRUE(SoundManager.UnloadSound(2, 0));
    EXPECT_EQ(kit::CheckSoundMem(se), -1);
}

TEST_F(SoundManagerTest, ReleasingIdleSoundsKeepsPlayingAndQueuedOnes) {
    SoundManager.Play(0, 0, 0, 0, -1);     // playing
    SoundManager.Play(2, 0, 50, 0, 0);     // queued
    SoundManager.LoadSound(2, 2);          // a silent preload
    SoundManager.LoadSound(1, 0);          // another
    const int bgm = SoundManager.Bgm.CurHandle;
    const int se = SoundManager.RowHandle(2, 0);
    const int preloadSe = SoundManager.RowHandle(2, 2);
    const int preloadBgs = SoundManager.RowHandle(1, 0);
    ASSERT_TRUE(bgm > 0 && se > 0 && preloadSe > 0 && preloadBgs > 0);
    // Without force, the playing BGM stays playing. The queued effect stays loaded but stopped (0)
    // and keeps its row, and the silent preloads are deleted and their rows cleared.
    SoundManager.ReleaseSounds(false);
    EXPECT_EQ(kit::CheckSoundMem(bgm), 1);
    EXPECT_EQ(kit::CheckSoundMem(se), 0);
    EXPECT_EQ(SoundManager.RowHandle(2, 0), se);
    EXPECT_EQ(kit::CheckSoundMem(preloadSe), -1);
    EXPECT_EQ(kit::CheckSoundMem(preloadBgs), -1);
    EXPECT_EQ(SoundManager.RowHandle(2, 2), 0);
    // Forced, the release deletes even the playing BGM and empties the BGM name map.
    SoundManager.ReleaseSounds(true);
    EXPECT_EQ(kit::CheckSoundMem(bgm), -1);
    EXPECT_TRUE(SoundFileNameMaps[0].empty());
}

TEST_F(SoundManagerTest, OggLoopTagsWithinTheFirstThousandBytes) {
    struct Case { std::string text; int32_t start; int32_t end; };
    // 980 bytes of padding put "LOOPSTART=" at byte 980, inside the window. 24 more bytes move it
    // to 1004, outside.
    const std::string pad(980, 'x');
    const Case kCases[] = {
        {"LOOPSTART=1000 LOOPLENGTH=2000", 1000, 3000},
        {"LOOPSTART=0 LOOPLENGTH=2000", -1, 2000},  // a start of 0 stores nothing
        {"LOOPLENGTH=2000", -1, 2000},              // the length alone ends the loop there
        {"LOOPSTART=5 LOOPSTART=7", 7, -1},         // the later one wins
        {pad + "LOOPSTART=12345", 12345, -1},       // begins inside the window, digits after it
        {pad + "xxxxxxxxxxxxxxxxxxxxxxxxLOOPSTART=5", -1, -1},
        {"LOOPSTART=99999999999999", INT32_MAX, -1},
        {"LOOPSTART=2147483647 LOOPLENGTH=5", INT32_MAX, INT32_MAX},
        {"LOOPSTART", -1, -1},
        {"LOOPSTART=", -1, -1},
        {"L", -1, -1},
    };
    // Each case gets a fresh handle so that tags stored by an earlier case cannot satisfy a later
    // one.
    int handle = 100;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text.substr(c.text.size() > 40 ? c.text.size() - 40 : 0));
        ++handle;
        // The image ends with the tag: nothing may be read past it.
        std::vector<uint8_t> image(c.text.begin(), c.text.end());
        SoundManager.ReadOggLoopTags(handle, image.data(), image.size());
        // An absent map entry is read as -1, which is what the cases mean by "nothing stored".
        EXPECT_EQ(SoundManager.LoopStartSample.count(handle) ? SoundManager.LoopStartSample[handle] : -1, c.start);
        EXPECT_EQ(SoundManager.LoopEndSample.count(handle) ? SoundManager.LoopEndSample[handle] : -1, c.end);
    }
}

TEST_F(SoundManagerTest, OggLoopTagsSetTheLoopInTheMix) {
    // A Vorbis BGM whose tag asks to loop from frame 22,050 at the end; another whose tag lies
    // beyond the first 1000 bytes and wraps to 0.
    const std::vector<float> tone = ruvo_test::ToneFloats(44100, 1, 44100, 440, 0.5);
    Put("Data/BGM/tagged.ogg", ruvo_test::EncodeVorbis(44100, 1, tone, {"LOOPSTART=22050"}));
    Put("Data/BGM/late.ogg", ruvo_test::EncodeVorbis(44100, 1, tone, {"COMMENT=" + std::string(1200, 'c'), "LOOPSTART=22050"}));
    SystemDatabase.SetString(1, 0, 0, "BGM/tagged.ogg");
    SystemDatabase.SetString(1, 1, 0, "BGM/late.ogg");
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        SoundManager.Play(0, row, 0, 0, -1);
        const int handle = SoundManager.Bgm.CurHandle;
        // Only the tag within the first 1000 bytes is stored. In late.ogg the long COMMENT pushes
        // LOOPSTART past that point.
        EXPECT_EQ(SoundManager.LoopStartSample.count(handle), row == 0 ? 1u : 0u);
        // Each Mix mixes two blocks of 512, so 45 calls give 46,080 frames, 1,980 past the
        // 44,100-frame end.
        for (int i = 0; i < 45; ++i) Mix();  // 46,080 frames: past the end once
        // Tagged: 22050 + 1980 = 24030 frames, 24030000 / 44100 = 544 ms. Late: 1980 frames, or 44
        // ms.
        const int64_t expected = row == 0 ? (22050 + 46080 - 44100) * 1000 / 44100 : (46080 - 44100) * 1000 / 44100;
        EXPECT_NEAR(kit::GetSoundCurrentTime(handle), expected, 3);
    }
}

TEST_F(SoundManagerTest, TheCurrentRowAgainOnlySeeksOrTakesItsVolume) {
    SystemDatabase.SetString(1, 4, 0, "BGM/count.wav");
    SoundManager.Play(0, 4, 0, 0, -1);
    SoundManager.Update();
    SoundManager.Update();
    const int handle = SoundManager.Bgm.CurHandle;
    // The row's volume becomes 70 while the sound plays, and the manager is copied to compare
    // against.
    SetRow(0, 4, 70, 0, 0);
    const sound::SoundManager before = SoundManager;
    // Playing the current row again with a fade of 30 only takes the row's volume of 70. The fade,
    // the volume and the handle stay as before.
    SoundManager.Play(0, 4, 30, 0, -1);
    EXPECT_EQ(SoundManager.Bgm.RowVolume, 70);
    EXPECT_EQ(SoundManager.Bgm.FadeLeft, before.Bgm.FadeLeft);
    EXPECT_EQ(SoundManager.Bgm.Volume, before.Bgm.Volume);
    EXPECT_EQ(SoundManager.Bgm.CurHandle, handle);
    // A start position of 500 ms on the current row seeks it in place.
    SoundManager.Play(0, 4, 0, 500, -1);
    EXPECT_NEAR(kit::GetSoundCurrentTime(handle), 500, 1);
    Mix();
    // One Mix advances 1,024 frames: 1024000 / 44100 = 23 ms.
    EXPECT_NEAR(kit::GetSoundCurrentTime(handle), 500 + 1024 * 1000 / 44100, 2);
    // A MIDI BGM seeks by playing again without its key shift.
    SetRow(0, 2, 0, 0, 5);
    SoundManager.Play(0, 2, 0, 0, -1);
    midiCalls_.clear();
    SoundManager.Play(0, 2, 0, 5000, -1);
    // The MIDI is stopped and played again at list entry 3 (row 2 + 1) from 5000 ms, with a shift
    // of 0 rather than the row's 5.
    EXPECT_EQ(midiCalls_, (std::vector<std::string>{"Stop", "Play 3 5000 0"}));
}

TEST_F(SoundManagerTest, AStartPositionOfANewBgm) {
    Put("Data/BGM/long.wav", ruvo_test::WriteWav({}, std::vector<int32_t>(44100 * 8, 100)));
    SystemDatabase.SetString(1, 4, 0, "BGM/long.wav");
    SoundManager.Play(0, 4, 0, 5000, -1);
    EXPECT_NEAR(kit::GetSoundCurrentTime(SoundManager.Bgm.CurHandle), 5000, 1);
    Mix();
    // 5000 ms plus the 23 ms of one Mix.
    EXPECT_NEAR(kit::GetSoundCurrentTime(SoundManager.Bgm.CurHandle), 5023, 2);
}

TEST_F(SoundManagerTest, StoppingWithoutAFade) {
    // A row of the list: its sound is deleted at once.
    SoundManager.Play(0, 0, 0, 0, -1);
    const int listed = SoundManager.Bgm.CurHandle;
    // Row -1 stops the BGM and clears the recorded id and file.
    SoundManager.Play(0, -1, 0, 0, -1);
    EXPECT_EQ(kit::CheckSoundMem(listed), -1);
    EXPECT_EQ(CurrentSystemState.CurrentBgmId, -1);
    EXPECT_EQ(CurrentSystemState.CurrentBgmFile, "");
    // A temporary row: it keeps its volume through the next update, is silenced and stopped at
    // the second, and nothing holds it afterwards, so it is deleted then.
    const int32_t slot = SoundManager.PlayFile(0, 0, 0, 100, 100, 0, "BGM/left.wav");
    SoundManager.Play(0, slot, 0, 0, -1);
    SoundManager.Update();
    SoundManager.Update();
    const int temporary = SoundManager.Bgm.CurHandle;
    // Volume 100 becomes kit volume 250, so the level is 0.5 × (250/255)^2.5.
    EXPECT_NEAR(Mix().first, Level(250), 1e-4);
    SoundManager.Play(0, -1, 0, 0, -1);
    // The stop clears the temporary row's handle at once.
    EXPECT_EQ(SoundManager.RowHandle(0, slot), 0);
    EXPECT_NEAR(UpdateAndMix().first, Level(250), 1e-4);
    EXPECT_EQ(kit::CheckSoundMem(temporary), 1);
    // The second update silences and stops the sound. With no row or name holding it, the handle
    // is deleted and the map empties.
    EXPECT_NEAR(UpdateAndMix().first, 0.0f, 1e-6);
    EXPECT_EQ(kit::CheckSoundMem(temporary), -1);
    EXPECT_TRUE(SoundFileNameMaps[0].empty());
}

TEST_F(SoundManagerTest, WithEffectsOnlyABgmIsOnlyRecorded) {
    // In mode 1, BGM and BGS ids are recorded in the state but nothing is loaded, while effects
    // still queue.
    SeAndBgmMode = 1;
    SoundManager.Play(0, 0, 0, 0, -1);
    SoundManager.Play(1, 0, 0, 0, -1);
    EXPECT_EQ(CurrentSystemState.CurrentBgmId, 0);
    EXPECT_EQ(CurrentSystemState.CurrentBgsId, 0);
    EXPECT_EQ(SoundManager.Bgm.CurHandle, 0);
    EXPECT_EQ(SoundManager.RowHandle(0, 0), 0);
    SoundManager.Play(2, 0, 0, 0, 0);
    EXPECT_EQ(SoundManager.SeQueueHandle.size(), 1u);
    // In mode 2, effects are not queued either: the size stays 1.
    SeAndBgmMode = 2;
    SoundManager.Play(2, 0, 0, 0, 0);
    EXPECT_EQ(SoundManager.SeQueueHandle.size(), 1u);
}

TEST_F(SoundManagerTest, AnEffectWithANegativeDelayIsNeverPlayed) {
    // A delay of -5 queues the effect. The next update drops it without starting it.
    SoundManager.Play(2, 0, -5, 0, 0);
    const int handle = SoundManager.RowHandle(2, 0);
    EXPECT_EQ(SoundManager.SeQueueHandle.size(), 1u);
    SoundManager.Update();
    EXPECT_TRUE(SoundManager.SeQueueHandle.empty());
    EXPECT_NE(kit::CheckSoundMem(handle), 1);
}

TEST_F(SoundManagerTest, EffectVolumeAndTempo) {
    // SE row 0 gets volume 50 and tempo 200.
    SetRow(2, 0, 50, 200, 0);
    CurrentSystemState.SeMasterVolume = 80;
    SoundManager.Play(2, 0, 0, 0, 3);
    const int duplicate = SoundManager.SeQueueHandle.back();
    // The tempo scales the rate: 44100 × 200 / 100 = 88,200.
    EXPECT_EQ(kit::GetFrequencySoundMem(duplicate), 88200);
    SoundManager.Update();
    std::vector<float> out(2 * 16);
    // Mixing 16 frames, out[8] is the left sample of frame 4.
    kit::MixSoundBlock(out.data(), 16);
    // 50 % x 80 % = 40, times 2.5 = kit volume 100; click.wav sits at 0.25.
    EXPECT_NEAR(out[8], 0.25 * std::pow(100 / 255.0, 2.5), 1e-4);
    // With the master volume at 0, Play queues nothing, so the size stays at the one earlier
    // entry.
    CurrentSystemState.SeMasterVolume = 0;
    SoundManager.Play(2, 0, 0, 0, 3);
    EXPECT_EQ(SoundManager.SeQueueHandle.size(), 1u);
}

TEST_F(SoundManagerTest, PlayFileOverrideLines) {
    struct Case { std::string text; int32_t result; int32_t volume; int32_t tempo; int32_t item3; };
    const int32_t slot = CurrentRun.SoundSlotBase[0];
    // Lines after the name override volume, tempo and item 3 in that order. Missing lines keep 90,
    // 100 and 7. Overflow saturates, a non-number gives 0, and spaces and CRLF are accepted. The
    // -1 cases write nothing that is checked.
    const Case kCases[] = {
        {"BGM/left.wav\n80\n150", slot, 80, 150, 7},
        {"BGM/left.wav\r\n 60\r\n-20\r\n300", slot, 60, -20, 300},
        {"BGM/left.wav\n99999999999\nabc\n-99999999999", slot, INT32_MAX, 0, INT32_MIN},
        {"BGM/left.wav", slot, 90, 100, 7},
        {"", -1, 0, 0, 0},
        {"\nBGM/left.wav", -1, 0, 0, 0},
        {"a\nBGM/left.wav", -1, 0, 0, 0},
        {"\r\r\nx", -1, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The manager and counter are reset for each case so that every case writes the same slot.
        SoundManager = sound::SoundManager{};
        SoundManager.ResizeTables();
        CurrentRun.TempSlotCounter[0] = 0;
        EXPECT_EQ(SoundManager.PlayFile(0, 0, 7, 90, 100, 0, c.text), c.result);
        if (c.result < 0) continue;
        EXPECT_EQ(SoundManager.LastPlayFileVolume, c.volume);
        EXPECT_EQ(SystemDatabase.GetNumber(1, slot, 1), c.volume);
        EXPECT_EQ(SystemDatabase.GetNumber(1, slot, 2), c.tempo);
        EXPECT_EQ(SystemDatabase.GetNumber(1, slot, 3), c.item3);
    }
}

TEST_F(SoundManagerTest, PlayFileStartsAtItsTempoAndTheSameFileAgainOnlyChangesIt) {
    const int32_t slot = SoundManager.PlayFile(0, 0, 0, 100, 100, 0, "BGM/left.wav\n80\n150");
    SoundManager.Play(0, slot, 0, 0, -1);
    const int handle = SoundManager.Bgm.CurHandle;
    // Tempo 150 from the override: 44100 × 1.5 = 66,150.
    EXPECT_EQ(kit::GetFrequencySoundMem(handle), 66150);
    EXPECT_EQ(SoundManager.Bgm.Tempo, 150);
    EXPECT_EQ(SoundManager.Bgm.Volume, 80);
    // The same file as the playing BGM returns -10 and only retunes the sound: tempo 50 gives
    // 22,050, and the volume fades from 80 to 40.
    EXPECT_EQ(SoundManager.PlayFile(0, 0, 0, 100, 100, 0, "BGM/left.wav\n40\n50"), -10);
    EXPECT_EQ(SoundManager.Bgm.CurHandle, handle);
    EXPECT_EQ(kit::GetFrequencySoundMem(handle), 22050);
    EXPECT_EQ(SoundManager.Bgm.Volume, 40);
    EXPECT_EQ(SoundManager.Bgm.FadeFrom, 80);
    // A fade argument of 0 gives FadeLeft 1, and 5 gives 6 for the BGS below.
    EXPECT_EQ(SoundManager.Bgm.FadeLeft, 1);
    EXPECT_EQ(CurrentSystemState.CurrentBgmParams[0], 40);
    // A BGS the same way.
    const int32_t bgsSlot = SoundManager.PlayFile(1, 0, 0, 100, 100, 0, "BGM/right.wav");
    SoundManager.Play(1, bgsSlot, 0, 0, -1);
    EXPECT_EQ(SoundManager.PlayFile(1, 5, 0, 30, 100, 0, "BGM/right.wav"), -10);
    EXPECT_EQ(SoundManager.Bgs.Volume, 30);
    EXPECT_EQ(SoundManager.Bgs.FadeLeft, 6);
}

TEST_F(SoundManagerTest, PlayFileRefusesNamesThatLeaveTheDataFolderAndSlotsBelowZero) {
    folder_.Put("secret.wav", std::string(100, 'x'));
    // Parent steps, absolute paths and drive names are refused with the not-found report, even
    // though secret.wav exists one level above Data.
    for (const char* name : {"../secret.wav", "/etc/passwd", "BGM/../../secret.wav", "C:/x.wav"}) {
        SCOPED_TRACE(name);
        errors_.Clear();
        const int32_t slot = SoundManager.PlayFile(0, 0, 0, 100, 100, 0, name);
        EXPECT_EQ(SoundManager.RowHandle(0, slot), 0);
        ASSERT_FALSE(errors_.errors().empty());
        // Only the first six bytes of the translated message are compared. The placeholder that
        // follows them differs per name.
        EXPECT_NE(errors_.errors().back().line2.find(Text(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n").substr(0, 6)), std::string::npos);
    }
    // A sound type missing from the database: its slot base is -11 and nothing is written.
    CurrentRun.SoundSlotBase[2] = -11;
    EXPECT_EQ(SoundManager.PlayFile(2, 0, 0, 100, 100, 0, "SE/click.wav"), -1);
    SoundManager.MidiFlags.clear();
    // With the flags cleared, a negative row writes no MIDI flag.
    SoundManager.LoadSoundFile(0, -11, "BGM/song.mid");  // no flag written out of range
    // Row 400 lies beyond the MIDI flags, so it is treated as a wave row with no sound, and the
    // BGM id is cleared to -1.
    SoundManager.Play(0, 400, 0, 0, -1);  // a row beyond the MIDI flags: a wave row without a sound
    EXPECT_EQ(CurrentSystemState.CurrentBgmId, -1);
}

TEST_F(SoundManagerTest, InitializeStopsAndResets) {
    SoundManager.Play(0, 0, 0, 0, -1);
    SoundManager.Play(1, 0, 0, 0, -1);
    const int bgm = SoundManager.Bgm.CurHandle;
    // The text INITIALIZE returns -10. It deletes the BGM, clears the MIDI-loaded mark and the
    // current BGM and BGS ids.
    EXPECT_EQ(SoundManager.PlayFile(0, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
    EXPECT_EQ(kit::CheckSoundMem(bgm), -1);
    EXPECT_EQ(SoundManager.Bgm.CurHandle, 0);
    EXPECT_EQ(SoundManager.MidiListLoaded, 0);
    EXPECT_EQ(CurrentSystemState.CurrentBgmId, -1);
    EXPECT_EQ(CurrentSystemState.CurrentBgsId, -1);
}

TEST_F(SoundManagerTest, StopSeByChannel) {
    // Two copies of row 0 on channels 4 and 5, and row 2 on channel 0.
    SoundManager.Play(2, 0, 0, 0, 4);
    SoundManager.Play(2, 0, 0, 0, 5);
    SoundManager.Play(2, 2, 0, 0, 0);
    SoundManager.Update();
    const std::vector<int32_t> handles = SoundManager.SeQueueHandle;
    // Row -1 with channel 4 stops and deletes only channel 4's sound.
    SoundManager.Play(2, -1, 0, 0, 4);
    EXPECT_EQ(kit::CheckSoundMem(handles[0]), -1);
    EXPECT_EQ(kit::CheckSoundMem(handles[1]), 1);
    // StopSe(-1) empties the whole queue.
    SoundManager.StopSe(-1);
    EXPECT_TRUE(SoundManager.SeQueueHandle.empty());
    EXPECT_EQ(kit::CheckSoundMem(handles[1]), -1);
    EXPECT_EQ(kit::CheckSoundMem(handles[2]), 0);  // the row's own handle stays loaded
}

TEST_F(SoundManagerTest, PlaySeIfAssigned) {
    // Row -1, row 400 and a row with an empty name each queue nothing.
    sound::PlaySeIfAssigned(-1);
    sound::PlaySeIfAssigned(400);
    SystemDatabase.SetString(3, 2, 0, "");
    sound::PlaySeIfAssigned(2);
    EXPECT_TRUE(SoundManager.SeQueueHandle.empty());
    sound::PlaySeIfAssigned(0);
    // An effect played this way is queued with channel -1.
    EXPECT_EQ(SoundManager.SeQueueChannel, std::vector<int32_t>{-1});
}

}  // namespace

namespace {

// Sounds served from a `.ruvo` archive that stands for the data folder, by row and by name.
TEST_F(SoundManagerTest, SoundsInsideAnArchivePlayAsPlainFilesDo) {
    ruvo_test::ArchiveWriteOptions options;
    // The archive writer and the reader must be given the same key string, or the reader cannot
    // open Data.ruvo.
    options.keyString = "sound key";
    ruvo_test::ArchiveWriter writer(options);
    std::vector<int32_t> counting;
    for (int k = 0; k < 5000; ++k) counting.push_back(k);
    const std::vector<uint8_t> wav = ruvo_test::WriteWav({}, counting);
    ASSERT_TRUE(writer.AddFile("BGM/packed.wav", std::string(wav.begin(), wav.end())));
    const std::vector<uint8_t> ogg = ruvo_test::EncodeVorbis(44100, 1, ruvo_test::ToneFloats(44100, 1, 44100, 440, 0.5));
    ASSERT_TRUE(writer.AddFile("SE/packed.ogg", std::string(ogg.begin(), ogg.end())));
    // Data.ruvo sits in the game folder in place of a Data folder, so "BGM/packed.wav" resolves
    // inside it.
    ASSERT_TRUE(ruvo_test::WriteBytesToFile(folder_ / "Data.ruvo", writer.Build()));
    SetUseDXArchiveFlag(true);
    SetDXArchiveExtension("ruvo");
    SetDXArchiveKeyString("sound key");
    SetDXArchivePriority(0);

    SystemDatabase.SetString(1, 0, 0, "BGM/packed.wav");
    SoundManager.Play(0, 0, 0, 0, -1);
    const int bgm = SoundManager.Bgm.CurHandle;
    ASSERT_GT(bgm, 0);
    // 5,000 frames at 44,100 Hz is 113 ms.
    EXPECT_EQ(kit::GetSoundTotalTime(bgm), 5000 * 1000 / 44100);
    const int32_t slot = SoundManager.PlayFile(2, 0, 0, 100, 100, 0, "SE/packed.ogg");
    const int se = SoundManager.RowHandle(2, slot);
    EXPECT_GT(se, 0);
    EXPECT_NEAR(kit::GetSoundTotalTime(se), 1000, 17);

    // The layer is closed and the flag turned off so that the archive setting does not outlive
    // this test.
    CloseArchiveLayer();
    SetUseDXArchiveFlag(false);
}

}  // namespace

namespace {

TEST_F(SoundManagerTest, FilesByNameReportImagesAndMissingFilesOnce) {
    // A name containing ".png" before ".wav" gets a warning of its own, although the file is a
    // valid WAV.
    Put("Data/BGM/cover.png.wav", ruvo_test::WriteWav({}, std::vector<int32_t>(100, 0)));
    SoundManager.LoadSoundFile(0, 8, "BGM/cover.png.wav");
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, Text(u"音声ファイル読み込みエラー　強制終了の可能性があります"));
    EXPECT_GT(SoundFileNameMaps[0].at("Data/BGM/cover.png.wav"), 0);  // loaded all the same

    errors_.Clear();
    const int32_t slot = SoundManager.PlayFile(2, 0, 0, 100, 100, 0, "SE/none.wav");
    ASSERT_EQ(errors_.errors().size(), 1u);
    // A missing file is reported once, with its Data-prefixed path in the second line and an empty
    // third line.
    EXPECT_EQ(errors_.errors()[0].line2, FormatText(Text(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), "Data/SE/none.wav"));
    EXPECT_EQ(errors_.errors()[0].line3, "");
    EXPECT_EQ(SoundManager.RowHandle(2, slot), 0);
    errors_.Clear();
    // The name map holds the failure, so the second try loads nothing and reports nothing.
    SoundManager.PlayFile(2, 0, 0, 100, 100, 0, "SE/none.wav");  // the map remembers the failure
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(SoundManagerTest, TemporaryBgmRowsHandMidiFilesToTheMidiPlayer) {
    const int32_t slot = CurrentRun.SoundSlotBase[0];
    // A MIDI in a temporary BGM row goes to the MIDI player's list as 14 bytes (song.mid's size)
    // at slot + 1. A wave file in the same row then deletes that list item.
    SoundManager.LoadSoundFile(0, slot, "BGM/song.mid");
    SoundManager.LoadSoundFile(0, slot, "BGM/left.wav");
    EXPECT_EQ(midiCalls_, (std::vector<std::string>{"AddListFromMemory 14 " + std::to_string(slot + 1),
                                                    "DeleteListItem " + std::to_string(slot + 1)}));
    // MIDI files are not entered in the name map.
    EXPECT_EQ(SoundFileNameMaps[0].count("Data/BGM/song.mid"), 0u);
}

TEST_F(SoundManagerTest, ABgmThatFailsToLoadLeavesThePreviousOnePlaying) {
    SoundManager.Play(0, 0, 0, 0, -1);
    const int playing = SoundManager.Bgm.CurHandle;
    // Row 5 is missing.ogg, with its volume set to 40.
    SetRow(0, 5, 40, 0, 0);
    SoundManager.Play(0, 5, 0, 0, -1);  // missing.ogg
    // The failed load keeps the old handle playing, but the row's volume of 40 and its id are
    // taken.
    EXPECT_EQ(SoundManager.Bgm.CurHandle, playing);
    EXPECT_EQ(SoundManager.Bgm.Volume, 40);
    EXPECT_EQ(CurrentSystemState.CurrentBgmId, 5);
    SoundManager.Update();
    SoundManager.Update();
    EXPECT_EQ(kit::CheckSoundMem(playing), 1);
    // After two updates the old BGM plays at 40 %, which is kit volume 100.
    EXPECT_NEAR(Mix().first, Level(100), 1e-4);
}

TEST_F(SoundManagerTest, AnEffectSlotGivenANewFileKeepsTheOldSoundStoppable) {
    // The counter is reset so that long.wav takes the slot base.
    CurrentRun.TempSlotCounter[2] = 0;
    const int32_t slot = SoundManager.PlayFile(2, 0, 0, 100, 100, 0, "SE/long.wav");
    SoundManager.Play(2, slot, 0, 0, 0);
    SoundManager.Update();
    const int old = SoundManager.RowHandle(2, slot);
    // Nine more calls move the counter on through the other temporary rows.
    for (int i = 0; i < 9; ++i) SoundManager.PlayFile(2, 0, 0, 100, 100, 0, "SE/click.wav");  // around to the slot
    CurrentRun.TempSlotCounter[2] = 0;
    // The click.wav entry is erased so that the file is loaded anew into the slot rather than
    // found in the name map.
    SoundFileNameMaps[1].erase("Data/SE/click.wav");
    EXPECT_EQ(SoundManager.PlayFile(2, 0, 0, 100, 100, 0, "SE/click.wav"), slot);
    // The playing long.wav handle, displaced from its row, is kept in a list rather than lost.
    EXPECT_EQ(SoundManager.DisplacedSeHandles, std::vector<int32_t>{old});
    // StopSe(0) also stops displaced handles and clears the list. The old handle stays loaded but
    // stopped (0).
    SoundManager.StopSe(0);
    EXPECT_EQ(kit::CheckSoundMem(old), 0);
    EXPECT_TRUE(SoundManager.DisplacedSeHandles.empty());
}

}  // namespace
