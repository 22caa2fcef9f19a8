#include "state/run_state.h"

#include <algorithm>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "common/construction_order.h"

namespace {

// The oldest data whose text layout differs.
constexpr int kOldTextLayoutVersion = 202;

}  // namespace

RunState::RunState() {
    OldTextLayout = CurrentGameInfo.GameDataVersion() <= kOldTextLayoutVersion ? 1 : 0;
}

void RunState::CreateScreenBuffers() {
    kit::DeleteGraph(CaptureGraph);
    kit::DeleteGraph(BackgroundGraph);
    CaptureGraph = 0;
    BackgroundGraph = 0;
    ReservedCommonEvent = -1;
    const int scale = std::max(1, ScreenScale);
    const int width = ScreenWidth / scale * scale;
    const int height = ScreenHeight / scale * scale;
    CaptureGraph = kit::MakeGraph(width, height);
    BackgroundGraph = kit::MakeGraph(width, height);
}

void RunState::ClipMouse(int mode) {
    if (mode != -1) CursorLockOn = std::clamp(mode, 0, 1);
    // In a window, with the lock on and allowed, the pointer is confined to the game picture at
    // the window's scale; full screen frees it.
    if (kit::GetWindowModeFlag() != 0 && CursorLockOn != 0 && CursorLockAllowed != 0) {
        double widthRate = 1.0;
        double heightRate = 1.0;
        kit::GetWindowSizeExtendRate(&widthRate, &heightRate);
        if (heightRate <= 0.0) heightRate = widthRate;  // -1: the same as the width's
        kit::SetMouseConfinement(static_cast<int>(ScreenWidth * widthRate),
                                 static_cast<int>(ScreenHeight * heightRate));
    } else {
        kit::SetMouseConfinement(0, 0);
    }
}

[[gnu::init_priority(kConstructRun)]] RunState CurrentRun;
