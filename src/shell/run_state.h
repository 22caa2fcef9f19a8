#pragma once
// Placeholder: `RunState` is filled in by its own module later.
struct RunState {};

extern RunState CurrentRun;  // per run
