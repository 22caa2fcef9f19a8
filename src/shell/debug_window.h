#pragma once
// The debug window (of test play, or asked for on the command line) and the main window's hook.
//
// The debug window shows the tail of the debug log (`DebugLogText`, common/globals.h): the
// errors of the error reporter, the texts of the debug-text command and of the variable watch,
// and the replay checks. Its button "ログ保存" saves the whole log as "DebugLog.txt" in the game
// folder and opens it in the desktop's default program.
//
// On this platform the window is a second window of the kit (platform/render/tool_window.h)
// drawn by the software renderer: the log text, the hint " F3:デバッグウィンドウ切換" and the
// button. Its client size follows the user's resizing and is kept in `DebugWindow_Width` and
// `DebugWindow_Height` (common/globals.h, -1 while unset), which shutdown writes to Game.ini.
// Under a video driver without windows it exists without being shown, so its text can still be
// read (DebugWindowText).
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/globals.h"
#include "platform/render/window.h"

// `DebugLogChanged` and `DebugWindowOpen`, which every layer that writes to the log reads, are
// in common/globals.h.
// 1 after the main window was maximised, 0 after it was restored (the function keys read it).
inline uint8_t WindowMaximized = 0;

// The debug window shows this many UTF-16 units of the log's end.
inline constexpr size_t kDebugLogTailUnits = 2000;
// The file the log is saved to, in the game folder.
inline constexpr std::string_view kDebugLogFileName = "DebugLog.txt";
// The window's smallest size in pixels.
inline constexpr int kDebugWindowMinWidth = 100;
inline constexpr int kDebugWindowMinHeight = 150;

// The last kDebugLogTailUnits units of the log (all of it when shorter); it may begin in the
// middle of a line.
std::u16string DebugLogTail(const std::u16string& log);

// Opens the debug window beside the main window (right of it, within the display) at the size
// kept in Game.ini, empties the debug log and marks it changed. Nothing when it is open.
void CreateDebugWindow();
// Closes the debug window; `DebugWindowOpen` 0. Nothing when it is closed.
void DestroyDebugWindow();
// Shows the log's tail in the open window; `DebugLogChanged` 0 in every case.
void RefreshDebugWindow();
// The text the debug window shows ("" while it is closed).
const std::u16string& DebugWindowText();

// The window's new client size (the user resized it): the size kept for Game.ini follows.
void DebugWindowResized(int clientWidth, int clientHeight);
// What the window's button does: the game keeps running while the log is saved.
void PressDebugLogSaveButton();
// Once per frame from the frame loop's message pump: takes the window's close box, button and
// resizes.
void PollDebugWindow();

// Writes the whole debug log to "DebugLog.txt" in the game folder (UTF-8, CR LF line ends,
// through a temporary file, so an old copy is never left half-written), opens it in the default
// program and tells the player through the error reporter that it was saved. When the file
// cannot be written the "cannot write" box is shown and nothing is opened or announced. True
// when written.
bool SaveDebugLog();

// How SaveDebugLog opens the file; tests replace it. Takes the host path as one argument.
using OpenFileFunction = bool (*)(std::string_view path);
inline OpenFileFunction OpenSavedDebugLog = nullptr;  // nullptr: kit::OpenWithDefaultProgram

// The hook of the main window (kit::SetHookWinProc): keeps `WindowMaximized`, and turns the
// window's close request into the shutdown unless one is running. Always 0.
int MainWindowHook(kit::WindowMessage message);

// The kit tool window that shows the debug window, 0 while closed.
int DebugToolWindow();

// Forgets the window and its state, as in a fresh process. For tests.
void ResetDebugWindowForTest();
