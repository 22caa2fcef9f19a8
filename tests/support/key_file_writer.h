#pragma once
// Writers of the archive key file for tests, in its legacy, scrambled and encrypted forms, laid
// out exactly as the reader takes them apart. The filler bytes around the key characters are
// arbitrary but fixed.
//
// The forms need unpublished constants: AddKeyFileStandIns puts stand-ins into a table, and the
// writers use the table given to them (install the same one before reading).
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_key_file.h"
#include "archive/protection_constants.h"

namespace ruvo_test {

// Adds stand-in values (not the editor's) for the key file's strides and its encrypted form to
// `table`, and the key generator's when it has none.
void AddKeyFileStandIns(ProtectionConstants& table);

// The legacy file "GameFile.data": 17726 bytes, key length at 9.
std::string MakeLegacyKeyFile(std::string_view key, uint8_t seed, const ProtectionConstants& table);

// The scrambled form (first byte 0xA0): 23736 bytes. An empty key writes key length 0.
std::string MakeScrambledKeyFile(std::string_view key, uint8_t extensionIndex, uint8_t seed,
                                 const ProtectionConstants& table);

struct EncryptedKeyFileOptions {
    uint8_t extensionIndex = 0;
    size_t fileBytes = 4096;                          // at least 32
    uint8_t h3 = 0x13, h4 = 0x24, h5 = 0x35, h6 = 0x46, h7 = 0x17;  // key-derivation inputs
};

// The encrypted form (first byte 0xA1). `material` receives the key material a reader derives.
std::string MakeEncryptedKeyFile(std::string_view key, const EncryptedKeyFileOptions& options,
                                 const ProtectionConstants& table, ArchiveKeyMaterial* material = nullptr);

}  // namespace ruvo_test
