// SDL glue of the tool windows: a window, a software-friendly renderer and one streaming
// texture each; their window events and clicks go back to tool_window.cpp.
#include <SDL.h>

#include <map>

#include "platform/render/tool_window_sdl.h"
#include "platform/render/window_sdl.h"
#include "platform/system/event_pump.h"

namespace kit {
namespace {

// The texture is made lazily and made again whenever the picture's size differs from the recorded
// one.
struct NativeTool {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
};

// listenerId 0 means no listener yet; one listener serves every tool window.
struct Natives {
    std::map<int, NativeTool> open;
    int listenerId = 0;
};

Natives& T() {
    static Natives* const natives = new Natives;
    return *natives;
}

// 0 means the window is not a tool window, so events of the main window are ignored here.
int HandleOfWindow(uint32_t windowId) {
    for (const auto& [handle, tool] : T().open) {
        if (SDL_GetWindowID(tool.window) == windowId) return handle;
    }
    return 0;
}

// Only close requests, client size changes and releases of the left button reach tool_window.cpp.
void OnEvent(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) {
        const int handle = HandleOfWindow(event.window.windowID);
        if (handle == 0) return;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            HandleToolWindowEvent(handle, ToolWindowEventKind::kClose, 0, 0);
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // data1 and data2 carry the new client width and height.
            HandleToolWindowEvent(handle, ToolWindowEventKind::kResized, event.window.data1, event.window.data2);
        }
    } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        const int handle = HandleOfWindow(event.button.windowID);
        // The button coordinates are relative to the tool window's client area, as the button test
        // expects.
        if (handle != 0) HandleToolWindowEvent(handle, ToolWindowEventKind::kClick, event.button.x, event.button.y);
    }
}

bool HeadlessDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // A missing driver name, meaning video is not started, counts as headless too.
    return driver == nullptr || SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

}  // namespace

bool OpenNativeToolWindow(int handle, const std::string& title, int x, int y, int width, int height,
                          int minWidth, int minHeight) {
    if (!NativeWindowOpen() || HeadlessDriver()) return false;
    NativeTool tool;
    tool.window = SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (tool.window == nullptr) return false;
    SDL_SetWindowMinimumSize(tool.window, minWidth, minHeight);
    // A failed renderer leaves the window open but blank: PresentNativeToolWindow returns early
    // without one.
    tool.renderer = SDL_CreateRenderer(tool.window, -1, SDL_RENDERER_SOFTWARE);
    Natives& t = T();
    t.open[handle] = tool;
    // Registered on the first tool window and kept after windows close.
    if (t.listenerId == 0) t.listenerId = AddEventListener(&OnEvent);
    // The game's window keeps the focus, as the game pauses while it is inactive.
    if (SDL_Window* main = SDL_GetWindowFromID(static_cast<uint32_t>(NativeWindowId())); main != nullptr) {
        SDL_RaiseWindow(main);
    }
    return true;
}

void CloseNativeToolWindow(int handle) {
    Natives& t = T();
    auto it = t.open.find(handle);
    if (it == t.open.end()) return;
    NativeTool& tool = it->second;
    if (tool.texture != nullptr) SDL_DestroyTexture(tool.texture);
    if (tool.renderer != nullptr) SDL_DestroyRenderer(tool.renderer);
    SDL_DestroyWindow(tool.window);
    t.open.erase(it);
}

void PresentNativeToolWindow(int handle, const Image& picture) {
    auto it = T().open.find(handle);
    if (it == T().open.end() || picture.width < 1 || picture.height < 1) return;
    NativeTool& tool = it->second;
    if (tool.renderer == nullptr) return;
    if (tool.texture == nullptr || tool.textureWidth != picture.width || tool.textureHeight != picture.height) {
        if (tool.texture != nullptr) SDL_DestroyTexture(tool.texture);
        tool.texture = SDL_CreateTexture(tool.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         picture.width, picture.height);
        // The recorded size is cleared on failure, so the next picture tries again.
        tool.textureWidth = tool.texture != nullptr ? picture.width : 0;
        tool.textureHeight = tool.texture != nullptr ? picture.height : 0;
        if (tool.texture == nullptr) return;
    }
    // The pitch is width * 4 because Image rows are packed; ARGB8888 matches the 0xAARRGGBB
    // pixels.
    SDL_UpdateTexture(tool.texture, nullptr, picture.pixels.data(), picture.width * 4);
    SDL_RenderClear(tool.renderer);
    SDL_RenderCopy(tool.renderer, tool.texture, nullptr, nullptr);
    SDL_RenderPresent(tool.renderer);
}

}  // namespace kit
