#pragma once
// Running the player's body on a thread with a large stack of its own, so that how deep the
// game's scripts may call is bounded by the player's own call limits, never by the user's
// stack limit (`ulimit -s`), which sizes only the process's first thread.
//
// The calling thread does nothing but wait, so one thread still does everything (the window,
// its events, the sound device, the message boxes). The stop signals (SIGINT, SIGTERM) are
// held off the waiting thread while the body runs, so that they reach the body's thread as
// they reached the first thread before.
#include <cstddef>
#include <functional>

namespace kit {

// The stack of the body's thread.
inline constexpr size_t kLargeStackBytes = size_t{64} << 20;

// Runs `body` on a new thread with a stack of `stackBytes` and returns its result once it has
// ended. When no such thread can be made, `body` runs on the calling thread.
int RunWithLargeStack(const std::function<int()>& body, size_t stackBytes = kLargeStackBytes);

}  // namespace kit
