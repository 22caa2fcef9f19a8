#pragma once
// The one clock of the player. Every time the player reads (`GetNowCount`,
// `GetNowHiPerformanceCount`) and every wait (`WaitTimer`) goes through the installed `Clock`,
// so tests can replace it with a manual clock and step frames without waiting.
//
// Thread-safe: the download worker reads the clock while the main thread runs. Installing a
// clock is meant for test set-up, while no other thread reads it.
#include <cstdint>

#include "platform/system/service_slot.h"

namespace kit {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic microseconds from an origin of the implementation's choosing; never negative.
    virtual int64_t NowMicros() = 0;
    // Blocks (or, in a fake, lets time pass) for waitMs milliseconds; waitMs is 1 or more.
    virtual void Sleep(int waitMs) = 0;
    // Blocks for about waitMicros microseconds (1 or more), never much longer. A clock that
    // cannot wait finer than a millisecond (this default) waits the whole milliseconds in it.
    virtual void SleepMicros(int64_t waitMicros) {
        if (waitMicros >= 1000) Sleep(static_cast<int>(waitMicros / 1000));
    }
};

// The real clock: the host's monotonic clock (time since boot), sleeping in the kernel.
Clock& SystemClock();

// Installs a clock and returns the one installed before (nullptr when that was the real one).
// nullptr puts the real clock back.
Clock* InstallClock(Clock* clock);
using ScopedClock = ScopedService<Clock, &InstallClock>;

// Milliseconds of the installed clock as a wrapping 32-bit count, as the Windows tick counter:
// after 2^31 ms it turns negative, after 2^32 ms it starts again from 0. Subtract two counts
// as uint32_t (then cast to int) so that a wrap between them neither misleads nor overflows.
int GetNowCount();

// Microseconds of the installed clock (64-bit; does not wrap).
int64_t GetNowHiPerformanceCount();

// Waits waitMs milliseconds on the installed clock; 0 or less returns at once.
void WaitTimer(int waitMs);

// Waits about waitMicros microseconds on the installed clock, at most that long on a clock that
// only waits in milliseconds (the caller reads the counter for the rest); 0 or less returns at
// once.
void WaitMicros(int64_t waitMicros);

// The calendar: a date and time of the wall clock (not the installed clock), the year in full,
// the month 1-12.
struct CalendarTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool daylightSaving = false;  // local time only
};
// Now plus offsetSeconds, in UTC or in the local time zone.
CalendarTime GetCalendarTime(int64_t offsetSeconds, bool utc);

}  // namespace kit
