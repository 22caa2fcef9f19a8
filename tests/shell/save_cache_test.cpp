// The save cache: slot reads answered from snapshots, slot writes with their frame-end flush,
// invalidation, and the save buffer kept from a flush in the middle of a load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "catalog/catalog.h"
#include "common/process_exit.h"
#include "common/report_error.h"
#include "shell/run_loop.h"
#include "shell/save_fixture.h"

namespace {

using ruvo_test::SaveTest;

// The file's inode: every complete write makes a new file and renames it into place.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class SaveCacheTest : public SaveTest {
protected:
    // The value as a fresh run would read it from the file.
    int32_t ReadFromFile(int slot, int32_t id) {
        SaveCache kept = std::move(SaveSlots);
        SaveSlots = SaveCache{};
        const int32_t value = ReadSaveSlotVariable(slot, id, "Save/SaveData");
        SaveSlots = std::move(kept);
        return value;
    }
};

TEST_F(SaveCacheTest, SlotWriteCreatesTheFileAtOnceAndAgainAtFrameEnd) {
    WriteSaveSlotVariable(7, 2000005, 70, "Save/SaveData");
    const std::string path = SavePath(7);
    ASSERT_TRUE(std::filesystem::exists(path));  // Save folder and file made at once
    const ino_t created = Inode(path);
    EXPECT_EQ(ReadFromFile(7, 2000005), 0);     // written before the value went in

    // A second write in the same frame does not touch the file.
    WriteSaveSlotVariable(7, 2000006, 71, "Save/SaveData");
    EXPECT_EQ(Inode(path), created);
    EXPECT_EQ(ReadSaveSlotVariable(7, 2000005, "Save/SaveData"), 70);  // from the snapshot

    FlushSaveSlotWrites();
    EXPECT_NE(Inode(path), created);
    EXPECT_TRUE(SaveSlots.dirty.empty());
    EXPECT_EQ(ReadFromFile(7, 2000005), 70);
    EXPECT_EQ(ReadFromFile(7, 2000006), 71);
    // A save made from nothing holds no variable database.
    EXPECT_TRUE(SaveSlots.SnapshotFor(SaveCacheKey(path)).variableDb.Types.empty());
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(SaveCacheTest, ReadsWithinOneSecondOfPlayTimeStayInTheCache) {
    GameVariables.SetVariable(2000005, 43);
    ASSERT_TRUE(SaveGame(5, "Save/SaveData"));
    const std::string newer = folder_.Read("Save/SaveData05.sav");
    GameVariables.SetVariable(2000005, 42);
    ASSERT_TRUE(SaveGame(5, "Save/SaveData"));
    SaveSlots = SaveCache{};
    CurrentRun.PlayTimeStamp = 1000;
    EXPECT_EQ(ReadSaveSlotVariable(5, 2000005, "Save/SaveData"), 42);

    folder_.Put("Save/SaveData05.sav", newer);  // replaced by another program
    EXPECT_EQ(ReadSaveSlotVariable(5, 2000005, "Save/SaveData"), 42);
    CurrentRun.PlayTimeStamp = 2000;
    EXPECT_EQ(ReadSaveSlotVariable(5, 2000005, "Save/SaveData"), 43);
}

TEST_F(SaveCacheTest, MissingSlotAnswersNothingUntilWritten) {
    EXPECT_EQ(ReadSaveSlotVariable(8, 2000005, "Save/SaveData"), 0);
    // A load that found no file marks the slot missing: a file that appears later is not read
    // until the slot is written.
    EXPECT_FALSE(LoadGame(8, true, false, "Save/SaveData"));
    EXPECT_EQ(SaveSlots.MissingFlag(SaveCacheKey(SavePath(8))), 1);
    GameVariables.SetVariable(2000005, 5);
    ASSERT_TRUE(SaveGame(9, "Save/SaveData"));
    std::filesystem::copy_file(SavePath(9), SavePath(8));
    CurrentRun.PlayTimeStamp += 5000;
    EXPECT_EQ(ReadSaveSlotVariable(8, 2000005, "Save/SaveData"), 0);
    ASSERT_TRUE(SaveGame(8, "Save/SaveData"));
    EXPECT_EQ(ReadSaveSlotVariable(8, 2000005, "Save/SaveData"), 5);
}

TEST_F(SaveCacheTest, InvalidatedSlotDropsItsPendingWrite) {
    WriteSaveSlotVariable(7, 2000005, 70, "Save/SaveData");
    const ino_t created = Inode(SavePath(7));
    EXPECT_TRUE(InvalidateSaveSlot("Save/SaveData07.sav"));
    FlushSaveSlotWrites();
    EXPECT_EQ(Inode(SavePath(7)), created);
    EXPECT_EQ(ReadSaveSlotVariable(7, 2000005, "Save/SaveData"), 0);
    EXPECT_FALSE(InvalidateSaveSlot("Save/SaveData99.sav"));  // never cached
}

TEST_F(SaveCacheTest, RefusedReadsTouchNoFile) {
    EXPECT_EQ(ReadSaveSlotVariable(-1, 2000005, "Save/SaveData"), 0);
    EXPECT_EQ(ReadSaveSlotString(-1, 3000000, "Save/SaveData"),
              TranslateText(u"ERROR -1番目以下のデータを読みに行っています"));
    for (int32_t id : {1100003, 1600001}) EXPECT_EQ(ReadSaveSlotVariable(3, id, "Save/SaveData"), 0);
    EXPECT_TRUE(SaveSlots.snapshots.empty());
    // The string form refuses only the running common event's range.
    EXPECT_EQ(ReadSaveSlotString(3, 1100003, "Save/SaveData"), "");
    EXPECT_TRUE(SaveSlots.snapshots.contains(SaveCacheKey(SavePath(3))));
    WriteSaveSlotVariable(3, 1600001, 4, "Save/SaveData");
    EXPECT_FALSE(std::filesystem::exists(SavePath(3)));
}

TEST_F(SaveCacheTest, SnapshotIsIndependentOfTheRunningGame) {
    CurrentSystemState.PlayTimeSeconds = 300;
    GameVariables.SetVariable(2000005, 42);
    ASSERT_TRUE(SaveGame(5, "Save/SaveData"));
    SaveSnapshot& snapshot = SaveSlots.SnapshotFor(SaveCacheKey(SavePath(5)));
    GameVariables.SetVariable(2000005, 1);
    CurrentSystemState.PlayTimeSeconds = 900;
    EXPECT_EQ(snapshot.variables.GetVariable(2000005, &snapshot.variableDb), 42);
    EXPECT_EQ(snapshot.variables.GetVariable(9000029, &snapshot.variableDb), 300);
    SaveSnapshot copy = snapshot;
    EXPECT_EQ(copy.variables.Owner, &copy.system);
    SaveSnapshot moved = std::move(copy);
    EXPECT_EQ(moved.variables.Owner, &moved.system);
    const SaveSnapshot fresh;
    EXPECT_EQ(fresh.system.LoadCheck, 0);
    EXPECT_EQ(fresh.loadStamp, -1);
    EXPECT_TRUE(fresh.variableDb.Types.empty());
}

// The real reporter flushes pending slot writes when asked; one that does so in the middle of
// a load must not take the save buffer from under it.
void FlushingReporter(bool flush, const std::string&, const std::string&, const std::string&) {
    if (flush) FlushSaveSlotWrites();
}

TEST_F(SaveCacheTest, AFlushDuringALoadWaitsForTheLoadToEnd) {
    GameVariables.SetVariable(2000005, 42);
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    WriteSaveSlotVariable(7, 2000005, 70, "Save/SaveData");
    const ino_t pending = Inode(SavePath(7));
    SaveSlots.loaded.erase(SaveCacheKey(SavePath(3)));

    const ErrorReporter previous = SetErrorReporter(&FlushingReporter);
    const auto standIn = Game_Map::SaveSeam.read;
    Game_Map::SaveSeam.read = [standIn](Game_Map& m) {
        ReportError(true, "reported while reading", "", "");
        return standIn(m);
    };
    const bool loaded = LoadGame(3, false, false, "Save/SaveData");
    Game_Map::SaveSeam.read = standIn;
    SetErrorReporter(previous);

    EXPECT_TRUE(loaded);
    EXPECT_EQ(SaveSlots.SnapshotFor(SaveCacheKey(SavePath(3))).variables.GetVariable(2000005), 42);
    EXPECT_EQ(Inode(SavePath(7)), pending);  // still pending
    FlushSaveSlotWrites();
    EXPECT_NE(Inode(SavePath(7)), pending);
    EXPECT_EQ(ReadFromFile(7, 2000005), 70);
}

void IgnoreExit(int) {}

TEST_F(SaveCacheTest, LoadingASaveMadeFromNothingEndsTheGame) {
    const ProcessExitHook previousExit = SetProcessExitHook(&IgnoreExit);
    ResetShutDownForTest();
    WriteSaveSlotVariable(7, 2000005, 70, "Save/SaveData");
    FlushSaveSlotWrites();
    CurrentRun.RunMode = 1;
    GameVariables.SetVariable(2000005, 3);
    EXPECT_FALSE(LoadGame(7, true, false, "Save/SaveData"));
    EXPECT_EQ(CurrentRun.RunMode, -1);
    ASSERT_FALSE(errors_.errors().empty());
    EXPECT_EQ(errors_.errors()[0].line1,
              TranslateText(u"マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します"));
    EXPECT_EQ(GameVariables.GetVariable(2000005), 3);  // checked before the game was torn down
    ResetShutDownForTest();
    SetProcessExitHook(previousExit);
}

}  // namespace

namespace {

TEST_F(SaveCacheTest, PendingSlotWritesSurviveALoadIntoTheGame) {
    GameVariables.SetVariable(2000005, 42);
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    ASSERT_TRUE(SaveGame(7, "Save/SaveData"));
    WriteSaveSlotVariable(7, 2000006, 66, "Save/SaveData");  // pending
    ASSERT_TRUE(LoadGame(3, true, false, "Save/SaveData"));
    FlushSaveSlotWrites();
    EXPECT_EQ(ReadSaveSlotVariable(7, 2000005, "Save/SaveData"), 42);
    EXPECT_EQ(ReadSaveSlotVariable(7, 2000006, "Save/SaveData"), 66);
}

}  // namespace
