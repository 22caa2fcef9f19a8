#pragma once
// Placeholder: `ReplayRecord` is filled in by its own module later.
struct ReplayRecord {};

extern ReplayRecord CurrentReplay;  // per run
