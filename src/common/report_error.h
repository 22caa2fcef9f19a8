#pragma once
// The error reporter that every subsystem calls for script and data errors found during play,
// declared here so that low code can report; the shell installs the real reporter (the box over
// the game screen, the error log, the debug log) at start-up. Until it has, reports go to
// standard error.
#include <string>

// Reports three UTF-8 lines: the error, a detail or advice, and the event location
// (`EventLocationText`). The caller then carries on with a harmless value.
void ReportError(bool flushSaveSlots, const std::string& line1, const std::string& line2,
                 const std::string& line3);

using ErrorReporter = void (*)(bool flushSaveSlots, const std::string& line1, const std::string& line2,
                               const std::string& line3);

// Installs the reporter; nullptr puts the standard-error one back. Returns the one before.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// The text that names the running event line, for the third line of a report, as the installed
// source words it; empty while none is installed.
std::string EventLocationText();

using EventLocationSource = std::string (*)();

// Installs the source of EventLocationText (the shell's, at start-up); nullptr removes it.
// Returns the one before.
EventLocationSource SetEventLocationSource(EventLocationSource source);
