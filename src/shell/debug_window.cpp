#include "shell/debug_window.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "gamedata/game_info.h"
#include "platform/files/path_resolver.h"
#include "platform/render/tool_window.h"
#include "platform/render/window.h"
#include "platform/system/desktop.h"
#include "shell/game_ini.h"
#include "shell/run_loop.h"

namespace {

// The window's size when Game.ini keeps none: the dialog's 132 x 295 units at its small font.
constexpr int kDefaultWidth = 232;
constexpr int kDefaultHeight = 480;
// Gap to the main window, and how far the window may reach past the display's right edge.
constexpr int kGapToMainWindow = 2;
constexpr int kRoomAtDisplayEdge = 200;

int Window = 0;  // the kit's tool window, 0 while closed
std::u16string Shown;

std::u16string EmptyText;

}  // namespace

std::u16string DebugLogTail(const std::u16string& log) {
    if (log.size() <= kDebugLogTailUnits) return log;
    return log.substr(log.size() - kDebugLogTailUnits);
}

void CreateDebugWindow() {
    if (Window != 0 && kit::ToolWindowOpen(Window)) return;
    kit::ToolWindowLayout layout;
    layout.title = TranslateText(u"デバッグウィンドウ");
    layout.hint = TranslateText(u" F3:デバッグウィンドウ切換");
    layout.buttonLabel = TranslateText(u"ログ保存");
    layout.minWidth = kDebugWindowMinWidth;
    layout.minHeight = kDebugWindowMinHeight;
    layout.width = DebugWindow_Width > 0 && DebugWindow_Height > 0 ? DebugWindow_Width : kDefaultWidth;
    layout.height = DebugWindow_Width > 0 && DebugWindow_Height > 0 ? DebugWindow_Height : kDefaultHeight;
    layout.width = std::max(layout.width, kDebugWindowMinWidth);
    layout.height = std::max(layout.height, kDebugWindowMinHeight);
    // Right of the main window, but never further right than the display allows.
    int mainX = 0;
    int mainY = 0;
    int mainWidth = 0;
    kit::GetWindowPosition(&mainX, &mainY);
    kit::GetWindowSize(&mainWidth, nullptr);
    const kit::ScreenSize usable = kit::GetUsableDesktopSize();
    layout.x = std::min(mainX + mainWidth + kGapToMainWindow, usable.width - kRoomAtDisplayEdge);
    layout.y = mainY;
    Window = kit::OpenToolWindow(layout);
    if (Window < 0) Window = 0;

    DebugLogText.clear();
    Shown.clear();
    DebugLogChanged = 1;
    DebugWindowOpen = 1;
}

void DestroyDebugWindow() {
    DebugWindowOpen = 0;
    if (Window != 0) kit::CloseToolWindow(Window);
    Window = 0;
    Shown.clear();
}

void RefreshDebugWindow() {
    DebugLogChanged = 0;
    if (DebugWindowOpen == 0 || Window == 0) return;
    Shown = DebugLogTail(DebugLogText);
    kit::SetToolWindowText(Window, WideToUtf8(Shown.c_str()));
}

const std::u16string& DebugWindowText() { return DebugWindowOpen != 0 ? Shown : EmptyText; }

void DebugWindowResized(int clientWidth, int clientHeight) {
    DebugWindow_Width = std::max(clientWidth, kDebugWindowMinWidth);
    DebugWindow_Height = std::max(clientHeight, kDebugWindowMinHeight);
}

void PressDebugLogSaveButton() {
    // The save may take the focus from the game's window; the game must not stop meanwhile.
    kit::SetAlwaysRunFlag(1);
    SaveDebugLog();
    kit::SetAlwaysRunFlag(RunInBackground);
}

void PollDebugWindow() {
    if (Window == 0) return;
    const kit::ToolWindowEvents events = kit::TakeToolWindowEvents(Window);
    if (events.resized) {
        int width = 0;
        int height = 0;
        if (kit::GetToolWindowSize(Window, &width, &height) == 0) DebugWindowResized(width, height);
    }
    if (events.buttonPressed) PressDebugLogSaveButton();
    if (events.closeRequested) DestroyDebugWindow();
}

bool SaveDebugLog() {
    const std::u16string log = ReplaceAllWide(DebugLogText, u"\r\n", u"\n");
    const std::string path = GameFolder + std::string(kDebugLogFileName);
    // WriteTextFile writes CR LF line ends through a temporary file and shows its own box on
    // failure. A log that was not written is neither opened nor announced as saved.
    if (!WriteTextFile(WideToUtf8(log.c_str()), path.c_str())) return false;
    const std::optional<std::string> host = kit::ResolveDataPath(path);
    if (host) {
        if (OpenSavedDebugLog != nullptr) {
            OpenSavedDebugLog(*host);
        } else {
            kit::OpenWithDefaultProgram(*host);
        }
    }
    ReportError(true, TranslateText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
    return true;
}

int MainWindowHook(kit::WindowMessage message) {
    switch (message) {
        case kit::WindowMessage::kMaximize: WindowMaximized = 1; break;
        case kit::WindowMessage::kRestore: WindowMaximized = 0; break;
        // Closing goes through the message pump's quit, which the run loop and every wait
        // loop take as the game's end; shutdown follows from there.
        case kit::WindowMessage::kClose: break;
    }
    return 0;
}

int DebugToolWindow() { return Window; }

void ResetDebugWindowForTest() {
    if (Window != 0) kit::CloseToolWindow(Window);
    Window = 0;
    Shown.clear();
    DebugLogChanged = 0;
    DebugWindowOpen = 0;
    WindowMaximized = 0;
}
