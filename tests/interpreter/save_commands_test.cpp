// The save-data commands (220-222) and the movement switch (230, 231), run as event commands on
// a scratch game folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "interpreter/event_interpreter.h"
#include "shell/save_fixture.h"
#include "state/variable_access.h"
#include "support/event_writer.h"

namespace ruvo_test {
namespace {

// Returns the file's inode number, or 0 when stat fails; the tests take an unchanged inode as the
// sign that a save file was not written again and a changed one as the sign that it was.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test starts and ends with the shared interpreter globals cleared, because the main
// interpreter, the running-interpreter pointer and the stop flag outlive a single test.
class SaveCommandsTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        // Ten common events, so that common event 2 used by the parallel-load test exists.
        ResizeCommonEvents(10);
        CurrentRun.RunMode = 1;
        // Run starts its lists as map event 1 (start arguments 1, -1), so events 0 and 1 each need
        // a page to run on.
        CurrentMap.Data.events[0].pages.resize(1);
        CurrentMap.Data.events[1].pages.resize(1);
        MainInterpreter.Reset(true);
        MainInterpreter.abortRequest = 0;  // an abort another test left behind
        // Cleared here because the load test expects exactly 1 after its frame.
        StopEventsThisFrame = 0;
    }
    void TearDown() override {
        MainInterpreter.Reset(false);
        MainInterpreter.autoRunCommons.clear();
        // The interpreters built in Run are locals that are gone by now, so no pointer to them may
        // be left for the next test.
        CurrentRun.RunningInterpreter = nullptr;
        StopEventsThisFrame = 0;
        SaveTest::TearDown();
    }

    // Appends the end marker that closes every command list the interpreter runs.
    static std::vector<EventCommand> List(std::initializer_list<EventCommand> commands) {
        std::vector<EventCommand> list(commands);
        list.push_back(MakeCommand(kEndMarker));
        return list;
    }
    // A command that raises variable i by one; the load tests use it to see whether the command
    // after 220 ran (10 stays 10 after a load, 20 becomes 21 after a refused load).
    static EventCommand AddOne(int32_t i) { return MakeCommand(kCmdVariableOperation, {2000000 + i, 1, 0, 1 << 8}); }
    // Numeric variable i is number 2000000 + i; the same number used as a slot or source operand
    // makes the command read the slot from that variable, as 2000006 does in the first test.
    static int32_t V(int32_t i) { return GetVariable(2000000 + i); }
    static void SetV(int32_t i, int32_t value) { SetVariable(2000000 + i, value); }
    // The per-frame command count is zeroed so each frame starts with its full budget, as a new
    // frame of the game would.
    static void Frame(EventInterpreter& interpreter) {
        CurrentRun.CommandsThisFrame = 0;
        interpreter.Update();
    }
    // One frame of a list on a fresh map-event interpreter.
    static void Run(std::initializer_list<EventCommand> commands) {
        EventInterpreter interpreter;
        interpreter.Start(CommandListRef::Copy(List(commands)), 1, -1);
        Frame(interpreter);
    }
    // The first error line that each command refusing a path outside the game folder must report.
    const std::string kRefusal = TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
};

// The first element picks save (0) or load (1); slot 3 gives the two-digit name SaveData03.sav.
TEST_F(SaveCommandsTest, SaveNamesItsFileBySlotOrByAPathInsideTheGame) {
    CurrentInput.CancelEnabled = 0;
    CurrentInput.KeyEnabled[30] = 0;
    Run({MakeCommand(kCmdSaveLoad, {0, 3})});
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Save/SaveData03.sav"));
    // The live input switches travel with the save.
    EXPECT_EQ(CurrentSystemState.ButtonEnable[2], 0);
    EXPECT_EQ(CurrentSystemState.ButtonEnable[0], 1);
    EXPECT_EQ(CurrentSystemState.KeyEnable[30], 0);
    SetV(6, 4);  // a slot in a numeric variable
    // Variable 6 holds 4, so the slot comes from it and the file is SaveData04.sav.
    Run({MakeCommand(kCmdSaveLoad, {0, 2000006})});
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Save/SaveData04.sav"));

    // A string variable as the slot operand names the file itself, relative to the game folder.
    SetStringVariable(3000001, "Saves/one.sav");
    Run({MakeCommand(kCmdSaveLoad, {0, 3000001})});
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Saves/one.sav"));
    // A run of backslashes counts as one.
    SetStringVariable(3000001, "Saves\\\\two.sav");
    Run({MakeCommand(kCmdSaveLoad, {0, 3000001})});
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Saves/two.sav"));
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(SaveCommandsTest, PathsLeavingTheGameFolderAreRefusedByEveryCommand) {
    const std::filesystem::path game(folder_.Path());
    // A sibling folder whose name begins with the game folder's name, so comparing only the start
    // of the path string would not tell it apart.
    const std::filesystem::path outside = game.parent_path() / (game.filename().string() + "-x");
    const std::string up = "../" + outside.filename().string();
    // Climbing out, an absolute path, the sibling's full path, climbing after first going in, and
    // a drive-letter form.
    for (const std::string& name : std::vector<std::string>{up, "/abs/x", outside.string(), "Save/../" + up, "C:/x"}) {
        SCOPED_TRACE(name);
        errors_.Clear();
        SetStringVariable(3000001, name);
        Run({MakeCommand(kCmdSaveLoad, {0, 3000001}), MakeCommand(kCmdReadSaveValue, {2000001, 3000001, 2000005}),
             MakeCommand(kCmdWriteSaveValue, {7, 3000001, 2000005})});
        // One refusal per command: save, slot read and slot write each check the name on their
        // own.
        ASSERT_EQ(errors_.errors().size(), 3u);
        for (const RecordedError& e : errors_.errors()) {
            EXPECT_EQ(e.line1, kRefusal);
            // The second line carries the refused name as given.
            EXPECT_EQ(e.line2, name);
        }
    }
    // A link inside the game folder that leads out passes the name check; the save itself
    // refuses it.
    std::filesystem::create_directories(outside);
    // The link name itself stays inside the game folder, so only resolving where it leads can
    // catch it.
    std::filesystem::create_directory_symlink(outside, folder_ / "Linked");
    errors_.Clear();
    SetStringVariable(3000001, "Linked/s.sav");
    Run({MakeCommand(kCmdSaveLoad, {0, 3000001}), MakeCommand(kCmdWriteSaveValue, {7, 3000001, 2000005})});
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    std::filesystem::remove(outside);
    EXPECT_FALSE(std::filesystem::exists("/abs/x"));
    // The refused slot write left nothing queued for a later flush.
    EXPECT_TRUE(SaveSlots.dirty.empty());
}

TEST_F(SaveCommandsTest, ASuccessfulLoadEndsTheMainListAndTheFrame) {
    SetV(1, 10);
    // Stored before the save so that the loaded state carries it into the transition total checked
    // below.
    CurrentSystemState.SavedTransitionFrames = 6;
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    SetV(1, 20);
    // Runs as the main interpreter on common event 0, the only place where a load is allowed.
    MainInterpreter.Start(CommandListRef::Copy(List({MakeCommand(kCmdSaveLoad, {1, 3}), AddOne(1)})), -1, 0);
    Frame(MainInterpreter);
    EXPECT_EQ(V(1), 10);  // the loaded value; the addition after 220 did not run
    EXPECT_TRUE(MainInterpreter.IsIdle());
    // A load ends the frame's events and asks for a reload instead of going on with the list.
    EXPECT_EQ(StopEventsThisFrame, 1);
    EXPECT_EQ(CurrentRun.ReloadRequest, 1);
    // The loaded game appears through the configured transition.
    EXPECT_EQ(CurrentRun.TransitionRunning, 1);
    EXPECT_EQ(CurrentRun.TransitionTotal, 6);
}

TEST_F(SaveCommandsTest, ALoadInAParallelEventIsRefusedAndTheEventGoesOn) {
    SetV(1, 10);
    ASSERT_TRUE(SaveGame(3, "Save/SaveData"));
    SetV(1, 20);
    EventInterpreter parallel;
    // Marked parallel, so the load is refused and the list goes on to AddOne.
    parallel.isParallel = 1;
    CommonEvents[2].commands = List({MakeCommand(kCmdSaveLoad, {1, 3}), AddOne(1)});
    parallel.Start(CommandListRef::Common(2), -1, 2);
    Frame(parallel);
    EXPECT_EQ(V(1), 21);
    EXPECT_EQ(StopEventsThisFrame, 0);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1,
              TranslateText(u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"));
    // This refusal carries no third (location) line.
    EXPECT_EQ(errors_.errors()[0].line3, "");
}

TEST_F(SaveCommandsTest, SlotReadsTakeTheirNumberPlainOrFromAVariable) {
    SetV(5, 55);
    SetV(8, 123);
    SetStringVariable(3000004, "text of the save");
    ASSERT_TRUE(SaveGame(2, "Save/SaveData"));
    // The live values are changed after the save, so every read below must come from the file.
    SetV(5, 0);
    // V8 now names variable 5, which the bit-0 read follows.
    SetV(8, 2000005);
    // Reset so the count checked at the end covers only this frame.
    CurrentRun.CommandsThisFrame = 0;
    Run({MakeCommand(kCmdReadSaveValue, {2000009, 2, 2000008, 1}),      // bit 0: the number V8 holds
         MakeCommand(kCmdReadSaveValue, {2000010, 2, 2000005}),         // plain: variable 5 itself
         MakeCommand(kCmdReadSaveValue, {3000002, 2, 3000004}),         // into a string variable
         MakeCommand(kCmdReadSaveValue, {2000011, 2, 2000008, 0})});    // without bit 0: V8 of the save
    EXPECT_EQ(V(9), 55);
    EXPECT_EQ(V(10), 55);
    EXPECT_EQ(GetStringVariable(3000002), "text of the save");
    EXPECT_EQ(V(11), 123);
    // Four reads of 100 each, the runner's pass, and the end.
    EXPECT_GE(CurrentRun.CommandsThisFrame, 400);
    EXPECT_LT(CurrentRun.CommandsThisFrame, 410);
}

// Slot writes are held in SaveSlots until FlushSaveSlotWrites; an equal inode right after Run
// shows that the frame has not yet touched the file.
TEST_F(SaveCommandsTest, SlotWritesOfOneFrameReachTheFileOnceAndASaveFlushesThemFirst) {
    ASSERT_TRUE(SaveGame(4, "Save/SaveData"));
    const std::string path = folder_ / "Save/SaveData04.sav";
    const ino_t before = Inode(path);
    SetV(3, 33);
    SetStringVariable(3000003, "three");
    // Writes V3 (33) into variable 6 of slot 4 and string 3 ("three") into string 7 of slot 4.
    Run({MakeCommand(kCmdWriteSaveValue, {2000003, 4, 2000006}), MakeCommand(kCmdWriteSaveValue, {3000003, 4, 3000007})});
    EXPECT_EQ(Inode(path), before);
    FlushSaveSlotWrites();
    EXPECT_NE(Inode(path), before);
    // Dropping the cache makes the reads below go to the file rather than to the values still held
    // in memory.
    SaveSlots = SaveCache{};
    EXPECT_EQ(ReadSaveSlotVariable(4, 2000006, "Save/SaveData"), 33);
    EXPECT_EQ(ReadSaveSlotString(4, 3000007, "Save/SaveData"), "three");

    // A save between two writes writes the first one before it saves.
    const ino_t flushed = Inode(path);
    // Writes the plain value 77 to slot 4, then saves slot 5; the save must flush slot 4's pending
    // write first, which the changed inode of slot 4 shows.
    Run({MakeCommand(kCmdWriteSaveValue, {77, 4, 2000006}), MakeCommand(kCmdSaveLoad, {0, 5})});
    EXPECT_NE(Inode(path), flushed);
    SaveSlots = SaveCache{};
    EXPECT_EQ(ReadSaveSlotVariable(4, 2000006, "Save/SaveData"), 77);
}

TEST_F(SaveCommandsTest, MovementDuringEventsSwitchesOnAndOff) {
    Run({MakeCommand(kCmdMoveDuringEventsOn)});
    EXPECT_EQ(CurrentSystemState.MoveDuringEvents, 1);
    Run({MakeCommand(kCmdMoveDuringEventsOff)});
    EXPECT_EQ(CurrentSystemState.MoveDuringEvents, 0);
}

}  // namespace
}  // namespace ruvo_test
