/*
 * Forwards the kit's mouse calls to the installed input source, which supplies positions already
 * in game-screen pixels.
 */
#include "platform/input/mouse.h"

#include "platform/input/input_source.h"

namespace kit {

int GetMousePoint(int* x, int* y) {
    int gameX = 0;
    int gameY = 0;
    CurrentInputSource().MousePoint(&gameX, &gameY);
    // The source is always read into locals, so a null pointer only skips its output.
    if (x != nullptr) *x = gameX;
    if (y != nullptr) *y = gameY;
    return 0;
}

int SetMousePoint(int x, int y) {
    CurrentInputSource().MoveMouse(x, y);
    return 0;
}

int GetMouseInput() {
    // Masked to the three kMouseInput bits, so no other bit a source sets is reported.
    return CurrentInputSource().MouseButtons() & (kMouseInputLeft | kMouseInputRight | kMouseInputMiddle);
}

int GetMouseWheelRotVol() { return CurrentInputSource().TakeMouseWheel(); }

}  // namespace kit
