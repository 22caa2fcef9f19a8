#pragma once
// Placeholder: `SystemState` is filled in by its own module later.
struct SystemState {};

extern SystemState CurrentSystemState;  // per run
