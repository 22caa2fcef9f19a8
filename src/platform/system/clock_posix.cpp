// The real clock: CLOCK_MONOTONIC through steady_clock, and nanosleep for waits.
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/system/clock.h"

namespace kit {
namespace {

class MonotonicClock final : public Clock {
public:
    int64_t NowMicros() override {
        const auto sinceOrigin = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(sinceOrigin).count();
    }

    void Sleep(int waitMs) override {
        timespec left{waitMs / 1000, static_cast<long>(waitMs % 1000) * 1000000L};
        // A signal (SIGINT, SIGTERM) cuts the sleep short; sleep the rest, the caller polls
        // the quit request after the wait as it does after any other.
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
};

}  // namespace

Clock& SystemClock() {
    // Never destroyed: static destructors elsewhere may still read the time at exit.
    static MonotonicClock* const clock = new MonotonicClock;
    return *clock;
}

}  // namespace kit
