#pragma once
// Kit-internal: the SDL side of the tool windows (tool_window_sdl.cpp). tool_window.cpp keeps
// their state and draws their pictures; these functions show them. Engine code uses
// tool_window.h.
//
// Main thread only. Every function is harmless for a window that has no native side.
#include <string>

#include "platform/render/surface.h"

namespace kit {

// What the native window reports to tool_window.cpp.
enum class ToolWindowEventKind { kClose, kResized, kClick };
void HandleToolWindowEvent(int handle, ToolWindowEventKind kind, int x, int y);

// Opens the native window of a tool window; false (the window then has no native side) under
// a video driver without windows or when the main window is not open.
bool OpenNativeToolWindow(int handle, const std::string& title, int x, int y, int width, int height,
                          int minWidth, int minHeight);
void CloseNativeToolWindow(int handle);
// Shows the picture in the native window.
void PresentNativeToolWindow(int handle, const Image& picture);

}  // namespace kit
