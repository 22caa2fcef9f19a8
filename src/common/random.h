#pragma once
// `Random`: the one random generator of the game logic, the Park-Miller minimal standard
// generator (seed x 16807 mod 2^31 - 1), so that a run is reproducible from its seed and its
// input (the replay record). Its seed is part of every save.
//
// The seed is process-wide and starts as the millisecond tick count (GetNowCount) at the first
// call. Main thread only.
#include <cstdint>

inline constexpr int kRandomStep = 0;     // advance, return the new seed
inline constexpr int kRandomGetSeed = 1;  // return the seed unchanged (any mode but 0 and 2)
inline constexpr int kRandomSetSeed = 2;  // set the seed to value and return it

// Mode 0 steps the seed and returns it; stepped results lie in 1..2000000000 (a step landing
// above that steps again). Mode 2 sets the seed to value. Any other mode returns the seed.
// Never returns 0: where the result would be 0 (a seed of 0 set, or reached), the seed is
// taken afresh from the tick count and that is returned. Callers reduce the result themselves.
uint32_t Random(int mode, uint32_t value = 0);
