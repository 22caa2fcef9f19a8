#include "state/run_state.h"

#include <algorithm>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "platform/render/graph.h"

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
    // In a window, with the lock on and allowed, the cursor belongs confined to the game
    // picture, and full screen frees it; the kit has no pointer confinement yet, so only the
    // wish is kept until it has.
}
