// POSIX glue of the stop signals.
#include "platform/system/stop_signal.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kit {
namespace {

// What the handler and a guarded child share: one page mapped before any child is forked, so
// that the child's pid reaches the handler and a stop that came first reaches the child.
struct SharedStop {
    std::atomic<int> stop{0};
    std::atomic<pid_t> child{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the handler and the child need lock-free atomics");

SharedStop* shared = nullptr;
std::atomic<bool> guarding{false};  // a child guard lives (read in the child after the fork)
bool installed = false;
bool forkHookAdded = false;
struct sigaction previousInterrupt;
struct sigaction previousTerminate;

// Made once, before the first handler or guard; kept for the process.
SharedStop* Shared() {
    if (shared != nullptr) return shared;
    void* page = ::mmap(nullptr, sizeof(SharedStop), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return nullptr;
    shared = new (page) SharedStop;
    return shared;
}

void OnStopSignal(int) {
    const int savedErrno = errno;
    if (shared != nullptr) {
        // The order matters against the child's own stores (see InChildAfterFork): whichever
        // side stores second sees the other's value.
        shared->stop.store(1);
        const pid_t child = shared->child.load();
        if (child > 0) ::kill(child, SIGTERM);
    }
    errno = savedErrno;
}

void InChildAfterFork() {
    if (!guarding.load() || shared == nullptr) return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    shared->child.store(::getpid());
    if (shared->stop.load() != 0) ::_exit(1);
}

}  // namespace

bool InstallStopSignalHandlers() {
    SharedStop* state = Shared();
    if (state == nullptr) return false;
    state->stop.store(0);
    if (installed) return true;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, &previousInterrupt) != 0) return false;
    if (::sigaction(SIGTERM, &action, &previousTerminate) != 0) {
        ::sigaction(SIGINT, &previousInterrupt, nullptr);
        return false;
    }
    installed = true;
    return true;
}

void RemoveStopSignalHandlers() {
    if (installed) {
        ::sigaction(SIGINT, &previousInterrupt, nullptr);
        ::sigaction(SIGTERM, &previousTerminate, nullptr);
        installed = false;
    }
    if (shared != nullptr) shared->stop.store(0);
}

bool StopRequested() { return shared != nullptr && shared->stop.load() != 0; }

StopSignalChildGuard::StopSignalChildGuard() {
    if (Shared() == nullptr) return;
    if (!forkHookAdded) forkHookAdded = ::pthread_atfork(nullptr, nullptr, &InChildAfterFork) == 0;
    shared->child.store(0);
    guarding.store(true);
}

StopSignalChildGuard::~StopSignalChildGuard() {
    guarding.store(false);
    if (shared != nullptr) shared->child.store(0);
}

}  // namespace kit
