#pragma once
// A manual clock for tests: time moves only when the test advances it or the code under test
// waits, and a wait takes no real time. Install it with kit::ScopedClock.
#include <atomic>
#include <cstdint>

#include "platform/system/clock.h"

class FakeClock final : public kit::Clock {
public:
    explicit FakeClock(int64_t startMicros = 0) : nowMicros_(startMicros) {}

    int64_t NowMicros() override { return nowMicros_.load(); }
    void Sleep(int waitMs) override;  // advances the time by waitMs and counts it

    void AdvanceMicros(int64_t micros) { nowMicros_ += micros; }
    void AdvanceMs(int64_t ms) { nowMicros_ += ms * 1000; }
    void SetMicros(int64_t micros) { nowMicros_ = micros; }

    int64_t SleptMs() const { return sleptMs_.load(); }  // the sum of every wait so far
    int SleepCount() const { return sleepCount_.load(); }

private:
    std::atomic<int64_t> nowMicros_;
    std::atomic<int64_t> sleptMs_{0};
    std::atomic<int> sleepCount_{0};
};
