/*
 * Keeps the exit hook and the failure notice in atomics, swapped by exchange so each setter hands
 * back its predecessor; EndProcess runs the notice only for a nonzero status, then the hook.
 */
#include "common/process_exit.h"

#include <atomic>
#include <cstdlib>

namespace {

void ExitProcess(int exitCode) { std::exit(exitCode); }

std::atomic<ProcessExitHook> gExitHook{&ExitProcess};
std::atomic<FailureNotice> gFailureNotice{nullptr};

}  // namespace

void EndProcess(int exitCode) {
    if (exitCode != 0) {
        if (const FailureNotice notice = gFailureNotice.load()) notice();
    }
    gExitHook.load()(exitCode);
}

FailureNotice SetFailureNotice(FailureNotice notice) { return gFailureNotice.exchange(notice); }

ProcessExitHook SetProcessExitHook(ProcessExitHook hook) {
    return gExitHook.exchange(hook == nullptr ? &ExitProcess : hook);
}
