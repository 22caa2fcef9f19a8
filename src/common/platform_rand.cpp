#include "common/platform_rand.h"

namespace {

thread_local uint32_t randState = 1;

}  // namespace

void PlatformSrand(uint32_t seed) { randState = seed; }

int PlatformRand() {
    randState = randState * 214013u + 2531011u;  // unsigned: wraps modulo 2^32 by definition
    return static_cast<int>((randState >> 16) & 0x7FFFu);
}
