#include "gamedata/save_buffer.h"

#include <algorithm>
#include <cstring>

#include "common/globals.h"
#include "common/text.h"

std::vector<uint8_t> SaveBuffer::data;
int32_t SaveBuffer::position = 0;
int32_t SaveBuffer::size = 0;
bool SaveBuffer::sizePass = false;
int32_t SaveBuffer::lastItemSize = 0;
bool SaveBuffer::writeOverrun = false;
uint8_t SaveBuffer::storedXor = 0;
std::vector<uint8_t> SaveBuffer::kept_;
int64_t SaveBuffer::storedEnd_ = 0;
bool SaveBuffer::storedInOrder_ = true;

uint8_t SaveReadError = 0;
bool SaveStringsUtf8 = true;
int16_t SaveBodyVersion = kCurrentSaveBodyVersion;

namespace {

constexpr size_t kMaxString16Bytes = 32766;       // prefix 32767 = INT16_MAX
constexpr size_t kMaxString32Bytes = 0x7FFFFFFE;  // prefix INT32_MAX
constexpr size_t kMaxString8Bytes = 254;          // prefix 255
// A store this long is copied in parts of this size, each XORed while it is in the nearest cache.
constexpr size_t kStorePartBytes = 16 * 1024;

std::string_view CutTo(std::string_view text, size_t maxBytes) {
    return text.size() > maxBytes ? text.substr(0, maxBytes) : text;
}

const std::string& LegacyLocale() {
    const size_t index = CodePageIndex >= 0 && CodePageIndex < static_cast<int>(LocaleNames.size())
                             ? static_cast<size_t>(CodePageIndex)
                             : 1;
    return LocaleNames[index];
}

// The XOR of a few bytes: eight at a time, then one by one (for a number, whose width is known
// where this is inlined, only the second loop is left).
[[gnu::always_inline]] inline uint8_t XorOfShort(const uint8_t* bytes, size_t count) {
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        wide ^= word;
    }
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    auto x = static_cast<uint8_t>(wide);
    for (; i < count; ++i) x ^= bytes[i];
    return x;
}

}  // namespace

uint8_t XorOfBytes(std::span<const uint8_t> bytes) {
    // 64 bytes at a time into four 16-byte vectors that do not wait on one another (the bytes of
    // the vectors XOR together to the same value), then the rest one by one.
    using Vector = uint64_t __attribute__((vector_size(16)));
    Vector v0{}, v1{}, v2{}, v3{};
    const uint8_t* p = bytes.data();
    size_t i = 0;
    for (; i + 64 <= bytes.size(); i += 64) {
        Vector w0, w1, w2, w3;
        std::memcpy(&w0, p + i, 16);
        std::memcpy(&w1, p + i + 16, 16);
        std::memcpy(&w2, p + i + 32, 16);
        std::memcpy(&w3, p + i + 48, 16);
        v0 ^= w0;
        v1 ^= w1;
        v2 ^= w2;
        v3 ^= w3;
    }
    const Vector v = v0 ^ v1 ^ v2 ^ v3;
    const uint64_t wide = v[0] ^ v[1];
    uint8_t x = 0;
    for (int shift = 0; shift < 64; shift += 8) x ^= static_cast<uint8_t>(wide >> shift);
    for (; i < bytes.size(); ++i) x ^= p[i];
    return x;
}

void SaveBuffer::StartSizePass(int32_t startPosition) {
    SaveReadError = 0;
    writeOverrun = false;
    position = startPosition;
    sizePass = true;
}

void SaveBuffer::TakeKeptMemory() {
    // Of the two blocks the larger is used and the other freed.
    if (data.capacity() < kept_.capacity()) data.swap(kept_);
    std::vector<uint8_t>().swap(kept_);
}

void SaveBuffer::StartWriting(int32_t startPosition) {
    SaveReadError = 0;
    writeOverrun = false;
    position = startPosition;
    sizePass = false;
    storedEnd_ = startPosition;
    storedInOrder_ = true;
    storedXor = 0;
}

void SaveBuffer::StartWritePass(size_t capacityBytes, int32_t startPosition) {
    TakeKeptMemory();
    data.assign(capacityBytes, 0);
    StartWriting(startPosition);
}

void SaveBuffer::StartWholeWritePass(size_t capacityBytes, int32_t startPosition) {
    TakeKeptMemory();
    data.resize(capacityBytes);
    const size_t zeroed = std::min(data.size(), static_cast<size_t>(std::max(startPosition, 0)));
    std::fill_n(data.begin(), zeroed, uint8_t{0});
    StartWriting(startPosition);
}

bool SaveBuffer::WroteWholeImage() {
    return !sizePass && !writeOverrun && storedInOrder_ && storedEnd_ == static_cast<int64_t>(data.size()) &&
           position == storedEnd_;
}

void SaveBuffer::AssignForReading(std::vector<uint8_t> bytes) {
    data = std::move(bytes);
    size = static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX));
    position = 0;
    lastItemSize = 0;
    sizePass = false;
}

std::span<uint8_t> SaveBuffer::StartReadingInPlace(size_t bytes) {
    bytes = std::min<size_t>(bytes, INT32_MAX);
    TakeKeptMemory();
    data.resize(bytes);
    size = static_cast<int32_t>(bytes);
    position = 0;
    lastItemSize = 0;
    sizePass = false;
    return data;
}

void SaveBuffer::Release() {
    // The larger block is kept with its bytes (sizing it again for an image of the same size
    // writes nothing); the other is freed.
    if (data.capacity() > kKeptSaveBufferBytes) {
        std::vector<uint8_t>().swap(data);
    } else if (data.capacity() >= kept_.capacity()) {
        kept_.swap(data);
        std::vector<uint8_t>().swap(data);
    } else {
        std::vector<uint8_t>().swap(data);
    }
    position = 0;
    size = 0;
    lastItemSize = 0;
    sizePass = false;
}

void SaveBuffer::StoreLong(uint8_t* to, const uint8_t* bytes, size_t count) {
    for (size_t done = 0; done < count; done += kStorePartBytes) {
        const size_t part = std::min(kStorePartBytes, count - done);
        std::memcpy(to + done, bytes + done, part);
        storedXor ^= XorOfBytes(std::span(to + done, part));
    }
}

// Writes check the image's end although a correct writer never reaches it: a section whose two
// passes disagree must not write outside the buffer. Inlined into each write primitive, where
// the width of a number is known.
[[gnu::always_inline]] inline void SaveBuffer::Store(const uint8_t* bytes, size_t count) {
    if (!sizePass) {
        if (position < 0 || static_cast<uint64_t>(position) + count > data.size()) {
            writeOverrun = true;
        } else {
            if (position != storedEnd_) storedInOrder_ = false;
            storedEnd_ = static_cast<int64_t>(position) + static_cast<int64_t>(count);
            uint8_t* to = data.data() + position;
            if (count < 64) {
                if (count > 0) std::memcpy(to, bytes, count);
                storedXor ^= XorOfShort(bytes, count);
            } else {
                StoreLong(to, bytes, count);
            }
        }
    }
    position = static_cast<int32_t>(static_cast<int64_t>(position) + static_cast<int64_t>(count));
}

void SaveBuffer::WriteU8(uint8_t value) { Store(&value, 1); }

void SaveBuffer::WriteI16(int16_t value) {
    const auto v = static_cast<uint16_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Store(bytes, 2);
}

void SaveBuffer::WriteI32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    Store(bytes, 4);
}

void SaveBuffer::WriteBytes(std::span<const uint8_t> bytes) { Store(bytes.data(), bytes.size()); }

void SaveBuffer::WriteString16(std::string_view text) {
    text = CutTo(text, kMaxString16Bytes);
    WriteI16(static_cast<int16_t>(text.size() + 1));
    Store(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    WriteU8(0);
}

void SaveBuffer::WriteString32(std::string_view text) {
    text = CutTo(text, kMaxString32Bytes);
    WriteI32(static_cast<int32_t>(text.size() + 1));
    Store(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    WriteU8(0);
}

// The stored form of a move-route text keeps its length in one byte. A text of 255 bytes would
// wrap the prefix to 0 and be lost; longer ones would leave a prefix that disagrees with the
// bytes after it and break every later field of the save. Cutting keeps the save readable.
void SaveBuffer::WriteString8(std::string_view text) {
    text = CutTo(text, kMaxString8Bytes);
    WriteU8(static_cast<uint8_t>(text.size() + 1));
    Store(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    WriteU8(0);
}

bool SaveBuffer::Fits(int64_t width) {
    if (width < 0 || position < 0 ||
        static_cast<int64_t>(position) + width > std::min<int64_t>(size, static_cast<int64_t>(data.size()))) {
        SaveReadError = 1;
        return false;
    }
    return true;
}

bool SaveBuffer::ReadU8(uint8_t& value) {
    value = 0;
    if (!Fits(1)) return false;
    value = data[position];
    position += 1;
    lastItemSize = 1;
    return true;
}

bool SaveBuffer::ReadI16(int16_t& value) {
    value = 0;
    if (!Fits(2)) return false;
    const uint8_t* p = data.data() + position;
    value = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    position += 2;
    lastItemSize = 2;
    return true;
}

bool SaveBuffer::ReadI32(int32_t& value) {
    value = 0;
    if (!Fits(4)) return false;
    const uint8_t* p = data.data() + position;
    value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    position += 4;
    lastItemSize = 4;
    return true;
}

uint8_t SaveBuffer::ReadU8() {
    uint8_t value;
    ReadU8(value);
    return value;
}

int16_t SaveBuffer::ReadI16() {
    int16_t value;
    ReadI16(value);
    return value;
}

int32_t SaveBuffer::ReadI32() {
    int32_t value;
    ReadI32(value);
    return value;
}

bool SaveBuffer::ReadBytes(std::span<uint8_t> out) {
    if (!Fits(static_cast<int64_t>(out.size()))) {
        std::fill(out.begin(), out.end(), uint8_t{0});
        return false;
    }
    if (!out.empty()) std::memcpy(out.data(), data.data() + position, out.size());
    position += static_cast<int32_t>(out.size());
    lastItemSize = static_cast<int32_t>(out.size());
    return true;
}

// The prefix has been read; `position` is at the first stored byte.
bool SaveBuffer::ReadStringBody(int32_t storedBytes, std::string& text, SaveText kind) {
    if (!Fits(storedBytes)) return false;
    lastItemSize = storedBytes;
    const char* bytes = reinterpret_cast<const char*>(data.data() + position);
    const void* nul = std::memchr(bytes, 0, static_cast<size_t>(storedBytes));
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - bytes)
                                         : static_cast<size_t>(storedBytes);
    const std::string_view raw(bytes, length);
    if (SaveStringsUtf8 || kind == SaveText::kRaw) {
        text.assign(raw);
    } else {
        text = LocaleToUtf8KeepCodes(raw, LegacyLocale());
    }
    position += lastItemSize;
    return true;
}

bool SaveBuffer::ReadString16(std::string& text, SaveText kind) {
    text.clear();
    const int32_t start = position;
    int16_t stored = 0;
    if (!ReadI16(stored)) return false;
    if (!ReadStringBody(stored, text, kind)) {
        position = start;
        return false;
    }
    return true;
}

bool SaveBuffer::ReadString32(std::string& text, SaveText kind) {
    text.clear();
    const int32_t start = position;
    int32_t stored = 0;
    if (!ReadI32(stored)) return false;
    if (!ReadStringBody(stored, text, kind)) {
        position = start;
        return false;
    }
    return true;
}

bool SaveBuffer::ReadString8(std::string& text, SaveText kind) {
    text.clear();
    const int32_t start = position;
    uint8_t stored = 0;
    if (!ReadU8(stored)) return false;
    if (!ReadStringBody(stored, text, kind)) {
        position = start;
        return false;
    }
    return true;
}

std::string SaveBuffer::ReadString16(SaveText kind) {
    std::string text;
    ReadString16(text, kind);
    return text;
}

std::string SaveBuffer::ReadString32(SaveText kind) {
    std::string text;
    ReadString32(text, kind);
    return text;
}

std::string SaveBuffer::ReadString8(SaveText kind) {
    std::string text;
    ReadString8(text, kind);
    return text;
}
