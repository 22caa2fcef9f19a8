/*
 * Builds basic data files for tests. DataFileBodyWriter appends little-endian integers, raw bytes
 * and length-prefixed, NUL-terminated strings to one buffer, converting text to the locale's code
 * page unless it is in UTF-8 mode. WrapDataFile puts a zeroed preamble of DataFileBodyOffset bytes
 * in front of a body. It then writes the form's letters, seeds, count or key bytes and the UTF-8
 * marker. In the encrypted form it AES-CTR encrypts a region with a key derived from header bytes,
 * which needs protection constants installed first. Last, for the standard layout it stores the
 * byte sum, then applies the reader's own descrambling passes with the seeds.
 */
#include "support/data_file_writer.h"

#include <cstdio>

#include <algorithm>

#include "archive/aes_ctr.h"
#include "archive/key_generator.h"
#include "common/text.h"

namespace ruvo_test {

DataFileBodyWriter& DataFileBodyWriter::Byte(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

// Low byte first, so -2 is written as FE FF.
DataFileBodyWriter& DataFileBodyWriter::I16(int16_t value) {
    const auto v = static_cast<uint16_t>(value);
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

DataFileBodyWriter& DataFileBodyWriter::I32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    // Little-endian, so 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
}

DataFileBodyWriter& DataFileBodyWriter::Raw(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DataFileBodyWriter& DataFileBodyWriter::Raw(std::string_view bytes) {
    return Raw(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

DataFileBodyWriter& DataFileBodyWriter::String(std::string_view utf8Text) {
    if (utf8_) return RawString(utf8Text);
    // The length prefix that RawString writes counts the converted bytes, not the UTF-8 ones.
    return RawString(Utf8ToLocale(std::string(utf8Text).c_str(), locale_));
}

DataFileBodyWriter& DataFileBodyWriter::RawString(std::string_view bytes) {
    // The length includes the NUL, so "ab" is written as 03 00 00 00 61 62 00.
    I32(static_cast<int32_t>(bytes.size() + 1));
    Raw(bytes);
    return Byte(0);
}

size_t DataFileBodyOffset(const DataFileWrapOptions& options) {
    switch (options.form) {
        // Counted form: a 4-byte count at kCountedCountOffset, then the n countedBytes, then the
        // body.
        case DataFileForm::kCounted: return kCountedCountOffset + 4 + options.countedBytes.size();
        case DataFileForm::kEncrypted: return kEncryptedBodyOffset;
        default: return kDataFileHeaderBytes;
    }
}

namespace {

uint8_t ByteSum(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // The cast keeps the sum modulo 256.
    return static_cast<uint8_t>(sum);
}

void PutSeeds(std::vector<uint8_t>& file, const DataFileWrapOptions& options) {
    const bool gameDat = options.layout == DataFileLayout::kGameDat;
    file[0] = options.seeds[0];
    // Standard layout puts the seeds at bytes 0, 3 and 9; Game.dat puts them at 0, 8 and 6.
    file[gameDat ? 8 : 3] = options.seeds[1];
    file[gameDat ? 6 : 9] = options.seeds[2];
}

}  // namespace

std::vector<uint8_t> WrapDataFile(std::span<const uint8_t> body, const DataFileWrapOptions& options) {
    const bool gameDat = options.layout == DataFileLayout::kGameDat;
    const size_t bodyOffset = DataFileBodyOffset(options);
    std::vector<uint8_t> file(bodyOffset, 0);
    file.insert(file.end(), body.begin(), body.end());
    // Game.dat puts the UTF-8 marker at byte 9 and the standard layout at byte 6. Neither position
    // is a seed byte of the same layout.
    const size_t utf8Byte = gameDat ? 9 : 6;
    const bool anySeed = options.seeds[0] != 0 || options.seeds[1] != 0 || options.seeds[2] != 0;
    // This view is taken before the header is filled in. It stays valid because the file is not
    // resized after this point, so it sees every later write.
    const std::span<uint8_t> afterHeader = std::span(file).subspan(kDataFileHeaderBytes);

    switch (options.form) {
        case DataFileForm::kPlain:
            // The plain form writes no seeds and is never scrambled.
            file[1] = 'R';
            file[4] = 'U';
            file[5] = 'V';
            file[7] = 'O';
            file[8] = static_cast<uint8_t>(options.kindLetter);
            break;
        case DataFileForm::kScrambled:
            // None of the letters of the plain or protected forms: "anything else".
            PutSeeds(file, options);
            break;
        case DataFileForm::kCounted: {
            file[1] = 'P';
            file[5] = 'T';
            file[7] = 'K';
            const auto n = static_cast<uint32_t>(options.countedBytes.size());
            // The count is stored little-endian.
            for (int i = 0; i < 4; ++i) file[kCountedCountOffset + i] = static_cast<uint8_t>(n >> (8 * i));
            std::copy(options.countedBytes.begin(), options.countedBytes.end(), file.begin() + kCountedCountOffset + 4);
            PutSeeds(file, options);
            break;
        }
        case DataFileForm::kEncrypted: {
            file[1] = 'P';
            file[5] = 'U';
            file[7] = options.keyByte7;
            PutSeeds(file, options);
            std::copy(options.keyBytes.begin(), options.keyBytes.end(), file.begin() + 11);
            // Fills the bytes between the key bytes and the body with i * 7, truncated to a byte.
            for (size_t i = 15; i < kEncryptedBodyOffset; ++i) file[i] = static_cast<uint8_t>(i * 7);
            break;
        }
    }
    if (options.utf8) file[utf8Byte] = 'U';

    if (options.form == DataFileForm::kEncrypted) {
        const ProtectionConstants& table = CurrentProtectionConstants();
        if (!table.dataFileKeySeedMultiplier || !table.keyGenerator) {
            std::fprintf(stderr, "WrapDataFile: install protection constants before writing the encrypted form\n");
            return {};
        }
        // The key seed comes from header byte 7 and bytes 11 to 14 as written above, before any
        // encryption or padding touches them.
        const uint8_t h7 = file[7];
        const uint8_t b11 = file[11], b12 = file[12], b13 = file[13], b14 = file[14];
        const uint8_t keySeed[4] = {
            static_cast<uint8_t>(b11 * *table.dataFileKeySeedMultiplier + h7),
            static_cast<uint8_t>(b12 ^ b13),
            static_cast<uint8_t>(h7 ^ b14),
            static_cast<uint8_t>(h7 - b11 + b13),
        };
        uint8_t key[16];
        uint8_t counter[16];
        KeyGenerator(*table.keyGenerator).Derive(keySeed, key, counter);
        AesCtrContext context;
        AesCtrInit(context, key, counter);
        AesCtrCrypt(context, file.data() + kEncryptedRegionOffset, EncryptedRegionBytes(file.size()));
        // In the encrypted form the sum is taken after encryption, so it covers ciphertext.
        // correctSum false stores the sum plus 1. The Game.dat layout has no sum byte.
        if (!gameDat) file[2] = static_cast<uint8_t>(ByteSum(afterHeader) + (options.correctSum ? 0 : 1));
        if (anySeed) {
            // Padding runs last, after the sum. The encrypted form uses the MersennePad pass; the
            // scrambled and counted forms use RandPasses.
            DescrambleDataFile(file, static_cast<int32_t>(kDataFileHeaderBytes), static_cast<int32_t>(file.size()),
                               options.seeds, 0, nullptr, MersennePad, "");
        }
    } else {
        // Here the sum is taken before scrambling, so it covers the unscrambled bytes.
        if (!gameDat) file[2] = static_cast<uint8_t>(ByteSum(afterHeader) + (options.correctSum ? 0 : 1));
        if (options.form != DataFileForm::kPlain && anySeed) {
            // The passes are XORs: applying them scrambles what the reader unscrambles.
            DescrambleDataFile(file, static_cast<int32_t>(kDataFileHeaderBytes), static_cast<int32_t>(file.size()),
                               options.seeds, 0, nullptr, RandPasses, "");
        }
    }
    return file;
}

// Same as the options overload, with the standard layout, the correct sum and the default counted
// and key bytes.
std::vector<uint8_t> WrapDataFile(std::span<const uint8_t> body, DataFileForm form, char kindLetter, bool utf8,
                                  std::array<uint8_t, 3> seeds) {
    DataFileWrapOptions options;
    options.form = form;
    options.kindLetter = kindLetter;
    options.utf8 = utf8;
    options.seeds = seeds;
    return WrapDataFile(body, options);
}

// Fills both fields that WrapDataFile checks before writing the encrypted form: a key-seed
// multiplier of 7 and a complete set of key generator constants.
ProtectionConstants StandInProtectionConstants() {
    KeyGeneratorConstants k;
    k.stepAMultiplier = 1103515245u;
    k.stepAIncrement = 12345u;
    k.stepAModulus = 0xFFFFFFFBu;
    k.stepAZeroReplacement = 0x2545F491u;
    k.stepALow16Mask = 0x9E3779B9u;
    k.stepBMultiplier = 69069u;
    k.stepBSecondMultiplier = 0x2C1B3C6Du;
    k.stepBMask30 = 0x2AAAAAAAu;
    k.stepBLow16Mask = 0x85EBCA6Bu;
    k.stepBLow20Addend = 7u;
    const uint8_t moduli[8] = {3, 5, 7, 11, 13, 17, 19, 23};
    std::copy(std::begin(moduli), std::end(moduli), k.rowModulus);
    k.rowAddend[0] = 1;
    k.rowAddend[1] = 2;
    k.rowAddend[2] = 3;
    k.rowAddend[3] = 4;
    k.rowMultiplier = 3;
    k.rowLow16Value = 0x1234;
    k.selectorModulus = 16;
    k.refillAddend = 5;
    k.selectRefill = 0;
    k.selectXorB = 1;
    k.selectXorOutWithB20 = 2;
    k.selectAddB[0] = 3;
    k.selectAddB[1] = 4;
    k.selectXorOutWithC = 5;
    k.selectExtraPass = 6;
    k.selectXorOutWithA16 = 7;
    ProtectionConstants table;
    table.dataFileKeySeedMultiplier = 7;
    table.keyGenerator = k;
    return table;
}

}  // namespace ruvo_test
