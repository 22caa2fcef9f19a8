// Feeds bytes to our Standard MIDI File reader, then converts times across the tempo map it
// built, as the MIDI player does for positions and lengths.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/audio/smf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto song = kit::ReadSmf(std::span<const uint8_t>(data, size));
    if (!song) return 0;
    int64_t sum = kit::SmfLengthMs(*song);
    for (const kit::SmfTempoPoint& p : song->tempoMap) {
        sum += kit::SmfTicksToMs(*song, p.tick + 1);
        sum += kit::SmfMsToTicks(*song, p.microsAtTick / 1000 + 1);
    }
    sum += kit::SmfMsToTicks(*song, INT32_MAX);
    return sum == 42 ? 0 : 0;
}
