#pragma once
// Common events: the game-wide scripts, numbered by their index in `CommonEvents`, read from
// CommonEvent.dat at every run start and from ".common" files that scripts load while the game
// runs. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/event_command.h"

struct CommonEvent {
    CommonEvent();

    int32_t id = 0;            // equal to the index in CommonEvents after loading
    std::string name;          // the name scripts call it by
    // Low nibble: start kind (0 only when called, 1 auto-run while the condition holds, 2
    // parallel while it holds, 3 parallel always; others as 0). High nibble: comparison of the
    // condition (0 >, 1 >=, 2 =, 3 <=, 4 <, 5 !=, 6 all bits of the value set, 7-15 never).
    uint8_t trigger = 0x20;
    int32_t conditionVar = 2000000;  // variable number tested by the start condition
    int32_t conditionValue = 0;      // the constant it is compared with
    uint8_t numberArgCount = 0;
    uint8_t stringArgCount = 0;
    std::vector<EventCommand> commands{1};  // ends with the end marker after loading
    std::vector<uint8_t> extraBytes{0};
    std::string memo;
    std::vector<std::string> argNames;
    std::vector<uint8_t> argKinds;
    std::vector<std::vector<std::string>> argChoiceTexts;
    std::vector<std::vector<int32_t>> argChoiceValues;
    std::vector<int32_t> argDefaults;
    std::vector<std::string> selfVarNames;  // the names of the 100 self variables
    int32_t extraInt = 0;
    std::string extraText1;
    int32_t returnVariable = -1;  // self variable whose value a call returns; -1 none
    std::string extraText2;
    // UTF-16 twins of the strings above; the readers leave them empty.
    std::u16string nameW;
    std::u16string memoW;
    std::vector<std::u16string> argNamesW;
    std::vector<std::vector<std::u16string>> argChoiceTextsW;
    std::vector<std::u16string> selfVarNamesW;
    std::u16string extraText1W;
    std::u16string extraText2W;

    // Reads one record from `DataReadBuffer` into this one. Fields of the levels that the record
    // does not reach keep their values. False when the record is damaged (a read past the end, a
    // count that is negative or larger than the bytes left, a start or level mark of 0, a
    // command count below 1). A level mark of an unknown version shows the version message box
    // and the record goes on or ends as the mark's place says; that counts as success.
    bool Read();
};

// Before CommonEvent.dat is read: one default common event with id 0.
extern std::vector<CommonEvent> CommonEvents;

// Makes CommonEvents exactly count long (count >= 0), appending default records or removing
// them from the end, and sets every id to its index.
void ResizeCommonEvents(int32_t count);

// Loads CommonEvent.dat: path is relative to `DataFolderName` (the basic data folder +
// "CommonEvent.dat"). False after a message box when the file is missing or damaged (records
// read before a damaged one stay loaded), and false without one for an unknown version or
// trailer byte. A scrambled file whose sum check fails ends the process (see
// DescrambleDataFile).
bool LoadCommonEvents(std::string_view path);

// Loads a ".common" file that a script names (a path below the game folder, refused when it
// would leave it) into CommonEvents from insertIndex on, growing the list when needed: the
// number of records read, or -1 without a message when the path is refused, the file is
// missing, its magic is wrong, insertIndex is negative or the counts are impossible (the list
// is then unchanged), or a record is damaged (the records before it stay loaded).
int32_t LoadCommonEventFile(std::string_view path, int32_t insertIndex);

namespace gamedata {

// The body of LoadCommonEvents once the file is in `DataReadBuffer`; fullPath names the file in
// messages and in the sum check.
bool ReadCommonEventData(std::string_view fullPath);
// The body of LoadCommonEventFile once the file is in `DataReadBuffer`.
int32_t ReadCommonEventFile(int32_t insertIndex);

}  // namespace gamedata
