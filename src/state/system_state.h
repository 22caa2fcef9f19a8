#pragma once
// Placeholder: `SystemState` is filled in by its own module later. Until then it carries only
// the fields that the per-frame input and the key configuration read, with their defaults.
#include <cstdint>

struct SystemState {
    int32_t KeyRepeatFirstWait = 16;  // sixtieths of a second before a held key first repeats
    int32_t KeyRepeatNextWait = 5;    // sixtieths of a second between later repeats
    int32_t KeyboardConfirmKey = 144;  // keyboard codes, 100 + the DirectInput key code (Z, X, C)
    int32_t KeyboardCancelKey = 145;
    int32_t KeyboardSubKey = 146;
    int32_t PadConfirmButton = 16;  // pad button bits (buttons 1, 2, 3)
    int32_t PadCancelButton = 32;
    int32_t PadSubButton = 64;
    uint8_t MouseCursorVisible = 1;
    uint8_t PovDirectionInput = 1;    // the pad's hat moves the hero
    uint8_t StickDirectionInput = 1;  // the pad's left stick moves the hero
    int32_t SystemValue146 = 1;       // PlayStation and Switch pads read by kind
};

extern SystemState CurrentSystemState;  // per run
