#pragma once
// Protected archives for tests: stand-in values for the unpublished constants of the protected
// formats, and the steps that turn an archive of the plain layout into one of a protected format,
// each the inverse of a step of the reader.
//
//   ProtectionConstants table = StandInProtectionConstants();
//   AddArchiveStandIns(table);
//   ScopedProtectionConstants standIns(table);
//   std::vector<uint8_t> file = ProtectArchive(plainArchiveFile, 1010, reserved, keyMaterial, "");
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "archive/archive_key_file.h"
#include "archive/archive_protected.h"
#include "archive/protection_constants.h"

namespace ruvo_test {

// Adds stand-in values (not the editor's) for the key tables, the images of 331 and 1010, and
// the key strings of the archive kinds 10 to 13.
void AddArchiveStandIns(ProtectionConstants& table);

// Turns a whole archive file of the plain layout, written unencrypted (flag bit 0 set), into one
// of the protected format `version`: stores the reserved bytes (49-63) and the version in the
// flags, clears bit 0, converts the table block and every file's stored bytes with the inner key
// tables, and scrambles the header. For 331 and 1010 it then applies the AES regions and the
// outer key-table layer with `keyTableString` (the default when empty), as LoadArchiveImage
// undoes them. Throws std::runtime_error on an archive it cannot take apart.
std::vector<uint8_t> ProtectArchive(std::span<const uint8_t> plainFile, uint16_t version,
                                    const ArchiveReservedBytes& reserved, const ArchiveKeyMaterial& keyMaterial,
                                    std::string_view keyTableString);

// Only the image layers of 331 and 1010 (header scrambling, AES regions, outer layer) over a
// file whose header is unscrambled: the inverse of LoadArchiveImage without the disguise.
std::vector<uint8_t> ProtectImageLayers(std::span<const uint8_t> file, uint16_t version,
                                        const ArchiveKeyMaterial& keyMaterial, std::string_view keyTableString);

}  // namespace ruvo_test
