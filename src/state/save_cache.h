#pragma once
// Placeholder: `SaveCache` is filled in by its own module later.
struct SaveCache {};

extern SaveCache SaveSlots;  // per run
