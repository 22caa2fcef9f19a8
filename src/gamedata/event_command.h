#pragma once
// Event commands and move routes: the records that the game's scripts reach the player as.
// The readers take them from `DataReadBuffer` (map files and common events) or, for move
// routes, from the save buffer. Records own their strings and lists by value; copies are deep.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One step of a move route. `code` is the route code (0-58); `text` is kept as the bytes the
// file or save holds, without code-page conversion.
struct MoveCommand {
    uint8_t code = 0;
    std::vector<int32_t> args;
    std::string text;
};

// A move route: six setting bytes and the steps.
//  settings[0] movement type (0 none, 1 this route, 2 random, 3 toward the hero)
//  settings[1] animation speed 0-6, [2] move speed 0-6, [3] move frequency
//  settings[4] animation options (bits 0 and 1)
//  settings[5] route options: bit 0 repeat from the start, bit 1 skip a step that cannot be made
struct MoveRoute {
    // The most steps a route may hold; a stored count above it is damaged data.
    static constexpr int32_t kMaxCommands = 65536;
    // The longest step text that save data can hold (its length prefix is one byte that also
    // counts the NUL).
    static constexpr size_t kMaxSavedTextBytes = 254;

    std::array<uint8_t, 6> settings{};
    std::vector<MoveCommand> commands;

    // Reads a route in its stored form from `DataReadBuffer`, or with fromSave from the save
    // buffer. False when the data is damaged: a step count that is negative, above
    // kMaxCommands or more than the bytes left could hold (the route then keeps its new
    // settings and its old steps), or a read past the end. The failure is also recorded where
    // the caller looks for it: `DataReadBuffer` is failed, or `SaveReadError` is set, so a
    // reader that goes on with the next field stops at its next check.
    bool Read(bool fromSave);
    // Appends the route to the save buffer (both passes). A step text longer than
    // kMaxSavedTextBytes is cut to that length at a UTF-8 character boundary; a step with more
    // than 255 arguments keeps its first 255, so that what is written always reads back.
    void WriteSave() const;
};

// An operand the speed-up pass resolved, held by place rather than by address so that it
// stays right when tables grow or a snapshot copies the list: a literal, a normal or spare
// variable (set, index) or a common event's self variable (event, slot). `number` is the
// variable number, used when the place has left its table.
struct PreparedOperand {
    enum Kind : uint8_t { kLiteral, kVariable, kCommonSelf };
    Kind kind = kLiteral;
    int32_t first = 0;   // the literal; the set; the common event
    int32_t second = 0;  // the index in the set; the self slot
    int32_t number = 0;
};

// One event command, the unit of every command list.
struct EventCommand {
    // Numeric arguments; element 0 is the command code. Never empty after reading, and the last
    // command of every list read holds the end marker kEndMarker there.
    std::vector<int32_t> intArgs{0};
    uint8_t indent = 0;                         // nesting depth inside branches and loops
    std::vector<std::string> stringArgs;        // UTF-8
    std::vector<std::u16string> wideStringArgs; // a UTF-16 twin list; no reader fills it
    std::vector<MoveRoute> moveRoute;           // zero or one route (move-route commands)
    // Filled only by the speed-up pass over common events; empty after reading.
    std::vector<int32_t> jumpBlock;
    std::vector<PreparedOperand> operandRefs;

    // Reads one command from `DataReadBuffer` into this one. False when the data is damaged
    // (a negative argument or string count, a read past the end; the buffer is then failed).
    // A command stored without numeric arguments reads as code 0.
    bool Read();
};

// The code that the interpreter stops at.
inline constexpr int32_t kEndMarker = -1;

namespace gamedata {

// The smallest number of bytes one stored command takes, for checking stored counts.
inline constexpr size_t kMinCommandBytes = 4;

// Reads `count` commands from `DataReadBuffer` as the new content of `commands` and sets the
// end marker on the last one. False, with the buffer failed, when the data is damaged,
// including a count of 0 or less (such a list could not carry the end marker).
bool ReadCommandList(int32_t count, std::vector<EventCommand>& commands);

// Sets the end marker on the last command of a list that is not empty.
void SetEndMarker(std::vector<EventCommand>& commands);

}  // namespace gamedata
