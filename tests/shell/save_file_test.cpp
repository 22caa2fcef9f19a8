// Save files: names and locations, the envelope, the body's round trip, and damaged, foreign
// and cut-off saves.
#include <gtest/gtest.h>
#include <lz4.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "archive/protection_constants.h"
#include "catalog/catalog.h"
#include "gamedata/data_file_header.h"
#include "shell/save_fixture.h"
#include "sound/sound_manager.h"
#include "support/data_file_writer.h"
#include "support/noise_bytes.h"
#include "support/save_file_writer.h"

namespace {

using ruvo_test::SaveTest;

// These convert file contents between the folder's string form and byte vectors, one char to one
// byte.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Reads a little-endian int32 at the given offset; the top byte is widened to uint32 before its
// 24-bit shift. Bytes 0C 00 00 00 give 12.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// Slot 3 pads to "03", -1 becomes "-01", 100 keeps three digits, and slot 0 uses the base name as
// it stands with no suffix.
TEST(SaveFileName, FormatsTheSlotWithTwoDigitsAtLeast) {
    struct Case { int32_t slot; const char* name; };
    constexpr Case kCases[] = {{3, "Save/SaveData03.sav"}, {-1, "Save/SaveData-01.sav"},
                               {100, "Save/SaveData100.sav"}, {0, "Save/SaveData"}, {12, "Save/SaveData12.sav"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(SaveFileName(c.slot, "Save/SaveData"), c.name);
    }
    // Counted with the suffix: 252 + 6 = 258 is over 255 and refused, while 249 + 6 = 255 is
    // accepted.
    EXPECT_FALSE(SaveFileName(1, std::string(252, 'a')).has_value());  // 252 + "01.sav" > 255
    EXPECT_TRUE(SaveFileName(1, std::string(249, 'a')).has_value());
}

TEST_F(SaveTest, EveryBaseNameGoesThroughTheScriptPathRules) {
    // Parent steps, an absolute path, a colon and a leading "./" are each refused both for slot 0,
    // where the name is used as given, and for slot 3.
    for (const char* base : {"../Save/SaveData", "/etc/SaveData", "Save:Data", "Save/../../x", "./Save/a"}) {
        SCOPED_TRACE(base);
        for (int slot : {0, 3}) EXPECT_FALSE(BuildSaveLocation(slot, base).has_value());
    }
    const std::optional<SaveLocation> location = BuildSaveLocation(3, "Save/SaveData");
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->path, GameFolder + "Save/SaveData03.sav");
    // The key is the folder's cache key followed by the relative name in lower case, so names
    // differing only in case share one cache entry.
    EXPECT_EQ(location->key, SaveCacheKey(GameFolder) + "save/savedata03.sav");
    // A link out of the game folder is refused too.
    std::filesystem::create_directory_symlink("/tmp", folder_ / "Out");
    EXPECT_FALSE(BuildSaveLocation(0, "Out/x.sav").has_value());
}

TEST_F(SaveTest, TheEnvelopeSeenFromOutside) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    std::vector<uint8_t> file = Bytes(folder_.Read("Save/SaveData03.sav"));
    ASSERT_GT(file.size(), 28u);

    // The format byte at offset 8 is 2 for a new save; NewerFormatIsRefusedWithoutRenameAndQuits
    // writes 3 there to make a newer one.
    EXPECT_EQ(file[8], 2);
    EXPECT_EQ(file[6], 'U');
    for (int i : {2, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) EXPECT_LE(file[i], 127) << i;
    // The three scrambling seeds sit at offsets 0, 1 and 5; SeedsAreNeverAllZero checks that they
    // never all come out zero.
    const std::array<uint8_t, 3> seeds{file[0], file[1], file[5]};
    EXPECT_NE(seeds, (std::array<uint8_t, 3>{0, 0, 0}));

    // Descrambles bytes 20 to the end in place; afterwards their byte sum modulo 256 must equal
    // byte 3.
    DescrambleDataFile(file, 20, static_cast<int32_t>(file.size()), seeds, 0, nullptr, MersennePad, "x");
    uint8_t sum = 0;
    for (size_t i = 20; i < file.size(); ++i) sum = static_cast<uint8_t>(sum + file[i]);
    EXPECT_EQ(sum, file[3]);

    // Offset 20 holds the uncompressed body size and 24 the LZ4 block size, and the block starts
    // at 28, so the block size is the file size minus 28.
    const int32_t bodySize = I32At(file, 20);
    const int32_t blockSize = I32At(file, 24);
    EXPECT_EQ(static_cast<size_t>(blockSize), file.size() - 28);
    std::vector<uint8_t> body(static_cast<size_t>(bodySize));
    // LZ4 must decode exactly bodySize bytes, neither fewer nor more.
    ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(file.data() + 28), reinterpret_cast<char*>(body.data()),
                                  blockSize, bodySize),
              bodySize);
    const std::string title = "Save Test";
    ASSERT_GT(body.size(), title.size() + 8);
    // The body opens with 0x19, a 16-bit length counting the title and its NUL, the title, then a
    // 16-bit 145 where AnOlderBodyVersionLoadsWhole writes its body version 100.
    EXPECT_EQ(body[0], 0x19);
    EXPECT_EQ(body[1] | body[2] << 8, static_cast<int>(title.size() + 1));
    EXPECT_EQ(std::string(body.begin() + 3, body.begin() + 3 + title.size()), title);
    EXPECT_EQ(body[3 + title.size()], 0);
    EXPECT_EQ(body[4 + title.size()] | body[5 + title.size()] << 8, 145);
    EXPECT_EQ(I32At(body, 6 + title.size()), 12);  // the map's section comes first
    EXPECT_EQ(body[body.size() - 2], 0);            // no replay block
    EXPECT_EQ(body.back(), 0x19);

    // The keyed checksum covers bytes 20 on, the two sizes counted as zero.
    std::vector<uint8_t> range(8, 0);
    range.insert(range.end(), body.begin(), body.end());
    EXPECT_EQ(SaveChecksumOf(range, file[9]), file[4] << 8 | file[7]);
}

// The checksum depends on the key and on the XOR of the bytes only, whatever the length and
// the alignment of the range (the XOR runs many bytes at a time, then the rest one by one).
TEST(SaveChecksum, DependsOnTheXorOfTheBytesAtAnyLength) {
    // 5000 noise bytes from seed 11, so that every range checked holds varied bytes.
    const std::vector<uint8_t> bytes = ruvo_test::NoiseBytes(5000, 11);
    // Start 5 makes the ranges unaligned, and the lengths sit around 64 and 128 and include zero,
    // so both the many-byte loop and the byte-by-byte tail are reached.
    for (size_t from : {size_t{0}, size_t{5}}) {
        for (size_t length : {size_t{0}, size_t{1}, size_t{8}, size_t{63}, size_t{64}, size_t{65}, size_t{127},
                              size_t{128}, size_t{1000}, size_t{4995}}) {
            const std::span<const uint8_t> range = std::span(bytes).subspan(from, length);
            uint8_t folded = 0;
            for (uint8_t b : range) folded ^= b;
            for (uint8_t key : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{200}}) {
                // A single byte equal to the XOR fold; for length 0 the fold is 0, so an empty
                // range must checksum like one zero byte.
                const uint8_t one[1] = {folded};
                EXPECT_EQ(SaveChecksumOf(range, key), SaveChecksumOf(one, key))
                    << from << " " << length << " " << static_cast<int>(key);
            }
        }
    }
}

// An all-zero seed triple marks an unscrambled old file (see OlderFileFormatsLoad), so no new
// image may produce one for any tick from 0 to 2999.
TEST_F(SaveTest, SeedsAreNeverAllZero) {
    SaveSnapshot snapshot;
    for (uint32_t tick = 0; tick < 3000; ++tick) {
        const std::optional<std::span<const uint8_t>> image = BuildSaveImage(snapshot, tick, "k");
        ASSERT_TRUE(image.has_value());
        ASSERT_FALSE((*image)[0] == 0 && (*image)[1] == 0 && (*image)[5] == 0) << tick;
    }
}

TEST_F(SaveTest, DefaultSystemStateSectionHasItsFixedSize) {
    // Seventeen types with 30 rows in type 1; with these counts the section is 818 bytes and the
    // BGM id sits at offset 10.
    SystemDatabase.SetTypeCount(17);
    SystemDatabase.SetDataCount(1, 30);
    SystemState state;
    state.CurrentBgmId = 7;
    std::vector<uint8_t> section = WriteSection([&] { state.WriteSave(); });
    EXPECT_EQ(section.size(), 818u);
    EXPECT_EQ(I32At(section, 10), 7);
    // With 30 rows the last ten are ids 20 to 29, so id 20 is written as -3.
    state.CurrentBgmId = 20;  // one of the last ten rows: played by file name
    section = WriteSection([&] { state.WriteSave(); });
    EXPECT_EQ(I32At(section, 10), -3);
    // With only one type, type 1 has no rows, so even -1 is written as -3.
    SystemDatabase.SetTypeCount(1);  // no type 1: every id is written as -3
    state.CurrentBgmId = -1;
    section = WriteSection([&] { state.WriteSave(); });
    EXPECT_EQ(I32At(section, 10), -3);
}

TEST_F(SaveTest, SystemStateSectionReadsOlderBodies) {
    SystemState written;
    written.Reserved4 = 55;
    written.TextShadow = 3;
    written.ChoiceCursorDrawMode = 2;
    written.KeyboardConfirmKey = 200;
    written.PadsThroughDirectInput = 9;
    const std::vector<uint8_t> section = WriteSection([&] { written.WriteSave(); });

    // Version 100: fields up to ChoiceCursorDrawMode (231 bytes), nothing after.
    StartReading(std::vector<uint8_t>(section.begin(), section.begin() + 231), 100);
    SystemState read;
    EXPECT_TRUE(read.ReadSave(false));
    EXPECT_EQ(SaveBuffer::position, 231);
    EXPECT_EQ(read.Reserved4, 55);
    EXPECT_EQ(read.ChoiceCursorDrawMode, 2);
    EXPECT_EQ(read.KeyboardConfirmKey, 144);
    EXPECT_EQ(read.PadsThroughDirectInput, 1);

    // Version 96: four more bytes before Reserved4, and no fields from TextShadow on.
    std::vector<uint8_t> old(section.begin(), section.begin() + 162);
    old.insert(old.end(), {9, 9, 9, 9});
    old.insert(old.end(), section.begin() + 162, section.begin() + 166);
    StartReading(old, 96);
    SystemState older;
    EXPECT_TRUE(older.ReadSave(false));
    EXPECT_EQ(SaveBuffer::position, 170);
    // Reserved4 still reads 55, so the four extra bytes were skipped; TextShadow is not read at
    // all and stays 0.
    EXPECT_EQ(older.Reserved4, 55);
    EXPECT_EQ(older.TextShadow, 0);

    // Cut anywhere: false with the read-error flag.
    StartReading(std::vector<uint8_t>(section.begin(), section.begin() + 500));
    SystemState cut;
    EXPECT_FALSE(cut.ReadSave(false));
    EXPECT_EQ(SaveReadError, 1);
}

TEST_F(SaveTest, SystemStateListCountsAreCheckedAgainstTheBytesLeft) {
    SystemState written;
    std::vector<uint8_t> section = WriteSection([&] { written.WriteSave(); });
    // ReservedTexts' count sits right after SavedTransitionOption, at offset 183.
    for (int32_t count : {-1, 1 << 30}) {
        // Writes the count little-endian: -1 becomes FF FF FF FF, and 1 << 30 becomes 00 00 00 40,
        // far more entries than the bytes left could hold.
        for (int i = 0; i < 4; ++i) section[183 + i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
        StartReading(section);
        SystemState read;
        EXPECT_FALSE(read.ReadSave(false)) << count;
        EXPECT_EQ(SaveReadError, 1);
        // The count is refused before any entry is added.
        EXPECT_TRUE(read.ReservedTexts.empty());
    }
}

TEST_F(SaveTest, SideEffectsOfTheSystemStateOnlyForTheRunningGame) {
    SystemState written;
    written.LanguageOverride = 5;
    const std::vector<uint8_t> section = WriteSection([&] { written.WriteSave(); });
    UiLanguage = 0;
    StartReading(section);
    SystemState snapshotState;
    // A snapshot read (false) leaves the UI language alone.
    EXPECT_TRUE(snapshotState.ReadSave(false));
    EXPECT_EQ(UiLanguage, 0);
    StartReading(section);
    SystemState live;
    // Only a read into the running game (true) applies the saved language override; the written 5
    // gives a UiLanguage of 1.
    EXPECT_TRUE(live.ReadSave(true));
    EXPECT_EQ(UiLanguage, 1);
}

TEST_F(SaveTest, RoundTripAtTheNewestBodyVersionSectionBySection) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(5, "Save/SaveData"));
    // SaveGame records the slot it wrote as the current save number.
    EXPECT_EQ(CurrentSystemState.CurrentSaveNumber, 5);

    // The cache is emptied so the load reads the file rather than the snapshot the save left.
    SaveSlots = SaveCache{};
    // With false as the second argument the load fills only the slot's snapshot, and the live game
    // stays the source of the expected values.
    ASSERT_TRUE(LoadGame(5, false, false, "Save/SaveData"));
    SaveSnapshot& s = SaveSlots.SnapshotFor(SaveCacheKey(SavePath(5)));
    EXPECT_EQ(s.map.MapId, 12);
    EXPECT_EQ(s.map.ScrollX, 345);
    EXPECT_EQ(s.map.ScrollY, -7);
    EXPECT_EQ(s.system.PlayTimeSeconds, 4321);
    EXPECT_EQ(s.system.ToneCurrent, CurrentSystemState.ToneCurrent);
    EXPECT_EQ(s.system.MessageAddStart, "開始");
    EXPECT_EQ(s.system.FontNames, CurrentSystemState.FontNames);
    EXPECT_EQ(s.system.KeyEnable, CurrentSystemState.KeyEnable);
    // A snapshot read from a file has LoadCheck 1, where a fresh one has 0 and a failed load
    // leaves 0.
    EXPECT_EQ(s.system.LoadCheck, 1);
    EXPECT_EQ(s.variables.VariableSets, GameVariables.VariableSets);
    EXPECT_EQ(s.variables.StringVariables, GameVariables.StringVariables);
    EXPECT_EQ(s.variables.CommonSelfInts, GameVariables.CommonSelfInts);
    // The snapshot's variables point to the snapshot's own system state, not the live one.
    EXPECT_EQ(s.variables.Owner, &s.system);
    EXPECT_EQ(s.hero.x, 18);
    EXPECT_EQ(s.hero.y, 30);
    EXPECT_EQ(s.hero.direction, 6);
    ASSERT_EQ(s.pictures.Items.size(), 2u);
    EXPECT_EQ(s.pictures.Items[1].Number, 70);
    EXPECT_EQ(s.variableDb.GetNumber(0, 2, 1), 777);
    std::string text;
    s.variableDb.GetString(text, 0, 4, 2);
    EXPECT_EQ(text, "row four");
    EXPECT_GT(s.fileTime, 0u);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(SaveTest, OlderFileFormatsLoad) {
    FillRunningGame();
    SaveSnapshot snapshot;
    snapshot.CopyFromLiveGame();
    // The size pass only measures, leaving the length in position, and the write pass is given
    // that length; running the body twice in this order yields the raw body bytes.
    SaveBuffer::StartSizePass();
    WriteSaveBody(snapshot);
    SaveBuffer::StartWritePass(static_cast<size_t>(SaveBuffer::position));
    WriteSaveBody(snapshot);
    const std::vector<uint8_t> body = SaveBuffer::data;
    // The body is copied out before Release, so it survives the buffer being freed.
    SaveBuffer::Release();

    for (uint8_t version : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(version));
        SaveSlots = SaveCache{};
        // Old format versions 0 and 1 are both wrapped around the same body with seeds 4, 5 and 6.
        folder_.Put("Save/SaveData08.sav", Text(ruvo_test::OldFormatSaveFile(version, body, {4, 5, 6}, 100)));
        ASSERT_TRUE(LoadGame(8, false, false, "Save/SaveData"));
        SaveSnapshot& s = SaveSlots.SnapshotFor(SaveCacheKey(SavePath(8)));
        EXPECT_EQ(s.variables.GetVariable(2000005, &s.variableDb), 42);
        EXPECT_EQ(s.hero.direction, 6);
    }
    // Unscrambled (all seeds 0) is read as it stands.
    SaveSlots = SaveCache{};
    // All three seeds zero, so the file is not descrambled when read.
    folder_.Put("Save/SaveData08.sav", Text(ruvo_test::OldFormatSaveFile(1, body, {0, 0, 0}, 7)));
    EXPECT_TRUE(LoadGame(8, false, false, "Save/SaveData"));
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(SaveTest, TamperedBodyIsRenamedBrokenThenBrokenx) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(4, "Save/SaveData"));
    const std::string good = folder_.Read("Save/SaveData04.sav");
    const std::string line1 = TranslateText(u"セーブデータが破損しています、.brokenファイルに置き換えました");
    for (const char* renamed : {"Save/SaveData04.sav.broken", "Save/SaveData04.sav.brokenx"}) {
        SCOPED_TRACE(renamed);
        std::string bad = good;
        // One body byte near the end is flipped (XOR 0x5A), which breaks the checksum but not the
        // file's size.
        bad[bad.size() - 3] = static_cast<char>(bad[bad.size() - 3] ^ 0x5A);
        // In the second round the first round's .broken file is still there, so the rename falls
        // back to .brokenx.
        folder_.Put("Save/SaveData04.sav", bad);
        SaveSlots = SaveCache{};
        errors_.Clear();
        EXPECT_FALSE(LoadGame(4, false, false, "Save/SaveData"));
        // folder_.Read answers "<missing>" for a file that does not exist, so this checks the
        // damaged file was moved away.
        EXPECT_EQ(folder_.Read("Save/SaveData04.sav"), "<missing>");
        EXPECT_EQ(folder_.Read(renamed), bad);
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line1, line1);
        EXPECT_EQ(errors_.errors()[0].line2, folder_ / renamed);
        EXPECT_EQ(errors_.errors()[0].line3, "");
        // The report asks for pending slot writes to be flushed, and the slot's snapshot is left
        // with LoadCheck 0.
        EXPECT_TRUE(errors_.errors()[0].flushSaveSlots);
        EXPECT_EQ(SaveSlots.SnapshotFor(SaveCacheKey(SavePath(4))).system.LoadCheck, 0);
    }
}

TEST_F(SaveTest, DamagedEnvelopesAreRefusedWithoutOverrun) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(4, "Save/SaveData"));
    const std::string good = folder_.Read("Save/SaveData04.sav");
    // Cut-off files: no rename, no message.
    for (size_t keep : {size_t{0}, size_t{10}, size_t{25}}) {
        SCOPED_TRACE(keep);
        folder_.Put("Save/SaveData04.sav", good.substr(0, keep));
        SaveSlots = SaveCache{};
        EXPECT_FALSE(LoadGame(4, false, false, "Save/SaveData"));
        EXPECT_NE(folder_.Read("Save/SaveData04.sav"), "<missing>");
    }
    EXPECT_TRUE(errors_.errors().empty());
    // A body size the block cannot give, and a block longer than the file: damaged.
    std::vector<uint8_t> file = Bytes(good);
    const std::array<uint8_t, 3> seeds{file[0], file[1], file[5]};
    // Field 20 is the body size and 24 the block size; setting each one's top byte to 0x7F makes
    // it about 0x7F << 24, far beyond the file.
    for (int field : {20, 24}) {
        std::vector<uint8_t> bad = file;
        // The same call is applied before and after the edit: the test relies on it to descramble
        // and then scramble again.
        DescrambleDataFile(bad, 20, static_cast<int32_t>(bad.size()), seeds, 0, nullptr, MersennePad, "x");
        bad[field + 3] = 0x7F;  // about 2 GB
        DescrambleDataFile(bad, 20, static_cast<int32_t>(bad.size()), seeds, 0, nullptr, MersennePad, "x");
        folder_.Put("Save/SaveData04.sav", Text(bad));
        SaveSlots = SaveCache{};
        EXPECT_FALSE(LoadGame(4, false, false, "Save/SaveData"));
        EXPECT_EQ(folder_.Read("Save/SaveData04.sav"), "<missing>") << field;
        // The renamed file is removed so that the next field starts from an empty save folder.
        std::filesystem::remove_all(folder_ / "Save");
    }
}

TEST_F(SaveTest, NewerFormatIsRefusedWithoutRenameAndQuits) {
    ASSERT_TRUE(SaveGame(2, "Save/SaveData"));
    std::string file = folder_.Read("Save/SaveData02.sav");
    // A format byte newer than the 2 this code writes.
    file[8] = 3;
    folder_.Put("Save/SaveData02.sav", file);
    SaveSlots = SaveCache{};
    CurrentRun.RunMode = 1;
    EXPECT_FALSE(LoadGame(2, false, false, "Save/SaveData"));
    // The newer file is kept byte for byte, with no rename, and the run is ended through run mode
    // -1.
    EXPECT_EQ(folder_.Read("Save/SaveData02.sav"), file);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1,
              TranslateText(u"エラー:Game.exeが古いためこのセーブデータは読み込めませんでした。新しいGame.exeにしてみてください。"));
    EXPECT_EQ(CurrentRun.RunMode, -1);
}

TEST_F(SaveTest, ForeignTitleIsRenamedAnotherGame) {
    FillRunningGame();
    // The save carries its title, so changing it back afterwards makes the file come from another
    // game.
    CurrentGameInfo.GameTitle() = "Other Game";
    ASSERT_TRUE(SaveGame(6, "Save/SaveData"));
    CurrentGameInfo.GameTitle() = "Save Test";
    SaveSlots = SaveCache{};
    const int32_t mapBefore = CurrentMap.MapId;
    // Although the load targets the running game, the title is refused first, and the map and the
    // variables keep their values.
    EXPECT_FALSE(LoadGame(6, true, false, "Save/SaveData"));
    EXPECT_EQ(folder_.Read("Save/SaveData06.sav"), "<missing>");
    EXPECT_NE(folder_.Read("Save/SaveData06.sav.anotherGame"), "<missing>");
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, TranslateText(u"【セーブエラー】"));
    // The report names the saved title on its second line and the new file name on its third.
    EXPECT_NE(errors_.errors()[0].line2.find("Other Game"), std::string::npos);
    EXPECT_NE(errors_.errors()[0].line3.find(folder_ / "Save/SaveData06.sav.anotherGame"), std::string::npos);
    EXPECT_EQ(CurrentMap.MapId, mapBefore);  // the running game is untouched
    EXPECT_EQ(GameVariables.GetVariable(2000005), 42);
}

TEST_F(SaveTest, SaveSealedWithOtherChecksumValuesKeepsItsName) {
    {
        ProtectionConstants other = CurrentProtectionConstants();
        other.saveChecksum.addend0 ^= 0x1111;
        other.saveChecksum.mask1 ^= 0x11;
        other.saveChecksum.addend2 ^= 0x1111;
        // Within this block the save is sealed with altered checksum values; the install is undone
        // when the block ends, so the load checks with the current ones.
        ScopedProtectionConstants install(other);
        ASSERT_TRUE(SaveGame(9, "Save/SaveData"));
    }
    const std::string file = folder_.Read("Save/SaveData09.sav");
    SaveSlots = SaveCache{};
    // The load fails with one report, but unlike a tampered body the file keeps its name.
    EXPECT_FALSE(LoadGame(9, false, false, "Save/SaveData"));
    EXPECT_EQ(folder_.Read("Save/SaveData09.sav"), file);
    EXPECT_EQ(errors_.errors().size(), 1u);
}

TEST_F(SaveTest, LoadIntoTheRunningGameReplacesItAndDropsTheCache) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    ASSERT_TRUE(SaveGame(5, "Save/SaveData"));
    GameVariables.SetVariable(2000005, 1);
    CurrentMap.MapId = 99;
    Player.x = 0;
    CurrentInput.ConfirmEnabled = 1;
    CurrentSystemState.ButtonEnable[0] = 0;  // saved: confirm enabled
    // A sound effect still queued from the old game must not play in the loaded one, so the load
    // empties these queues.
    SoundManager.SeQueueHandle = {7};  // a sound effect of the old game still waiting
    SoundManager.SeQueueDelay = {30};
    SoundManager.SeQueueChannel = {0};
    ASSERT_TRUE(LoadGame(3, true, false, "Save/SaveData"));
    EXPECT_TRUE(SoundManager.SeQueueHandle.empty());
    EXPECT_TRUE(SoundManager.SeQueueDelay.empty());
    EXPECT_EQ(GameVariables.GetVariable(2000005), 42);
    // After a live load the variables point to the live system state again, not to a snapshot's.
    EXPECT_EQ(GameVariables.Owner, &CurrentSystemState);
    EXPECT_EQ(CurrentMap.MapId, 12);
    // The load asks for the map's events to be refreshed and the run to reload, and it empties the
    // slot cache.
    EXPECT_EQ(CurrentMap.EventRefreshRequested, 1);
    EXPECT_EQ(Player.x, 18);
    EXPECT_EQ(VariableDatabase.GetNumber(0, 2, 1), 777);
    EXPECT_EQ(CurrentSystemState.CurrentSaveNumber, 3);
    EXPECT_EQ(CurrentSystemState.KeyEnable[77], 0);
    // The saved key enable table reaches the input state as well.
    EXPECT_EQ(CurrentInput.KeyEnabled[77], 0);
    EXPECT_EQ(CurrentRun.ReloadRequest, 1);
    EXPECT_TRUE(SaveSlots.snapshots.empty());
}

TEST_F(SaveTest, ADamagedSaveLeavesTheRunningGameAsItWas) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    std::string file = folder_.Read("Save/SaveData03.sav");
    // Flipping the last byte damages the file, so the live load must fail before anything is
    // replaced.
    file[file.size() - 1] = static_cast<char>(file.back() ^ 1);
    folder_.Put("Save/SaveData03.sav", file);
    GameVariables.SetVariable(2000005, 8);
    CurrentRun.ReloadRequest = 0;
    EXPECT_FALSE(LoadGame(3, true, false, "Save/SaveData"));
    EXPECT_EQ(GameVariables.GetVariable(2000005), 8);
    EXPECT_EQ(CurrentMap.MapId, 12);
    EXPECT_EQ(Pictures.Items.size(), 2u);
    // A refused load asks for no reload.
    EXPECT_EQ(CurrentRun.ReloadRequest, 0);
}

TEST_F(SaveTest, ReplayStartReadsTheSnapshotOnlyAndRestartsTheRun) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    CurrentMap.MapId = 99;
    CurrentRun.RunMode = 1;
    // The third argument starts a replay: only the snapshot is read, the map stays 99, and the run
    // mode returns to 0.
    ASSERT_TRUE(LoadGame(3, false, true, "Save/SaveData"));
    EXPECT_EQ(CurrentRun.RunMode, 0);
    EXPECT_EQ(ReplayPlayback, 1);
    EXPECT_EQ(CurrentMap.MapId, 99);
    // SaveGame reports success during replay playback yet writes no file.
    EXPECT_TRUE(SaveGame(4, "Save/SaveData"));  // skipped while the replay plays
    EXPECT_EQ(folder_.Read("Save/SaveData04.sav"), "<missing>");
}

TEST_F(SaveTest, RefusedSlotZeroNameIsReportedInTestPlayOnly) {
    // The name steps out of the game folder, so slot 0 is refused each time; a report is shown
    // only when TestPlay is 1.
    for (int testPlay : {0, 1}) {
        TestPlay = testPlay;
        errors_.Clear();
        EXPECT_FALSE(SaveGame(0, "../outside.sav"));
        EXPECT_EQ(errors_.errors().size(), static_cast<size_t>(testPlay));
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_.Path()).parent_path() / "outside.sav"));
}

// A child process saves while the parent watches; these run in a fork so that resource limits
// and kills stay with the child.
int RunInChild(const std::function<int()>& body) {
    // The child ends with _exit and the body's result, so none of the parent's exit handlers run
    // in the child.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SaveTest, AFailingWriteLeavesTheOldSaveIntact) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    const std::string old = folder_.Read("Save/SaveData03.sav");
    // 2000 × 200 = 400,000 bytes of strings, far over the 512-byte limit the child sets.
    GameVariables.StringVariables.assign(2000, std::string(200, 'q'));  // a save far larger
    const int result = RunInChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // With SIGXFSZ ignored, a write over the size limit fails with an error instead of killing
        // the child, so SaveGame returns false and the child exits with 0.
        return SaveGame(3, "Save/SaveData") ? 1 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(folder_.Read("Save/SaveData03.sav"), old);
    // One entry means the old save alone: the write that failed left no other file.
    EXPECT_EQ(folder_.CountEntries("Save"), 1u);  // no temporary file left behind
}

TEST_F(SaveTest, KillDuringASaveNeverLeavesAHalfWrittenFile) {
    FillRunningGame();
    // 20000 × 100 = 2,000,000 bytes, so a save takes long enough for the kill to land in the
    // middle of one.
    GameVariables.StringVariables.assign(20000, std::string(100, 'k'));
    for (int round = 0; round < 6; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child saves without end, so only the kill stops it.
            for (;;) SaveGame(3, "Save/SaveData");
        }
        ::usleep(20000 + 15000 * round);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string file = folder_.Read("Save/SaveData03.sav");
        // A kill before the first save was renamed into place leaves no file, which is allowed.
        if (file == "<missing>") continue;
        SaveSlots = SaveCache{};
        // Whatever file the kill leaves must load whole.
        EXPECT_TRUE(LoadGame(3, false, false, "Save/SaveData")) << round;
    }
    EXPECT_TRUE(errors_.errors().empty());
}

}  // namespace

namespace {

TEST_F(SaveTest, MyGamesNameIsSavedUnderTheDocumentsFolder) {
    const std::string documents = folder_ / "docs";
    folder_.MakeFolder("docs/My Games/Save Test/Save");
    const char* before = std::getenv("XDG_DOCUMENTS_DIR");
    // The old value is copied because setenv may invalidate the pointer getenv returned.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    GameVariables.SetVariable(2000005, 42);
    // The "<<MYGAMES>>" prefix resolves under the documents folder, in "My Games" and then the
    // game title, not under the game folder.
    const bool saved = SaveGame(0, "<<MYGAMES>>Save/Mine.sav");
    SaveSlots = SaveCache{};
    const int32_t read = ReadSaveSlotVariable(0, 2000005, "<<MYGAMES>>Save/Mine.sav");
    // Parent steps after the prefix are refused as well, so has_value is false here.
    const bool refused = BuildSaveLocation(0, "<<MYGAMES>>../Elsewhere.sav").has_value();
    // A save deleted by its "<<MYGAMES>>" name is forgotten by the cache under that name too.
    const bool invalidated = InvalidateSaveSlot("<<MYGAMES>>Save/Mine.sav");
    const int32_t readAfterDelete = ReadSaveSlotVariable(0, 2000005, "<<MYGAMES>>Save/Mine.sav");
    // Every result is taken first, so the environment is restored before any check runs.
    if (before != nullptr) {
        ::setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::exists(documents + "/My Games/Save Test/Save/Mine.sav"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Save"));
    EXPECT_EQ(read, 42);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(invalidated);
    EXPECT_EQ(readAfterDelete, 0);
}

}  // namespace

namespace {

// A whole save of body version 100 (format 1): the system state ends after its version-100
// fields, the variable store holds texts with 16-bit lengths.
TEST_F(SaveTest, AnOlderBodyVersionLoadsWhole) {
    SystemState state;
    state.PlayTimeSeconds = 77;
    state.ChoiceCursorDrawMode = 3;
    const std::vector<uint8_t> system = WriteSection([&] { state.WriteSave(); });
    ruvo_test::DataFileBodyWriter body;
    const std::string title = "Save Test";
    // 0x19, the title length with its NUL, the title, a NUL, then body version 100 in 16 bits.
    body.Byte(0x19).I16(static_cast<int16_t>(title.size() + 1)).Raw(title).Byte(0).I16(100);
    body.I32(12).I32(0).I32(0);  // map stand-in
    // Only the first 231 bytes, the length a version-100 system state reads.
    body.Raw(std::span(system).first(231));
    body.I32(99).I32(0);               // seed, no self-variable maps
    body.I32(1).I32(3).I32(5).I32(6).I32(7);  // one set of three variables
    // The length 4 counts "old" and its NUL.
    body.I32(1).I16(4).Raw("old").Byte(0);    // one string variable, 16-bit length
    body.I32(0).I32(0);                       // no common-event lists
    body.I32(18).I32(30).I16(6);              // hero stand-in
    body.I16(0);                              // no pictures
    body.Byte(111).I32(0);                    // variable database without types
    body.Byte(0).Byte(0x19);
    // Wrapped as old format 1 with seeds 9, 8 and 7.
    folder_.Put("Save/SaveData02.sav", Text(ruvo_test::OldFormatSaveFile(1, body.Bytes(), {9, 8, 7}, 50)));

    ASSERT_TRUE(LoadGame(2, false, false, "Save/SaveData"));
    SaveSnapshot& s = SaveSlots.SnapshotFor(SaveCacheKey(SavePath(2)));
    // The load records the body version it read.
    EXPECT_EQ(SaveBodyVersion, 100);
    EXPECT_EQ(s.map.MapId, 12);
    EXPECT_EQ(s.system.PlayTimeSeconds, 77);
    EXPECT_EQ(s.system.ChoiceCursorDrawMode, 3);
    EXPECT_EQ(s.system.KeyboardConfirmKey, 144);  // not in a version-100 body
    // Id 2000001 reads the second of the values 5, 6 and 7 written above.
    EXPECT_EQ(s.variables.GetVariable(2000001, &s.variableDb), 6);
    EXPECT_EQ(s.variables.GetStringVariable(3000000, &s.variableDb), "old");
    EXPECT_EQ(s.hero.y, 30);
    EXPECT_TRUE(errors_.errors().empty());
}

}  // namespace

namespace {

// The save buffer and the file image keep their memory from one save or load to the next: what
// an earlier, larger one left there must never reach a later file or a later load.
class KeptSaveBuffersTest : public SaveTest {
protected:
    // String variables of the same length in every save and body bytes that compress badly:
    // a save with them is many times the size of the small one.
    static void AddLargeStrings(VariableStore& variables) {
        // A fixed-seed generator gives the same strings each time; each char is 'A' plus one of 50
        // offsets, and 400 × 1000 = 400,000 of them compress badly.
        uint32_t x = 99;
        variables.StringVariables.resize(400);
        for (std::string& text : variables.StringVariables) {
            text.resize(1000);
            for (char& c : text) {
                x = x * 1103515245u + 12345u;
                c = static_cast<char>('A' + (x >> 16) % 50);
            }
        }
    }
    // The image is copied out because it is a view into a kept buffer that the next build reuses.
    static std::vector<uint8_t> Image(SaveSnapshot& snapshot, uint32_t tick) {
        const std::optional<std::span<const uint8_t>> image = BuildSaveImage(snapshot, tick, "k");
        EXPECT_TRUE(image.has_value());
        return image ? std::vector<uint8_t>(image->begin(), image->end()) : std::vector<uint8_t>();
    }
};

TEST_F(KeptSaveBuffersTest, ASaveAfterALargerOneHasTheBytesOfOneWrittenFirst) {
    FillRunningGame();
    SaveSnapshot small;
    small.CopyFromLiveGame();
    const std::vector<uint8_t> first = Image(small, 7);
    // A copy of the small snapshot with the large strings added, so the two differ in size alone.
    SaveSnapshot large = small;
    AddLargeStrings(large.variables);
    const std::vector<uint8_t> larger = Image(large, 8);
    // Over ten times larger, so the large image fills the kept buffers far past the small one's
    // end.
    ASSERT_GT(larger.size(), first.size() * 10);
    // Built again after the large one with the same tick 7, the small image must match the first
    // byte for byte.
    EXPECT_EQ(Image(small, 7), first);

    // Through the files too: a small slot written after a large one reads back right.
    ASSERT_TRUE(SaveGame(1, "Save/SaveData"));
    AddLargeStrings(GameVariables);
    ASSERT_TRUE(SaveGame(2, "Save/SaveData"));
    SaveSlots = SaveCache{};
    ASSERT_TRUE(LoadGame(2, false, false, "Save/SaveData"));
    EXPECT_EQ(SaveSlots.SnapshotFor(SaveCacheKey(SavePath(2))).variables.StringVariables, GameVariables.StringVariables);
    ASSERT_TRUE(LoadGame(1, false, false, "Save/SaveData"));
    SaveSnapshot& one = SaveSlots.SnapshotFor(SaveCacheKey(SavePath(1)));
    one.variables.SetVariable(2000005, 43);
    // The changed snapshot is written through the cache after the large load, so the kept buffers
    // still hold the large save's bytes.
    ASSERT_TRUE(SaveSlots.WriteSaveFile(1, SavePath(1)));
    SaveSlots = SaveCache{};
    ASSERT_TRUE(LoadGame(1, false, false, "Save/SaveData"));
    SaveSnapshot& again = SaveSlots.SnapshotFor(SaveCacheKey(SavePath(1)));
    EXPECT_EQ(again.variables.GetVariable(2000005, &again.variableDb), 43);
    // A string from the small save must survive the rewrite unchanged.
    EXPECT_EQ(again.variables.GetStringVariable(3000004, &again.variableDb), "ことば");
    EXPECT_TRUE(errors_.errors().empty());
}

// The save buffer is not zero-filled before a save or a load and the file image is never
// zeroed: whatever bytes an earlier operation left in them, a save writes the same file and
// reads back the same.
TEST_F(KeptSaveBuffersTest, WhatTheKeptBuffersHeldNeverChangesASave) {
    FillRunningGame();
    SaveSnapshot snapshot;
    snapshot.CopyFromLiveGame();
    const std::vector<uint8_t> clean = Image(snapshot, 7);
    ASSERT_FALSE(clean.empty());
    // Enough for the body and for its largest LZ4 block, with the envelope.
    SaveBuffer::StartSizePass();
    WriteSaveBody(snapshot);
    // Twice the body plus 4096; a body measured at N bytes gives 2N + 8192 bytes of filler.
    const size_t garbageBytes = 2 * (static_cast<size_t>(SaveBuffer::position) + 4096);
    SaveBuffer::Release();
    for (const uint8_t garbage : {uint8_t{0xFF}, uint8_t{0xA5}, uint8_t{0x19}}) {
        SCOPED_TRACE(static_cast<int>(garbage));
        // Bytes that differ from one another: a run of equal bytes could cancel out in the
        // checksum's XOR.
        std::string bytes(garbageBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(garbage ^ (i * 37 % 251));
        // Fills both kept buffers with filler: the save buffer through a write pass, the file
        // image through reading the filler file; each is then released, keeping its memory.
        const auto fillKeptBuffers = [&] {
            SaveBuffer::StartWritePass(garbageBytes);
            std::copy(bytes.begin(), bytes.end(), SaveBuffer::data.begin());
            SaveBuffer::Release();
            folder_.Put("garbage.bin", bytes);
            ASSERT_TRUE(ReadSaveFileImage(folder_ / "garbage.bin").has_value());
            ReleaseSaveFileImage();
        };
        fillKeptBuffers();
        // Built over the filler, the image must still equal the clean one.
        EXPECT_EQ(Image(snapshot, 7), clean);

        ASSERT_TRUE(SaveGame(1, "Save/SaveData"));
        SaveSlots = SaveCache{};
        // The filler goes in between the save and the load, so the load decodes into dirty
        // buffers.
        fillKeptBuffers();
        ASSERT_TRUE(LoadGame(1, false, false, "Save/SaveData"));
        SaveSnapshot& loaded = SaveSlots.SnapshotFor(SaveCacheKey(SavePath(1)));
        EXPECT_EQ(loaded.variables.GetVariable(2000005, &loaded.variableDb), 42);
        EXPECT_EQ(loaded.variables.GetStringVariable(3000004, &loaded.variableDb), "ことば");
        EXPECT_EQ(loaded.hero.direction, 6);
    }
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(KeptSaveBuffersTest, ALoadAfterALargerLoadReadsOnlyItsOwnBytes) {
    FillRunningGame();
    ASSERT_TRUE(SaveGame(1, "Save/SaveData"));  // small
    const std::vector<uint8_t> smallFile = Bytes(folder_.Read("Save/SaveData01.sav"));
    const std::vector<std::string> smallStrings = GameVariables.StringVariables;
    SaveSnapshot small;
    small.CopyFromLiveGame();
    SaveBuffer::StartSizePass();
    WriteSaveBody(small);
    SaveBuffer::StartWritePass(static_cast<size_t>(SaveBuffer::position));
    WriteSaveBody(small);
    // The raw body, kept to build an old-format file for slot 3 below.
    const std::vector<uint8_t> smallBody = SaveBuffer::data;
    SaveBuffer::Release();
    AddLargeStrings(GameVariables);
    ASSERT_TRUE(SaveGame(2, "Save/SaveData"));  // large

    // Each small load follows a large one.
    const auto loadAfterLarge = [&](int slot) {
        SaveSlots = SaveCache{};
        EXPECT_TRUE(LoadGame(2, false, false, "Save/SaveData"));
        return LoadGame(slot, false, false, "Save/SaveData");
    };
    ASSERT_TRUE(loadAfterLarge(1));
    SaveSnapshot& one = SaveSlots.SnapshotFor(SaveCacheKey(SavePath(1)));
    EXPECT_EQ(one.variables.StringVariables, smallStrings);
    EXPECT_EQ(one.variables.GetVariable(2000005, &one.variableDb), 42);
    EXPECT_EQ(one.hero.direction, 6);

    // The old uncompressed format, read as the file stands.
    folder_.Put("Save/SaveData03.sav", Text(ruvo_test::OldFormatSaveFile(1, smallBody, {4, 5, 6}, 100)));
    ASSERT_TRUE(loadAfterLarge(3));
    EXPECT_EQ(SaveSlots.SnapshotFor(SaveCacheKey(SavePath(3))).variables.StringVariables, smallStrings);
    EXPECT_TRUE(errors_.errors().empty());

    // A stated body size beyond what the block decodes to: the body ends where the block does,
    // never filled from the larger body before it.
    std::vector<uint8_t> bad = smallFile;
    const std::array<uint8_t, 3> seeds{bad[0], bad[1], bad[5]};
    DescrambleDataFile(bad, 20, static_cast<int32_t>(bad.size()), seeds, 0, nullptr, MersennePad, "x");
    // The stated body size is 64 bytes more than the block decodes to, written back little-endian
    // and then scrambled again with the same seeds.
    const int32_t stated = I32At(bad, 20) + 64;
    for (int i = 0; i < 4; ++i) bad[20 + i] = static_cast<uint8_t>(stated >> (8 * i));
    DescrambleDataFile(bad, 20, static_cast<int32_t>(bad.size()), seeds, 0, nullptr, MersennePad, "x");
    folder_.Put("Save/SaveData04.sav", Text(bad));
    // The load still succeeds, and the strings are only the small save's.
    ASSERT_TRUE(loadAfterLarge(4));
    EXPECT_EQ(SaveSlots.SnapshotFor(SaveCacheKey(SavePath(4))).variables.StringVariables, smallStrings);
    EXPECT_TRUE(errors_.errors().empty());
}

}  // namespace
