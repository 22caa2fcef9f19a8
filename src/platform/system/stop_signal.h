#pragma once
// Stop signals: SIGINT and SIGTERM ask the player to stop, as closing its window does. While the
// kit's handlers are installed a signal is only noted: the message pump then reports the quit
// (ProcessMessage returns -1), start-up looks between its steps, and a message box on the
// screen is closed, so that shutdown runs in order instead of the process dying with the box
// left behind.
//
// Install and remove on the main thread. Without the handlers the signals keep whatever
// disposition the process had (SDL's own handlers, or the system's default).

namespace kit {

// Installs the handlers for SIGINT and SIGTERM, keeping the ones found for
// RemoveStopSignalHandlers, and forgets an earlier stop. False when they cannot be installed.
// A second call while installed only forgets the stop.
bool InstallStopSignalHandlers();
// Puts back the handlers found by InstallStopSignalHandlers and forgets the stop.
void RemoveStopSignalHandlers();
// True once a stop signal came while the handlers were installed.
bool StopRequested();

class ScopedStopSignalHandlers {
public:
    ScopedStopSignalHandlers() { InstallStopSignalHandlers(); }
    ~ScopedStopSignalHandlers() { RemoveStopSignalHandlers(); }
    ScopedStopSignalHandlers(const ScopedStopSignalHandlers&) = delete;
    ScopedStopSignalHandlers& operator=(const ScopedStopSignalHandlers&) = delete;
};

// Kit-internal, for helpers that the kit's libraries fork (the message box's process): the one
// child process that the calling thread forks while a guard lives ends with a stop signal
// (at once when the stop came first), and answers signals as a plain program does.
class StopSignalChildGuard {
public:
    StopSignalChildGuard();
    ~StopSignalChildGuard();
    StopSignalChildGuard(const StopSignalChildGuard&) = delete;
    StopSignalChildGuard& operator=(const StopSignalChildGuard&) = delete;
};

}  // namespace kit
