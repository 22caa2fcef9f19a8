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

    void Sleep(int waitMs) override { SleepMicros(int64_t{waitMs} * 1000); }

    void SleepMicros(int64_t waitMicros) override {
        timespec left{static_cast<time_t>(waitMicros / 1000000), static_cast<long>(waitMicros % 1000000) * 1000L};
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

namespace kit {

CalendarTime GetCalendarTime(int64_t offsetSeconds, bool utc) {
    const time_t when = static_cast<time_t>(time(nullptr) + offsetSeconds);
    tm parts{};
    if ((utc ? gmtime_r(&when, &parts) : localtime_r(&when, &parts)) == nullptr) return {};
    CalendarTime out;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.daylightSaving = !utc && parts.tm_isdst > 0;
    return out;
}

}  // namespace kit
