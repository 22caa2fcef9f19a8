#pragma once
// A tool window: a small second window beside the main window that shows a block of text, a
// hint line and one push button, drawn by the software renderer with the kit's default font
// face. The player's debug window is one.
//
// The window is resizable (not below its minimum size); the text fills it but for a strip of
// 45 pixels at the bottom that holds the hint (left) and the button (right). The text shows its
// last lines when it is longer than the window (the view follows the end, as a log's does).
//
// Under a video driver without windows (offscreen, dummy), or before the main window opened,
// the tool window exists without being shown: its text, size and events work alike, so tests
// can read and drive it.
//
// Handles are int, 1 or more, never reused; 0 and -1 and closed handles are harmless no-ops.
// Main thread only; events arrive through ProcessMessage (event_pump.h).
#include <string>
#include <string_view>

namespace kit {

struct ToolWindowLayout {
    std::string title;        // UTF-8
    std::string hint;         // the line beside the button
    std::string buttonLabel;  // the button's label
    int x = 0, y = 0;         // the top-left corner on the desktop
    int width = 264, height = 590;  // client size in pixels
    int minWidth = 100, minHeight = 150;
};
// Opens a tool window; its handle, or -1 when the layout's size is below 1.
int OpenToolWindow(const ToolWindowLayout& layout);
// Closes it. 0, or -1 for an unknown handle.
int CloseToolWindow(int handle);
// Whether the handle names an open tool window.
bool ToolWindowOpen(int handle);

// The shown text (UTF-8, "\r\n" or "\n" line ends); redrawn at once. 0, or -1.
int SetToolWindowText(int handle, std::string_view text);
// The text as last set; "" for an unknown handle.
std::string GetToolWindowText(int handle);
// The title it was opened with; "" for an unknown handle.
std::string GetToolWindowTitle(int handle);
// The client size; 0, or -1 (outputs untouched). Either pointer may be null.
int GetToolWindowSize(int handle, int* width, int* height);

// What the user did since the last call.
struct ToolWindowEvents {
    bool closeRequested = false;  // the window's close box
    bool buttonPressed = false;   // the push button was clicked
    bool resized = false;         // the client size changed (GetToolWindowSize)
};
ToolWindowEvents TakeToolWindowEvents(int handle);

// Test hooks: act as the user would on the window.
void PressToolWindowButtonForTest(int handle);
void RequestToolWindowCloseForTest(int handle);
// Resizes as the user's dragging would: held to the minimum size; reports a resize.
void ResizeToolWindowForTest(int handle, int width, int height);

}  // namespace kit
