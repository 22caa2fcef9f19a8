#pragma once
// The variable database's section of a save body (Database::WriteSave, Database::ReadSave in
// database.h): the type records of the values file, always in their -2 form, through the save
// buffer.
//
// Layout: byte 111; i32 type count; per type i32 -2, i32 DataNameMode, i32 item count, the item
// codes, i32 row count, then per row its N numbers (N x i32) and S strings in the i32-prefixed
// form, N and S being the type's number and string item counts.
#include <cstdint>

// Set while the section is written or read; a fresh Database clears it.
extern int DatabaseSaveMode;

// The byte that opens the section.
inline constexpr uint8_t kDatabaseSaveMarker = 111;
