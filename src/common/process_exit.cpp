#include "common/process_exit.h"

#include <atomic>
#include <cstdlib>

namespace {

void ExitProcess(int exitCode) { std::exit(exitCode); }

std::atomic<ProcessExitHook> gExitHook{&ExitProcess};

}  // namespace

void EndProcess(int exitCode) { gExitHook.load()(exitCode); }

ProcessExitHook SetProcessExitHook(ProcessExitHook hook) {
    return gExitHook.exchange(hook == nullptr ? &ExitProcess : hook);
}
