// Internal sub-commands (10001): the map-setting lines, copy, folder, JPEG and restart.
#include <gtest/gtest.h>

#include "interpreter/file_command_fixture.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace ruvo_test {
namespace {

// Entry bundles one index of the five parallel map-image lists, and its defaulted == lets
// EXPECT_EQ compare whole entries; ExpectListsOfLength checks that the lists keep one common
// length.
class InternalCommandTest : public FileCommandTest {
protected:
    struct Entry {
        std::string name;
        int32_t x, y, frames, ticks;
        bool operator==(const Entry&) const = default;
    };
    static Entry EntryAt(size_t j) {
        const SystemState& s = CurrentSystemState;
        return {s.MapImageNames[j], s.MapImageOffsetX[j], s.MapImageOffsetY[j], s.MapImageFrames[j],
                s.MapImageFrameTicks[j]};
    }
    static void ExpectListsOfLength(size_t n) {
        const SystemState& s = CurrentSystemState;
        for (size_t size : {s.MapImageNames.size(), s.MapImageOffsetX.size(), s.MapImageOffsetY.size(),
                            s.MapImageFrames.size(), s.MapImageFrameTicks.size()}) {
            EXPECT_EQ(size, n);
        }
    }
};

TEST_F(InternalCommandTest, MapSettingLinesFillTheImageLists) {
    // Index 5 is stored at slot 6, so the lists grow to 7 and the slots between are filled with an
    // empty name and zeros.
    Run(Internal(20, "a.png=>5,8,-4/3,10"));
    ExpectListsOfLength(7);
    EXPECT_EQ(EntryAt(6), (Entry{"a.png", 8, -4, 3, 10}));
    EXPECT_EQ(EntryAt(3), (Entry{"", 0, 0, 0, 0}));
    EXPECT_EQ(CurrentRun.TileRefreshRequest, 1);

    // Frames and ticks below 1 count as 1; a line without separators leaves the rest in place
    // for both offsets.
    Run(Internal(20, "b.png=>5,8,-4/0,0"));
    EXPECT_EQ(EntryAt(6), (Entry{"b.png", 8, -4, 1, 1}));
    Run(Internal(20, "c.png=>3"));
    EXPECT_EQ(EntryAt(4), (Entry{"c.png", 3, 3, 1, 1}));
    // The name keeps its spaces, +2 goes to slot 3, text after a number is ignored, and the extra
    // 99 is dropped.
    Run(Internal(20, " d e=> +2 , -1x,7/ 4,5,99"));
    EXPECT_EQ(EntryAt(3), (Entry{" d e", -1, 7, 4, 5}));
    ExpectListsOfLength(7);  // smaller indexes leave the length alone

    // Index 0, negative indexes and indexes beyond every chip change nothing, silently.
    CurrentRun.TileRefreshRequest = 0;
    // The last index does not fit 32 bits and is ignored like the others; none of them raises the
    // refresh request or records an error.
    for (const char* line : {"x.png=>0,1,1/1,1", "x.png=>-3,1,1/1,1", "x.png=>2000000000,1,1/1,1",
                             "x.png=>99999999999999,1,1/1,1"}) {
        Run(Internal(20, line));
    }
    ExpectListsOfLength(7);
    EXPECT_EQ(CurrentRun.TileRefreshRequest, 0);
    EXPECT_TRUE(errors_.errors().empty());

    // Lowercase reset is not the keyword: it is read as a setting line and reported for the
    // missing separator, while RESET empties all five lists.
    Run(Internal(20, "reset"));
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, "[MapSetting Error] Not found \"=>\"");
    ExpectListsOfLength(7);
    Run(Internal(20, "RESET"));
    ExpectListsOfLength(0);
}

// Sub-code 18 copies with >> between source and target; a different separator is the only case
// here that records an error.
TEST_F(InternalCommandTest, CopyOverwritesButAMissingSourceKeepsTheTarget) {
    folder_.Put("a.txt", "A");
    folder_.Put("b.txt", "B");
    Run(Internal(18, "a.txt>>b.txt"));
    EXPECT_EQ(folder_.Read("b.txt"), "A");
    folder_.Put("b.txt", "B");
    Run(Internal(18, "none.txt>>b.txt"));
    EXPECT_EQ(folder_.Read("b.txt"), "B");
    Run(Internal(18, "a.txt>>../b.txt"));  // refused silently
    EXPECT_TRUE(errors_.errors().empty());

    Run(Internal(18, "a.txt=>b.txt"));
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, "[Copy Error] Not found \">>\"");
}

// Sub-code 16 makes a single folder level and 17 writes a JPEG; paths leading out of the game
// folder are refused without an error.
TEST_F(InternalCommandTest, FolderAndJpegStayInsideTheGameFolder) {
    Run(Internal(16, "one"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "one"));
    Run(Internal(16, "two/three"));  // one folder only
    EXPECT_FALSE(Exists("two"));
    Run(Internal(16, "../up"));
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/../up"));

    Run(Internal(17, "one/shot.jpg"));
    const std::optional<kit::Image> shot = ReadImage("one/shot.jpg");
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->width, 640);
    const std::string outside = folder_.Path() + "-abs.jpg";
    Run(Internal(17, outside));
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_TRUE(errors_.errors().empty());
}

// Sub-code 14 restarts with the game folder followed by the command line split at spaces; the
// test-play and debug-window flags add nothing to it, the ini and slot writes are done by the
// restart, and the process exits with 0.
TEST_F(InternalCommandTest, RestartUsesTheStartLineAsItIsAfterFlushingSlotWrites) {
    TestPlay = 1;
    UseDebugWindow = 1;
    CommandLine = "-basic B";
    Run(Internal(14));
    ASSERT_EQ(restarter_.restarts.size(), 1u);
    EXPECT_EQ(restarter_.restarts[0].arguments, (std::vector<std::string>{folder_.Path(), "-basic", "B"}));
    EXPECT_TRUE(restarter_.restarts[0].gameIniWritten);
    EXPECT_TRUE(restarter_.restarts[0].slotWritesFlushed);
    EXPECT_EQ(ExitCodes(), std::vector<int>{0});

    // Other sub-codes do nothing.
    for (int32_t code : {13, 15, 19, 21}) Run(Internal(code, "x"));
    // Sub-codes 13, 15, 19 and 21 leave the restart count at one.
    EXPECT_EQ(restarter_.restarts.size(), 1u);
}

}  // namespace
}  // namespace ruvo_test
