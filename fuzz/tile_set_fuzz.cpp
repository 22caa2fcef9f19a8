// Feeds bytes to the TileSetData.dat reader as a whole file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/process_exit.h"
#include "common/report_error.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/tile_set.h"
#include "platform/message_box.h"

namespace {

// Boxes answer at once; reports and the damaged-file exit do nothing, so one input never stops
// the run.
class SilentMessageBoxes final : public kit::MessageBoxService {
public:
    kit::MessageBoxAnswer Show(std::string_view, std::string_view, kit::MessageBoxButtons,
                               kit::MessageBoxAnswer defaultAnswer) override {
        return defaultAnswer;
    }
};

void IgnoreReport(bool, const std::string&, const std::string&, const std::string&) {}
void IgnoreExit(int) {}

void InstallFakes() {
    static SilentMessageBoxes boxes;
    kit::InstallMessageBoxService(&boxes);
    SetErrorReporter(&IgnoreReport);
    SetProcessExitHook(&IgnoreExit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (InstallFakes(), true);
    (void)installed;
    TileSetList list;
    DataReadBuffer.Assign(std::vector<uint8_t>(data, data + size));
    gamedata::ReadTileSetFile(list, "fuzz-input-that-is-no-file.dat");
    DataReadBuffer.Assign({});
    return 0;
}
