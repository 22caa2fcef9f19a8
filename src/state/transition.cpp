#include "state/transition.h"

#include <algorithm>

#include "common/globals.h"
#include "gamedata/database.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/graph_filter.h"
#include "platform/render/window.h"
#include "state/run_state.h"

namespace {

// System database type holding the transition images; item 0 of a row is the file.
constexpr int32_t kTransitionImageType = 11;
// SetTransitionImage's number that reloads the image of the kept path.
constexpr int kReloadTransitionImage = -2;

}  // namespace

// The counters come from event commands and may be any 32-bit value: the products are taken
// in 64 bits.
int TransitionFadeAlpha(int32_t left, int32_t total) {
    return static_cast<int>(static_cast<int64_t>(left) * 255 / total);
}

int TransitionWipeBorder(int32_t left, int32_t total) { return 255 - TransitionFadeAlpha(left, total); }

void RunState::DrawTransition() {
    if (TransitionRunning == 0) return;
    kit::SetDrawBright(255, 255, 255);
    if (TransitionLeft >= 0 && TransitionTotal > 0) {
        if (TransitionMode != 0) {
            kit::SetDrawBlendMode(kit::kBlendModeAlpha, TransitionFadeAlpha(TransitionLeft, TransitionTotal));
            kit::DrawGraph(0, 0, CaptureGraph, 0);
        } else {
            kit::SetDrawBlendMode(kit::kBlendModeAlpha, 255);
            kit::DrawBlendGraph(0, 0, CaptureGraph, 0, TransitionImage,
                                TransitionWipeBorder(TransitionLeft, TransitionTotal), kTransitionBorderRange);
        }
        return;
    }
    if (CapturePending != 0) {
        CapturePending = 0;
        kit::GetDrawScreenGraph(0, 0, ScreenWidth, ScreenHeight, CaptureGraph);
        HideScreen = 0;
        TransitionRunning = 1;
        TransitionCountdown = TransitionTotal;
        TransitionLeft = TransitionTotal;
        return;
    }
    TransitionRunning = 0;
    TransitionMode = -1;
    // A transfer's transition is over: later transitions hold events only by their own flag.
    TransferTransitionFlag = 0;
    if (TransitionImage != DefaultTransitionImage) {
        kit::DeleteGraph(TransitionImage);
        TransitionImage = -1;
    }
}

void RunState::SetTransitionImage(int number, int frames, int option) {
    // The default image of a running transition stays alive: ending the transition frees it.
    if (DefaultTransitionImage != TransitionImage && DefaultTransitionImage >= 1) {
        kit::DeleteGraph(DefaultTransitionImage);
    }
    DefaultTransitionImage = 0;
    if (number >= 0) {
        std::string file;
        SystemDatabase.GetString(file, kTransitionImageType, number, 0);
        TransitionImagePath = DataFolderPath + file;
        DefaultTransitionImage = kit::LoadBlendGraph(TransitionImagePath);
        TransitionPlain = 0;
        TransitionFrames = frames;
        TransitionOption = static_cast<uint8_t>(option);
        return;
    }
    if (number == kReloadTransitionImage) {
        if (!TransitionImagePath.empty()) DefaultTransitionImage = kit::LoadBlendGraph(TransitionImagePath);
        return;
    }
    TransitionImagePath.clear();
    TransitionPlain = 1;
    TransitionFrames = frames;
    TransitionOption = static_cast<uint8_t>(option);
}

void RunState::Tick() {
    TransitionCountdown = std::max(kTransitionCounterFloor, TransitionCountdown - TicksPerFrame);
    TransitionLeft = std::max(kTransitionCounterFloor, TransitionCountdown - TicksPerFrame);
    if (kit::GetActiveFlag() != 0) ClipMouse(-1);
}
