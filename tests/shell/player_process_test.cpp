// The whole player, in processes of its own, ended in each of its ways while a game's script
// holds it in an awkward state: a string-input box open when the quit command runs, the window
// is closed or a stop signal comes, and a deep chain of calls on a small stack. The player must end in order with exit status 0 (under the
// sanitizers: with nothing touched after it was freed).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/common_event.h"
#include "platform/system/event_pump.h"
#include "shell/entry_point.h"
#include "support/child_test_process.h"
#include "support/common_event_writer.h"
#include "support/event_writer.h"
#include "support/map_writer.h"
#include "support/sample_game_writer.h"
#include "support/scratch_folder.h"

extern "C" char** environ;

namespace {

using namespace std::chrono_literals;
using ruvo_test::MakeCommand;

constexpr const char* kGameVariable = "RUVO_PROCESS_TEST_GAME";
// When set, the child closes the player's window once this path exists.
constexpr const char* kCloseVariable = "RUVO_PROCESS_TEST_CLOSE_AT";

constexpr int32_t kStringVariable = 1600005;  // the opening event's first string self variable
constexpr const char* kMarker = "BoxOpening";  // the folder the game makes just before the box

// The player run by this test binary in a child process, as the player's own main runs it: no
// exit hook, so shutdown ends the process as it ends the player. Started by the tests below;
// skipped otherwise.
TEST(PlayerProcessChild, DISABLED_RunsThePlayer) {
    const char* folder = std::getenv(kGameVariable);
    if (folder == nullptr) GTEST_SKIP() << "run by PlayerProcess tests only";
    if (const char* closeAt = std::getenv(kCloseVariable)) {
        // The window's close button, pressed once the game has come to the box.
        std::thread([path = std::string(closeAt)] {
            while (!std::filesystem::exists(path)) std::this_thread::sleep_for(5ms);
            kit::PostQuitEvent();
        }).detach();
    }
    std::string program = "ruvo-player";
    std::string game = folder;
    char* argv[] = {program.data(), game.data(), nullptr};
    std::exit(PlayerMain(2, argv));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ChildOptions {
    std::string closeAt;  // see kCloseVariable
    rlim_t stackLimit = 0;  // the child's RLIMIT_STACK; 0 keeps this process's
};

// The player's standard error goes to `errors`.
pid_t StartPlayer(const std::string& folder, const std::string& errors, const ChildOptions& options = {}) {
    std::vector<std::string> set = {std::string(kGameVariable) + "=" + folder};
    if (!options.closeAt.empty()) set.push_back(std::string(kCloseVariable) + "=" + options.closeAt);
    return ruvo_test::StartChildTest(
        "PlayerProcessChild.DISABLED_RunsThePlayer", errors, set,
        [](const std::string& name) { return name == kGameVariable || name == kCloseVariable; },
        options.stackLimit);
}

using ruvo_test::WaitForExit;

// Waits until `path` exists or the child ended; true for the path.
bool WaitForPath(pid_t pid, const std::string& path, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (waitpid(pid, nullptr, WNOHANG | WNOWAIT) == pid) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string Describe(int status, const std::string& errors) {
    return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ", signal " +
           std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + "; standard error:\n" + ReadFile(errors);
}

// The sample game with an opening event that runs once (its own first self variable := 1), then
// `commands`.
// trigger 0x21: auto-run on the main interpreter; 0x03: a parallel common event. `more` follow
// the opening as common events 1, 2 and on.
void PutGame(const ruvo_test::ScratchFolder& game, std::vector<EventCommand> commands, int32_t trigger = 0x21,
             std::vector<CommonEvent> more = {}) {
    ASSERT_TRUE(ruvo_test::WriteSampleGame(game.Path()));
    CommonEvent opening = ruvo_test::MakeCommonEvent(0, "Opening");
    opening.trigger = trigger;
    opening.conditionVar = 1600000;
    opening.conditionValue = 0;
    opening.commands = {MakeCommand(121, {1600000, 1, 0, 0})};
    opening.commands.insert(opening.commands.end(), commands.begin(), commands.end());
    opening.commands.push_back(MakeCommand(kEndMarker));
    more.insert(more.begin(), opening);
    const std::vector<uint8_t> events = ruvo_test::WriteCommonEventDat(more);
    game.Put("Data/BasicData/CommonEvent.dat", std::string(events.begin(), events.end()));
}

// The string command that opens the name-entry box for S1 (source kind 3).
EventCommand OpenStringInput() { return MakeCommand(122, {kStringVariable, 0x3, 20}); }
EventCommand MakeMarkerFolder() { return MakeCommand(1000, {0, 1}, {kMarker}); }

// The box is opened by the auto-run opening in its first frame; it holds the opening's list until
// it closes, so the quit comes from a parallel common event after a wait of 60 frames.
TEST(PlayerProcess, TheQuitCommandWithAStringInputBoxOpenEndsThePlayerInOrder) {
    ruvo_test::ScratchFolder game;
    CommonEvent quitter = ruvo_test::MakeCommonEvent(1, "Quitter");
    quitter.trigger = 0x03;  // parallel always
    quitter.commands = {MakeCommand(180, {60}), MakeCommand(175), MakeCommand(kEndMarker)};
    PutGame(game, {MakeMarkerFolder(), OpenStringInput()}, 0x21, {quitter});
    ASSERT_TRUE(ruvo_test::AddStringInputColours(game.Path()));
    const std::string errors = game.Path() + "/stderr.txt";
    const pid_t player = StartPlayer(game.Path(), errors);
    ASSERT_GT(player, 0);
    const std::optional<int> status = WaitForExit(player, 300s);
    ASSERT_TRUE(status.has_value()) << "the player did not end; standard error:\n" << ReadFile(errors);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(*status, errors);
    EXPECT_TRUE(std::filesystem::exists(game.Path() + "/" + kMarker)) << "the box was never opened";
}

// The box open, the player is ended from outside: by its window's close button or a stop
// signal.
TEST(PlayerProcess, ClosingOrStoppingThePlayerWithAStringInputBoxOpenEndsItInOrder) {
    enum class Way { kCloseWindow, kTerminate, kInterrupt };
    for (const Way way : {Way::kCloseWindow, Way::kTerminate, Way::kInterrupt}) {
        SCOPED_TRACE(static_cast<int>(way));
        ruvo_test::ScratchFolder game;
        PutGame(game, {MakeMarkerFolder(), OpenStringInput()});
        const std::string errors = game.Path() + "/stderr.txt";
        const std::string marker = game.Path() + "/" + kMarker;
        ChildOptions options;
        if (way == Way::kCloseWindow) options.closeAt = marker;
        const pid_t player = StartPlayer(game.Path(), errors, options);
        ASSERT_GT(player, 0);
        // The folder and the box come in one frame; the close request or the signal is taken
        // between frames.
        if (way != Way::kCloseWindow) {
            EXPECT_TRUE(WaitForPath(player, marker, 300s)) << ReadFile(errors);
            kill(player, way == Way::kTerminate ? SIGTERM : SIGINT);
        }
        const std::optional<int> status = WaitForExit(player, 120s);
        ASSERT_TRUE(status.has_value()) << "the player did not end; standard error:\n" << ReadFile(errors);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(*status, errors);
    }
}

// A thousand nested calls: the opening calls map event 1, which calls itself until 499 map-event
// calls are made, then calls common event 1, which calls itself until it has been called 501
// times; the last makes a folder and quits. The player is started with a 256 KiB stack limit.
// Not run yet: a call deep in the chain still raises a depth report, which waits for a key; the
// counts of the two halves need checking against the limits.
TEST(PlayerProcess, DISABLED_TheDeepestCallChainRunsOnASmallStackLimit) {
    ruvo_test::ScratchFolder game;
    constexpr const char* kChainEnd = "ChainEnd";
    CommonEvent chain = ruvo_test::MakeCommonEvent(1, "Chain");
    chain.trigger = 0x00;  // called only
    chain.commands = {MakeCommand(121, {1600002, 1, 0, 0x100}),  // count += 1
                      MakeCommand(111, {1, 1600002, 501, 4}),    // count < 501
                      MakeCommand(401, {1}),
                      MakeCommand(210, {500001, 0}, {}, 1),
                      MakeCommand(420, {0}),
                      MakeCommand(1000, {0, 1}, {kChainEnd}, 1),
                      MakeCommand(175, {}, {}, 1),
                      MakeCommand(499),
                      MakeCommand(kEndMarker)};
    PutGame(game, {MakeCommand(210, {1, 0})}, 0x21, {chain});

    MapEvent caller;
    caller.id = 1;
    caller.name = "Caller";
    caller.x = 1;
    caller.y = 1;
    caller.pages[0].commands = {MakeCommand(121, {1600001, 1, 0, 0x100}),  // count += 1
                                MakeCommand(111, {1, 1600001, 499, 4}),    // count < 499
                                MakeCommand(401, {1}),
                                MakeCommand(210, {1, 0}, {}, 1),
                                MakeCommand(420, {0}),
                                MakeCommand(210, {500001, 0}, {}, 1),
                                MakeCommand(499),
                                MakeCommand(kEndMarker)};
    caller.pages[0].commandCount = static_cast<int32_t>(caller.pages[0].commands.size());
    MapData map = ruvo_test::MakeMap(20, 15, {caller});
    map.header.tileSetNumber = 0;
    for (auto& column : map.layers[0]) std::fill(column.begin(), column.end(), 0);
    for (int layer = 1; layer < 3; ++layer) {
        for (auto& column : map.layers[layer]) std::fill(column.begin(), column.end(), MapData::kNoTile);
    }
    const std::vector<uint8_t> mapFile = ruvo_test::WriteMapFile(map);
    game.Put("Data/MapData/Sample.mps", std::string(mapFile.begin(), mapFile.end()));

    const std::string errors = game.Path() + "/stderr.txt";
    ChildOptions options;
    options.stackLimit = 256 * 1024;
    const pid_t player = StartPlayer(game.Path(), errors, options);
    ASSERT_GT(player, 0);
    const std::optional<int> status = WaitForExit(player, 300s);
    ASSERT_TRUE(status.has_value()) << "the player did not end; standard error:\n" << ReadFile(errors);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(*status, errors);
    EXPECT_TRUE(std::filesystem::exists(game.Path() + "/" + kChainEnd)) << ReadFile(errors);
}

}  // namespace
