#pragma once
// The test-play watch of variable writes: every write to a number in the watch list
// (ValWatchList, common/globals.h) goes to the debug log while the debug window is open.
// The debug window (shell/debug_window.h) shows the log. Main thread only.
#include <cstdint>
#include <string>

// Whether writes are traced: the debug window open and a number watched. The store asks only
// in test play.
bool VariableWatchActive();
// The debug-log lines of a write to id, when id is watched: valueText is the value written,
// text whether it went to a string.
void TraceVariableWatch(int32_t id, const std::string& valueText, bool text);
