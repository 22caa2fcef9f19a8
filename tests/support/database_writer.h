#pragma once
// Writers of the database files for tests, laying out the bytes of a .dat body and a .project
// field by field, independently of the readers:
//
//   .dat body: version byte; i32 type count; per type i32 n (the item count, or a negative
//     marker: -1 then the item count, -2 or below then the data-name mode and the item count);
//     the item codes; i32 row count; per row the numbers (i32) and the strings (i32 length with
//     the NUL, bytes, NUL); trailer byte.
//   .project: i32 type count; per type the name; i32 k and k item names; i32 d and d data names;
//     the memo; unless version 0xC0: i32 b and b special-kind bytes, i32 t and t special texts,
//     i32 s and s groups (i32 m, m strings), i32 v and v groups (i32 m, m x i32), i32 f and f
//     defaults.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/database.h"
#include "support/data_file_writer.h"

namespace ruvo_test {

// The three ways a type record opens.
enum class DbTypeOpening {
    kItemCount,  // n is the item count
    kMarker,     // n is `marker`: -1 has no data-name mode, -2 and below carry it
};

struct DbTypeRecord {
    DbTypeOpening opening = DbTypeOpening::kMarker;
    int32_t marker = -2;
    int32_t dataNameMode = 0;
    std::vector<int32_t> itemCodes;
    // Written as they stand: Numbers then Strings of each row, whatever the codes say.
    std::vector<DatabaseRow> rows;
};

struct DbFiles {
    uint8_t version = 0xC3;
    uint8_t trailer = 0xC3;
    std::vector<DbTypeRecord> types;
    std::vector<DatabaseTypeDef> definitions;
    // The special-kind bytes written per definition (the reader keeps 100); empty writes none.
    std::vector<std::vector<uint8_t>> specialKinds;
};

std::vector<uint8_t> DatabaseDatBody(const DbFiles& files, bool utf8 = true);
// Unscrambled, in the layout of files.version.
std::vector<uint8_t> DatabaseProjectBytes(const DbFiles& files, bool utf8 = true);

// The seed byte of the .project that goes with a .dat wrapped with these options: the byte at
// offset 19 in the counted form (the first counted byte, or with none the body's first byte,
// its version), the byte at offset 20 of the encrypted block as WrapDataFile fills it
// (offset x 7), 0 for the other forms.
uint8_t ProjectSeedOf(const DataFileWrapOptions& options, uint8_t versionByte);
// Scrambles a .project as the editor does next to a .dat of that variant: variant 2, or 1 with a
// seed other than 0, XORs every byte with the low byte of PlatformRand after seeding with the
// seed (0-255 in variant 2, the seed as a signed char in variant 1).
void ScrambleProject(std::vector<uint8_t>& bytes, int32_t variant, uint8_t seed);

// Writes folder/<stem>.dat (the body wrapped with options; strings as options.utf8 says) and
// folder/<stem>.project (scrambled to go with it). folder is a host path.
void WriteDatabaseFiles(const std::string& folder, std::string_view stem, const DbFiles& files,
                        const DataFileWrapOptions& options = {});

// A type of the given item kinds (1 number, 2 string, anything else an item of neither kind,
// code kind x 1000 + 500), codes numbered in item order, with rowCount rows of values derived from
// seed, and its definition (names "<typeName>-item<i>" and "<typeName>-data<d>", defaults
// 100 + i for number items).
struct DbTypeWithDefinition {
    DbTypeRecord type;
    DatabaseTypeDef definition;
};
DbTypeWithDefinition MakeDbType(std::string_view typeName, const std::vector<int32_t>& kinds, int32_t rowCount,
                                int32_t seed = 0);
// A whole database of such types.
DbFiles MakeDbFiles(const std::vector<DbTypeWithDefinition>& types);

// The value MakeDbType puts in number slot `slot` of a row and in string slot `slot`.
int32_t MadeNumber(int32_t seed, int32_t row, int32_t slot);
std::string MadeString(int32_t seed, int32_t row, int32_t slot);

}  // namespace ruvo_test
