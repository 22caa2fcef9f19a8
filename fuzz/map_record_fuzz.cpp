// Feeds bytes to the map's save record reader as a save body would hold them, then writes the
// map back. The first byte chooses the body version (90 .. 155); the rest is the record.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gamedata/save_buffer.h"
#include "map/game_map.h"
#include "state/system_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    if (size < 1) return 0;
    CurrentMap = Game_Map{};
    SaveBodyVersion = static_cast<int16_t>(90 + data[0] % 66);
    SaveReadError = 0;
    SaveBuffer::AssignForReading(std::vector<uint8_t>(data + 1, data + size));
    const bool ok = CurrentMap.ReadMapRecord(false);
    if (ok == (SaveReadError != 0)) __builtin_trap();

    // Whatever was read writes back, both passes ending at the same place (the cells of a
    // large blank map are left out, as a save without tiles does, to keep the fuzzer fast).
    const int64_t cells = int64_t{CurrentMap.Data.header.width} * CurrentMap.Data.header.height;
    CurrentSystemState.MapTilesNotSaved = cells > 65536 ? 1 : 0;
    SaveBuffer::StartSizePass();
    CurrentMap.WriteMapRecord();
    const int32_t counted = SaveBuffer::position;
    SaveBuffer::StartWritePass(static_cast<size_t>(counted));
    CurrentMap.WriteMapRecord();
    if (SaveBuffer::position != counted || SaveBuffer::writeOverrun) __builtin_trap();
    SaveBuffer::Release();
    SaveReadError = 0;
    SaveBodyVersion = kCurrentSaveBodyVersion;
    CurrentMap = Game_Map{};
    CurrentSystemState.MapTilesNotSaved = 0;
    return 0;
}
