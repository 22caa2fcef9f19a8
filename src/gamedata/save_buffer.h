#pragma once
// `SaveBuffer`: the one serialiser of save data. Every state object that travels in a save has
// a write and a read operation built from the primitives below, and nothing else touches the
// save image.
//
// Writing runs the same section writers twice: a size pass (StartSizePass), in which the write
// primitives only advance `position`, and a write pass into an image allocated from the counted
// size: zero-filled (StartWritePass), or left unfilled for a pass that stores every byte of it
// (StartWholeWritePass, checked with WroteWholeImage). A writer must never let what it writes
// depend on `sizePass`, so that both passes end at the same `position`.
//
// Reading works on a whole save body (AssignForReading). Every read primitive first checks that
// its bytes lie before `size`; when they do not, it sets `SaveReadError`, leaves `position`
// where it was (for a string: before its prefix) and returns a harmless value (0, "" or zero bytes). Each read comes in two forms:
// one returning the value, and one returning false on failure for section readers that stop at
// once ("if (!SaveBuffer::ReadI32(count)) return false;").
//
// Encoding: integers little-endian two's complement at any byte position; no type tags; strings
// are a length prefix that counts the terminating NUL, then the bytes and the NUL.
//
// There is exactly one save buffer: a record of static members. Main thread only; saves and
// loads never overlap.
//
// Memory kept: the memory of `data` is kept from one save or load to the next, with the bytes it
// last held, so that a save pays neither for fresh pages (the allocator hands a block this large
// back to the system when it is freed) nor for zeroing bytes that it writes anyway. What is held
// is the largest image of this run, at most kKeptSaveBufferBytes; a larger one is freed at the
// end of its operation. Every pass and every read sizes `data` anew, and a reader is only ever
// given bytes that its own operation stored, so no byte of an earlier save is ever read or
// written out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whether a string read from a save is converted from the game's legacy code page when the save
// does not store UTF-8 (`SaveStringsUtf8` false). Move-route command texts are taken raw.
enum class SaveText { kConverted, kRaw };

class SaveBuffer {
public:
    // The save image: sized for the write pass or by the loader, emptied at the end of each save
    // or load (its memory is kept, see above).
    static std::vector<uint8_t> data;
    // Index in `data` of the next byte to write or read.
    static int32_t position;
    // Number of valid bytes in `data` while reading; reads never pass it (nor the end of `data`).
    static int32_t size;
    // Set during the size pass: writes advance `position` and store nothing.
    static bool sizePass;
    // Width in bytes of the item last read (for a string: its prefix value, the stored byte count).
    static int32_t lastItemSize;
    // Set when a write pass tried to store past the end of `data` (the passes disagreed, or the
    // image was sized too small); nothing was stored there. The save writer refuses such an image.
    static bool writeOverrun;
    // Write pass: the XOR of every byte it has stored, taken while the bytes are at hand (the
    // save's checksum needs no pass of its own over a whole image).
    static uint8_t storedXor;

    // Size pass: clears `SaveReadError` and `writeOverrun`, `position` := startPosition,
    // `sizePass` := true. `data` is left alone (it may be empty).
    static void StartSizePass(int32_t startPosition = 0);
    // Write pass: `data` := `capacityBytes` zero bytes, clears `SaveReadError` and
    // `writeOverrun`, `position` := startPosition, `sizePass` := false.
    static void StartWritePass(size_t capacityBytes, int32_t startPosition = 0);
    // Write pass for a writer that stores every byte of its image: as StartWritePass, but only
    // bytes [0, startPosition) are zeroed; the others hold whatever the kept memory held until
    // the pass stores them. Its image may be used only when WroteWholeImage() says so.
    static void StartWholeWritePass(size_t capacityBytes, int32_t startPosition);
    // After a write pass: whether it stored every byte of `data` from its start position on, in
    // order and exactly once (each store beginning where the one before ended, none past the
    // end), and `position` stands at the end of `data`.
    static bool WroteWholeImage();
    // Takes a save image for reading: `size` := its length, `position` := 0.
    static void AssignForReading(std::vector<uint8_t> bytes);
    // Readies `data` for an image of `bytes` bytes that the caller writes in place (at most
    // INT32_MAX): `bytes` bytes in the kept memory, not zeroed, `size` := bytes, `position` := 0.
    // The caller writes every byte before anything is read, or cuts `data` and `size` to the
    // bytes it wrote.
    static std::span<uint8_t> StartReadingInPlace(size_t bytes);
    // Ends a save or load: `data` emptied (its memory, with its bytes, kept up to
    // kKeptSaveBufferBytes for the next operation); `position`, `size` and `lastItemSize` := 0,
    // `sizePass` := false.
    static void Release();

    static void WriteU8(uint8_t value);
    static void WriteI16(int16_t value);
    static void WriteI32(int32_t value);
    static void WriteBytes(std::span<const uint8_t> bytes);
    // i16 prefix (byte length + 1), the bytes, a NUL. A text too long for the prefix is cut to
    // 32766 bytes so that the prefix always matches what follows.
    static void WriteString16(std::string_view text);
    // i32 prefix (byte length + 1), the bytes, a NUL.
    static void WriteString32(std::string_view text);
    // One-byte prefix (byte length + 1), the bytes, a NUL. A text of 255 bytes or more does not
    // fit the prefix and is cut to its first 254 bytes.
    static void WriteString8(std::string_view text);

    static uint8_t ReadU8();
    static int16_t ReadI16();
    static int32_t ReadI32();
    static bool ReadU8(uint8_t& value);
    static bool ReadI16(int16_t& value);
    static bool ReadI32(int32_t& value);
    // Fills `out` with the next out.size() bytes; on failure `out` is zero-filled.
    static bool ReadBytes(std::span<uint8_t> out);
    // A string with an i16, i32 or one-byte prefix n (the stored byte count, NUL included; a
    // negative n fails as a read past the end; 0 is an empty text followed by nothing). The text
    // is the n bytes up to their first NUL, converted unless `SaveStringsUtf8` is set or `kind`
    // is kRaw. `position` advances by n, whatever the length of the converted text.
    static std::string ReadString16(SaveText kind = SaveText::kConverted);
    static std::string ReadString32(SaveText kind = SaveText::kConverted);
    static std::string ReadString8(SaveText kind = SaveText::kConverted);
    static bool ReadString16(std::string& text, SaveText kind = SaveText::kConverted);
    static bool ReadString32(std::string& text, SaveText kind = SaveText::kConverted);
    static bool ReadString8(std::string& text, SaveText kind = SaveText::kConverted);

private:
    // `data` takes the kept memory with the bytes it held (sized anew by a resize, only the bytes
    // past its old size are zeroed, by the vector).
    static void TakeKeptMemory();
    static void StartWriting(int32_t startPosition);
    static void Store(const uint8_t* bytes, size_t count);
    // The copy and XOR of a long store, part by part.
    static void StoreLong(uint8_t* to, const uint8_t* bytes, size_t count);
    static bool Fits(int64_t width);
    static bool ReadStringBody(int32_t storedBytes, std::string& text, SaveText kind);

    // The memory of the last image, with its bytes, between operations (`data` is then empty).
    static std::vector<uint8_t> kept_;
    // Write pass: where the bytes stored in order from the start position end, and whether every
    // store so far began there.
    static int64_t storedEnd_;
    static bool storedInOrder_;
};

// Set to 1 by any read primitive that would pass `size`; cleared by the writer before each pass
// and by the loader before reading.
extern uint8_t SaveReadError;
// True when the save being read stores its strings in UTF-8; false means the legacy code page of
// the game (the entry of `LocaleNames` chosen by `CodePageIndex`).
extern bool SaveStringsUtf8;
// The version of the save body: 145 while writing; from the body while reading. Section readers
// compare it with thresholds to know which fields an older save holds.
extern int16_t SaveBodyVersion;

// The XOR of all the bytes.
uint8_t XorOfBytes(std::span<const uint8_t> bytes);

// The largest memory the save buffer keeps between saves and loads (a 500 x 500 map's save
// body is about 3 MB).
inline constexpr size_t kKeptSaveBufferBytes = size_t{32} << 20;

// The body version this player writes.
inline constexpr int16_t kCurrentSaveBodyVersion = 145;
