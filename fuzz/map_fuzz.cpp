// Feeds bytes to the map reader as the contents of an ".mps" file, then walks what was loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/process_exit.h"
#include "common/report_error.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/map_data.h"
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

// Touches every cell and command, as the renderer and the interpreter would.
int64_t Walk(const MapData& map) {
    int64_t sum = 0;
    for (const auto& layer : map.layers) {
        for (const auto& column : layer) {
            for (const int32_t cell : column) sum += cell;
        }
    }
    for (const MapEvent& event : map.events) {
        for (const EventPage& page : event.pages) {
            sum += page.CheckConditions(event.id) ? 1 : 0;
            for (const EventCommand& command : page.commands) sum += command.intArgs.at(0);
        }
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = InstallFakes();
    (void)installed;
    DataReadBuffer.Assign(std::vector<uint8_t>(data, data + size));
    MapData map;
    // A name that no file has, so that a failed sum check renames nothing.
    if (map.ReadFromBuffer("fuzz.mps", "/nonexistent/fuzz.mps")) {
        volatile int64_t sink = Walk(map);
        (void)sink;
    }
    DataReadBuffer.Assign({});
    return 0;
}
