#include "shell/frame_stats.h"

#include <algorithm>
#include <array>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "platform/system/clock.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// Data before this version counted the inactive time as play time.
constexpr int kPauseExcludedVersion = 334;
constexpr int kWindowMs = 500;
constexpr std::array<float, 3> kDrawRateByLevel = {1.0f, 0.5f, 0.25f};

struct PassStats {
    bool started = false;
    int32_t passes = 0;                   // in the current half-second window
    std::array<int32_t, 2> windowCounts{};  // the last two windows
    int windowIndex = 0;                  // the window to fill next
    int32_t windowStartMs = 0;
    int32_t secondReferenceMs = 0;
};

PassStats Stats;

// Milliseconds from `since` to `now` on the wrapping 32-bit tick count.
int32_t Elapsed(int32_t now, int32_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(since));
}

}  // namespace

void UpdateFrameStats(bool countPass) {
    if (!Stats.started) {
        Stats.started = true;
        Stats.windowStartMs = kit::GetNowCount();
        Stats.secondReferenceMs = Stats.windowStartMs;
    }
    if (countPass) {
        ++Stats.passes;
        const int32_t now = kit::GetNowCount();
        if (Elapsed(now, Stats.windowStartMs) >= kWindowMs) {
            Stats.windowCounts[Stats.windowIndex] = Stats.passes;
            Stats.windowIndex ^= 1;
            Stats.passes = 0;
            Stats.windowStartMs = now;
        }
    }
    const int32_t paused =
        CurrentGameInfo.GameDataVersion() >= kPauseExcludedVersion ? CurrentRun.InactiveTotalMs : 0;
    if (Elapsed(kit::GetNowCount(), Stats.secondReferenceMs) >= 1000) {
        // A pause makes this negative until its time has been made up, so it is not counted.
        const int32_t seconds = (Elapsed(kit::GetNowCount(), Stats.secondReferenceMs) - paused) / 1000;
        CurrentSystemState.PlayTimeSeconds += seconds;
        Stats.secondReferenceMs = static_cast<int32_t>(static_cast<uint32_t>(Stats.secondReferenceMs) +
                                                       static_cast<uint32_t>(seconds * 1000));
    }
    CurrentSystemState.PlayTimeMilliseconds = Elapsed(kit::GetNowCount(), Stats.secondReferenceMs) - paused;
    CurrentRun.PlayTimeStamp = Stats.secondReferenceMs;
    CurrentSystemState.LoopRate = Stats.windowCounts[0] + Stats.windowCounts[1];
}

void SetFrameSkip(int32_t level) {
    level = std::clamp(level, 0, 2);
    CurrentSystemState.FrameSkipLevel = level;
    FrameSkip = level;
    CurrentSystemState.DrawRateFactor = kDrawRateByLevel[level];
}

void ResetFrameStatsForTest() { Stats = PassStats{}; }
