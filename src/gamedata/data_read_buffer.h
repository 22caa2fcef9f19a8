#pragma once
// The whole of one data file in memory with a read position: what every reader of the basic data
// files, the maps and the common events reads from. Integers are little-endian.
//
// Every file read here is outside input. A read past the end never touches memory outside the
// bytes: it returns 0 (or "" or an empty span) and sets the failure flag, which stays set until
// the next Load/Assign. Readers check Failed() once per record and treat the file as damaged.
// Counts read from the file are checked with CheckCount before anything is sized from them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What DataBuffer::Load found.
enum class DataLoad {
    kLoaded,
    kMissing,  // the file cannot be opened or read
    kDamaged,  // larger than its kind of file can be, or damaged inside the archive that holds it
};

class DataBuffer {
public:
    // Reads a whole file through the kit's file functions (so archives serve it too); the path is
    // a data path relative to the game folder. A file larger than `maxBytes` (the size cap of its
    // kind, see below) is refused as damaged before a byte of it is read or held. Any result but
    // kLoaded leaves the buffer empty; kDamaged also leaves DamageText.
    DataLoad Load(std::string_view dataPath, int64_t maxBytes);
    // Why the last Load found the file damaged, as a line for the user that names the file (and
    // the archive holding it); empty after any other result.
    const std::string& DamageText() const { return damageText_; }
    // Takes bytes as the file's content (tests, decrypted archive entries).
    void Assign(std::vector<uint8_t> bytes);

    uint8_t Byte();
    int8_t SignedByte();
    uint16_t U16();
    int32_t I32();
    // A string: an i32 length that counts the terminating NUL, then that many bytes; the value is
    // the bytes up to the first NUL. Converted from the game's code page unless DataStringsUtf8 is
    // set (see ConvertDataString). A length below 1 or past the end fails the buffer and gives "".
    std::string String();
    // The next n bytes, or an empty span (and failure) when fewer remain.
    std::span<const uint8_t> Take(size_t n);
    void Skip(size_t n) { Take(n); }

    // Whether count records of at least minBytesEach bytes can still follow; a negative count or
    // one that the remaining bytes cannot hold fails the buffer.
    bool CheckCount(int64_t count, size_t minBytesEach);

    size_t Position() const { return pos_; }
    // Moves the read position; past the end fails the buffer.
    void Seek(size_t pos);
    size_t Size() const { return bytes_.size(); }
    size_t Remaining() const { return bytes_.size() - pos_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }

    // The bytes themselves, for the descrambler and the decryption that work in place.
    std::span<uint8_t> MutableBytes() { return bytes_; }
    std::span<const uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
    std::string damageText_;
};

// The size caps of the data files, each far above what the editor writes for any real game (a
// whole game's Game.dat holds a few kilobytes, its largest database or common events a few
// megabytes): a larger file is damaged or not a file of that kind, and reading it whole would
// only exhaust memory.
namespace gamedata {
inline constexpr int64_t kMiB = int64_t{1} << 20;
inline constexpr int64_t kMaxGameDatBytes = 4 * kMiB;
inline constexpr int64_t kMaxCommonEventBytes = 256 * kMiB;  // CommonEvent.dat and ".common" files
inline constexpr int64_t kMaxDatabaseBytes = 256 * kMiB;     // each .dat and .project of a database
inline constexpr int64_t kMaxMapBytes = 256 * kMiB;          // a .mps file, and its unpacked body
inline constexpr int64_t kMaxTileSetBytes = 64 * kMiB;       // TileSetData.dat
inline constexpr int64_t kMaxCsvBytes = 256 * kMiB;          // a CSV file that a script imports
}  // namespace gamedata

// The buffer the loaders share. Main thread only.
extern DataBuffer DataReadBuffer;

// 1 when the strings of the file being read are UTF-8 (its header says so), 0 when they are in
// the code page of the game's locale. Set by the header reader before a body is read.
extern int DataStringsUtf8;

// A string's bytes as the program holds them: as they stand when DataStringsUtf8 is set, else
// converted from the code page of LocaleNames[CodePageIndex].
std::string ConvertDataString(std::string_view bytes);
