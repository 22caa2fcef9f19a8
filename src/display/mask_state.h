#pragma once
// Placeholder: `MaskState` is filled in by its own module later.
struct MaskState {};

extern MaskState Masks;
