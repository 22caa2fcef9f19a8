#pragma once
// The frame statistics and the frame-skip level.
//
// `UpdateFrameStats` counts main-loop passes in half-second windows and publishes the passes of
// the last second as `LoopRate` of `CurrentSystemState` (0 until two windows have been filled);
// the main loop chooses its pacing by it. It also runs the play-time clock: `PlayTimeSeconds`
// grows in whole seconds and `PlayTimeMilliseconds` holds the rest; with game data of version
// 334 or later the time the window spent inactive in this run (`InactiveTotalMs` of
// `CurrentRun`) is left out. Its second reference is mirrored into `PlayTimeStamp` of
// `CurrentRun`. The windows and the clock's reference live for the process; times come from
// GetNowCount (milliseconds).
//
// `SetFrameSkip` sets the frame-skip level 0..2 (clamped) in `CurrentSystemState` and in the
// Game.ini value `FrameSkip`, and the share of frames drawn, `DrawRateFactor`: 1.0, 0.5, 0.25.
//
// Main thread only.
#include <cstdint>

// countPass: the main loop's once-per-pass call (true); the title line calls it with false to
// refresh the play time without counting a pass.
void UpdateFrameStats(bool countPass);

void SetFrameSkip(int32_t level);

// Forgets the pass windows and the play-time reference, as in a fresh process. For tests.
void ResetFrameStatsForTest();
