#pragma once
// The error reporter of play: the real `ReportError` (common/report_error.h), installed with
// InstallErrorReporter at start-up. A report, unless the game is between runs (`RunMode` 0 or
// below) or a reload is pending, strips the game folder from its three lines, appends them with
// a separator line to the error log, draws them in a box over the game screen, adds them with
// the running event's location to the debug log, keeps them as `LastErrorText` and waits for
// the confirm key or a click in its own poll loop. A window that is closing stops the game
// instead (`RunMode` -1).
//
// A report made between runs is held instead (and written to standard error): should the start
// be refused, ShowHeldErrorReports puts it in a message box and the error log on the way out;
// once a run has started, DropHeldErrorReports forgets it.
//
// Main thread only. A report may come again from inside the wait (the function keys).
#include <string>

// Sets the kit's default font for the error box and the test-play tools at scale k: the
// catalogue's face for "Meiryo", size 11 x k (cut), anti-aliased, thickness 5 at k 1.0, else 8.
void SetUpErrorFont(double k);

// The reporter itself, as installed behind ReportError.
void ShowErrorReport(bool flushSaveSlots, const std::string& line1, const std::string& line2,
                     const std::string& line3);

// Installs ShowErrorReport behind ReportError.
void InstallErrorReporter();

// Shows the held reports in one message box (caption "エラー"), appends them to the error log
// and forgets them; nothing without any. The entry point makes it the notice of a failing exit
// (common/process_exit.h).
void ShowHeldErrorReports();
// Also stops the echo of message boxes (platform/system/message_box.h) that the entry point
// keeps on while the game starts.
void DropHeldErrorReports();

// Whether this start has deleted the error log of the run before (start-up sets it).
extern bool ErrorLogRenewed;
// The failure notice of the entry point: a refused start also leaves its reason in the error
// log. The log of the run before is deleted first when this start had not reached that step;
// then each box echoed since the start (its lines through WithoutGameFolder, and the separator)
// is appended, and the held reports are shown (ShowHeldErrorReports).
void ReportRefusedStart();

// The line with everything up to and including the first occurrence of the game folder
// removed, compared without regard to ASCII letter case; unchanged without it (or with an
// empty folder).
std::string StripGameFolder(const std::string& line, const std::string& gameFolder);

// The line with the game folder left out where it starts a path (at the line's start, or after
// a character that cannot be part of a path, such as a blank), compared without regard to ASCII
// letter case: each path then reads relative to the game folder and the sentence around it stays
// whole. A line that begins with such a path also loses the blanks before it. Unchanged with
// an empty folder.
std::string WithoutGameFolder(const std::string& line, const std::string& gameFolder);
