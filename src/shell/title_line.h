#pragma once
// The window's title line and the call-stack text.
//
// UpdateTitleAndFps runs once per drawn frame at the end of the drawing. It counts the drawn
// frames per second (`DrawRate` of the system state), keeps the window title (the game's title
// from its template, or, after F8, the FPS line; in test play a detail line with the frame
// times), draws the replay clock during replay playback, and in test play, while F8 is held,
// a page of debug data over the frame. The plain title is set only when the mode changes and
// the FPS line only when one of its values changes.
//
// `InfoDisplayMode` of the run state: 0 plain title, 1 FPS line, -10 a request to set the plain
// title again, -11 the screenshot notice's request in test play.
//
// Main thread only.
#include <cstdint>
#include <string>

class EventInterpreter;

// The frame's title line. drawFactor (the frame-skip level's share of drawn frames) is not read.
void UpdateTitleAndFps(float drawFactor);

// The plain title: Game.dat string 12 (or the catalogue's template) with "<TITLE>", "<TITLE_PLUS>"
// and "<SOFT>" filled in; the system state's `TitleBarText` instead when it is not empty.
std::string PlainTitleText();
// The FPS line outside test play for the drawn and loop rates and the frame-skip level.
std::string FpsTitleText(int drawRate, int loopRate, int frameSkipLevel);
// The replay clock for a number of played frames (60 a second): "hh:mm:ss".
std::string ReplayClockText(int32_t frames);

// The chain of interpreters that call each other, one line per interpreter:
// "Ev<event> Common<common> line<index>", each part only when the interpreter has it, the index
// less 1 while the interpreter waits for a called child. innerFirst: from `interpreter` outward
// through the callers, joined by " <- \r\n"; otherwise from the outermost caller inward through
// each level's running child, joined by " -> \r\n". "" for a null interpreter.
std::string CallStackText(const EventInterpreter* interpreter, bool innerFirst);

// Forgets the counters, as in a fresh process. For tests.
void ResetTitleLineForTest();
