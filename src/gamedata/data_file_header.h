#pragma once
// The ten-byte header of the basic data files (CommonEvent.dat, the database .dat files,
// TileSetData.dat and Game.dat), the preambles of their protected forms, and the descrambler
// that maps and saves share.
//
// A loader reads the whole file into DataReadBuffer and calls UnwrapDataFile, which undoes the
// file's scrambling in place, sets `DataStringsUtf8` and moves the read position to the body.
// Every file is outside input: a file shorter than its header or its preamble is reported as
// damaged to the loader (which shows its own error); nothing outside the buffer is ever read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class DataBuffer;

// Which bytes of the header hold the seeds and the UTF-8 marker: Game.dat keeps them in other
// places than every other data file.
enum class DataFileLayout { kStandard, kGameDat };

// The form a file is stored in. Plain and scrambled files both report variant 0.
enum class DataFileForm { kPlain, kScrambled, kCounted, kEncrypted };

// `DataFileVariant` as the loaders use it (the database loader passes it on to its .project file).
enum class DataFileVariant : int32_t { kPlainOrScrambled = 0, kCounted = 1, kEncrypted = 2 };

// `DescrambleMode`: 1 `RandPasses`, 2 `MersennePad`; any other value makes no pass.
enum DescrambleMode : int32_t { RandPasses = 1, MersennePad = 2 };

inline constexpr size_t kDataFileHeaderBytes = 10;
inline constexpr size_t kEncryptedBodyOffset = 143;  // after the 128-byte block
inline constexpr size_t kCountedCountOffset = 15;    // the i32 count n; the body follows at 19 + n
inline constexpr size_t kEncryptedRegionOffset = 20;
inline constexpr size_t kEncryptedRegionMaxBytes = 326;

// Bytes 0-9 of a data file.
struct DataFileHeader {
    std::array<uint8_t, kDataFileHeaderBytes> bytes{};

    // nullopt when the file is shorter than the header.
    static std::optional<DataFileHeader> FromFile(std::span<const uint8_t> file);

    // The three seeds: bytes 0, 3, 9 (standard) or 0, 8, 6 (Game.dat).
    std::array<uint8_t, 3> Seeds(DataFileLayout layout) const;
    // The form, tested in the order plain (with the file's kind letter: 'C' for CommonEvent.dat,
    // 'M' for the others), encrypted, counted; anything else is scrambled.
    DataFileForm Form(DataFileLayout layout, char kindLetter) const;
    // Whether the UTF-8 marker (byte 6, or byte 9 for Game.dat) is "U".
    bool StringsUtf8(DataFileLayout layout) const;
};

DataFileVariant VariantOf(DataFileForm form);

// The sum of the bytes, modulo 256: the check value the scrambled forms and saves store.
uint8_t ByteSumOf(std::span<const uint8_t> bytes);

// How many bytes from offset 20 the encrypted form decrypts in a file of `fileBytes` bytes.
size_t EncryptedRegionBytes(size_t fileBytes);

// `DescrambleDataFile`: undoes (or, being an XOR, applies) the scrambling of buffer[first, end)
// and performs the sum step that `sumMode` asks for.
//  - seeds: the seeds given, in order (its size is the seed count; only the first three count).
//    When at least one seed is given and all are 0, nothing happens (no pass, no sum step).
//  - sumMode negative: store the byte sum of the range, taken before the pass, at *sum;
//    0: no sum; positive: after the pass, compare the byte sum with *sum (no sum pointer: no check).
//  - mode: RandPasses (PlatformRand, one pass per seed with strides 1, 2 and 5, each XORing the
//    low byte of rand() >> 12) or MersennePad (a 128-byte pad from MT19937, XORed by the byte's
//    absolute offset modulo 128).
//  - first and end are clamped to the buffer.
// A failed check means the file was altered or damaged: the file named `fileName` (a data path
// as the caller opened it) is renamed to fileName + ".broken" (plus "x" while taken), the error
// is reported through ReportError with pending save writes flushed, and the process ends with
// exit code 1 through the damaged-file exit hook. Returns true, or false when that hook returned.
bool DescrambleDataFile(std::span<uint8_t> buffer, int32_t first, int32_t end, std::span<const uint8_t> seeds,
                        int32_t sumMode, uint8_t* sum, int32_t mode, std::string_view fileName);

// Why a file could not be unwrapped.
enum class DataFileError {
    kNone,
    kDamaged,      // shorter than the header or the preamble of its form, or a bad counted length
    kProtected,    // encrypted with constants this player does not have; reported already
    kSumMismatch,  // only when the damaged-file exit hook returned
};

struct DataFileUnwrap {
    bool ok = false;
    DataFileError error = DataFileError::kDamaged;
    DataFileForm form = DataFileForm::kPlain;
    DataFileVariant variant = DataFileVariant::kPlainOrScrambled;
    bool stringsUtf8 = false;
    size_t bodyOffset = 0;  // where the body starts
};

// `UnwrapDataFile` on bytes in memory: classifies the header, descrambles (and in the encrypted
// form checks the byte sum of the standard layout and decrypts) in place, and returns where the
// body starts. Sets `DataStringsUtf8` whenever the header could be read.
// A file of the encrypted form while the protection constants are unset is refused: reported
// through ReportError (an error that says the data uses a protection this player cannot read)
// and returned as kProtected, with the buffer unchanged.
DataFileUnwrap UnwrapDataFile(std::span<uint8_t> buffer, DataFileLayout layout, char kindLetter,
                              std::string_view fileName);
// The same on a loaded read buffer; on success its read position is at the body.
DataFileUnwrap UnwrapDataFile(DataBuffer& buffer, DataFileLayout layout, char kindLetter,
                              std::string_view fileName);

// Gives a file on disk a new name that replaces nothing: path + suffix, with one "x" appended
// while a file of that name exists. `path` is a data path (relative to the game folder, or
// absolute). The new host path, or nullopt when the file is not a plain file on disk or the
// rename fails for another reason.
std::optional<std::string> RenameAsideNoReplace(std::string_view path, std::string_view suffix);

