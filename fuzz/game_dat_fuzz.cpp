// Feeds bytes to the Game.dat reader as the content of the file, through the loader's in-memory
// path: the header and its descrambling and decryption, the settings lists, the trailer and the
// corrections. Messages go nowhere, and the damaged-file exit returns instead of ending the run.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/process_exit.h"
#include "archive/protection_constants.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/game_info.h"
#include "platform/system/message_box.h"
#include "support/data_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    // Stand-ins for the unpublished values, so that the encrypted form is read too.
    static const bool constantsSet = (SetProtectionConstants(ruvo_test::StandInProtectionConstants()), true);
    (void)constantsSet;

    // A copy of the defaults: building them looks the title up in the catalogue, which is
    // rebuilt whenever the interface language differs from the last lookup's, and the loader sets
    // that language from each input. `UiLanguage` is left as the last input set it for the same
    // reason.
    static const GameInfo kDefaults;
    CodePageIndex = 1;
    DataStringsUtf8 = 0;
    GameInfo info = kDefaults;
    DataReadBuffer.Assign(std::vector<uint8_t>(data, data + size));
    info.LoadFromReadBuffer("Game.dat", true);
    return 0;
}
