#pragma once
// `PlatformRand`: the Windows run-time's srand/rand, reproduced exactly because the data-file
// descrambler, the key generator, the key file, the protected archive formats and the save
// files depend on its sequence. The host's rand is never used for it.
//
// state := state * 214013 + 2531011 (mod 2^32); the result is bits 16 to 30 of the new state,
// 0 to 32767. Each thread has its own state, 1 until the thread seeds it, as in the Windows
// run-time; seeding on one thread never moves another's sequence.
#include <cstdint>

// srand. A negative seed is passed as its 32-bit two's-complement value (-123 as 2^32 - 123).
void PlatformSrand(uint32_t seed);

// rand: the next value of this thread's sequence, 0 to 32767.
int PlatformRand();
