#pragma once
// The screen transition of `RunState` (run_state.h). An event command prepares a transition
// and sets `CapturePending`; the next drawn frame, cleared and otherwise empty, captures the
// screen into `CaptureGraph` and starts the countdown with both counters at `TransitionTotal`;
// each frame `RunState::Tick` lowers them by TicksPerFrame, and each drawn frame draws the
// captured screen over the new picture, faded (`TransitionMode` other than 0) or wiped through
// the transition image (`TransitionMode` 0) by `TransitionLeft`; once `TransitionLeft` is below
// 0 the next drawn frame ends the transition and frees an image that is not the default one.
#include <cstdint>

// The soft edge of a wipe through the transition image, in grey levels.
inline constexpr int kTransitionBorderRange = 64;
// Neither counter goes below this.
inline constexpr int32_t kTransitionCounterFloor = -10;

// The alpha of the captured screen in a plain fade: left x 255 / total (total above 0).
int TransitionFadeAlpha(int32_t left, int32_t total);
// The border level of a wipe: 255 - left x 255 / total (total above 0).
int TransitionWipeBorder(int32_t left, int32_t total);
