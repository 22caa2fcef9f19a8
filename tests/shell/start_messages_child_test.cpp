// What a person meets at the terminal when the player cannot start or must run without
// something: the real player in a process of its own, with an environment set by the test
// (no display, a folder that is missing, a file, empty or unreadable, a read-only folder, no
// audio device, a data file set aside as damaged at the start before).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/common_event_writer.h"
#include "support/sample_game_writer.h"
#include "support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The lines of the error log, which ends each with CR LF.
std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    return lines;
}

// The environment of a user at an English terminal with a (stand-in) display and sound.
std::vector<std::string> BaseEnvironment() {
    return {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LC_ALL=C", "SDL_VIDEODRIVER=dummy",
            "SDL_AUDIODRIVER=dummy"};
}

std::vector<std::string> Without(std::vector<std::string> env, const std::string& name) {
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    return env;
}

std::vector<std::string> With(std::vector<std::string> env, const std::string& name, const std::string& value) {
    env = Without(std::move(env), name);
    env.push_back(name + "=" + value);
    return env;
}

struct PlayerRun {
    bool exited = false;  // ended by itself (or by the stop the test sent), with `status`
    int status = -1;
    std::string out;
    std::string err;
};

struct Start {
    std::vector<std::string> arguments;
    std::vector<std::string> environment = BaseEnvironment();
    // Run as the unprivileged user "nobody" when the tests run as root, who may read and
    // write every folder whatever its permissions.
    bool unprivileged = false;
    // Once standard error holds this, the player is sent SIGTERM (as closing its window).
    std::string stopAfter;
};

bool RunningAsRoot() { return geteuid() == 0; }

// A folder the unprivileged user can reach: the scratch folder is made for root alone.
void OpenToEveryone(const std::string& path) {
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// A copy of the player that the unprivileged user can run: the build may lie under a folder
// only root may enter (a checkout in /root). The player links no library of the build, so the
// executable alone is enough.
class PlayerCopy {
public:
    PlayerCopy() {
        OpenToEveryone(folder_.Path());
        std::error_code error;
        std::filesystem::copy_file(RUVO_PLAYER_PATH, Path(), error);
        EXPECT_FALSE(error) << error.message();
        ::chmod(Path().c_str(), 0755);
    }
    std::string Path() const { return folder_ / "ruvo-player"; }
    const std::string& Folder() const { return folder_.Path(); }

private:
    ruvo_test::ScratchFolder folder_;
};

// Runs the player and waits (within a generous bound, for a busy machine) for its end.
PlayerRun RunPlayerProcess(const Start& start, const std::string& scratch) {
    const std::string outPath = scratch + "/player-stdout.txt";
    const std::string errPath = scratch + "/player-stderr.txt";
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool drop = start.unprivileged && RunningAsRoot();
    std::optional<PlayerCopy> copy;
    if (drop) copy.emplace();
    std::vector<std::string> argv = {copy ? copy->Path() : std::string(RUVO_PLAYER_PATH)};
    argv.insert(argv.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envCopy = start.environment;
    std::vector<char*> env;
    for (std::string& e : envCopy) env.push_back(e.data());
    env.push_back(nullptr);
    // The unprivileged player starts in its copy's folder, which it can reach wherever the
    // tests run from.
    const std::string startFolder = copy ? copy->Folder() : std::string();

    PlayerRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        if (drop && (::chdir(startFolder.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 ||
                     ::setuid(kNobody) != 0)) {
            _exit(126);
        }
        ::execve(args[0], args.data(), env.data());
        _exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    if (pid < 0) return run;
    const auto end = std::chrono::steady_clock::now() + 120s;
    bool stopSent = false;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.out = ReadFile(outPath);
            run.err = ReadFile(errPath);
            return run;  // not `exited`: the test fails on it
        }
        if (!stopSent && !start.stopAfter.empty() && ReadFile(errPath).find(start.stopAfter) != std::string::npos) {
            ::kill(pid, SIGTERM);
            stopSent = true;
        }
        std::this_thread::sleep_for(20ms);
    }
    run.exited = WIFEXITED(status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

TEST(StartMessages, WithoutADisplayThePlayerRefusesBeforeWritingAnything) {
    ruvo_test::ScratchFolder game;
    ASSERT_TRUE(ruvo_test::WritePlayableSampleGame(game.Path()));
    Start start;
    start.arguments = {game.Path()};
    start.environment = Without(Without(Without(BaseEnvironment(), "SDL_VIDEODRIVER"), "DISPLAY"), "WAYLAND_DISPLAY");
    const PlayerRun run = RunPlayerProcess(start, game.Path());
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no display found"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << run.err;
    for (const char* name : {"Game.ini", "Game_ErrorLog.txt", "Save"}) {
        EXPECT_FALSE(std::filesystem::exists(game / name)) << name;
    }
    // An empty display variable names no display either.
    start.environment = With(start.environment, "DISPLAY", "");
    const PlayerRun empty = RunPlayerProcess(start, game.Path());
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("no display found"), std::string::npos) << empty.err;
}

// The refusal keeps its box text (the folder with Data/), adds the cause, and is written to
// standard error and, where the folder takes it, to the error log.
TEST(StartMessages, AFolderWithoutAGameIsRefusedWithItsCause) {
    ruvo_test::ScratchFolder scratch;
    OpenToEveryone(scratch.Path());
    scratch.Put("a-file", "not a game");
    scratch.MakeFolder("empty");
    scratch.MakeFolder("locked");
    ::chmod((scratch / "locked").c_str(), 0);
    scratch.Put("log-kept/Game_ErrorLog.txt", "an error of the run before\r\n");
    struct Case {
        const char* name;
        std::string folder;
        std::string cause;
        bool unprivileged;
        bool logWritten;
    };
    const Case kCases[] = {
        {"missing", scratch / "missing", "The folder " + (scratch / "missing") + " does not exist.", false, false},
        {"a file", scratch / "a-file", (scratch / "a-file") + " is a file, not a folder.", false, false},
        {"empty", scratch / "empty",
         "The folder " + (scratch / "empty") + " holds neither a Data/ folder nor the data archive Data.ruvo.", false,
         true},
        {"unreadable", scratch / "locked", "The folder " + (scratch / "locked") + " cannot be read (permission denied).",
         true, false},
        {"old log", scratch / "log-kept", "holds neither a Data/ folder", false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Start start;
        start.arguments = {c.folder};
        start.unprivileged = c.unprivileged;
        const PlayerRun run = RunPlayerProcess(start, scratch.Path());
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("The following game data folder could not be found"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.folder + "/Data/"), std::string::npos) << run.err;
        EXPECT_EQ(Count(run.err, c.cause), 1u) << run.err;
        EXPECT_NE(run.err.find("Usage: ruvo-player"), std::string::npos) << run.err;
        const std::string log = ReadFile(c.folder + "/Game_ErrorLog.txt");
        if (c.logWritten) {
            // Written anew: only this start's refusal, the game folder left out of its lines.
            EXPECT_NE(log.find("The following game data folder could not be found"), std::string::npos) << log;
            EXPECT_NE(log.find("\r\nData/\r\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("the run before"), std::string::npos) << log;
            EXPECT_NE(log.find("--------------------\r\n"), std::string::npos) << log;
        }
        EXPECT_FALSE(std::filesystem::exists(c.folder + "/Game.ini"));
    }
}

// A damaged CommonEvent.dat is set aside at the first start; the second start names the file
// that is missing and tells where the damaged one went, on the terminal and in the log.
TEST(StartMessages, TheStartAfterADamagedFileNamesItAndTheCopySetAside) {
    ruvo_test::ScratchFolder game;
    ASSERT_TRUE(ruvo_test::WritePlayableSampleGame(game.Path()));
    ruvo_test::CommonEventDatOptions tampered;
    tampered.wrap.form = DataFileForm::kScrambled;
    tampered.wrap.seeds = {1, 2, 3};
    tampered.wrap.correctSum = false;
    const std::vector<uint8_t> file =
        ruvo_test::WriteCommonEventDat({ruvo_test::MakeCommonEvent(0, "first")}, tampered);
    game.Put("Data/BasicData/CommonEvent.dat", std::string(file.begin(), file.end()));
    Start start;
    start.arguments = {game.Path()};
    const PlayerRun first = RunPlayerProcess(start, game.Path());
    ASSERT_TRUE(first.exited) << first.err;
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find("CommonEvent.dat may be corrupted"), std::string::npos) << first.err;
    ASSERT_TRUE(std::filesystem::exists(game / "Data/BasicData/CommonEvent.dat.broken"));

    const PlayerRun second = RunPlayerProcess(start, game.Path());
    ASSERT_TRUE(second.exited) << second.err;
    EXPECT_EQ(second.status, 1);
    const std::string path = game / "Data/BasicData/CommonEvent.dat";
    const std::vector<std::string> told = {"Failed to read Common event deta.", "The file " + path + " is missing.",
                                           "set aside as " + path + ".broken", "Put the game's original file back"};
    for (const std::string& part : told) EXPECT_EQ(Count(second.err, part), 1u) << part << "\n" << second.err;
    // The log names the files within the game folder, in whole sentences.
    const std::string log = ReadFile(game / "Game_ErrorLog.txt");
    const std::vector<std::string> lines = LogLines(log);
    const std::vector<std::string> logged = {
        "Failed to read Common event deta.", "The file Data/BasicData/CommonEvent.dat is missing.",
        "It was found damaged at an earlier start and set aside as Data/BasicData/CommonEvent.dat.broken.",
        "Put the game's original file back as Data/BasicData/CommonEvent.dat to play on."};
    for (const std::string& line : logged) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << "\n" << log;
    }
}

// A game installed where the user may not write: the player says once where and what that
// costs, and plays on.
TEST(StartMessages, AReadOnlyGameFolderIsNamedAndThePlayerPlaysOn) {
    ruvo_test::ScratchFolder scratch;
    OpenToEveryone(scratch.Path());
    const std::string folder = scratch / "game";
    ASSERT_TRUE(ruvo_test::WritePlayableSampleGame(folder));
    ::chmod(folder.c_str(), 0555);
    Start start;
    start.arguments = {folder};
    start.unprivileged = true;
    start.stopAfter = "start it from there.";
    const PlayerRun run = RunPlayerProcess(start, scratch.Path());
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;  // stopped as closing the window would
    // Said once, though start-up writes the file twice and the exit once more.
    EXPECT_EQ(Count(run.err, "Cannot write Game.ini in the game folder " + folder + "/"), 1u) << run.err;
    EXPECT_NE(run.err.find("Settings, saves and screenshots cannot be kept in this folder."), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/Game.ini"));
}

TEST(StartMessages, WithoutAnAudioDeviceOneLineSaysThatSoundIsOff) {
    ruvo_test::ScratchFolder game;
    ASSERT_TRUE(ruvo_test::WritePlayableSampleGame(game.Path()));
    // ALSA with a configuration that names no device fails as on a machine without a sound
    // card, and its library would print its search to standard error.
    const std::string noAlsaDevice = game.Path() + "/no-alsa-device.conf";
    std::ofstream(noAlsaDevice).close();
    const struct {
        const char* driver;
        std::vector<std::string> extra;
    } cases[] = {
        {"no-such-driver", {}},
        {"alsa", {"ALSA_CONFIG_PATH=" + noAlsaDevice}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        Start start;
        start.arguments = {game.Path()};
        start.environment = With(BaseEnvironment(), "SDL_AUDIODRIVER", c.driver);
        start.environment.insert(start.environment.end(), c.extra.begin(), c.extra.end());
        start.stopAfter = "no audio device";
        const PlayerRun run = RunPlayerProcess(start, game.Path());
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "no audio device: sound is off\n");
    }
}

}  // namespace
