#pragma once
// The three databases of a game (user, variable, system): per type a list of items (columns) of
// number or string kind and a list of data rows, addressed by type, data and item number, plus
// the editor's definitions (type, data and item names, item defaults).
//
// Access is never unchecked: every operation below checks the type, data and item numbers it is
// given, whatever its caller checked, and a number that does not exist gives the documented
// default (0, "<<ERROR>>", "×NoData") instead of touching memory. Reads of cells that do not
// exist go to the error reporter and set DbReadErrorCount; name lookups never report.
//
// Loading (database_file.h), CSV files and the save section (database_csv.h, database_save.h)
// are members too and are defined beside their topics. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One data row. A new row has no numbers and one empty string.
struct DatabaseRow {
    std::vector<int32_t> Numbers;
    std::vector<std::string> Strings = std::vector<std::string>(1);
};

// The values of one type.
struct DatabaseTypeData {
    // One code per item: 1000-1999 a number item whose value is Numbers[code - 1000] of each
    // row, 2000-2999 a string item whose value is Strings[code - 2000]; other codes are items of
    // neither kind. A new type has one string item and one row.
    std::vector<int32_t> ItemCodes = {2000};
    std::vector<DatabaseRow> Rows = std::vector<DatabaseRow>(1);
    int32_t FormMarker = -2;   // the negative form marker of the record as read
    int32_t DataNameMode = 0;  // how the rows' names are found (Database::GetDataName)

    // How many codes lie in 1000-1999 (N) and in 2000-2999 (S): each row holds N numbers and
    // S strings.
    size_t NumberItemCount() const;
    size_t StringItemCount() const;
    // Gives a row exactly NumberItemCount() numbers and StringItemCount() strings (new
    // entries 0 and "").
    void FitRow(DatabaseRow& row) const;
};

// The editor's definition of one type. The player keeps the item settings without
// interpreting them.
struct DatabaseTypeDef {
    static constexpr size_t kSpecialKindCount = 100;

    std::string Name;
    std::string Memo;
    std::vector<std::string> DataNames;
    std::vector<std::string> ItemNames;
    std::vector<uint8_t> ItemSpecialKinds = std::vector<uint8_t>(kSpecialKindCount);
    std::vector<std::string> ItemSpecialTexts;
    std::vector<std::vector<std::string>> ItemSelectionTexts;
    std::vector<std::vector<int32_t>> ItemSelectionValues;
    std::vector<int32_t> ItemDefaults;  // the value of a number item in a new or reset row
};

class Database {
public:
    // Kind values.
    static constexpr uint32_t kUserDb = 0;
    static constexpr uint32_t kVariableDb = 1;
    static constexpr uint32_t kSystemDb = 2;

    // No types, no definitions, Kind 1. Also sets DatabaseFormatVersion to 0xC1 and clears
    // DatabaseSaveMode, as every fresh database does before a load.
    Database();

    // When set, changing the number of rows or types keeps the definitions in step.
    uint8_t HasDefinitions = 1;
    uint32_t Kind = kVariableDb;
    // The three databases, for data names that refer to another one; set by
    // BuildDatabaseNameIndex, null before.
    Database* SystemDb = nullptr;
    Database* UserDb = nullptr;
    Database* VariableDb = nullptr;
    std::vector<DatabaseTypeData> Types;       // index: type number (.dat)
    std::vector<DatabaseTypeDef> Definitions;  // index: type number (.project)
    uint8_t ProjectSeed = 0;                   // the seed the .project was descrambled with

    // The cell's number. A missing type, row or item is reported and gives 0, except a missing
    // row, which gives the item's default (silently in the variable database). A string item
    // or an item of neither kind gives 0 without a report.
    int32_t GetNumber(int32_t type, int32_t data, int32_t item) const;
    // The cell's string into out (and its UTF-16 form into outWide when given). Errors give
    // "<<ERROR>>"; a missing row of the variable database gives "" for a string item.
    void GetString(std::string& out, int32_t type, int32_t data, int32_t item,
                   std::u16string* outWide = nullptr) const;
    // Store into an existing cell of the matching kind: true when stored. The variable database
    // without types reports that and answers true; anything else that does not exist: false.
    bool SetNumber(int32_t type, int32_t data, int32_t item, int32_t value);
    bool SetString(int32_t type, int32_t data, int32_t item, const std::string& text);

    int32_t GetDataCount(int32_t type) const;  // rows; -1 when the type does not exist
    int32_t GetItemCount(int32_t type) const;  // items; 0 when the type does not exist
    // The item's code / 1000 (1 number, 2 string); -1 when type or item does not exist.
    int32_t GetItemKind(int32_t type, int32_t item) const;
    // The number cell itself; null unless type, row and a number item of that row exist.
    // Valid until the database's rows or types change.
    int32_t* GetNumberPtr(int32_t type, int32_t data, int32_t item);

    // Grows or shrinks a type's rows; new rows get the item defaults. A missing type is
    // reported; a negative count changes nothing.
    void SetDataCount(int32_t type, int32_t count);

    // Names, or "×NoData" when the type (item, row) does not exist. Data names follow the
    // type's DataNameMode, at most 50 steps deep ("×LoopError" beyond); callers pass depth 0.
    void GetTypeName(std::string& out, int32_t type) const;
    void GetDataName(std::string& out, int32_t type, int32_t data, int32_t depth) const;
    void GetItemName(std::string& out, int32_t type, int32_t item) const;

    // Files (database_file.cpp). Reads the stem's ".dat" and ".project" (stem relative to the
    // data folder, such as BasicDataFolderName + "SysDataBase"). A file that cannot be opened
    // shows the fatal box and ends the program (EndProcess); damaged contents show
    // their box and leave what was read.
    void Load(std::string_view stem);

    // CSV files (database_csv.cpp). path is UTF-8, relative to the game folder (never leaving
    // it) or absolute; the import also finds files inside archives. Script paths are confined by
    // the caller. A missing import file is reported and gives 0; an export that cannot be
    // written is dropped silently.
    void ExportCsv(const std::string& path, int32_t type, int32_t firstData, int32_t rowCount) const;
    int32_t ImportCsv(const std::string& path, int32_t type, int32_t firstData, int32_t rowCount,
                      bool store);

    // The save section (database_save.cpp). Writing marks every type as of the -2 form and
    // extends rows that lack numbers or strings, so both passes of the save writer agree.
    bool WriteSave();
    void ReadSave(bool reportMissing);
    // Cuts or extends the types to n (default types, and default definitions when
    // HasDefinitions is set).
    void SetTypeCount(int32_t n);
    // Gives a type count items of the given kinds (1 number, 2 string), numbering the codes
    // afresh and extending every row with defaults[item] or "".
    void SetItemLayout(int32_t type, const std::vector<int32_t>& kinds, int32_t count,
                       const std::vector<int32_t>& defaults);

private:
    // The name of the database in messages: "ユーザDB", "可変DB", "システムDB" (translated)
    // or "Error DB".
    std::string KindName() const;
    bool HasType(int32_t type) const { return type >= 0 && static_cast<size_t>(type) < Types.size(); }
    void ReportNoTypes() const;
    // The reports of a read that names a type, or a data number of a type, that does not exist.
    void ReportMissingType(int32_t type) const;
    void ReportMissingData(int32_t type, int32_t data) const;
};

extern Database SystemDatabase;
extern Database UserDatabase;
extern Database VariableDatabase;  // per run

// 1 after a database access error was reported; the event interpreter reports the failing
// command and clears it.
extern int32_t DbReadErrorCount;

// The most rows InsertVariableDbRows lets a type of the variable database hold.
inline constexpr int32_t kMaxVariableDbRows = 10000;
// The most references a data name follows.
inline constexpr int32_t kMaxDataNameDepth = 50;

// Row operations on VariableDatabase.
// Resets one row to its defaults; a missing type or a negative data number is reported, a row
// beyond the rows is ignored.
void InitVariableDbData(int32_t type, int32_t data);
// Inserts count default rows before row data (growing the type to data rows first when data
// lies at or past the end). False, changing nothing, for negative numbers, a missing type, or
// when the type would hold more than kMaxVariableDbRows rows.
bool InsertVariableDbRows(int32_t type, int32_t data, int32_t count);
// Removes the rows data .. data + count - 1 that exist. False for negative numbers, a missing
// type or a data number that is not a row.
bool RemoveVariableDbRows(int32_t type, int32_t data, int32_t count);
