#pragma once
// The player's documented exits from inside loading (a basic data file whose byte sum fails, a
// database file that cannot be opened) end the process only through EndProcess, after their
// message. Tests and fuzzers install a hook that returns instead; the caller then goes on with
// what it has, so every caller must cope with EndProcess returning.
using ProcessExitHook = void (*)(int exitCode);

void EndProcess(int exitCode);

// Installs the hook and returns the one before; nullptr restores the default (std::exit).
ProcessExitHook SetProcessExitHook(ProcessExitHook hook);

// What a failing exit shows first. The shell installs it so that the cause of a refused start,
// reported while nothing could show it, still reaches the user. EndProcess runs it before the
// hook whenever the status is not 0. Returns the one before; nullptr removes it.
using FailureNotice = void (*)();
FailureNotice SetFailureNotice(FailureNotice notice);
