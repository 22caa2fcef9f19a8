#pragma once
// Writers of the basic data files for tests: a body writer with the value kinds the readers read,
// and a wrapper that puts the ten-byte header (and the preamble of the protected forms) in front
// of a body, in every form the player reads.
//
//   DataFileBodyWriter body;            // UTF-8 strings; DataFileBodyWriter(false) for CP932
//   body.I32(3).Byte(1).String("名前");
//   std::vector<uint8_t> file = WrapDataFile(body.Bytes(), DataFileForm::kScrambled, 'M', true, {1, 2, 3});
//
// The encrypted form derives its key with the protection constants in force: install stand-ins
// (StandInProtectionConstants, ScopedProtectionConstants) before writing or reading it.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/protection_constants.h"
#include "gamedata/data_file_header.h"

namespace ruvo_test {

class DataFileBodyWriter {
public:
    // utf8: strings are written as they stand; otherwise converted to the code page of `locale`.
    explicit DataFileBodyWriter(bool utf8 = true, std::string locale = "jpn_jpn.932")
        : utf8_(utf8), locale_(std::move(locale)) {}

    DataFileBodyWriter& Byte(uint8_t value);
    DataFileBodyWriter& I16(int16_t value);
    DataFileBodyWriter& I32(int32_t value);
    DataFileBodyWriter& Raw(std::span<const uint8_t> bytes);
    DataFileBodyWriter& Raw(std::string_view bytes);
    // i32 length (bytes + NUL), the text (UTF-8 or converted), NUL.
    DataFileBodyWriter& String(std::string_view utf8Text);
    // The same with the bytes exactly as given (no conversion).
    DataFileBodyWriter& RawString(std::string_view bytes);

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t>& MutableBytes() { return bytes_; }

private:
    bool utf8_;
    std::string locale_;
    std::vector<uint8_t> bytes_;
};

struct DataFileWrapOptions {
    DataFileLayout layout = DataFileLayout::kStandard;
    DataFileForm form = DataFileForm::kPlain;
    char kindLetter = 'M';  // 'C' for CommonEvent.dat
    bool utf8 = true;
    // The seeds of the scrambled, counted and encrypted forms (header bytes 0, 3, 9, or for
    // Game.dat 0, 8, 6). All zero leaves the body unscrambled.
    std::array<uint8_t, 3> seeds = {0, 0, 0};
    // Counted form: the n bytes between the count and the body.
    std::vector<uint8_t> countedBytes = {};
    // Encrypted form: header byte 7 and the four key-derivation bytes b11-b14 as the reader sees
    // them (after the pad is undone).
    uint8_t keyByte7 = 0x5A;
    std::array<uint8_t, 4> keyBytes = {0x11, 0x22, 0x33, 0x44};
    // Standard layout: header byte 2 is the byte sum the readers check (over the unscrambled
    // bytes from offset 10; in the encrypted form over the still-encrypted ones). Set false to
    // store a wrong sum.
    bool correctSum = true;
};

// The whole file: header, preamble of the form, body. Scrambled/counted/encrypted with the given
// seeds exactly as the reader undoes it.
std::vector<uint8_t> WrapDataFile(std::span<const uint8_t> body, const DataFileWrapOptions& options);
std::vector<uint8_t> WrapDataFile(std::span<const uint8_t> body, DataFileForm form, char kindLetter, bool utf8,
                                  std::array<uint8_t, 3> seeds = {0, 0, 0});

// Where the body starts in a file of these options (10, 19 + n or 143).
size_t DataFileBodyOffset(const DataFileWrapOptions& options);

// Stand-in values for the unpublished protection constants: usable, with every generator path
// reachable. Not the editor's values.
ProtectionConstants StandInProtectionConstants();

}  // namespace ruvo_test
