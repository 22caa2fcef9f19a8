#pragma once
// A writer of Game.dat for tests: the settings lists in the order the reader takes them, the
// trailer byte at the offset the file names, wrapped in the Game.dat form of the data-file header.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/data_file_writer.h"

namespace ruvo_test {

struct GameDatContent {
    std::vector<int8_t> bytes;         // settings bytes 0, 1, 2, ...
    std::vector<std::string> strings;  // UTF-8; written in CP932 when `wrap.utf8` is false
    std::vector<int16_t> shorts;       // settings shorts 0, 1, 2, ...
    uint8_t trailer = 0xC2;
    // The trailer offset stored in the file; by default the trailer byte's real offset.
    std::optional<int32_t> trailerOffset;
    // The header form; its layout is always Game.dat's.
    DataFileWrapOptions wrap;
};

// Content with every list at the player's defaults (35 bytes, 14 strings, 23 shorts) and the
// given title, UTF-8, plain form.
GameDatContent DefaultGameDatContent(std::string title = "Test Game");

// The whole file.
std::vector<uint8_t> WriteGameDat(const GameDatContent& content);

}  // namespace ruvo_test
