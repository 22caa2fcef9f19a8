#pragma once
// The kit's main window: the game screen's size, window or full screen, the window's scale,
// title and icon, kit start and end, and showing the finished frame.
//
// The settings calls may come before DxLib_Init (they are kept and applied when the window
// opens) or after it (they change the open window). The game screen is drawn by the software
// renderer; PresentFrame shows it in the window through one streaming texture, scaled by SDL
// (nearest or linear, SetFullScreenScalingMode), never waiting for the display's refresh.
// The picture keeps its aspect: where the window's shape differs (full screen, a maximised or
// hand-sized window) it is centred between black bars.
//
// Results follow the kit: 0 for success, -1 for failure; flags are 0 or 1 (any non-zero
// argument counts as 1). Runs unchanged under SDL's offscreen and dummy video drivers; where
// no renderer can be made, frames are kept (ReadPresentedFrame) but not shown.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/render/surface.h"

namespace kit {

struct ScreenSize {
    int width;
    int height;
};

// Whether the window has somewhere to go: a video driver chosen by the user (SDL_VIDEODRIVER,
// taken as it stands, the offscreen and dummy drivers too), or a display named by DISPLAY or
// WAYLAND_DISPLAY. Without any of them SDL would draw off screen and nobody would see the game.
bool DisplayFound();

// ---- The game screen ------------------------------------------------------------------

// Sets the game screen's size in pixels (640 x 480 until called). colorBitDepth (16 or 32)
// and refreshRate are accepted and kept; frames are always 32-bit. -1 for a size below 1 or
// above kMaxImageSide (image_codec.h); 0 otherwise.
int SetGraphMode(int width, int height, int colorBitDepth, int refreshRate = 60);
// The size set by SetGraphMode.
ScreenSize GetGraphModeSize();

// Shows a frame of the game screen in the window (scaled, letterboxed) and returns without
// waiting for the display. The pixels are copied; their alpha is ignored. Without a window
// (before DxLib_Init, after DxLib_End, or when no renderer exists) nothing is shown, but the
// frame is still kept for ReadPresentedFrame. An empty surface does nothing.
// `version`, when not 0, tells the pixels apart (it changes whenever they do): a frame of the
// same version as the one presented before it is shown again without its pixels being copied.
void PresentFrame(const Surface& frame, uint64_t version = 0);
// A copy of the last frame handed to PresentFrame (empty before the first); for tests that
// render headless and compare or save the picture.
Image ReadPresentedFrame();
// How many frames PresentFrame has taken since the process began (empty surfaces do not count).
int GetPresentedFrameCount();

// ---- Window or full screen --------------------------------------------------------------

// 1 (TRUE): a window of the game size x the extend rate; 0 (FALSE): full screen on the
// chosen display at the desktop's resolution, the picture letterboxed. Before DxLib_Init it
// chooses the mode the window opens in (a window by default); afterwards it switches at once.
// 0, or -1 when the switch failed (the previous mode then stays).
int ChangeWindowMode(int windowed);
// 1 while windowed, 0 while full screen (as last asked for).
int GetWindowModeFlag();
// The full-screen resolution mode that asks for the display's own resolution. Full screen
// always uses the desktop's resolution here, so the call is kept only; 0.
int SetFullScreenResolutionMode2();

inline constexpr int kFullScreenScalingBilinear = 0;
inline constexpr int kFullScreenScalingNearest = 1;
// How the frame is scaled to the window, windowed and full screen alike: 0 bilinear,
// 1 nearest (the default). Other values: -1, nothing changes.
int SetFullScreenScalingMode(int mode);

// The window's size as multiples of the game size (1.0 = 100 percent); heightRate 0 or below
// means the same as widthRate. Rates are kept within 0.01 .. 100. A window already open is
// resized at once (not while full screen or maximised: the rate then applies when the
// window is next shown normally). A window never opens or grows beyond the usable area of
// its display: the rates are then lowered by one factor until it fits (the game size times
// a large rate, or a large game screen at 1.0). 0.
int SetWindowSizeExtendRate(double widthRate, double heightRate = -1.0);
// The current rates (either pointer may be null); returns the width rate. When the user
// resizes the window, the rate follows the picture's scale in it (the same for both axes).
double GetWindowSizeExtendRate(double* widthRate = nullptr, double* heightRate = nullptr);

// The window's client size in window coordinates (the display's size while full screen).
// 0, or -1 with the outputs untouched when no window is open. Either pointer may be null.
int GetWindowSize(int* width, int* height);

// Whether the user may resize the window (fitScreen is accepted and kept). 0.
int SetWindowSizeChangeEnableFlag(int enable, int fitScreen = 1);

// The window's frame: mode 2 has none; every other mode (7 among them) is a normal framed
// window. 0, or -1 for a negative mode.
int SetWindowStyleMode(int mode);

// The window's title, UTF-8. Kept when no window is open yet. 0.
int SetMainWindowText(std::string_view text);
// The title as last set ("" before any).
std::string GetMainWindowText();

// The window's icon. The icon is the image file kIconFileName in the game folder (the image
// that stands for the executable's own icon on Windows); without it the desktop's default
// icon stays. The id names the icon resource of the Windows design and is kept only. 0.
inline constexpr std::string_view kIconFileName = "Game.png";
int SetWindowIconID(int id);

// The window's top-left corner on the desktop. Before DxLib_Init the position is kept for
// the window's opening (centred on the display otherwise). 0; Get: -1 with (0, 0) when no
// position is known (no window yet and none set).
int SetWindowPosition(int x, int y);
int GetWindowPosition(int* x, int* y);

// What happens to messages the Windows design sends its main window as system commands.
enum class WindowMessage {
    kMaximize,  // the window was (or is to be) maximised
    kRestore,   // the window was (or is to be) restored from maximised or minimised
    kClose,     // the window is asked to close
};
// Called for every such message, whether the user caused it (the window manager's buttons)
// or the program sent it (SendWindowMessage); the kit's own handling follows in every case,
// so the return value is ignored. nullptr removes the hook. 0.
using WindowHook = int (*)(WindowMessage message);
int SetHookWinProc(WindowHook hook);
// Kept only: the kit always continues its own handling after the hook. 0.
int SetUseHookWinProcReturnValue(int useReturnValue);
// Sends a message to the main window: the hook sees it, then the window is maximised,
// restored, or closed (closing raises the quit that ProcessMessage reports). Without a window
// the hook still sees it. 0.
int SendWindowMessage(WindowMessage message);

// An id of the main window (1 or more), 0 while there is none.
int GetMainWindowHandle();

// ---- Displays ------------------------------------------------------------------------

// The number of displays (at least 1). Starts SDL's video subsystem when nothing has yet.
int GetDisplayNum();
// The display for the window and full screen: 0-based; -1 picks the display under the mouse
// cursor at DxLib_Init (the first display when that cannot be told). An index beyond the
// last display falls back to the first. Takes effect at the next DxLib_Init. 0.
int SetUseDisplayIndex(int index);
// Bits per pixel of the chosen display's desktop mode: 16 for a 16-bit desktop, 32 otherwise
// (a 24-bit X11 visual keeps 32-bit pixels, so it counts as 32; so does an unknown display).
int GetDesktopColorBitDepth();
// The size of the chosen display that a window's client area can fill (the display less
// panels and docks); the display's full size where the desktop does not tell; 640 x 480
// when no display can be asked.
ScreenSize GetUsableDesktopSize();

// ---- Activity, closing, cursor ----------------------------------------------------------

// Whether the game goes on while its window is not the active one. Kept for the message pump
// (the default is 0, as the Windows design's). 0.
int SetAlwaysRunFlag(int flag);
int GetAlwaysRunFlag();
// 1 while the main window has the input focus (also 1 without a window, so that a game run
// headless counts as active), 0 otherwise. Follows the window events that ProcessMessage takes.
int GetActiveFlag();
// 1 once the window was asked to close or the program to quit (the close button, a signal,
// SendWindowMessage(kClose)), 0 before.
int GetWindowCloseFlag();

// Whether the mouse cursor is shown over the window (1, the default) or hidden (0). 0.
int SetMouseDispFlag(int flag);
int GetMouseDispFlag();
// Confines the mouse pointer to the window's client area from its top-left corner, `width` x
// `height` window pixels; a width or height of 0 or below lifts the confinement. Kept while the
// window is re-made. 0.
int SetMouseConfinement(int width, int height);
// The confined area; false (and 0 x 0) when the pointer is free.
bool GetMouseConfinement(int* width, int* height);

// ---- Drawing settings of the Windows design --------------------------------------------

// 1: let SDL pick an accelerated renderer for the scaling; 0: SDL's software renderer
// (the escape from a broken graphics driver). Takes effect at the next DxLib_Init. 0.
int SetUseHardwareRendering(int flag);
// The flag as set (1 by default).
int GetUseHardwareRendering();
// The frame is always drawn in software into 32-bit pixels, so these choices of the Windows
// design's drawing back ends and graph formats are accepted and change nothing. 0.
int SetUseDirectDrawFlag(int flag);
int SelectDirect3D9();
int SetGraphCreateDefaultA();
int SetGraphCreateDefaultB();

// ---- Kit start and end --------------------------------------------------------------------

// Starts SDL's video subsystem and opens the window with the settings made so far. -1 when
// video cannot start or no window can be made (the kit then stays down); 0 otherwise, also
// when no renderer exists (frames are then kept but not shown). A second call while started
// returns 0 and changes nothing.
int DxLib_Init();
// Closes the window and ends what DxLib_Init started. The settings stay. 0 (also when the
// kit was not started).
int DxLib_End();

// ---- From the window to the game screen ----------------------------------------------

// Where a frame of frameWidth x frameHeight lands in an area of areaWidth x areaHeight:
// scaled by the largest factor that fits both ways, centred (the rest are black bars).
// Empty for an empty area or frame.
Rect FitFrame(int areaWidth, int areaHeight, int frameWidth, int frameHeight);
// The game-screen point under a point of an area (window coordinates) that shows the game
// screen as FitFrame places it. Points on the bars map outside the game screen (negative
// or beyond its size); no clamping. False (outputs untouched) for an empty area or screen.
bool AreaToGamePoint(int areaWidth, int areaHeight, ScreenSize game, int areaX, int areaY,
                     int* gameX, int* gameY);
// AreaToGamePoint for the main window as it is now (its size in window coordinates, the
// game screen of SetGraphMode). Without a window the point is taken as a game point already.
// Either output pointer may be null.
void WindowToGamePoint(int windowX, int windowY, int* gameX, int* gameY);
// The other way: the window point that shows a game-screen point. Without a window the point
// is given back as it is.
void GameToWindowPoint(int gameX, int gameY, int* windowX, int* windowY);

}  // namespace kit
