// The whole player, in a process of its own, on games whose scripts would freeze or exhaust it:
// a string doubled without bound, a frame that runs long, a download that answers late. The
// player reports what it refuses, keeps its frames going and ends in order on SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/process_exit.h"
#include "common/text_limit.h"
#include "gamedata/common_event.h"
#include "shell/entry_point.h"
#include "support/child_test_process.h"
#include "support/common_event_writer.h"
#include "support/event_writer.h"
#include "support/http_test_server.h"
#include "support/sample_game_writer.h"
#include "support/sanitizer_build.h"
#include "support/scratch_folder.h"

extern "C" char** environ;

namespace {

using namespace std::chrono_literals;
using ruvo_test::MakeCommand;

constexpr const char* kGameVariable = "RUVO_HOSTILE_SCRIPT_GAME";

void ExitAtOnce(int code) {
    std::fflush(nullptr);
    _exit(code);
}

// The player run by this test binary in a child process: started by the tests below with the
// game folder in RUVO_HOSTILE_SCRIPT_GAME; skipped otherwise. Its address space is bounded
// (where no sanitizer needs a large one), so that a script that grows without bound ends the
// child instead of exhausting the machine.
TEST(HostileScriptChild, DISABLED_RunsThePlayer) {
    const char* folder = std::getenv(kGameVariable);
    if (folder == nullptr) GTEST_SKIP() << "run by HostileScript tests only";
    if (!ruvo_test::kSanitizedBuild) {
        const rlimit bound{rlim_t{3} << 30, rlim_t{3} << 30};
        setrlimit(RLIMIT_AS, &bound);
    }
    SetProcessExitHook(&ExitAtOnce);
    ExitAtOnce(RunPlayer({folder}));
}

// The player's standard error goes to `errors`; no proxy of the environment is used.
pid_t StartPlayer(const std::string& folder, const std::string& errors) {
    return ruvo_test::StartChildTest(
        "HostileScriptChild.DISABLED_RunsThePlayer", errors, {std::string(kGameVariable).append("=").append(folder)},
        [](const std::string& name) {
            return name == kGameVariable || name.find("proxy") != std::string::npos ||
                   name.find("PROXY") != std::string::npos;
        });
}

// A player in a child process on a game folder; killed when the test leaves it running.
class Player {
public:
    explicit Player(const ruvo_test::ScratchFolder& game)
        : game_(game), errors_(game.Path() + "/stderr.txt"), pid_(StartPlayer(game.Path(), errors_)) {}
    ~Player() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }

    // Waits (up to `limit`, a bound for a busy machine) until done() holds; false when the
    // child ended first or the bound passed.
    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (Ended() || std::chrono::steady_clock::now() > end) return done();
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // SIGTERM, then the child's exit status once it ended (nullopt when it did not within
    // `limit`; it is killed then).
    std::optional<int> Terminate(std::chrono::seconds limit) {
        if (!Ended()) kill(pid_, SIGTERM);
        WaitFor([this] { return Ended(); }, limit);
        if (!Ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return std::nullopt;
        }
        return status_;
    }
    std::string Errors() const { return game_.Read("stderr.txt"); }
    std::string ErrorLog() const { return game_.Read("Game_ErrorLog.txt"); }

private:
    bool Ended() {
        if (status_) return true;
        int raw = 0;
        if (pid_ > 0 && waitpid(pid_, &raw, WNOHANG) == pid_) status_ = raw;
        return status_.has_value();
    }

    const ruvo_test::ScratchFolder& game_;
    std::string errors_;
    pid_t pid_;
    std::optional<int> status_;
};

bool ExitedInOrder(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string Describe(const std::optional<int>& status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

// ---- Commands ----

constexpr int32_t kString = 3000000;

// String variable n := text (its codes expanded).
EventCommand SetText(int32_t n, const std::string& text, uint8_t indent = 0) {
    return MakeCommand(kCmdStringOperation, {kString + n, 0x000}, {text}, indent);
}
// String variable n += string variable m.
EventCommand AppendString(int32_t n, int32_t m, uint8_t indent = 0) {
    return MakeCommand(kCmdStringOperation, {kString + n, 0x101, kString + m}, {}, indent);
}
// String variable n := string variable m.
EventCommand CopyString(int32_t n, int32_t m, uint8_t indent = 0) {
    return MakeCommand(kCmdStringOperation, {kString + n, 0x001, kString + m}, {}, indent);
}
// Writes string variable n into the file `name` of the game folder.
EventCommand WriteFile(int32_t n, const std::string& name, uint8_t indent = 0) {
    return MakeCommand(kCmdStringOperation, {kString + n, 0x600}, {name}, indent);
}
EventCommand Loop(int32_t passes) { return MakeCommand(kCmdLoopCount, {passes}); }
EventCommand LoopEnd() { return MakeCommand(kCmdLoopEnd); }
// The opening event's own self variable 0 (its start condition is that it is 0) := value. The
// sample game's databases give the normal variables no room.
constexpr int32_t kOpeningSelf0 = 15000000;
EventCommand SetV0(int32_t value) { return MakeCommand(kCmdVariableOperation, {kOpeningSelf0, value, 0, 0}); }

// The game: the opening event runs once at the start (auto-run while variable 0 is 0); a
// parallel event, when given, runs every frame.
void PutGame(const ruvo_test::ScratchFolder& game, std::vector<EventCommand> opening,
             std::vector<EventCommand> parallel = {}) {
    ASSERT_TRUE(ruvo_test::WriteSampleGame(game.Path()));
    game.Put("Game.ini", "[DEFAULT]\r\nStart=0\nProxy=NO\n");
    CommonEvent first = ruvo_test::MakeCommonEvent(0, "Opening");
    first.trigger = 0x21;
    first.conditionVar = kOpeningSelf0;
    first.conditionValue = 0;
    opening.insert(opening.begin(), SetV0(1));
    opening.push_back(MakeCommand(kEndMarker));
    first.commands = std::move(opening);
    std::vector<CommonEvent> events = {first};
    if (!parallel.empty()) {
        CommonEvent every = ruvo_test::MakeCommonEvent(1, "EveryFrame");
        every.trigger = 3;
        parallel.push_back(MakeCommand(kEndMarker));
        every.commands = std::move(parallel);
        events.push_back(every);
    }
    const std::vector<uint8_t> bytes = ruvo_test::WriteCommonEventDat(events);
    game.Put("Data/BasicData/CommonEvent.dat", std::string(bytes.begin(), bytes.end()));
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether a text holds the report of the per-frame command cap, in either language.
bool MentionsTheCommandCap(const std::string& text) {
    return Holds(text, "500万回") || Holds(text, "5 000 000");
}

// ---- Tests ----

TEST(HostileScript, AStringDoubledWithoutBoundIsReportedAtTheLimitAndSigtermEndsThePlayer) {
    // Forty doublings of one byte within one frame: without a limit a terabyte.
    ruvo_test::ScratchFolder game;
    PutGame(game, {SetText(1, "a"), Loop(40), AppendString(1, 1, 1), LoopEnd(), SetText(2, "on"),
                   WriteFile(2, "after.txt")});
    Player player(game);
    ASSERT_TRUE(player.Started());
    const std::string limit = std::to_string(kMaxScriptTextBytes);
    // The report waits over the screen: the player is alive and still hears its window.
    EXPECT_TRUE(player.WaitFor([&] { return Holds(player.ErrorLog(), limit); }, 120s))
        << "error log:\n" << player.ErrorLog() << "\nstandard error:\n" << player.Errors();
    const std::optional<int> status = player.Terminate(20s);
    EXPECT_TRUE(ExitedInOrder(status)) << Describe(status) << "; standard error:\n" << player.Errors();
}

TEST(HostileScript, SigtermEndsAFrameThatRunsLong) {
    // A megabyte copied over and over within one frame, below the frame's command cap (999,999
    // passes, the most a literal count gives): the frame would take minutes.
    ruvo_test::ScratchFolder game;
    PutGame(game, {SetText(1, "a"), Loop(20), AppendString(1, 1, 1), LoopEnd(), SetText(2, "yes"),
                   WriteFile(2, "started.txt"), Loop(999999), CopyString(3, 1, 1), LoopEnd()});
    Player player(game);
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitFor([&] { return game.Read("started.txt") == "yes"; }, 120s))
        << "standard error:\n" << player.Errors();
    const std::optional<int> status = player.Terminate(20s);
    EXPECT_TRUE(ExitedInOrder(status)) << Describe(status) << "; standard error:\n" << player.Errors();
    // A stop is no runaway list.
    EXPECT_FALSE(MentionsTheCommandCap(player.ErrorLog() + player.Errors())) << player.ErrorLog() << player.Errors();
}

int ReadCount(const ruvo_test::ScratchFolder& game, const std::string& name) {
    return std::atoi(game.Read(name).c_str());
}

TEST(HostileScript, FramesGoOnWhileADownloadWaitsForItsAnswer) {
    // The server holds its answer until the test has seen the frames go on.
    ruvo_test::HeldBackHttpServer server;
    ASSERT_TRUE(server.Started());

    // The opening event waits for the download into string variable 5 (memory only, with the
    // wait bit), then writes what came; every frame the frame count goes into a file.
    ruvo_test::ScratchFolder game;
    PutGame(game,
            {MakeCommand(kCmdOpenUrl, {3, kString + 5, 0}, {server.Url("/late.txt"), "", ""}), WriteFile(5, "answer.txt")},
            {SetText(4, "\\sys[28]"), WriteFile(4, "frames.txt")});
    Player player(game);
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(player.WaitFor([&] { return server.Asked() && ReadCount(game, "frames.txt") > 0; }, 120s))
        << "standard error:\n" << player.Errors();
    const int atRequest = ReadCount(game, "frames.txt");
    EXPECT_TRUE(player.WaitFor([&] { return ReadCount(game, "frames.txt") >= atRequest + 30; }, 60s))
        << "frames at the request " << atRequest << ", now " << ReadCount(game, "frames.txt");
    server.Release();
    EXPECT_TRUE(player.WaitFor([&] { return game.Read("answer.txt") == "late"; }, 60s))
        << "standard error:\n" << player.Errors();
    const std::optional<int> status = player.Terminate(20s);
    EXPECT_TRUE(ExitedInOrder(status)) << Describe(status) << "; standard error:\n" << player.Errors();
    EXPECT_EQ(player.ErrorLog(), "<missing>");
}

}  // namespace
