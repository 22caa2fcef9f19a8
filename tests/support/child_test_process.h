#pragma once
// Runs one of this test binary's own (disabled) tests in a child process, for tests of the whole
// player: the child test reads its game folder and options from environment variables and runs
// the player; the parent waits for the condition it checks, with a bound for a busy machine.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ruvo_test {

// Starts this binary running only the test `childTest` (a full "Suite.DISABLED_Name"). The
// child's environment is this process's, less the variables `drop` says to leave out, plus
// `set` ("NAME=value" entries). Its standard output is discarded, its standard error written to
// the file `errors`. `stackLimit`, when not 0, is the child's RLIMIT_STACK. -1 when it cannot
// be started.
inline pid_t StartChildTest(const std::string& childTest, const std::string& errors,
                            const std::vector<std::string>& set,
                            const std::function<bool(const std::string& name)>& drop,
                            rlim_t stackLimit = 0) {
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!drop(entry.substr(0, entry.find('=')))) variables.push_back(entry);
    }
    variables.insert(variables.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + childTest;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);  // gtest's lines
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The limit is lowered in this process for the spawn only: the child starts with it.
    rlimit saved{};
    getrlimit(RLIMIT_STACK, &saved);
    if (stackLimit != 0) {
        rlimit lowered = saved;
        lowered.rlim_cur = stackLimit;
        setrlimit(RLIMIT_STACK, &lowered);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    if (stackLimit != 0) setrlimit(RLIMIT_STACK, &saved);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The child's status once it ended by itself within `limit`; nullopt (and the child killed)
// when it did not.
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

}  // namespace ruvo_test
