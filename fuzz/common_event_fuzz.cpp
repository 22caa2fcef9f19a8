// Feeds bytes to the CommonEvent.dat reader as the file's contents, then walks what was loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/process_exit.h"
#include "common/report_error.h"
#include "gamedata/common_event.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "platform/message_box.h"

namespace {

// Boxes answer at once; reports and the exit after a failed sum check do nothing, so one input
// never stops the run.
class SilentMessageBoxes final : public kit::MessageBoxService {
public:
    kit::MessageBoxAnswer Show(std::string_view, std::string_view, kit::MessageBoxButtons,
                               kit::MessageBoxAnswer defaultAnswer) override {
        return defaultAnswer;
    }
};

void IgnoreReport(bool, const std::string&, const std::string&, const std::string&) {}
void IgnoreExit(int) {}

bool InstallFakes() {
    static SilentMessageBoxes boxes;
    kit::InstallMessageBoxService(&boxes);
    SetErrorReporter(&IgnoreReport);
    SetProcessExitHook(&IgnoreExit);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = InstallFakes();
    (void)installed;
    CommonEvents.assign(1, CommonEvent());
    DataReadBuffer.Assign(std::vector<uint8_t>(data, data + size));
    // A name that no file has, so that a failed sum check renames nothing.
    gamedata::ReadCommonEventData("/nonexistent/CommonEvent.dat");
    DataReadBuffer.Assign({});
    // Every list ends with a command that has a code, whatever was loaded.
    int64_t sum = 0;
    for (const CommonEvent& event : CommonEvents) {
        if (event.commands.empty() || event.commands.back().intArgs.empty()) __builtin_trap();
        sum += event.commands.back().intArgs[0] + static_cast<int64_t>(event.selfVarNames.size());
    }
    volatile int64_t sink = sum;
    (void)sink;
    return 0;
}
