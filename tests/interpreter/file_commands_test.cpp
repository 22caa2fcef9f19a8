// File operations (1000), restart (1001) and abort (1002) in a scratch game folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gamedata/game_info.h"
#include "interpreter/file_command_fixture.h"
#include "platform/files/fs.h"
#include "platform/render/draw.h"
#include "state/run_state.h"

namespace ruvo_test {
namespace {

// An empty subclass that gives these tests their own suite name over the shared fixture.
class FileCommandsTest : public FileCommandTest {};

// A frame of four coloured quarters, shown.
void DrawQuarters() {
    // Four differently coloured quarters of the 640 x 480 screen, so a shot that is cropped,
    // shifted or flipped would not match; ScreenFlip presents the frame.
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DrawBox(0, 0, 320, 240, kit::GetColor(200, 10, 10), 1);
    kit::DrawBox(320, 0, 640, 240, kit::GetColor(10, 200, 10), 1);
    kit::DrawBox(0, 240, 320, 480, kit::GetColor(10, 10, 200), 1);
    kit::DrawBox(320, 240, 640, 480, kit::GetColor(250, 250, 250), 1);
    kit::ScreenFlip();
}

// Operation 0 writes a JPEG and creates the missing folders "shots" and "deep" on the way.
TEST_F(FileCommandsTest, JpegShotMakesItsFoldersAndAScreenSizedPicture) {
    DrawQuarters();
    Run(FileOp(0, {"shots/deep/a.jpg"}));
    const std::optional<kit::Image> shot = ReadImage("shots/deep/a.jpg");
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->width, 640);
    EXPECT_EQ(shot->height, 480);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(FileCommandsTest, PngShotIsTheLastDrawnFramePixelForPixel) {
    DrawQuarters();
    Run(FileOp(4, {"b.png"}));
    const std::optional<kit::Image> shot = ReadImage("b.png");
    ASSERT_TRUE(shot.has_value());
    const kit::Image frame = kit::ReadPresentedFrame();
    ASSERT_EQ(shot->width, frame.width);
    ASSERT_EQ(shot->height, frame.height);
    size_t differing = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        // Only the low 24 bits (the colour channels) are compared; the top byte is masked off on
        // both sides.
        differing += (shot->pixels[i] & 0xFFFFFFu) != (frame.pixels[i] & 0xFFFFFFu);
    }
    EXPECT_EQ(differing, 0u);
}

TEST_F(FileCommandsTest, PathsOutsideTheGameFolderAreRefusedWithAReport) {
    // A ".." step, an absolute path, a colon and a "." step are each refused, with one report
    // whose second line is the path.
    for (const char* path : {"../x.jpg", "/tmp/x.jpg", "a:b.jpg", "a/./b.jpg"}) {
        SCOPED_TRACE(path);
        errors_.Clear();
        Run(FileOp(0, {path}));
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line2, path);
    }
    // A symbolic link that leads out of the game folder is refused too.
    ScratchFolder outside;
    // The link lies inside the game folder, so only a check that follows links can refuse
    // "out/made"; the outside folder stays empty.
    std::filesystem::create_directory_symlink(outside.Path(), folder_ / "out");
    errors_.Clear();
    Run(FileOp(1, {"out/made"}));
    EXPECT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(outside.CountEntries(), 0u);
}

TEST_F(FileCommandsTest, MakeFoldersMakesEveryFolderOfThePath) {
    Run(FileOp(1, {"a/b/c"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "a/b/c"));
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(FileCommandsTest, MyGamesPathsLieInTheGamesFolderUnderTheDocuments) {
    ScratchFolder documents;
    // The variable is changed for this test only; its old value, or its absence, is restored at
    // the end.
    const char* previous = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("XDG_DOCUMENTS_DIR", documents.Path().c_str(), 1);
    CurrentGameInfo.GameTitle() = "Quest";
    // "<<MYGAMES>>" expands to "My Games/<title>/" under the documents folder; a ".." after it is
    // refused with one report.
    Run(FileOp(1, {"<<MYGAMES>>Shots"}));
    EXPECT_TRUE(std::filesystem::is_directory(documents / "My Games/Quest/Shots"));
    Run(FileOp(1, {"<<MYGAMES>>../Other"}));
    EXPECT_EQ(errors_.errors().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(documents / "My Games/Other"));
    if (previous != nullptr) {
        ::setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
}

TEST_F(FileCommandsTest, DeleteRefusesDataFolderAndDotStepsAndKeepsTheFile) {
    folder_.Put("Data/x.sav", "data");
    folder_.Put("a/b", "b");
    // "Data" in any letter case and with either separator is refused, as are "." and ".." steps;
    // both files survive.
    for (const char* path : {"data/x.sav", "DATA\\x.sav", "a/./b", "../x"}) {
        SCOPED_TRACE(path);
        errors_.Clear();
        Run(FileOp(3, {path}));
        EXPECT_EQ(errors_.errors().size(), 1u);
    }
    EXPECT_EQ(folder_.Read("Data/x.sav"), "data");
    EXPECT_EQ(folder_.Read("a/b"), "b");

    errors_.Clear();
    Run(FileOp(3, {"a/B"}));  // any letter case finds the file
    EXPECT_FALSE(Exists("a/b"));
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(FileCommandsTest, CopyReplacesTheTargetOnlyWithAWholeCopy) {
    folder_.Put("src.txt", "new");
    folder_.Put("dst.txt", "old");
    // Copying into "sub/" creates that folder; a second copy over an existing target replaces its
    // content.
    Run(FileOp(2, {"src.txt", "sub/dst.txt"}));
    EXPECT_EQ(folder_.Read("sub/dst.txt"), "new");
    Run(FileOp(2, {"src.txt", "dst.txt"}));
    EXPECT_EQ(folder_.Read("dst.txt"), "new");
    EXPECT_TRUE(errors_.errors().empty());

    // A missing source is reported and leaves the target.
    folder_.Put("dst.txt", "kept");
    // A missing source yields one report whose second line starts with "source => target   / Error
    // ", and the target keeps its content.
    Run(FileOp(2, {"none.txt", "dst.txt"}));
    EXPECT_EQ(folder_.Read("dst.txt"), "kept");
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line2.rfind("none.txt => dst.txt   / Error ", 0), 0u);
}

TEST_F(FileCommandsTest, ExtraWaitAddsAndNeverGoesBelowZero) {
    CurrentRun.ExtraWaitMs = 30;
    // Operation 5 adds its value and clamps at zero: 30 + (-100) gives 0, then 0 + 500 + 700 gives
    // 1200.
    Run(FileOp(5, {}, -100));
    EXPECT_EQ(CurrentRun.ExtraWaitMs, 0);
    Run(FileOp(5, {}, 500));
    Run(FileOp(5, {}, 700));
    EXPECT_EQ(CurrentRun.ExtraWaitMs, 1200);
}

TEST_F(FileCommandsTest, RestartStartsOurOwnExecutableWithTheGameFolderFirst) {
    TestPlay = 1;
    UseDebugWindow = 0;
    CommandLine = "-f Data2 \"two words\"";
    // The process replaces itself with its own executable: the game folder comes first, then the
    // command line split with quotes kept together ("two words" is one argument), then
    // "Test_Of_Main" because TestPlay is set. Game.ini and the slot flush are done before the
    // replacement, the exit status is 0 and ShuttingDown is 1.
    Run(MakeCommand(kCmdRestartGame));
    ASSERT_EQ(restarter_.restarts.size(), 1u);
    const RecordedRestart& r = restarter_.restarts[0];
    EXPECT_EQ(r.executable, kit::ExecutablePath().value_or("?"));
    EXPECT_EQ(r.arguments, (std::vector<std::string>{folder_.Path(), "-f", "Data2", "two words", "Test_Of_Main"}));
    EXPECT_TRUE(r.gameIniWritten);
    EXPECT_TRUE(r.slotWritesFlushed);
    EXPECT_EQ(ExitCodes(), std::vector<int>{0});
    EXPECT_EQ(ShuttingDown, 1);

    // "Test_Of_Main" is added only when missing; a line given by the command replaces the
    // process's own.
    CommandLine = "Test_Of_Main";
    Run(MakeCommand(kCmdRestartGame));
    EXPECT_EQ(restarter_.restarts[1].arguments, (std::vector<std::string>{folder_.Path(), "Test_Of_Main"}));
    UseDebugWindow = 1;
    // The command's own string replaces CommandLine, and UseDebugWindow = 1 adds
    // "Use_Debug_Window" at the end.
    Run(MakeCommand(kCmdRestartGame, {}, {"-basic B"}));
    EXPECT_EQ(restarter_.restarts[2].arguments,
              (std::vector<std::string>{folder_.Path(), "-basic", "B", "Test_Of_Main", "Use_Debug_Window"}));
}

TEST_F(FileCommandsTest, AFailedStartEndsThePlayerWithStatusOne) {
    // This inner guard takes the place of the fixture's recorder for this test only.
    class Failing final : public kit::ProcessReplacer {
        bool Replace(const std::string&, const std::vector<std::string>&) override { return false; }
    } failing;
    kit::ScopedProcessReplacer guard(failing);
    Run(MakeCommand(kCmdRestartGame));
    EXPECT_EQ(ExitCodes(), std::vector<int>{1});
}

TEST_F(FileCommandsTest, AbortAsksTheMainInterpreterOnlyWhileItRuns) {
    // With the main interpreter idle the abort sets nothing; once it runs a wait list, the abort
    // flag is raised.
    Run(MakeCommand(kCmdAbortEvents));
    EXPECT_EQ(MainInterpreter.abortRequest, 0);
    StartMapList(MainInterpreter, 1, List({MakeCommand(kCmdWait, {10})}));
    Run(MakeCommand(kCmdAbortEvents));
    EXPECT_EQ(MainInterpreter.abortRequest, 1);
    // MainInterpreter is global and outlives the test, so the flag is cleared by hand.
    MainInterpreter.abortRequest = 0;  // every main-flagged interpreter would see it
}

}  // namespace
}  // namespace ruvo_test
