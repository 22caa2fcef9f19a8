#pragma once
// CSV files of one database type, as the game's scripts export and import them
// (Database::ExportCsv and Database::ImportCsv in database.h).
//
// The text the player writes: the bytes EF BB BF; a header line with each item's name between
// double quotes, each followed by a comma (the last one too); then one line per row: a number
// item as its decimal value and a comma, a string item between double quotes and a comma (a
// double quote inside the value doubled), an item of neither kind as nothing. Lines end in
// CR LF.
//
// The parser takes quoted fields with doubled quotes, commas and line breaks (a line break in a
// quoted field becomes CR LF), ignores every CR, and copies internal text markers (0x01, a
// length byte L, L - 1 more bytes) whole, never past the end of the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/database.h"

namespace gamedata {

// The CSV text of rows firstData .. firstData + rowCount - 1 of a type, read with
// Database::GetNumber and Database::GetString (which report cells that do not exist).
std::string BuildDatabaseCsv(const Database& db, int32_t type, int32_t firstData, int32_t rowCount);

// Parses a CSV text (it ends at its first NUL) into rows firstData on of a type: the first line
// is a header and is skipped; at most rowCount rows are parsed. With store set, number fields go
// in through Database::SetNumber and string fields through Database::SetString (converted from
// the game's code page unless the text is UTF-8); cells of rows, items or kinds that do not
// exist are dropped. Sets DataStringsUtf8 to the text's encoding. Returns the rows the text
// holds, at most rowCount; 0 for a rowCount below 1.
int32_t ParseDatabaseCsv(Database& db, std::string_view text, int32_t type, int32_t firstData, int32_t rowCount,
                         bool store);

}  // namespace gamedata
