#pragma once
// The type record of a database's values, shared by the values file (read from DataReadBuffer)
// and the save section (read from the save buffer). Internal to the database readers.
//
// Record: i32 n. n >= 0: the item count. n <= -2: an i32 DataNameMode follows. n < 0: n is the
// FormMarker and an i32 item count follows. Then the item codes (i32 each), an i32 row count,
// and per row N x i32 numbers and S strings (N, S: the codes in 1000-1999 and 2000-2999).
#include <cstddef>
#include <cstdint>

#include "gamedata/database.h"

namespace gamedata {

// Rows of a type whose items take no bytes (no number or string items) cannot be bounded by the
// bytes left. The editor lets a type hold at most 10000 rows; a file may hold this many such
// rows in all before it counts as damaged, so a few bytes can never ask for gigabytes.
inline constexpr int64_t kMaxRowsWithoutBytes = 100000;

// The least bytes of a type record (n and the row count).
inline constexpr size_t kMinTypeRecordBytes = 8;
// The least bytes of a string in a data file (its length and a NUL); a save may also hold an
// empty string as a length of 0 alone (4 bytes).
inline constexpr size_t kMinStringBytes = 5;
inline constexpr size_t kMinSaveStringBytes = 4;

// Reads one record over `type`. Source offers I32(), String(), CheckCount(count, minBytesEach),
// Fail() and Failed() with the read buffer's meaning: nothing is sized before its count was
// checked against the bytes left. False, with the source failed, when the record is cut off or
// damaged; what was read stays, every row holding exactly N numbers and S strings.
// rowsWithoutBytes counts down the budget of rows that take no bytes; minStringBytes is the
// least a string of the source takes.
template <class Source>
bool ReadTypeRecord(Source& in, DatabaseTypeData& type, int64_t& rowsWithoutBytes, size_t minStringBytes) {
    const int32_t n = in.I32();
    int32_t itemCount = n;
    if (n <= -2) type.DataNameMode = in.I32();
    if (n < 0) {
        type.FormMarker = n;
        itemCount = in.I32();
    }
    if (in.Failed() || !in.CheckCount(itemCount, 4)) return false;
    type.ItemCodes.resize(static_cast<size_t>(itemCount));
    for (int32_t& code : type.ItemCodes) code = in.I32();
    const size_t numberCount = type.NumberItemCount();
    const size_t stringCount = type.StringItemCount();
    const int32_t rowCount = in.I32();
    if (in.Failed()) return false;
    const size_t rowBytes = numberCount * 4 + stringCount * minStringBytes;
    if (rowBytes == 0) {
        if (rowCount < 0 || rowCount > rowsWithoutBytes) {
            in.Fail();
            return false;
        }
        rowsWithoutBytes -= rowCount;
    } else if (!in.CheckCount(rowCount, rowBytes)) {
        return false;
    }
    type.Rows.clear();
    type.Rows.resize(static_cast<size_t>(rowCount));
    for (DatabaseRow& row : type.Rows) {
        row.Numbers.resize(numberCount);
        row.Strings.resize(stringCount);
    }
    for (DatabaseRow& row : type.Rows) {
        for (int32_t& number : row.Numbers) number = in.I32();
        for (std::string& text : row.Strings) text = in.String();
        if (in.Failed()) return false;
    }
    return true;
}

}  // namespace gamedata
