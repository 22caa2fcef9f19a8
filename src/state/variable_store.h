#pragma once
// `VariableStore`: the game's own variables (self variables of map events, the normal and
// spare variable sets, string variables, self variables of common events), and access to every
// value by its variable number. One signed 32-bit number addresses every kind:
//
//   below 1000000              the number itself (a constant)
//   1000000-1499999            self variable of a map event: event = (id mod 100000) div 10,
//                              slot = id mod 10, on MapOverride's map or the current one
//   1500000-1599999            the retired common-self form: reported
//   2000000-2999999            variable set (id - 2000000) div 100000, index id mod 100000
//   3000000-3999999            string variable id - 3000000
//   8000000-8999999            random number 0 .. id - 8000000
//   9000000-9099999            system value id - 9000000 (0..148)
//   9100000-9179999            map event (id - 9100000) div 10, information field id mod 10
//   9180000-9189999            party member (0 hero, k follower k), information field
//   9900000-9999999            system string id - 9900000
//   15000000-15999999          common event (id - 15000000) div 100, self slot id mod 100
//                              (slots 5-9 texts, the others integers)
//   1000000000 / 1100000000 / 1300000000 + type x 1000000 + data x 100 + item
//                              cells of the user / variable / system database
// Every other number is of no range: it reads 0 or "<<ERROR>>", an integer write is ignored.
//
// Reads never fail. Errors in what scripts ask go to ReportError with the event location.
// The store is a plain value: copying it copies every table (save snapshots hold their own).
// The live store is `GameVariables`; a fresh one is assigned at every run start and load.
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Database;
struct SystemState;

class VariableStore {
public:
    // Owner := CurrentSystemState, then Clear.
    VariableStore();

    // Empty tables sized for a new game: 100 integer and 5 text self variables per common
    // event, and variable set k sized by the rows of system database type 14 + k (when the
    // system database has 16 types or more).
    void Clear();

    // variableDbOverride, when given, stands in for VariableDatabase in 1100000000-1199999999
    // (a save slot's own variable database).
    int32_t GetVariable(int32_t id, Database* variableDbOverride = nullptr);
    void SetVariable(int32_t id, int32_t value, Database* variableDbOverride = nullptr);
    std::string GetStringVariable(int32_t id, Database* variableDbOverride = nullptr);
    void SetStringVariable(int32_t id, Database* variableDbOverride, std::string_view value);

    // System value i (0..148) of Owner, or of the live game where a value is not the record's.
    // A store without Owner reads 0; an index above 148 or without a read gives -1.
    int32_t GetSystemValue(int32_t i);
    // Indices above 148 or without a write do nothing.
    void SetSystemValue(int32_t i, int32_t value);
    // System string i (1..76); the empty text for any index without a read.
    std::string GetSystemString(int32_t i);
    // Writes system string i (10..74); indices without a write do nothing. Always returns the
    // empty text.
    std::string SetSystemString(int32_t i, std::string_view value);

    // The storage of an integer variable, for the common events' speed-up pass: a normal or
    // spare variable, or a self variable of common event commonIndex (1600000 + n) or of any
    // common event (15000000 range). Null for everything else, database cells included (their
    // rows move when a type grows), so that the caller uses GetVariable / SetVariable. Valid
    // while this store lives and is not replaced.
    int32_t* GetVariablePointer(int32_t id, int32_t commonIndex);

    // The save section, through SaveBuffer. WriteSave changes nothing and returns true.
    // ReadSave is meant for a freshly built store; restoreSeed sets the game's random seed from
    // the save (the live store). False when the section is cut short or holds a count that is
    // negative, too large, or more than the bytes left could hold; SaveReadError is then set.
    bool WriteSave();
    bool ReadSave(bool restoreSeed);

    // The system state that the system values read and write; a save slot points its
    // snapshot's store at the snapshot's own system state.
    SystemState* Owner = nullptr;
    // A one-shot map number for the next map-event self-variable access; -1 the current map.
    // Every integer access below 1000000000 and every text write uses it up.
    int32_t MapOverride = -1;
    // By map, by event, by slot; grown by writes only.
    std::vector<std::vector<std::vector<int32_t>>> SelfVariables;
    // Set 0 the normal variables, sets 1-9 the spare ones; lengths fixed by Clear.
    std::vector<std::vector<int32_t>> VariableSets;
    std::vector<std::string> StringVariables;  // grown by writes
    std::vector<std::vector<int32_t>> CommonSelfInts;        // per common event, 100 (slots 5-9 unused)
    std::vector<std::vector<std::string>> CommonSelfStrings;  // per common event, slots 5-9
};

extern VariableStore GameVariables;  // per run

// Whether a variable number names an integer (true also for numbers of no range).
bool IsIntegerVariable(int32_t id);

// How the current run began: 0 at program start, 1 after the F12 reset, 2 after the return to
// title (system value 120). Kept across runs.
extern int32_t ResetHistory;

// Forgets the player's answer to the clipboard question, as at program start. For tests.
void ResetClipboardConsentForTest();
