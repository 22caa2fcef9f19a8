/*
 * Sends every time read and wait to the installed clock, or to the system clock while the atomic
 * slot is null. Installing exchanges the slot and returns the previous clock.
 */
#include "platform/system/clock.h"

#include <atomic>

namespace kit {
namespace {

std::atomic<Clock*> installedClock{nullptr};

Clock& CurrentClock() {
    Clock* clock = installedClock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : SystemClock();
}

}  // namespace

Clock* InstallClock(Clock* clock) { return installedClock.exchange(clock, std::memory_order_acq_rel); }

// For example, 4294967296000 microseconds is 2^32 ms, which the uint32_t cast turns into 0.
int GetNowCount() {
    // The Windows counter is 32 bits of milliseconds; the modular conversion keeps its wrap.
    const auto ms = static_cast<uint32_t>(static_cast<uint64_t>(CurrentClock().NowMicros()) / 1000);
    return static_cast<int>(ms);
}

int64_t GetNowHiPerformanceCount() { return CurrentClock().NowMicros(); }

void WaitTimer(int waitMs) {
    // Waits of zero or less return before reaching the clock, whose Sleep expects 1 or more.
    if (waitMs <= 0) return;
    CurrentClock().Sleep(waitMs);
}

void WaitMicros(int64_t waitMicros) {
    if (waitMicros <= 0) return;
    CurrentClock().SleepMicros(waitMicros);
}

}  // namespace kit
