#pragma once
// `MainLoop`: one run of the game, frame by frame, while `RunMode` is 1. Each pass paces the
// frame, shows the picture drawn in the previous pass, reads input, runs one game frame
// (`RunFrame`), handles the function keys and updates the frame statistics.
//
// Pacing is chosen afresh every pass by `LoopRate` (frame_stats.h):
//  - 54 passes a second or more: fixed pacing. Sleep to about 16 ms after the previous frame's
//    start, then spin on the microsecond counter, pumping messages, until 16,650 us have passed.
//    Every frame is drawn that the drawing credit allows.
//  - below 54: frame-skip pacing with a three-frame budget (TicksPerFrame x 16.6 x 3 ms). A
//    late frame is not drawn unless the frame before it was late as well; an early one waits
//    out the budget once a frame has been drawn.
// At every pacing a frame is drawn only when the drawing credit, which grows by the frame-skip
// level's factor each pass, has reached 1.
//
// Times come from the installed clock (platform/clock.h). Main thread only.
#include <cstdint>

#include "shell/frame_scene.h"

// Fixed pacing: a frame starts this many microseconds after the previous one at the earliest.
inline constexpr int64_t kFixedFrameMicros = 16650;
// Loop rate from which the fixed pacing is used.
inline constexpr int32_t kFixedPacingLoopRate = 54;

// TicksPerFrame x 16.6 and three times that, rounded to the nearest millisecond.
int32_t DefaultFrameBudgetMs(int ticksPerFrame);
int32_t ThreeFrameBudgetMs(int ticksPerFrame);

// Runs the loop: BeginMainLoop, then MainLoopPass until it returns false.
void MainLoop(FrameScene& scene);

// The loop's entry: resets the pacing, rebuilds the sprites and polls the input once. False
// when the window is gone.
bool BeginMainLoop(FrameScene& scene);

// One pass. False when the loop ends: `RunMode` is no longer 1 (a reset, a replay's end, a
// quit) or the window is gone.
bool MainLoopPass(FrameScene& scene);

// One game frame: the data reload, the update in the order of the game data's version, and,
// when the pass made it due, the drawing (run_frame.cpp).
void RunFrame(FrameScene& scene);

// Data of this version or older updates in the older order.
inline constexpr int kOldUpdateOrderVersion = 230;
