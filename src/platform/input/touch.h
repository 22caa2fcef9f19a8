#pragma once
// A touch screen as the kit reports it: the fingers that touch it now, each with its position
// in game-screen pixels (as the mouse, mouse.h: the window's scale and bars undone, never
// clamped) and its finger id. Without a touch device there are no fingers.
//
// The state comes from the installed input source (input_source.h). Main thread only.
#include <cstdint>

namespace kit {

// The number of fingers on the screen.
int GetTouchInputNum();

// Finger `index` (0 .. GetTouchInputNum() - 1): its position and id (any pointer may be null).
// 0, or -1 for an index without a finger (nothing written).
int GetTouchInput(int index, int* x, int* y, int64_t* id);

}  // namespace kit
