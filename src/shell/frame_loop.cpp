#include "shell/frame_loop.h"

#include <algorithm>
#include <numeric>

#include "common/globals.h"
#include "interpreter/event_interpreter.h"
#include "platform/system/clock.h"
#include "platform/system/event_pump.h"
#include "platform/render/graph.h"
#include "platform/input/input_source.h"
#include "platform/input/mouse.h"
#include "shell/frame_stats.h"
#include "state/input_state.h"
#include "shell/replay_record.h"
#include "state/run_state.h"
#include "shell/test_play_tools.h"
#include "sound/midi_player.h"
#include "sound/sound_manager.h"
#include "state/system_state.h"

namespace {

// Budgets of a replay played fast: confirm held, and confirm with sub held.
constexpr int32_t kReplayFastBudgetMs = 5;
constexpr int32_t kReplayFastestBudgetMs = 1;
// The fixed pacing sleeps to this many milliseconds after the frame's start, then to this many
// microseconds before the frame's end, and spins the rest on the microsecond counter (a sleep
// may end a little late; the spin does not).
constexpr int32_t kFixedSleepMs = 16;
constexpr int64_t kFixedSpinMicros = 200;

int32_t Elapsed(int32_t now, int32_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(since));
}

void PushFront(std::array<int32_t, 3>& ring, int32_t value) {
    ring[2] = ring[1];
    ring[1] = ring[0];
    ring[0] = value;
}

bool WindowActive() { return kit::GetInputActiveFlag() != 0; }

void NoteInactive() {
    if (WindowActive()) return;
    CurrentRun.InactiveFlag = 1;
    CurrentRun.InactiveSinceMs = kit::GetNowCount();
}

void FixedPacing(FramePacing& p) {
    PushFront(p.LastFrameMs, Elapsed(kit::GetNowCount(), p.FrameStartMs));
    kit::WaitTimer(std::max(0, CurrentRun.ExtraWaitMs - p.LastFrameMs[0] + kFixedSleepMs));
    NoteInactive();
    // The millisecond sleep is coarse; the rest is slept on the microsecond counter but for its
    // last moments, which are spun without taking the window's events each turn: they are taken
    // once after the coarse sleep (a quit request ends the wait there) and once at its end.
    if (kit::ProcessMessage() == 0) {
        const int64_t left = p.FrameStartMicros + kFixedFrameMicros - kit::GetNowHiPerformanceCount();
        kit::WaitMicros(left - kFixedSpinMicros);
        while (kit::GetNowHiPerformanceCount() - p.FrameStartMicros <= kFixedFrameMicros) {
        }
        kit::ProcessMessage();
    }
    CurrentRun.ExtraWaitMs = 0;
    p.LateMs = 0;
    p.DrawDue = p.DrawCredit >= 1.0f ? 1 : 0;
}

void FrameSkipPacing(FramePacing& p) {
    const int32_t lateness = Elapsed(kit::GetNowCount(), p.FrameStartMs) - p.FrameBudgetMs;
    if (p.WaitWhenEarly != 0) {
        p.LateMs += std::max(0, lateness);
    } else {
        p.LateMs = lateness;
    }
    PushFront(p.LastFrameMs, Elapsed(kit::GetNowCount(), p.FrameStartMs));
    int32_t& extraWaitMs = CurrentRun.ExtraWaitMs;
    if (p.LateMs > 0) {
        ++p.LateFrames;
        p.DrawDue = 0;
        // Lateness alone never leaves out two draws in a row.
        if (p.LateFrames > 1) {
            p.DrawDue = p.DrawCredit >= 1.0f ? 1 : 0;
            p.LateFrames = 0;
            p.LateMs = 0;
        }
        if (extraWaitMs >= 1) {
            if (extraWaitMs >= p.LateMs) {
                extraWaitMs -= p.LateMs;
                p.LateMs = 0;
                if (extraWaitMs >= 1) kit::WaitTimer(extraWaitMs);
                extraWaitMs = 0;
            } else {
                p.LateMs -= extraWaitMs;
                extraWaitMs = 0;
            }
        }
    }
    if (p.LateMs <= 0) {
        if (p.WaitWhenEarly != 0) {
            const int32_t spent = std::accumulate(p.LastFrameMs.begin(), p.LastFrameMs.end(), 0);
            const int32_t wait = std::max(0, p.ThreeFrameBudgetMs - spent);
            kit::WaitTimer(wait);
            p.LastFrameMs[0] += wait;
            // The early wait counts toward a script's extra wait; it never runs up a debt
            // that later extra waits would be set against.
            extraWaitMs = std::max(0, extraWaitMs - wait);
        }
        p.DrawDue = p.DrawCredit >= 1.0f ? 1 : 0;
        p.LateFrames = 0;
        if (extraWaitMs >= 1) {
            kit::WaitTimer(extraWaitMs);
            extraWaitMs = 0;
        }
    }
}

void CloseWindows(FrameScene& scene) {
    scene.CloseMessageWindow();
    scene.CloseChoiceWindow();
}

}  // namespace

int32_t DefaultFrameBudgetMs(int ticksPerFrame) { return static_cast<int32_t>(ticksPerFrame * 16.6 + 0.5); }

int32_t ThreeFrameBudgetMs(int ticksPerFrame) { return static_cast<int32_t>(ticksPerFrame * 16.6 * 3 + 0.5); }

bool BeginMainLoop(FrameScene& scene) {
    FramePacing& p = scene.Pacing;
    p.DrawCredit = 0.0f;
    p.FrameStartMs = kit::GetNowCount();
    scene.RebuildSprites();
    p.DefaultBudgetMs = DefaultFrameBudgetMs(TicksPerFrame);
    p.ThreeFrameBudgetMs = ThreeFrameBudgetMs(TicksPerFrame);
    p.FrameBudgetMs = p.DefaultBudgetMs;
    p.LastFrameMs.fill(p.DefaultBudgetMs);
    p.LateMs = 0;
    p.LateFrames = 0;
    kit::ProcessMessage();
    CurrentInput.FirstPoll();
    return kit::ProcessMessage() == 0;
}

bool MainLoopPass(FrameScene& scene) {
    FramePacing& p = scene.Pacing;
    if (WindowActive() && CurrentRun.InactiveFlag != 0) {
        kit::GetMouseWheelRotVol();  // turns made while inactive are not the game's
        CurrentRun.InactiveTotalMs += Elapsed(kit::GetNowCount(), CurrentRun.InactiveSinceMs);
    }
    CurrentRun.InactiveFlag = 0;

    p.DrawDue = 0;
    p.DrawCredit += CurrentSystemState.DrawRateFactor;
    if (CurrentSystemState.LoopRate >= kFixedPacingLoopRate) {
        FixedPacing(p);
    } else {
        FrameSkipPacing(p);
    }

    p.FrameStartMs = kit::GetNowCount();
    p.FrameStartMicros = kit::GetNowHiPerformanceCount();
    FrameStartTime = p.FrameStartMicros;  // the interpreters' per-frame cap reads it
    // The picture of the previous pass is shown only now, after this pass's pacing.
    if (p.FlipPending != 0) kit::ScreenFlip();

    CurrentRun.TitleFrameCounter = 0;
    CurrentInput.UpdateInput();

    if (ReplayPlayback != 0 && ReplayEnded != 0) {
        ReplayPlayback = 0;
        ReplayEnded = 0;
        CurrentRun.RunMode = 0;
        CloseWindows(scene);
        return false;
    }

    std::array<int64_t, 5>& times = CurrentRun.UpdateTimes;
    std::copy_backward(times.begin(), times.end() - 1, times.end());
    times[0] = kit::GetNowHiPerformanceCount();

    RunFrame(scene);
    if (CurrentRun.RunMode == -1) return false;

    HandleHotKeys(false);
    UpdateFrameStats(true);

    if (CurrentRun.RunMode != 1) {
        CloseWindows(scene);
        MidiPlayer::Instance().Stop();
        SoundManager.StopSe(0);
        SoundManager.ReleaseSounds(true);
        return false;
    }

    p.FrameBudgetMs = p.DefaultBudgetMs;
    if (ReplayPlayback != 0) {
        // The replay's keys come from the record; the live keys steer the playback.
        if (CurrentInput.LiveConfirm != 0) {
            p.FrameBudgetMs = CurrentInput.LiveSub != 0 ? kReplayFastestBudgetMs : kReplayFastBudgetMs;
        }
        if (CurrentInput.LiveCancel != 0) ReplayEnded = 1;
    }
    NoteInactive();
    return kit::ProcessMessage() == 0;
}

void MainLoop(FrameScene& scene) {
    if (!BeginMainLoop(scene)) return;
    while (MainLoopPass(scene)) {
    }
}

void FrameScene::PlayMode() { MainLoop(*this); }
