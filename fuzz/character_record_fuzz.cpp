// Feeds bytes to the character record reader as a save body would hold them, then writes the
// character back. The first two bytes choose the body version (90 .. 155) and whether the save's
// strings are UTF-8; the rest is the record.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gamedata/save_buffer.h"
#include "map/game_character.h"
#include "map/game_event.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    if (size < 2) return 0;
    SaveBodyVersion = static_cast<int16_t>(90 + data[0] % 66);
    SaveStringsUtf8 = (data[1] & 1) != 0;
    SaveReadError = 0;
    SaveBuffer::AssignForReading(std::vector<uint8_t>(data + 2, data + size));
    Game_Event character;
    const bool ok = character.ReadSave();
    if (ok == (SaveReadError != 0)) __builtin_trap();  // the result and the flag must agree
    if (SaveBuffer::position > SaveBuffer::size) __builtin_trap();

    // Whatever was read writes back, both passes ending at the same place.
    SaveBuffer::StartSizePass();
    character.WriteSave();
    const int32_t counted = SaveBuffer::position;
    SaveBuffer::StartWritePass(static_cast<size_t>(counted));
    character.WriteSave();
    if (SaveBuffer::position != counted || SaveBuffer::writeOverrun) __builtin_trap();
    SaveBuffer::Release();
    SaveReadError = 0;
    SaveBodyVersion = kCurrentSaveBodyVersion;
    SaveStringsUtf8 = true;
    return 0;
}
