#pragma once
// What every fuzz target installs once before its first input: message boxes answer their
// default at once, error reports go nowhere, and the documented exits return, so that no input
// stops the run or waits for a person.
#include <string>
#include <string_view>

#include "common/process_exit.h"
#include "common/report_error.h"
#include "platform/system/message_box.h"

namespace ruvo_fuzz {

class SilentMessageBoxes final : public kit::MessageBoxService {
public:
    kit::MessageBoxAnswer Show(std::string_view, std::string_view, kit::MessageBoxButtons,
                               kit::MessageBoxAnswer defaultAnswer) override {
        return defaultAnswer;
    }
};

inline void IgnoreReport(bool, const std::string&, const std::string&, const std::string&) {}
inline void IgnoreExit(int) {}

// Call at the start of LLVMFuzzerTestOneInput; installs once.
inline void InstallQuietServices() {
    static const bool installed = [] {
        static SilentMessageBoxes boxes;
        kit::InstallMessageBoxService(&boxes);
        SetErrorReporter(&IgnoreReport);
        SetProcessExitHook(&IgnoreExit);
        return true;
    }();
    (void)installed;
}

}  // namespace ruvo_fuzz
