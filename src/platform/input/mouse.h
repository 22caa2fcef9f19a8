#pragma once
// The mouse as the kit reports it: the cursor in game-screen pixels, the buttons held and the
// wheel. The cursor is given in the pixels of the game screen (the SetGraphMode size), the
// window's scale and its black bars already undone; over a bar, or while a drag goes past the
// window's edge, it lies outside the screen (negative or beyond its size), never clamped.
// The cursor's visibility belongs to the window (SetMouseDispFlag, window.h).
//
// The state comes from the installed input source (input_source.h). Main thread only.

namespace kit {

inline constexpr int kMouseInputLeft = 1;
inline constexpr int kMouseInputRight = 2;
inline constexpr int kMouseInputMiddle = 4;

// The cursor's last position over the window, in game-screen pixels (either pointer may be
// null). (0, 0) before the cursor was first seen. 0.
int GetMousePoint(int* x, int* y);

// Moves the cursor to a point of the game screen (the SetGraphMode size) in the window. 0.
int SetMousePoint(int x, int y);

// The buttons held, as kMouseInput bits.
int GetMouseInput();

// Wheel notches turned since the previous call (away from the user positive); the call
// consumes them.
int GetMouseWheelRotVol();

}  // namespace kit
