#pragma once
// Kit-internal: the SDL side of the main window (window_sdl.cpp). window.cpp keeps the
// settings and decides; these functions carry the decisions out. Engine code uses window.h.
//
// Main thread only. Every function is harmless without a window (it does nothing or answers
// "unknown").
#include <optional>
#include <string>

#include "platform/render/surface.h"
#include "platform/render/window.h"

namespace kit {

struct WindowPoint {
    int x;
    int y;
};

// What the window is to look like.
struct WindowLook {
    ScreenSize game{640, 480};
    int windowWidth = 640;  // client size in window coordinates while windowed
    int windowHeight = 480;
    bool windowed = true;
    bool resizable = false;
    bool framed = true;
    bool linearScaling = false;
    bool softwareRenderer = false;
    int display = 0;  // a valid display index
    std::optional<WindowPoint> position;  // top-left corner; centred on the display without
    std::string title;
    bool cursorVisible = true;
};

// Starts SDL's video subsystem when nothing has yet; false when it cannot start.
bool StartVideo();
// Ends the video subsystem if StartVideo started it.
void StopVideo();

int NativeDisplayCount();                                 // 0 when video cannot start
std::optional<int> NativeDisplayUnderCursor();            // the display holding the cursor
int NativeDesktopBitsPerPixel(int display);               // 0 when unknown
std::optional<ScreenSize> NativeUsableArea(int display);  // nullopt when unknown

// Opens the window (and, when it can, a renderer). False when no window can be made.
bool OpenNativeWindow(const WindowLook& look);
void CloseNativeWindow();
bool NativeWindowOpen();
int NativeWindowId();  // 0 without a window

// Full screen or windowed at the look's size; false when the switch failed.
bool ApplyNativeScreenMode(const WindowLook& look);
// The client size while windowed (not full screen, not maximised).
void ResizeNativeWindow(int width, int height);
void SetNativeWindowFrame(bool framed);
void SetNativeWindowResizable(bool resizable);
void SetNativeWindowTitle(const std::string& title);
void SetNativeWindowIcon(const Image& icon);
void SetNativeScaling(bool linear);
// Confines the pointer to the client area's top-left `area` (window pixels); nullopt frees it.
void SetNativeMouseConfinement(const std::optional<ScreenSize>& area);
void SetNativeCursorVisible(bool visible);
void MaximizeNativeWindow();
void RestoreNativeWindow();
void MoveNativeWindow(int x, int y);
std::optional<WindowPoint> NativeWindowPosition();
std::optional<ScreenSize> NativeWindowSize();      // client size, window coordinates

// Shows the frame scaled into the window (FitFrame), black around it. `unchanged`: the pixels
// are those of the frame shown before, which the window's texture still holds where it lives.
void PresentNativeFrame(const Surface& frame, bool unchanged);

// What the SDL event listener reports to window.cpp.
enum class WindowEventKind { kFocusGained, kFocusLost, kResized, kMaximized, kRestored, kClose, kQuit };
void HandleWindowEvent(WindowEventKind kind);

}  // namespace kit
