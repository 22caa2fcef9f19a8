#pragma once
// Placeholder: `MaskState` is filled in by its own module later.
#include <cstdint>

struct MaskState {
    uint8_t MaskScreenInUse = 0;  // 1 while the mask screen is in use
};

extern MaskState Masks;
