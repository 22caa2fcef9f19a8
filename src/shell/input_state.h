#pragma once
// Placeholder: `InputState` is filled in by its own module later.
struct InputState {};

extern InputState CurrentInput;
