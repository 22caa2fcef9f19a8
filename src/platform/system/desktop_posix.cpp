// POSIX glue of the desktop services: programs started with posix_spawn, never a shell.
#include "platform/system/desktop.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files/path_resolver.h"

extern char** environ;

namespace kit {
namespace {

// What a helper program may print before the rest is ignored.
constexpr size_t kMaxOutputBytes = 64 * 1024;

void WaitFor(pid_t pid, int* status) {
    int ignored = 0;
    while (::waitpid(pid, status != nullptr ? status : &ignored, 0) < 0 && errno == EINTR) {
    }
}

// Spawn attributes that give the child default signal handling and no blocked signals,
// whatever the player's threads have set up for themselves.
class SpawnAttributes {
public:
    SpawnAttributes() {
        ::posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        ::posix_spawnattr_setsigdefault(&attr_, &defaults);
        ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

std::vector<char*> ArgumentVector(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs a program found through PATH and returns what it printed on standard output, when it
// exits with status 0.
std::optional<std::string> RunAndRead(std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    FileActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    SpawnAttributes attributes;
    std::vector<char*> argv = ArgumentVector(args);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (output.size() < kMaxOutputBytes) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);  // a child that prints more than that gets SIGPIPE and ends
    int status = 0;
    WaitFor(pid, &status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    std::vector<char> buffer(16 * 1024);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string DocumentsFolder() {
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env != nullptr && env[0] == '/') {
        return AbsolutePath(env, "/");
    }
    const std::string home = HomeFolder();
    // The desktop's answer does not change while the player runs, and saves ask for every
    // path they build: the program runs once per process.
    static const std::optional<std::string> printed = [] {
        std::optional<std::string> out = RunAndRead({"xdg-user-dir", "DOCUMENTS"});
        if (!out) return out;
        while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
        if (out->empty() || out->front() != '/' || out->find('\0') != std::string::npos) return std::optional<std::string>();
        return out;
    }();
    if (printed) {
        const std::string folder = AbsolutePath(*printed, "/");
        if (home.empty() || folder != AbsolutePath(home, "/")) return folder;
    }
    if (home.empty()) return {};
    return AbsolutePath("Documents", AbsolutePath(home, "/"));
}

bool OpenWithDefaultProgram(std::string_view target) {
    if (target.empty() || target.find('\0') != std::string_view::npos) return false;
    std::vector<std::string> args{"xdg-open", std::string(target)};
    std::vector<char*> argv = ArgumentVector(args);
    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    SpawnAttributes attributes;
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ) != 0) {
        return false;
    }
    // A thread of its own waits for the child, so that no zombie is left and the player's
    // other children (or a SIGCHLD handler of a library) are never touched.
    try {
        std::thread([pid] { WaitFor(pid, nullptr); }).detach();
    } catch (const std::system_error&) {
        WaitFor(pid, nullptr);  // no thread to spare: xdg-open returns once it has handed over
    }
    return true;
}

}  // namespace kit
