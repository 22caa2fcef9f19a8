/*
 * Installs the static Record as the error reporter for the recorder's lifetime and puts the
 * previous reporter back on destruction. Entries go into one function-static vector that every
 * instance shares, and construction clears it, so nested recorders see and clear the same list.
 */
#pragma once
// Records what is reported through ReportError for one scope, instead of printing it.
#include <string>
#include <vector>

#include "common/report_error.h"

namespace ruvo_test {

struct RecordedError {
    bool flushSaveSlots = false;
    std::string line1;
    std::string line2;
    std::string line3;
};

class ScopedErrorRecorder {
public:
    ScopedErrorRecorder() : previous_(SetErrorReporter(&Record)) { Errors().clear(); }
    ~ScopedErrorRecorder() { SetErrorReporter(previous_); }
    ScopedErrorRecorder(const ScopedErrorRecorder&) = delete;
    ScopedErrorRecorder& operator=(const ScopedErrorRecorder&) = delete;

    const std::vector<RecordedError>& errors() const { return Errors(); }
    void Clear() { Errors().clear(); }

private:
    // Record is a plain function with no instance, so it stores entries through this static.
    static std::vector<RecordedError>& Errors() {
        static std::vector<RecordedError> errors;
        return errors;
    }
    static void Record(bool flush, const std::string& line1, const std::string& line2, const std::string& line3) {
        Errors().push_back({flush, line1, line2, line3});
    }
    ErrorReporter previous_;
};

}  // namespace ruvo_test
