/*
 * Keeps the installed reporter and location source in atomics, swapped by exchange so each setter
 * returns its predecessor. ReportError forwards its four arguments to whichever reporter is
 * current at the moment of the call.
 */
#include "common/report_error.h"

#include <atomic>
#include <cstdio>

namespace {

// The fallback ignores the flush flag and writes all three lines, each ended by a newline, even
// when a line is empty.
void ReportToStandardError(bool, const std::string& line1, const std::string& line2, const std::string& line3) {
    std::fprintf(stderr, "%s\n%s\n%s\n", line1.c_str(), line2.c_str(), line3.c_str());
}

std::atomic<ErrorReporter> gReporter{&ReportToStandardError};
std::atomic<EventLocationSource> gLocationSource{nullptr};

}  // namespace

void ReportError(bool flushSaveSlots, const std::string& line1, const std::string& line2,
                 const std::string& line3) {
    gReporter.load()(flushSaveSlots, line1, line2, line3);
}

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
    return gReporter.exchange(reporter == nullptr ? &ReportToStandardError : reporter);
}

std::string EventLocationText() {
    const EventLocationSource source = gLocationSource.load();
    return source != nullptr ? source() : std::string();
}

EventLocationSource SetEventLocationSource(EventLocationSource source) {
    return gLocationSource.exchange(source);
}
