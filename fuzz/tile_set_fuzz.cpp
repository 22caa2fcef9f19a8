// Feeds bytes to the TileSetData.dat reader as a whole file.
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
#include "gamedata/tile_set.h"
#include "platform/system/message_box.h"

namespace {


}  // namespace

// Each run places the whole input in DataReadBuffer, then runs ReadTileSetFile under a name that
// no file on disk has.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    TileSetList list;
    DataReadBuffer.Assign(std::vector<uint8_t>(data, data + size));
    gamedata::ReadTileSetFile(list, "fuzz-input-that-is-no-file.dat");
    // The buffer is emptied after each run, so one input's bytes are not left behind for the next
    // run.
    DataReadBuffer.Assign({});
    return 0;
}
