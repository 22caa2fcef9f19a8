#pragma once
// Placeholder: `RunState` is filled in by its own module later. Until then it carries only the
// inactive-time fields that the per-frame input keeps.
#include <cstdint>

struct RunState {
    int32_t InactiveFlag = 0;     // the main window lost the foreground
    int32_t InactiveSinceMs = 0;  // GetNowCount at that loss
    int32_t InactiveTotalMs = 0;  // milliseconds spent inactive in this run
};

extern RunState CurrentRun;  // per run
