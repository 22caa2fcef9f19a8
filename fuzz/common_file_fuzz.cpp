// Feeds bytes to the ".common" file reader as the file's contents, inserting at index 2 of a list
// of three common events, then walks what was loaded.
#include <algorithm>
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/report_error.h"
#include "gamedata/common_event.h"
#include "gamedata/data_read_buffer.h"
#include "platform/system/message_box.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    CommonEvents.clear();
    ResizeCommonEvents(3);
    DataReadBuffer.Assign(std::vector<uint8_t>(data, data + size));
    const int32_t count = gamedata::ReadCommonEventFile(2);
    DataReadBuffer.Assign({});
    if (count >= 0 && CommonEvents.size() != static_cast<size_t>(std::max<int32_t>(3, 2 + count))) __builtin_trap();
    for (size_t i = 0; i < CommonEvents.size(); ++i) {
        if (CommonEvents[i].id != static_cast<int32_t>(i)) __builtin_trap();
    }
    return 0;
}
