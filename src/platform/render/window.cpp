// The main window's settings and decisions; window_sdl.cpp carries them out with SDL.
#include "platform/render/window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/event_pump.h"
#include "platform/files/file_read.h"
#include "platform/image/image_codec.h"
#include "platform/render/window_sdl.h"

namespace kit {
namespace {

// Every extend rate is held to this range, so a 640-pixel game side gives a window side between 6
// and 64000 pixels.
constexpr double kMinExtendRate = 0.01;
constexpr double kMaxExtendRate = 100.0;

// The fields above started are settings that may be made before the window opens; the rest
// describe the open window and the presented frames.
struct WindowState {
    ScreenSize game{640, 480};
    int colorBitDepth = 32;
    int refreshRate = 60;
    bool windowed = true;
    double widthRate = 1.0;
    double heightRate = 1.0;
    bool resizable = false;
    int fitScreen = 1;
    bool framed = true;
    bool linearScaling = false;
    bool fullScreenResolutionMode2 = false;
    std::string title;
    int iconId = 0;
    int displayIndex = 0;
    std::optional<WindowPoint> position;
    bool alwaysRun = false;
    bool cursorVisible = true;
    std::optional<ScreenSize> mouseConfinement;
    bool hardwareRendering = true;
    bool useHookReturnValue = false;
    WindowHook hook = nullptr;

    bool started = false;
    int openDisplay = 0;        // the display chosen when the window opened
    bool active = true;         // the window has the focus
    bool maximized = false;
    bool closeRequested = false;
    ScreenSize requestedSize{0, 0};  // the client size last asked for
    Image lastFrame;
    uint64_t lastFrameVersion = 0;  // as PresentFrame was told; 0 unknown
    int presentedFrames = 0;
};

WindowState& State() {
    static WindowState* const state = new WindowState;  // outlives every static destructor
    return *state;
}

// Rounds to the nearest pixel and bounds the result to 1..1000000: 640 * 1.5 gives 960, and 50 *
// 0.01 gives 1.
int WindowDimension(int gameSide, double rate) {
    const double side = std::round(gameSide * rate);
    return side < 1.0 ? 1 : side > 1e6 ? 1000000 : static_cast<int>(side);
}

// A negative index picks the display under the cursor (0 when that is unknown); an index past the
// last display falls back to 0.
int ChooseDisplay() {
    const WindowState& state = State();
    const int count = NativeDisplayCount();
    if (count < 1) return 0;
    if (state.displayIndex >= 0) return state.displayIndex < count ? state.displayIndex : 0;
    return NativeDisplayUnderCursor().value_or(0);
}

// Before the window opens, the choice is worked out again on each call, so it follows the cursor
// and the display settings.
int CurrentDisplay() { return State().started ? State().openDisplay : ChooseDisplay(); }

// display is the one chosen at opening, not a fresh choice.
WindowLook Look() {
    WindowState& state = State();
    WindowLook look;
    look.game = state.game;
    look.windowWidth = WindowDimension(state.game.width, state.widthRate);
    look.windowHeight = WindowDimension(state.game.height, state.heightRate);
    look.windowed = state.windowed;
    look.resizable = state.resizable;
    look.framed = state.framed;
    look.linearScaling = state.linearScaling;
    look.softwareRenderer = !state.hardwareRendering;
    look.display = state.openDisplay;
    look.position = state.position;
    look.title = state.title;
    look.cursorVisible = state.cursorVisible;
    return look;
}

// A window that would not fit the usable area of its display is lowered to the largest rate at
// which it does (the same factor both ways, so the picture keeps its aspect); the rates follow.
// Needs video started.
void FitRatesToDesktop(int display) {
    WindowState& state = State();
    const std::optional<ScreenSize> area = NativeUsableArea(display);
    if (!area) return;
    // For example, 640x480 at rate 2 is 1280x960; in a 1920x900 area fit is min(1.5, 0.9375), so
    // both rates become 1.875 and the window 1200x900.
    const double width = state.game.width * state.widthRate;
    const double height = state.game.height * state.heightRate;
    if (width <= area->width && height <= area->height) return;
    const double fit = std::min(area->width / width, area->height / height);
    state.widthRate = std::clamp(state.widthRate * fit, kMinExtendRate, kMaxExtendRate);
    state.heightRate = std::clamp(state.heightRate * fit, kMinExtendRate, kMaxExtendRate);
}

// Sizes the open window after the game size or the rate changed; full screen and maximised
// windows keep their size until they are shown normally again.
void ApplyWindowSize() {
    WindowState& state = State();
    if (!state.started || !state.windowed || state.maximized) return;
    FitRatesToDesktop(state.openDisplay);
    const WindowLook look = Look();
    // Recorded before resizing, so the resize event that follows is recognised as this request's
    // echo.
    state.requestedSize = {look.windowWidth, look.windowHeight};
    ResizeNativeWindow(look.windowWidth, look.windowHeight);
}

std::optional<Image> LoadIcon() {
    const std::unique_ptr<FileStream> file = PlainFileStreamTable()->Open(kIconFileName);
    if (!file) return std::nullopt;
    const int64_t size = file->Size();
    // Empty files and files over 64 MiB are refused before any memory is taken.
    if (size <= 0 || size > (int64_t{64} << 20)) return std::nullopt;  // an icon, not a poster
    std::vector<std::byte> bytes(static_cast<size_t>(size));
    // A short read gives no icon rather than a partial picture.
    if (file->Read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return DecodeImage(bytes);
}

void ApplyIcon() {
    if (!State().started) return;
    // When the file is missing or does not decode, the current icon stays.
    if (const std::optional<Image> icon = LoadIcon()) SetNativeWindowIcon(*icon);
}

// The kit's own handling of a window message, after the hook has seen it.
void CarryOut(WindowMessage message) {
    WindowState& state = State();
    switch (message) {
        case WindowMessage::kMaximize:
            state.maximized = true;
            MaximizeNativeWindow();
            break;
        case WindowMessage::kRestore:
            state.maximized = false;
            RestoreNativeWindow();
            break;
        case WindowMessage::kClose:
            state.closeRequested = true;
            // The flag and a quit event together end the game loop.
            PostQuitEvent();
            break;
    }
}

void CallHook(WindowMessage message) {
    // The hook's answer never stops the kit's own handling (see SetUseHookWinProcReturnValue).
    if (State().hook != nullptr) State().hook(message);
}

}  // namespace

// ---- Events from the window --------------------------------------------------------------

void HandleWindowEvent(WindowEventKind kind) {
    WindowState& state = State();
    switch (kind) {
        case WindowEventKind::kFocusGained: state.active = true; break;
        case WindowEventKind::kFocusLost: state.active = false; break;
        case WindowEventKind::kMaximized:
            // The hook hears only the change from normal to maximised, not repeated maximised
            // events.
            if (!state.maximized) CallHook(WindowMessage::kMaximize);
            state.maximized = true;
            break;
        case WindowEventKind::kRestored:
            if (state.maximized) CallHook(WindowMessage::kRestore);
            state.maximized = false;
            break;
        case WindowEventKind::kResized: {
            // The user (or the window manager) sized the window: the rate follows the scale at
            // which the picture now shows. The echo of our own resize keeps the rate as set,
            // so a rate such as 1.234 is not rounded to the nearest whole pixel.
            if (!state.windowed) break;
            const std::optional<ScreenSize> size = NativeWindowSize();
            if (!size) break;
            // A size equal to the one last requested is the echo of our own resize.
            if (size->width == state.requestedSize.width &&
                size->height == state.requestedSize.height) {
                break;
            }
            const Rect shown = FitFrame(size->width, size->height, state.game.width, state.game.height);
            if (shown.Empty()) break;
            // Example: a 640x480 game in a 1000x700 window shows at 933x700, so both rates become
            // 933 / 640, about 1.458.
            const double rate = static_cast<double>(shown.w) / state.game.width;
            state.widthRate = state.heightRate = std::clamp(rate, kMinExtendRate, kMaxExtendRate);
            break;
        }
        case WindowEventKind::kClose:
            // A close already requested, through SendWindowMessage for instance, does not reach
            // the hook twice.
            if (!state.closeRequested) CallHook(WindowMessage::kClose);
            CarryOut(WindowMessage::kClose);
            break;
        case WindowEventKind::kQuit:
            // A signal closes the player as the close button does; the close button's own quit
            // (SDL sends one after it) is not a second close.
            if (!state.closeRequested) CallHook(WindowMessage::kClose);
            // Only the flag is set here: no further quit event is posted.
            state.closeRequested = true;
            break;
    }
}

// ---- The game screen ------------------------------------------------------------------

int SetGraphMode(int width, int height, int colorBitDepth, int refreshRate) {
    // A refused size leaves the previous game size and the window unchanged.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return -1;
    WindowState& state = State();
    state.game = {width, height};
    state.colorBitDepth = colorBitDepth;
    state.refreshRate = refreshRate;
    ApplyWindowSize();
    return 0;
}

ScreenSize GetGraphModeSize() { return State().game; }

void PresentFrame(const Surface& frame, uint64_t version) {
    // The pitch limit keeps pitch * 4 within int.
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
        frame.pitch < frame.width || frame.pitch > INT32_MAX / 4) {
        return;
    }
    Image& last = State().lastFrame;
    // A repeated nonzero version at the same size skips the copy; the second argument of
    // PresentNativeFrame says the frame repeats.
    const bool same = version != 0 && version == State().lastFrameVersion &&
                      last.width == frame.width && last.height == frame.height;
    // Stored on both paths, so the next call compares against this frame.
    State().lastFrameVersion = version;
    if (same) {
        ++State().presentedFrames;
        if (State().started) PresentNativeFrame(frame, true);
        return;
    }
    last.width = frame.width;
    last.height = frame.height;
    last.hasAlpha = false;
    // Copied row by row because the source pitch may exceed the width, while lastFrame's rows are
    // packed.
    last.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(last.pixels.data() + static_cast<size_t>(y) * frame.width,
                    frame.pixels + static_cast<ptrdiff_t>(y) * frame.pitch,
                    static_cast<size_t>(frame.width) * sizeof(uint32_t));
    }
    ++State().presentedFrames;
    if (State().started) PresentNativeFrame(frame, false);
}

// Returns a copy, so later frames do not change it.
Image ReadPresentedFrame() { return State().lastFrame; }

int GetPresentedFrameCount() { return State().presentedFrames; }

// ---- Window or full screen ------------------------------------------------------------

int ChangeWindowMode(int windowed) {
    WindowState& state = State();
    const bool wanted = windowed != 0;
    // Before the window opens the choice is only recorded and used at opening.
    if (!state.started) {
        state.windowed = wanted;
        return 0;
    }
    if (wanted == state.windowed) return 0;
    // Going back to a window first fits the rates to the desktop, as opening does.
    if (wanted) FitRatesToDesktop(state.openDisplay);
    WindowLook look = Look();
    look.windowed = wanted;
    // When the native change fails the mode stays as it was and -1 is returned.
    if (!ApplyNativeScreenMode(look)) return -1;
    state.windowed = wanted;
    if (wanted) {
        state.maximized = false;
        // The new window size counts as requested, so its resize event does not change the rate.
        state.requestedSize = {look.windowWidth, look.windowHeight};
    }
    return 0;
}

int GetWindowModeFlag() { return State().windowed ? 1 : 0; }

int SetFullScreenResolutionMode2() {
    State().fullScreenResolutionMode2 = true;
    return 0;
}

int SetFullScreenScalingMode(int mode) {
    if (mode != kFullScreenScalingBilinear && mode != kFullScreenScalingNearest) return -1;
    State().linearScaling = mode == kFullScreenScalingBilinear;
    if (State().started) SetNativeScaling(State().linearScaling);
    return 0;
}

int SetWindowSizeExtendRate(double widthRate, double heightRate) {
    WindowState& state = State();
    if (!std::isfinite(widthRate)) return -1;
    // A missing height rate follows the width: (2.0, 0) gives 2.0 both ways; a width rate of 0 or
    // below is raised to 0.01.
    if (!std::isfinite(heightRate) || heightRate <= 0.0) heightRate = widthRate;
    state.widthRate = std::clamp(widthRate, kMinExtendRate, kMaxExtendRate);
    state.heightRate = std::clamp(heightRate, kMinExtendRate, kMaxExtendRate);
    ApplyWindowSize();
    return 0;
}

double GetWindowSizeExtendRate(double* widthRate, double* heightRate) {
    const WindowState& state = State();
    if (widthRate != nullptr) *widthRate = state.widthRate;
    if (heightRate != nullptr) *heightRate = state.heightRate;
    return state.widthRate;
}

int GetWindowSize(int* width, int* height) {
    // Before the window opens there is no size to report.
    const std::optional<ScreenSize> size = State().started ? NativeWindowSize() : std::nullopt;
    if (!size) return -1;
    if (width != nullptr) *width = size->width;
    if (height != nullptr) *height = size->height;
    return 0;
}

int SetWindowSizeChangeEnableFlag(int enable, int fitScreen) {
    State().resizable = enable != 0;
    State().fitScreen = fitScreen;
    if (State().started) SetNativeWindowResizable(State().resizable);
    return 0;
}

int SetWindowStyleMode(int mode) {
    if (mode < 0) return -1;
    // Only mode 2 removes the frame; every other mode from 0 up keeps it.
    State().framed = mode != 2;
    if (State().started) SetNativeWindowFrame(State().framed);
    return 0;
}

int SetMainWindowText(std::string_view text) {
    State().title = std::string(text);
    if (State().started) SetNativeWindowTitle(State().title);
    return 0;
}

std::string GetMainWindowText() { return State().title; }

int SetWindowIconID(int id) {
    State().iconId = id;
    ApplyIcon();
    return 0;
}

int SetWindowPosition(int x, int y) {
    State().position = WindowPoint{x, y};
    if (State().started) MoveNativeWindow(x, y);
    return 0;
}

int GetWindowPosition(int* x, int* y) {
    std::optional<WindowPoint> at = State().started ? NativeWindowPosition() : std::nullopt;
    // Without an open window, the last position set is reported.
    if (!at) at = State().position;
    if (x != nullptr) *x = at ? at->x : 0;
    if (y != nullptr) *y = at ? at->y : 0;
    return at ? 0 : -1;
}

int SetHookWinProc(WindowHook hook) {
    State().hook = hook;
    return 0;
}

int SetUseHookWinProcReturnValue(int useReturnValue) {
    State().useHookReturnValue = useReturnValue != 0;
    return 0;
}

int SendWindowMessage(WindowMessage message) {
    // The hook sees the message first, then the kit carries it out whatever the hook does.
    CallHook(message);
    CarryOut(message);
    return 0;
}

// 0 while no window is open.
int GetMainWindowHandle() { return State().started ? NativeWindowId() : 0; }

// ---- Displays ----------------------------------------------------------------------------

int GetDisplayNum() { return std::max(1, NativeDisplayCount()); }

int SetUseDisplayIndex(int index) {
    // Every negative index is stored as -1, which means the display under the cursor.
    State().displayIndex = index < 0 ? -1 : index;
    return 0;
}

int GetDesktopColorBitDepth() {
    // Any depth other than 16 is reported as 32.
    return NativeDesktopBitsPerPixel(CurrentDisplay()) == 16 ? 16 : 32;
}

ScreenSize GetUsableDesktopSize() {
    // 640x480 when the display's area cannot be read.
    return NativeUsableArea(CurrentDisplay()).value_or(ScreenSize{640, 480});
}

// ---- Activity, closing, cursor ------------------------------------------------------------

int SetAlwaysRunFlag(int flag) {
    State().alwaysRun = flag != 0;
    return 0;
}

int GetAlwaysRunFlag() { return State().alwaysRun ? 1 : 0; }

// Reported active while no window exists.
int GetActiveFlag() { return !State().started || State().active ? 1 : 0; }

int GetWindowCloseFlag() { return State().closeRequested ? 1 : 0; }

int SetMouseDispFlag(int flag) {
    State().cursorVisible = flag != 0;
    if (State().started) SetNativeCursorVisible(State().cursorVisible);
    return 0;
}

int GetMouseDispFlag() { return State().cursorVisible ? 1 : 0; }

int SetMouseConfinement(int width, int height) {
    if (width > 0 && height > 0) {
        State().mouseConfinement = ScreenSize{width, height};
    } else {
        State().mouseConfinement.reset();
    }
    if (State().started) SetNativeMouseConfinement(State().mouseConfinement);
    return 0;
}

bool GetMouseConfinement(int* width, int* height) {
    const std::optional<ScreenSize>& area = State().mouseConfinement;
    if (width != nullptr) *width = area ? area->width : 0;
    if (height != nullptr) *height = area ? area->height : 0;
    return area.has_value();
}

// ---- Drawing settings of the Windows design --------------------------------------------

int SetUseHardwareRendering(int flag) {
    // Read when the window opens, as the look's software renderer choice.
    State().hardwareRendering = flag != 0;
    return 0;
}

int GetUseHardwareRendering() { return State().hardwareRendering ? 1 : 0; }

int SetUseDirectDrawFlag(int) { return 0; }
int SelectDirect3D9() { return 0; }
int SetGraphCreateDefaultA() { return 0; }
int SetGraphCreateDefaultB() { return 0; }

// ---- Kit start and end --------------------------------------------------------------------

int DxLib_Init() {
    WindowState& state = State();
    // A second call while started does nothing.
    if (state.started) return 0;
    if (!StartVideo()) return -1;
    // The display is chosen before the rates are fitted, since fitting needs its usable area.
    state.openDisplay = ChooseDisplay();
    FitRatesToDesktop(state.openDisplay);
    const WindowLook look = Look();
    if (!OpenNativeWindow(look)) {
        // Video is stopped again on failure, so a later call starts from scratch.
        StopVideo();
        return -1;
    }
    state.started = true;
    state.active = true;
    state.maximized = false;
    // Recorded so the first resize event is taken as our own size.
    state.requestedSize = {look.windowWidth, look.windowHeight};
    ApplyIcon();
    // Confinement set before the window opened takes effect now.
    SetNativeMouseConfinement(state.mouseConfinement);
    return 0;
}

int DxLib_End() {
    WindowState& state = State();
    if (!state.started) return 0;
    CloseNativeWindow();
    StopVideo();
    state.started = false;
    state.maximized = false;
    return 0;
}

// ---- From the window to the game screen ----------------------------------------------

Rect FitFrame(int areaWidth, int areaHeight, int frameWidth, int frameHeight) {
    if (areaWidth <= 0 || areaHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return {};
    const int64_t aw = areaWidth;
    const int64_t ah = areaHeight;
    const int64_t fw = frameWidth;
    const int64_t fh = frameHeight;
    Rect rect;
    // Compares the aspects by cross-multiplying in 64 bits: area 1000x700 and frame 640x480 give
    // 480000 > 448000, so the height limits.
    if (aw * fh <= ah * fw) {  // the width limits the scale
        rect.w = areaWidth;
        // Rounded to the nearest pixel and at least 1.
        rect.h = static_cast<int>(std::max<int64_t>(1, (fh * aw + fw / 2) / fw));
    } else {
        rect.h = areaHeight;
        rect.w = static_cast<int>(std::max<int64_t>(1, (fw * ah + fh / 2) / fh));
    }
    // Centred; an odd leftover pixel goes to the right or bottom margin: 1000 - 933 gives x 33.
    rect.x = (areaWidth - rect.w) / 2;
    rect.y = (areaHeight - rect.h) / 2;
    return rect;
}

namespace {

// floor(a / b) for b > 0, so that points left of or above the picture map below 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

bool AreaToGamePoint(int areaWidth, int areaHeight, ScreenSize game, int areaX, int areaY,
                     int* gameX, int* gameY) {
    const Rect shown = FitFrame(areaWidth, areaHeight, game.width, game.height);
    if (shown.Empty()) return false;
    // With the picture at x 33 and 933 wide on a 640 game, window x 33 maps to 0 and x 32 to -1;
    // points past the picture map beyond the game's edge and are still reported.
    const int64_t x = FloorDiv((int64_t{areaX} - shown.x) * game.width, shown.w);
    const int64_t y = FloorDiv((int64_t{areaY} - shown.y) * game.height, shown.h);
    if (gameX != nullptr) *gameX = static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    if (gameY != nullptr) *gameY = static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    return true;
}

void WindowToGamePoint(int windowX, int windowY, int* gameX, int* gameY) {
    const WindowState& state = State();
    const std::optional<ScreenSize> size = state.started ? NativeWindowSize() : std::nullopt;
    if (size && AreaToGamePoint(size->width, size->height, state.game, windowX, windowY, gameX, gameY)) {
        return;
    }
    // Without an open window or a picture to map into, the point passes through unchanged.
    if (gameX != nullptr) *gameX = windowX;
    if (gameY != nullptr) *gameY = windowY;
}

void GameToWindowPoint(int gameX, int gameY, int* windowX, int* windowY) {
    const WindowState& state = State();
    const std::optional<ScreenSize> size = state.started ? NativeWindowSize() : std::nullopt;
    int x = gameX;
    int y = gameY;
    if (size && state.game.width > 0 && state.game.height > 0) {
        const Rect area = FitFrame(size->width, size->height, state.game.width, state.game.height);
        // The window pixel under the game pixel's centre, which WindowToGamePoint maps back to
        // the same game pixel at any scale (the left edge may fall in the pixel before it).
        x = static_cast<int>(std::clamp<int64_t>(
            area.x + FloorDiv((2 * int64_t{gameX} + 1) * area.w, 2 * int64_t{state.game.width}), INT32_MIN, INT32_MAX));
        y = static_cast<int>(std::clamp<int64_t>(
            area.y + FloorDiv((2 * int64_t{gameY} + 1) * area.h, 2 * int64_t{state.game.height}), INT32_MIN, INT32_MAX));
    }
    *windowX = x;
    *windowY = y;
}

}  // namespace kit
