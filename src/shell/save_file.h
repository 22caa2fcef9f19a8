#pragma once
// The save file: where saves lie, the envelope around the body, and the body's order of
// sections.
//
// A save is a 20-byte header, two i32 size fields, and the body as one LZ4 block; bytes 20 to
// the end are scrambled with the data-file scrambler. Header (format version 2):
//   0, 1, 5  scramble seeds (never all 0 in a file this player writes)
//   3        byte sum of bytes 20 to the end, taken before scrambling
//   4, 7     keyed checksum, high and low byte (SaveChecksum, over the uncompressed body)
//   6        "U": strings in the body are UTF-8
//   8        format version: 2 (0 and 1, uncompressed, are read too)
//   9        the checksum's key byte
//   others   random filler, 0..127
//   20, 24   i32 body size (uncompressed) and i32 compressed size
//   28       the LZ4 block
// Body: 0x19, the game title (i16 text), the i16 body version 145, then the sections of the
// map, the system state, the variable store, the hero, the pictures (an i16 count and the
// records), the variable database, a replay byte (0: absent), and 0x19.
//
// Every file is outside input: sizes, counts and the end of the file are checked before they
// are used. Main thread only; the save buffer serves one save or load at a time.
//
// Memory kept between saves and loads: the save buffer (the body, gamedata/save_buffer.h) and
// the file image here (the LZ4 block is made in place in it, and a file being loaded is read
// into it). Each is emptied at the end of its operation and keeps its memory for the next one,
// so that saving and loading do not pay for fresh zeroed pages every time. Each holds at most
// the largest image of this run and never more than kKeptSaveBufferBytes (32 MiB) after an
// operation; a larger one is freed when that operation ends. Owned by this module, used on the
// main thread only, by the save or load that holds the save buffer (SaveBufferHold).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SaveSnapshot;

inline constexpr int32_t kSaveHeaderBytes = 20;
inline constexpr int32_t kSaveBodyOffset = 28;  // format version 2: after the two sizes
inline constexpr uint8_t kSaveBodyMarker = 0x19;
inline constexpr uint8_t kSaveFormatVersion = 2;
inline constexpr uint8_t kSaveUtf8Marker = 'U';
// Bytes of the image that may follow the last section before the body counts as damaged.
inline constexpr int32_t kSaveTrailingSlackBytes = 200;

// The file name of a slot below its base folder: slot 0 -> the base name itself, any other
// slot -> "%s%.2i.sav" (slot 3 "Save/SaveData03.sav", slot -1 "Save/SaveData-01.sav",
// slot 100 "Save/SaveData100.sav"). nullopt when the formatted name exceeds 255 bytes.
std::optional<std::string> SaveFileName(int32_t slot, std::string_view baseName);

// Where a save operation reads and writes.
struct SaveLocation {
    std::string path;  // the game folder + the file name, or the expanded "My Games" path
    std::string key;   // the path lower-cased (ASCII): the save cache's key, never opened
};
// The location of a slot. The base name is a path that a script names: every slot's goes
// through the script-path rules (no colon, "..", absolute path, or link out of the game folder,
// or out of the game's "My Games" folder for a "<<MYGAMES>>" name). nullopt when refused or
// too long.
std::optional<SaveLocation> BuildSaveLocation(int32_t slot, std::string_view baseName);

// ASCII A-Z lowered, every other byte unchanged.
std::string SaveCacheKey(std::string_view path);

// The host path of a save location for opening (letter case of existing folders and files
// matched as on Windows). nullopt when the path cannot be used.
std::optional<std::string> SaveHostPath(std::string_view path);

// The keyed 16-bit checksum of a range (the uncompressed body from byte 20, the two size fields
// counted as zero) with the key byte.
uint16_t SaveChecksumOf(std::span<const uint8_t> range, uint8_t keyByte);
// The same from the XOR of the range's bytes, all that it depends on of them.
uint16_t SaveChecksumFromXor(uint8_t bytesXor, uint8_t keyByte);
// The same over SaveBuffer bytes 20 to `position`.
uint16_t SaveChecksum(uint8_t keyByte);

// Writes body fields 1 to 11 of `snapshot` at the save buffer's position (both passes alike),
// setting SaveBodyVersion to 145 before the sections and the snapshot's LoadCheck to 1 right
// after the variable database.
void WriteSaveBody(SaveSnapshot& snapshot);

// Reads the body's sections, at the save buffer's position, into the snapshot (not live) or
// into the running game, which is first reset (live). Always true; the outcome is in
// SaveReadError. Stops at the first section that fails. Defined with the loading
// (shell/save_game.cpp).
bool RestoreSaveBody(SaveSnapshot& snapshot, bool toLive);

// Builds the whole file image of `snapshot`: both passes of the body writer, the seeds and
// filler drawn from PlatformRand seeded with `tickCount`, the checksum, LZ4, the scrambling.
// `fileName` is what the scrambler is told (it names no file for writing). nullopt when the
// body is too large for the format or the passes disagreed. Uses and releases the save buffer.
// The image lies in the kept file image: valid until the next save or load, or
// ReleaseSaveFileImage.
std::optional<std::span<const uint8_t>> BuildSaveImage(SaveSnapshot& snapshot, uint32_t tickCount,
                                                       std::string_view fileName);

// Reads a save file whole into the kept file image. nullopt when it cannot be opened; an empty
// image when it is empty or larger than the format's 32-bit sizes allow (it reads as cut short).
std::optional<std::span<uint8_t>> ReadSaveFileImage(std::string_view hostPath);

// Ends the use of the kept file image: emptied, its memory kept up to kKeptSaveBufferBytes.
void ReleaseSaveFileImage();

// The outcome of opening a save image up to its body's title and version.
enum class SaveOpenResult {
    kOk,           // SaveBuffer holds the body, positioned at the first section
    kCut,          // too short for its sizes, its marker, title or version: SaveReadError set
    kNewerFormat,  // format version above 2
    kDamaged,      // bad sizes, LZ4 failure, wrong start marker, byte sum of an old save wrong
    kForeign,      // another game's title (in `title`)
    kNewerBody,    // a body version above 145
};
struct SaveOpen {
    SaveOpenResult result = SaveOpenResult::kCut;
    uint8_t formatVersion = 0;
    std::string title;
    std::array<uint8_t, kSaveHeaderBytes> header{};
    bool byteSumHolds = true;  // format 2: the byte sum in the header agrees
};
// Unscrambles a file image in place, puts its body into the save buffer and reads it up to the
// body's version (which goes into SaveBodyVersion); sets SaveStringsUtf8. The buffer keeps the
// body whatever the result (nothing of a block that fails to decode); the caller releases it.
SaveOpen OpenSaveImage(std::span<uint8_t> file, std::string_view fileName);

// After the sections: whether the rest of the body holds (read error, slack, end marker) and
// whether the keyed checksum agrees. Consumes the end marker.
struct SaveBodyEnd {
    bool intact = false;        // no read error, at most 200 bytes left, end marker 0x19
    bool checksumHolds = false;
};
SaveBodyEnd CheckSaveBodyEnd(const SaveOpen& open);

// Gives a damaged save the name path + ".broken" (plus "x" while taken) and reports it.
void MarkSaveBroken(std::string_view path);
// Gives a foreign or newer save the name path + ".anotherGame" and reports it.
void MarkSaveForeign(std::string_view path, const SaveOpen& open);
