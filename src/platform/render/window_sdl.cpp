// SDL glue of the main window: one window, one renderer and one streaming texture that holds
// the frame in SDL_PIXELFORMAT_ARGB8888, the in-memory layout of our 0xAARRGGBB pixels, so a
// frame goes in with a plain copy and SDL scales it.
#include <SDL.h>

#include <cstdlib>

#include "platform/render/window.h"
#include "platform/system/event_pump.h"
#include "platform/render/window_sdl.h"

namespace kit {

bool DisplayFound() {
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

namespace {

struct Native {
    bool videoStartedHere = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null where none can be made: frames are then not shown
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    bool linearScaling = false;
    int listenerId = 0;
};

Native& N() {
    static Native* const native = new Native;
    return *native;
}

void DropTexture() {
    Native& n = N();
    if (n.texture != nullptr) SDL_DestroyTexture(n.texture);
    n.texture = nullptr;
    n.textureWidth = 0;
    n.textureHeight = 0;
}

void OnEvent(const SDL_Event& event) {
    Native& n = N();
    if (event.type == SDL_QUIT) {
        HandleWindowEvent(WindowEventKind::kQuit);
        return;
    }
    if (event.type == SDL_RENDER_DEVICE_RESET) {
        DropTexture();  // the device took every texture with it; the next frame makes one anew
        return;
    }
    if (event.type != SDL_WINDOWEVENT || n.window == nullptr ||
        event.window.windowID != SDL_GetWindowID(n.window)) {
        return;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: HandleWindowEvent(WindowEventKind::kFocusGained); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: HandleWindowEvent(WindowEventKind::kFocusLost); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: HandleWindowEvent(WindowEventKind::kResized); break;
        case SDL_WINDOWEVENT_MAXIMIZED: HandleWindowEvent(WindowEventKind::kMaximized); break;
        case SDL_WINDOWEVENT_RESTORED: HandleWindowEvent(WindowEventKind::kRestored); break;
        case SDL_WINDOWEVENT_CLOSE: HandleWindowEvent(WindowEventKind::kClose); break;
        default: break;
    }
}

bool HeadlessDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr &&
           (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

void ApplyScaleMode() {
    Native& n = N();
    if (n.texture != nullptr) {
        SDL_SetTextureScaleMode(n.texture, n.linearScaling ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
}

}  // namespace

bool StartVideo() {
    Native& n = N();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    n.videoStartedHere = true;
    return true;
}

void StopVideo() {
    Native& n = N();
    if (!n.videoStartedHere) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    n.videoStartedHere = false;
}

int NativeDisplayCount() {
    if (!StartVideo()) return 0;
    const int count = SDL_GetNumVideoDisplays();
    return count < 0 ? 0 : count;
}

std::optional<int> NativeDisplayUnderCursor() {
    if (!StartVideo()) return std::nullopt;
    SDL_Point cursor;
    SDL_GetGlobalMouseState(&cursor.x, &cursor.y);
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&cursor, &bounds)) return i;
    }
    return std::nullopt;
}

int NativeDesktopBitsPerPixel(int display) {
    if (!StartVideo()) return 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return 0;
    return static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

std::optional<ScreenSize> NativeUsableArea(int display) {
    if (!StartVideo()) return std::nullopt;
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 && SDL_GetDisplayBounds(display, &area) != 0) {
        return std::nullopt;
    }
    if (area.w <= 0 || area.h <= 0) return std::nullopt;
    return ScreenSize{area.w, area.h};
}

bool OpenNativeWindow(const WindowLook& look) {
    Native& n = N();
    if (n.window != nullptr) return true;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (look.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!look.framed) flags |= SDL_WINDOW_BORDERLESS;
    if (!look.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int x = look.position ? look.position->x : static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(look.display));
    const int y = look.position ? look.position->y : static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(look.display));
    n.window = SDL_CreateWindow(look.title.c_str(), x, y, look.windowWidth, look.windowHeight, flags);
    if (n.window == nullptr) return false;

    // The frame loop paces itself: presenting must never wait for the display's refresh.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Without a display nothing is shown: OpenGL there would run on the CPU through EGL and
    // only add its start-up time (and the GL stack's allocations that outlive it), so the
    // headless drivers get the software renderer, drawing into the driver's own framebuffer
    // rather than into one that SDL would otherwise back with an OpenGL texture.
    const bool software = look.softwareRenderer || HeadlessDriver();
    if (HeadlessDriver()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    n.renderer = SDL_CreateRenderer(n.window, -1, software ? SDL_RENDERER_SOFTWARE : 0);
    if (n.renderer == nullptr && !software) {
        n.renderer = SDL_CreateRenderer(n.window, -1, SDL_RENDERER_SOFTWARE);
    }
    n.linearScaling = look.linearScaling;
    SDL_ShowCursor(look.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
    // Registered once for the process and never removed: a hook run from inside the pump may
    // end the kit, and listeners must not be removed while the pump calls them.
    if (n.listenerId == 0) n.listenerId = AddEventListener(OnEvent);
    return true;
}

void CloseNativeWindow() {
    Native& n = N();
    DropTexture();
    if (n.renderer != nullptr) SDL_DestroyRenderer(n.renderer);
    n.renderer = nullptr;
    if (n.window != nullptr) SDL_DestroyWindow(n.window);
    n.window = nullptr;
}

bool NativeWindowOpen() { return N().window != nullptr; }

int NativeWindowId() {
    return N().window != nullptr ? static_cast<int>(SDL_GetWindowID(N().window)) : 0;
}

bool ApplyNativeScreenMode(const WindowLook& look) {
    Native& n = N();
    if (n.window == nullptr) return false;
    if (!look.windowed) return SDL_SetWindowFullscreen(n.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    if (SDL_SetWindowFullscreen(n.window, 0) != 0) return false;
    SDL_RestoreWindow(n.window);
    SDL_SetWindowSize(n.window, look.windowWidth, look.windowHeight);
    return true;
}

void ResizeNativeWindow(int width, int height) {
    if (N().window != nullptr) SDL_SetWindowSize(N().window, width, height);
}

void SetNativeWindowFrame(bool framed) {
    if (N().window != nullptr) SDL_SetWindowBordered(N().window, framed ? SDL_TRUE : SDL_FALSE);
}

void SetNativeWindowResizable(bool resizable) {
    if (N().window != nullptr) SDL_SetWindowResizable(N().window, resizable ? SDL_TRUE : SDL_FALSE);
}

void SetNativeWindowTitle(const std::string& title) {
    if (N().window != nullptr) SDL_SetWindowTitle(N().window, title.c_str());
}

void SetNativeWindowIcon(const Image& icon) {
    if (N().window == nullptr || icon.pixels.empty()) return;
    // SDL copies the pixels and does not write to them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon.pixels.data()), icon.width, icon.height, 32, icon.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(N().window, surface);
    SDL_FreeSurface(surface);
}

void SetNativeScaling(bool linear) {
    N().linearScaling = linear;
    ApplyScaleMode();
}

void SetNativeMouseConfinement(const std::optional<ScreenSize>& area) {
    if (N().window == nullptr) return;
    if (!area) {
        SDL_SetWindowMouseRect(N().window, nullptr);
        return;
    }
    const SDL_Rect rect{0, 0, area->width, area->height};
    SDL_SetWindowMouseRect(N().window, &rect);
}

void SetNativeCursorVisible(bool visible) {
    if (N().window != nullptr) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void MaximizeNativeWindow() {
    if (N().window != nullptr) SDL_MaximizeWindow(N().window);
}

void RestoreNativeWindow() {
    if (N().window != nullptr) SDL_RestoreWindow(N().window);
}

void MoveNativeWindow(int x, int y) {
    if (N().window != nullptr) SDL_SetWindowPosition(N().window, x, y);
}

std::optional<WindowPoint> NativeWindowPosition() {
    if (N().window == nullptr) return std::nullopt;
    WindowPoint at{0, 0};
    SDL_GetWindowPosition(N().window, &at.x, &at.y);
    return at;
}

std::optional<ScreenSize> NativeWindowSize() {
    if (N().window == nullptr) return std::nullopt;
    ScreenSize size{0, 0};
    SDL_GetWindowSize(N().window, &size.width, &size.height);
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

void PresentNativeFrame(const Surface& frame, bool unchanged) {
    Native& n = N();
    if (n.renderer == nullptr) return;
    if (n.texture == nullptr || n.textureWidth != frame.width || n.textureHeight != frame.height) {
        unchanged = false;
        DropTexture();
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, n.linearScaling ? "linear" : "nearest");
        n.texture = SDL_CreateTexture(n.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        if (n.texture == nullptr) return;
        n.textureWidth = frame.width;
        n.textureHeight = frame.height;
        SDL_SetTextureBlendMode(n.texture, SDL_BLENDMODE_NONE);  // the frame's alpha is not shown
        ApplyScaleMode();
    }
    if (!unchanged && SDL_UpdateTexture(n.texture, nullptr, frame.pixels, frame.pitch * 4) != 0) {
        DropTexture();  // what it holds is not known: the next frame makes one anew
        return;
    }
    int outputWidth = 0;
    int outputHeight = 0;
    if (SDL_GetRendererOutputSize(n.renderer, &outputWidth, &outputHeight) != 0) return;
    const Rect shown = FitFrame(outputWidth, outputHeight, frame.width, frame.height);
    SDL_SetRenderDrawColor(n.renderer, 0, 0, 0, 255);
    SDL_RenderClear(n.renderer);
    if (!shown.Empty()) {
        const SDL_Rect target{shown.x, shown.y, shown.w, shown.h};
        SDL_RenderCopy(n.renderer, n.texture, nullptr, &target);
    }
    SDL_RenderPresent(n.renderer);
}

}  // namespace kit
