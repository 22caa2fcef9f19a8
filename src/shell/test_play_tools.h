#pragma once
// Stand-ins of the test-play tools until they are built: the function keys, the title line
// and the debug window. The calls log their name (common/frame_call_log.h).
#include <string>

#include "common/frame_call_log.h"

class EventInterpreter;

// The function keys of the frame; modal: called from a tool's own screen.
inline void HandleHotKeys(bool modal) {
    (void)modal;
    LogFrameCall("HandleHotKeys");
}
// The window title with the FPS line; drawFactor is the frame-skip level's share of frames.
inline void UpdateTitleAndFps(float drawFactor) {
    (void)drawFactor;
    LogFrameCall("UpdateTitleAndFps");
}
// Shows the debug log in the debug window when it changed.
inline void RefreshDebugWindow() { LogFrameCall("RefreshDebugWindow"); }
// Closes the debug window when it is open.
inline void DestroyDebugWindow() { LogFrameCall("DestroyDebugWindow"); }

// Set when the debug log changed; the frame then refreshes the debug window.
inline uint8_t DebugLogChanged = 0;

// 1 while the debug window is open.
inline uint8_t DebugWindowOpen = 0;
// 1 while the main window is maximized.
inline uint8_t WindowMaximized = 0;
// The call path of an interpreter, one "\r\n"-ended line per call (stand-in: none).
inline std::string CallStackText(const EventInterpreter* interpreter, bool outerFirst) {
    (void)interpreter;
    (void)outerFirst;
    return std::string();
}
