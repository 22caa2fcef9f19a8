// Feeds bytes to the CommonEvent.dat reader as the file's contents, then walks what was loaded.
#include "fuzz_support.h"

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
#include "platform/system/message_box.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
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
