#include "platform/input/keyboard.h"

#include <algorithm>

#include "platform/input/input_source.h"

namespace kit {

int GetHitKeyStateAll(std::span<uint8_t, 256> keyStates) {
    CurrentInputSource().ReadKeys(keyStates);
    // Sources report "held" as any non-zero byte; the kit's callers get exactly 0 or 1.
    std::transform(keyStates.begin(), keyStates.end(), keyStates.begin(),
                   [](uint8_t held) -> uint8_t { return held != 0 ? 1 : 0; });
    return 0;
}

}  // namespace kit
