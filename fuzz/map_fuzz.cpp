// Feeds bytes to the map reader as the contents of an ".mps" file, then walks what was loaded.
#include "fuzz_support.h"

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
#include "platform/system/message_box.h"

namespace {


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
    ruvo_fuzz::InstallQuietServices();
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
