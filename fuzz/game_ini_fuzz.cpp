// Feeds bytes to the Game.ini reader as the file's text: every key read into its setting, then
// the text the writer makes of those settings read back, which must give the same numbers.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/globals.h"
#include "shell/game_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int start = 0, softMode = 0, windowMode = 0, seAndBgm = 0, frameSkip = 0;
    ParseGameIniText(text, &start, &softMode, &windowMode, &seAndBgm, &frameSkip);
    // The one-character keys read one digit at most.
    for (int narrow : {softMode, seAndBgm, frameSkip, ScreenShotFlag, F12_Reset, ClipBoard_Use}) {
        if (narrow < -9 || narrow > 9) __builtin_trap();
    }

    // Written and read again. The strings may carry another key's name, which the reader then
    // finds first (a key is read at its first occurrence anywhere), so only the numbers written
    // before the strings are compared.
    SoftModeFlag = softMode;
    WindowModeFlag = windowMode;
    SeAndBgmMode = seAndBgm;
    const std::string written = FormatGameIniText(start, frameSkip);
    int start2 = 0, softMode2 = 0, windowMode2 = 0, seAndBgm2 = 0, frameSkip2 = 0;
    ParseGameIniText(written, &start2, &softMode2, &windowMode2, &seAndBgm2, &frameSkip2);
    if (start2 != start) __builtin_trap();
    return 0;
}
