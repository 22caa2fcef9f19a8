// Feeds bytes to the Game.dat reader as the content of the file, through the loader's in-memory
// path: the header and its descrambling and decryption, the settings lists, the trailer and the
// corrections. Messages go nowhere, and the damaged-file exit returns instead of ending the run.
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
#include "platform/message_box.h"

namespace {

class SilentMessageBox final : public kit::MessageBoxService {
public:
    kit::MessageBoxAnswer Show(std::string_view, std::string_view, kit::MessageBoxButtons,
                               kit::MessageBoxAnswer defaultAnswer) override {
        return defaultAnswer;
    }
};

void IgnoreError(bool, const std::string&, const std::string&, const std::string&) {}
void IgnoreExit(int) {}

// Stand-ins for the unpublished values, so that the encrypted form is read too.
ProtectionConstants FuzzProtectionConstants() {
    KeyGeneratorConstants k;
    k.stepAMultiplier = 1103515245u;
    k.stepAIncrement = 12345u;
    k.stepAModulus = 0xFFFFFFFBu;
    k.stepAZeroReplacement = 0x2545F491u;
    k.stepALow16Mask = 0x9E3779B9u;
    k.stepBMultiplier = 69069u;
    k.stepBSecondMultiplier = 0x2C1B3C6Du;
    k.stepBMask30 = 0x2AAAAAAAu;
    k.stepBLow16Mask = 0x85EBCA6Bu;
    k.stepBLow20Addend = 7u;
    const uint8_t moduli[8] = {3, 5, 7, 11, 13, 17, 19, 23};
    for (int i = 0; i < 8; ++i) k.rowModulus[i] = moduli[i];
    for (uint32_t i = 0; i < 4; ++i) k.rowAddend[i] = i + 1;
    k.rowMultiplier = 3;
    k.rowLow16Value = 0x1234;
    k.selectorModulus = 16;
    k.refillAddend = 5;
    k.selectRefill = 0;
    k.selectXorB = 1;
    k.selectXorOutWithB20 = 2;
    k.selectAddB[0] = 3;
    k.selectAddB[1] = 4;
    k.selectXorOutWithC = 5;
    k.selectExtraPass = 6;
    k.selectXorOutWithA16 = 7;
    ProtectionConstants table;
    table.dataFileKeySeedMultiplier = 7;
    table.keyGenerator = k;
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentMessageBox boxes;
    static const bool installed = [] {
        kit::InstallMessageBoxService(&boxes);
        SetErrorReporter(&IgnoreError);
        SetProcessExitHook(&IgnoreExit);
        SetProtectionConstants(FuzzProtectionConstants());
        return true;
    }();
    (void)installed;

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
