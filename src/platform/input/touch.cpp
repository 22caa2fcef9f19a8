/*
 * Reports the installed input source's fingers, treating a negative count as none.
 */
#include "platform/input/touch.h"

#include "platform/input/input_source.h"

namespace kit {

int GetTouchInputNum() {
    const int count = CurrentInputSource().TouchCount();
    return count > 0 ? count : 0;
}

int GetTouchInput(int index, int* x, int* y, int64_t* id) {
    // The index is checked against the clamped count. On -1 nothing is written, including when the
    // source fails to read the finger.
    if (index < 0 || index >= GetTouchInputNum()) return -1;
    TouchPoint point;
    if (!CurrentInputSource().ReadTouch(index, point)) return -1;
    if (x != nullptr) *x = point.x;
    if (y != nullptr) *y = point.y;
    if (id != nullptr) *id = point.id;
    return 0;
}

}  // namespace kit
