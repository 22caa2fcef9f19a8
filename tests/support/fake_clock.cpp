/*
 * Sleep moves the fake time forward and counts the wait, without blocking.
 */
#include "support/fake_clock.h"

void FakeClock::Sleep(int waitMs) {
    nowMicros_ += int64_t{waitMs} * 1000;
    sleptMs_ += waitMs;
    ++sleepCount_;
}
