// The whole player, in a process of its own, on a game whose opening event shows damaged movies
// as pictures: a movie that once crashed the sound resampler (found by fuzzing the movie
// decoder), then a file that no decoder takes. The player plays the movie, reports the file it
// cannot show and goes on, and ends in order when it is closed; it must not crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/process_exit.h"
#include "gamedata/common_event.h"
#include "shell/entry_point.h"
#include "support/child_test_process.h"
#include "support/common_event_writer.h"
#include "support/event_writer.h"
#include "support/sample_game_writer.h"
#include "support/scratch_folder.h"

extern "C" char** environ;

namespace {

using namespace std::chrono_literals;
using ruvo_test::MakeCommand;

constexpr const char* kGameVariable = "RUVO_DAMAGED_MOVIE_GAME";

void ExitAtOnce(int code) {
    std::fflush(nullptr);
    _exit(code);
}

// The player run by this test binary in a child process: started by the test below with the
// game folder in RUVO_DAMAGED_MOVIE_GAME; skipped otherwise.
TEST(DamagedMovieChild, DISABLED_RunsThePlayer) {
    const char* folder = std::getenv(kGameVariable);
    if (folder == nullptr) GTEST_SKIP() << "run by DamagedMovie tests only";
    SetProcessExitHook(&ExitAtOnce);
    ExitAtOnce(RunPlayer({folder}));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture command that shows a file, whole, at the screen's top left.
EventCommand ShowPicture(int32_t number, const std::string& name) {
    std::vector<int32_t> args(25, 0);
    args[0] = 0;           // show a file
    args[1] = number;
    args[3] = args[4] = 1;  // one cell
    args[5] = 1;            // pattern
    args[6] = 255;          // opacity
    args[9] = 100;          // zoom
    return MakeCommand(kCmdPicture, args, {name});
}

// The player's standard error goes to `errors`.
pid_t StartPlayer(const std::string& folder, const std::string& errors) {
    return ruvo_test::StartChildTest("DamagedMovieChild.DISABLED_RunsThePlayer", errors,
                                     {std::string(kGameVariable).append("=").append(folder)},
                                     [](const std::string& name) { return name == kGameVariable; });
}

using ruvo_test::WaitForExit;

TEST(DamagedMovie, ThePictureCommandReportsWhatItCannotShowAndThePlayerPlaysOn) {
    ruvo_test::ScratchFolder game;
    ASSERT_TRUE(ruvo_test::WriteSampleGame(game.Path()));
    const std::string crash = ReadFile(RUVO_SOURCE_DIR "/fuzz/corpus/movie_fuzz/swresample-crash.mpg");
    ASSERT_EQ(crash.size(), 10255u);
    game.Put("Data/Picture/damaged.mpg", crash);
    game.Put("Data/Picture/nothing.mpg", "no decoder takes this");

    // The opening event: the damaged movie, a second of its play (its sound is decoded while it
    // plays), then the file that is no movie, whose report waits over the screen until it is
    // dismissed, and the end of the game.
    CommonEvent opening = ruvo_test::MakeCommonEvent(0, "Opening");
    opening.trigger = 0x21;
    opening.conditionVar = 2000000;
    opening.conditionValue = 0;
    opening.commands = {ShowPicture(1, "Picture/damaged.mpg"), MakeCommand(kCmdWait, {60}),
                        ShowPicture(2, "Picture/nothing.mpg"), MakeCommand(kCmdQuitGame), MakeCommand(kEndMarker)};
    const std::vector<uint8_t> events = ruvo_test::WriteCommonEventDat({opening});
    game.Put("Data/BasicData/CommonEvent.dat", std::string(events.begin(), events.end()));

    const std::string errors = game.Path() + "/stderr.txt";
    const pid_t player = StartPlayer(game.Path(), errors);
    ASSERT_GT(player, 0);
    // The report of the file that is no movie: the player got past the movie's second of play.
    const std::string log = game.Path() + "/Game_ErrorLog.txt";
    std::optional<int> status;
    const auto end = std::chrono::steady_clock::now() + 300s;
    while (ReadFile(log).find("nothing.mpg") == std::string::npos && std::chrono::steady_clock::now() < end) {
        int raw = 0;
        if (waitpid(player, &raw, WNOHANG) == player) {
            status = raw;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (!status) {
        EXPECT_NE(ReadFile(log).find("nothing.mpg"), std::string::npos) << ReadFile(log);
        // Closed while the report waits: the player ends in order.
        kill(player, SIGTERM);
        status = WaitForExit(player, 120s);
        ASSERT_TRUE(status.has_value()) << "the player did not end after SIGTERM; standard error:\n" << ReadFile(errors);
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "exit status " << (WIFEXITED(*status) ? WEXITSTATUS(*status) : -1) << ", signal "
        << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << "; standard error:\n" << ReadFile(errors);
}

}  // namespace
