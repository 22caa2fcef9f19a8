#pragma once
// Event pages and map events as read from map files. The map object copies them into its
// characters and chooses a page with EventPage::CheckConditions.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/event_command.h"

// One page of a map event.
struct EventPage {
    EventPage();

    int32_t tileGraphic = -1;      // tile number used as the graphic; -1: graphicFile
    std::string graphicFile;       // UTF-8
    std::u16string graphicFileW;   // its UTF-16 twin
    uint8_t direction = 2;         // keypad numbering
    uint8_t pattern = 1;
    uint8_t opacity = 255;
    uint8_t blend = 0;
    uint8_t conditionFlags = 0;    // kept; the condition test does not use it
    // Per condition: bit 0 = in use; high nibble = comparison (see CheckConditions).
    std::array<uint8_t, 4> conditionOps{0x20, 0x20, 0x20, 0x20};
    std::array<int32_t, 4> conditionVars{};    // variable numbers
    std::array<int32_t, 4> conditionValues{};  // below 1000000 a constant, else a variable number
    MoveRoute moveRoute;           // settings 0, 3, 3, 3, 3, 2 and no steps by default
    int32_t commandCount = 0;      // as stored in the file
    std::vector<EventCommand> commands{1};
    std::vector<uint8_t> pageExtras = std::vector<uint8_t>(3, 0);

    // Reads one page from `DataReadBuffer` into this one. False when the data is damaged (the
    // buffer is then failed), including a command count of 0 or less.
    bool Read();

    // True when every condition in use holds for the event with id eventId, which owns the
    // page: the conditions are tested in order and the first one not in use ends the test.
    bool CheckConditions(int32_t eventId) const;
};

// One event of a map.
struct MapEvent {
    int32_t id = -1;
    std::string name;          // UTF-8
    std::u16string nameW;      // its UTF-16 twin
    int32_t x = 0;             // cell position
    int32_t y = 0;
    int32_t pageCount = 1;     // as stored in the file
    std::vector<uint8_t> eventExtras;
    std::vector<EventPage> pages{1};

    // Reads the fields before the pages from `DataReadBuffer`; the map reader reads the pages.
    // False when the data is damaged (the buffer is then failed).
    bool ReadHeader();
};

namespace gamedata {

// The variable numbers that a page condition of the event eventId reads: the left side
// (conditionVars) and the right side (conditionValues). Both turn this event's self variables
// (1100000 + n, and on the left side also 1000000 + n) into 1000000 + eventId x 10 + n and its
// character information (9190000 + n) into 9100000 + eventId x 10 + n, n being the last digit.
int32_t ConditionLeftNumber(int32_t variableNumber, int32_t eventId);
int32_t ConditionRightNumber(int32_t variableNumber, int32_t eventId);

// The smallest number of bytes that one stored page and one stored event (without pages) take,
// for checking stored counts.
inline constexpr size_t kMinPageBytes = 74;
inline constexpr size_t kMinEventBytes = 31;

}  // namespace gamedata
