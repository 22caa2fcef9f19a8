/*
 * Keeps every tool window in a map keyed by handles from a counter that starts at 1. Each entry
 * holds the window's layout, text, current client size, whether a native window backs it, and its
 * pending events. Opening a window, setting its text and resizing it all redraw it: Redraw paints
 * onto a temporary screen with the kit's own drawing calls, hands the finished image to the native
 * side, deletes the screen and restores the game's draw state. Native events and the test hooks
 * both go through HandleToolWindowEvent, which sets the event flags that TakeToolWindowEvents
 * reads and clears together.
 */
#include "platform/render/tool_window.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/font/font.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/graph_state.h"
#include "platform/render/tool_window_sdl.h"

namespace kit {
namespace {

// The strip under the text that holds the hint and the button.
constexpr int kStripHeight = 45;
constexpr int kFontSize = 12;
// Text rows step by this many pixels: the default 590-pixel window leaves 545 pixels above the
// strip, which holds 38 lines.
constexpr int kLineHeight = 14;

// width and height are the current client size, never below the layout's minimum; with native
// false only the state is kept and nothing is drawn.
struct ToolWindow {
    ToolWindowLayout layout;
    std::string text;
    int width = 0;
    int height = 0;
    bool native = false;
    ToolWindowEvents events;
};

// next only grows, so a closed handle is never handed out again; font stays -1 until the first
// redraw creates it.
struct Windows {
    int next = 1;
    std::map<int, ToolWindow> open;
    int font = -1;
};

// Allocated on first use and never deleted.
Windows& W() {
    static Windows* const windows = new Windows;
    return *windows;
}

// The pointer stays valid while other windows open or close, because std::map keeps its nodes in
// place; only erasing this handle ends it.
ToolWindow* Find(int handle) {
    auto it = W().open.find(handle);
    return it == W().open.end() ? nullptr : &it->second;
}

struct ButtonRect {
    int x, y, w, h;
};
// A 55x32 button with its right edge 10 pixels in from the window's right side and its bottom edge
// 8 pixels above the bottom: a 264x590 window puts it at x 199, y 550.
ButtonRect Button(const ToolWindow& window) { return {window.width - 65, window.height - 40, 55, 32}; }

// Splits on '\n' and drops one trailing '\r' per line, so "a\r\nb" gives {"a", "b"}; an empty text
// gives one empty line, and a trailing newline gives a final empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Draws the window's picture with the kit's own drawing on a screen of its own; the draw state
// of the game is put back afterwards.
void Redraw(int handle, ToolWindow& window) {
    if (!window.native || window.width < 1 || window.height < 1) return;
    Windows& w = W();
    // The font is made once and made again if the cached handle no longer checks as valid.
    if (w.font == -1 || CheckFontHandleValid(w.font) == 0) w.font = CreateFontToHandle("", kFontSize, 4);
    // Copied before the draw screen and modes change below, so the whole copy can be written back
    // at the end.
    const render::DrawState saved = render::State();
    const int screen = MakeScreen(window.width, window.height);
    // Without a screen the native window keeps its previous picture.
    if (screen == -1) return;
    SetDrawScreen(screen);
    SetDrawBlendMode(kBlendModeNoBlend, 255);
    SetDrawBright(255, 255, 255);
    const uint32_t white = GetColor(255, 255, 255);
    const uint32_t black = GetColor(0, 0, 0);
    const uint32_t grey = GetColor(212, 208, 200);
    // Below 45 pixels of height the text area is empty and only the strip is drawn.
    const int logHeight = std::max(0, window.height - kStripHeight);
    DrawBox(0, 0, window.width, window.height, grey, 1);
    DrawBox(0, 0, window.width, logHeight, white, 1);
    // Clips the text to its area, so a partly fitting last row does not spill into the strip; the
    // full area comes back after the loop.
    SetDrawArea(0, 0, window.width, logHeight);
    const std::vector<std::string> lines = Lines(window.text);
    const int fit = std::max(1, logHeight / kLineHeight);
    const size_t first = lines.size() > static_cast<size_t>(fit) ? lines.size() - fit : 0;
    int y = 0;
    for (size_t i = first; i < lines.size(); ++i, y += kLineHeight) DrawStringToHandle(2, y, lines[i], black, w.font);
    SetDrawArea(0, 0, window.width, window.height);
    // The hint's baseline row sits inside the button's height band (height - 40 to height - 8).
    DrawStringToHandle(2, window.height - 34, window.layout.hint, black, w.font);
    const ButtonRect b = Button(window);
    DrawBox(b.x, b.y, b.x + b.w, b.y + b.h, GetColor(236, 236, 236), 1);
    DrawBox(b.x, b.y, b.x + b.w, b.y + b.h, GetColor(96, 96, 96), 0);
    const int labelWidth = GetDrawStringWidthToHandle(window.layout.buttonLabel, w.font);
    // Centres the label: a label 25 pixels wide on the default button starts at x 199 + 15 = 214,
    // y 550 + 10 = 560.
    DrawStringToHandle(b.x + (b.w - labelWidth) / 2, b.y + (b.h - kFontSize) / 2, window.layout.buttonLabel, black,
                       w.font);
    // Queued draws must land in the screen's image before it is looked up and shown.
    render::FlushDraws();
    const render::GraphItem* graph = render::FindGraph(screen);
    if (graph != nullptr) PresentNativeToolWindow(handle, graph->store->image);
    DeleteGraph(screen);
    render::State() = saved;
}

}  // namespace

int OpenToolWindow(const ToolWindowLayout& layout) {
    // Sizes below 1 are refused; the minimums can only raise the requested size.
    if (layout.width < 1 || layout.height < 1) return -1;
    Windows& w = W();
    const int handle = w.next++;
    ToolWindow& window = w.open[handle];
    window.layout = layout;
    window.width = std::max(layout.width, layout.minWidth);
    window.height = std::max(layout.height, layout.minHeight);
    // False leaves a window with state and events but no picture.
    window.native = OpenNativeToolWindow(handle, layout.title, layout.x, layout.y, window.width, window.height,
                                         layout.minWidth, layout.minHeight);
    Redraw(handle, window);
    return handle;
}

int CloseToolWindow(int handle) {
    ToolWindow* window = Find(handle);
    if (window == nullptr) return -1;
    if (window->native) CloseNativeToolWindow(handle);
    W().open.erase(handle);
    return 0;
}

bool ToolWindowOpen(int handle) { return Find(handle) != nullptr; }

int SetToolWindowText(int handle, std::string_view text) {
    ToolWindow* window = Find(handle);
    if (window == nullptr) return -1;
    // The text is kept even without a native side, so GetToolWindowText returns it.
    window->text = std::string(text);
    Redraw(handle, *window);
    return 0;
}

std::string GetToolWindowText(int handle) {
    const ToolWindow* window = Find(handle);
    return window == nullptr ? std::string() : window->text;
}

std::string GetToolWindowTitle(int handle) {
    const ToolWindow* window = Find(handle);
    return window == nullptr ? std::string() : window->layout.title;
}

int GetToolWindowSize(int handle, int* width, int* height) {
    const ToolWindow* window = Find(handle);
    if (window == nullptr) return -1;
    if (width != nullptr) *width = window->width;
    if (height != nullptr) *height = window->height;
    return 0;
}

ToolWindowEvents TakeToolWindowEvents(int handle) {
    ToolWindow* window = Find(handle);
    if (window == nullptr) return {};
    // Each flag is reported once: the copy is returned and the stored flags cleared.
    const ToolWindowEvents events = window->events;
    window->events = {};
    return events;
}

void HandleToolWindowEvent(int handle, ToolWindowEventKind kind, int x, int y) {
    ToolWindow* window = Find(handle);
    if (window == nullptr) return;
    switch (kind) {
        // A close request only sets the flag; the window stays open until CloseToolWindow is
        // called.
        case ToolWindowEventKind::kClose: window->events.closeRequested = true; break;
        case ToolWindowEventKind::kResized:
            // x and y carry the new client size, held to the minimum: a drag to 80x400 gives
            // 100x400.
            window->width = std::max(x, window->layout.minWidth);
            window->height = std::max(y, window->layout.minHeight);
            window->events.resized = true;
            Redraw(handle, *window);
            break;
        case ToolWindowEventKind::kClick: {
            const ButtonRect b = Button(*window);
            // A half-open test: on the default window, x 199..253 and y 550..581 count as the
            // button.
            if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) window->events.buttonPressed = true;
            break;
        }
    }
}

void PressToolWindowButtonForTest(int handle) {
    ToolWindow* window = Find(handle);
    if (window == nullptr) return;
    const ButtonRect b = Button(*window);
    // One pixel inside the button's top-left corner, so the click test always passes.
    HandleToolWindowEvent(handle, ToolWindowEventKind::kClick, b.x + 1, b.y + 1);
}

void RequestToolWindowCloseForTest(int handle) { HandleToolWindowEvent(handle, ToolWindowEventKind::kClose, 0, 0); }

void ResizeToolWindowForTest(int handle, int width, int height) {
    HandleToolWindowEvent(handle, ToolWindowEventKind::kResized, width, height);
}

}  // namespace kit
