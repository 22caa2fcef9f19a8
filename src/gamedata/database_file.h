#pragma once
// The database files and the name indexes.
//
// Each database is stored as a pair of files with the same stem in the basic-data folder:
// "<stem>.dat" with the values (the ten-byte data-file header, kind letter 'M'; a version byte
// 0xC0-0xC3; the type records; a trailer byte 0xC0-0xC3) and "<stem>.project" with the
// definitions (no header; the whole file scrambled when the .dat was of a protected form; its
// strings in the encoding of the .dat). Database::Load (database.h) reads the pair.
//
// Every file is outside input: counts are checked against the bytes left before anything is
// sized from them, counts that overrun a list of fixed length fill it and the surplus is
// skipped, and a file that ends early keeps what was read before the end. Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gamedata/database.h"

// The version byte of the last .dat read (0xC0-0xC3); it decides the layout of the .project
// records read after it. 0xC1 after a Database is constructed.
extern int32_t DatabaseFormatVersion;
inline constexpr int32_t kDatabaseDefaultFormatVersion = 0xC1;

// The data-file variant (1 counted, 2 encrypted) of the last .dat read when it was not the plain
// one; with VariableDbProjectSeed it lets the variable database's .project be read again.
extern int32_t DatabaseFileVariant;
// The ProjectSeed of the variable database as last loaded by LoadDatabases.
extern uint8_t VariableDbProjectSeed;

// Resets and loads the system and user databases and, unless skipVariableDb, the variable
// database (stems BasicDataFolderName + "SysDataBase", "DataBase", "CDataBase"); gives system
// types 1-3 (the sound lists) 10 spare rows each; then takes the snapshot of the variable
// database's layout (VariableDbItemKinds, VariableDbItemDefaults, VariableDbRowCounts,
// VariableDbProjectSeed).
void LoadDatabases(bool skipVariableDb);

// Points the three databases at each other and rebuilds DatabaseNameIndex (index 0 variable,
// 1 system, 2 user). Where names repeat, the lowest number wins.
void BuildDatabaseNameIndex();

// Keeps the data-name map of one type in step after count rows were inserted at position
// (count > 0) or -count rows removed from it (count < 0; the names of removed rows map to -1).
// An index or type without a map changes nothing.
void ShiftDatabaseNameIndex(int32_t databaseIndex, int32_t type, int32_t position, int32_t count);


namespace gamedata {

// How to undo the scrambling of a .project: the .dat's variant and the seed byte taken from its
// protected preamble.
struct ProjectKey {
    int32_t variant = 0;
    uint8_t seed = 0;
};

// Undoes (or applies; it is an XOR) the scrambling of a whole .project: in variant 2, and in
// variant 1 with a seed byte other than 0, every byte is XORed with the low byte of the next
// PlatformRand value after seeding with the seed byte (0-255 in variant 2, -128..127 in
// variant 1).
void DescrambleProjectFile(std::span<uint8_t> bytes, const ProjectKey& key);

// Reads a whole database file (a data path) into DataReadBuffer. A file that cannot be read
// shows the fatal box and ends the program through the exit hook; false when the hook returned.
// A damaged one (larger than kMaxDatabaseBytes, or damaged inside its archive) shows the damage
// box naming `stem` with the reason, and gives false.
bool LoadDatabaseFile(const std::string& path, std::string_view stem);

// The values file in DataReadBuffer (the whole file) read into db; stem names the file in the
// damage message. Returns true when the .project should be read next (version and trailer
// good), with key filled in. A leading version byte out of range loads nothing and shows
// nothing; a wrong trailer (or a file that ends early) shows the damage box.
bool ReadDatabaseValues(Database& db, std::string_view stem, std::string_view fileName, ProjectKey& key);

// The definitions file in DataReadBuffer (the whole file, already descrambled) read into
// db.Definitions, in the layout that DatabaseFormatVersion selects. A file that ends early keeps
// the definitions read in full before the end.
void ReadDatabaseDefinitions(Database& db);

}  // namespace gamedata
