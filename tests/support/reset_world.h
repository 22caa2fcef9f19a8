#pragma once
// `ResetWorld`: every global of a run put back as the program starts with it (the state objects
// as a run start builds them afresh, the start-up settings and paths at their values before
// start-up, the picture, save-buffer and debug-log globals empty). Test fixtures call it at
// set-up and tear-down; a test that needs a special state sets it after the reset. The random
// seed and the kit's own tables (game folder, clock, input source) are left as they are.
// Main thread only.

namespace ruvo_test {

void ResetWorld();

// ResetWorld when made and again when it goes: a fixture member that leaves the world as it
// found it at the program's start, whatever the test and its tear-down did.
struct ScopedWorldReset {
    ScopedWorldReset() { ResetWorld(); }
    ~ScopedWorldReset() { ResetWorld(); }
    ScopedWorldReset(const ScopedWorldReset&) = delete;
    ScopedWorldReset& operator=(const ScopedWorldReset&) = delete;
};

}  // namespace ruvo_test
