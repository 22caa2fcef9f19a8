/*
 * Implements the shared read buffer: Load pulls a whole data file into memory through the kit's
 * file functions, and the typed readers consume it from a moving position. Every reader goes
 * through Take, where bounds are checked and the sticky failure flag is set, so a read past the
 * end yields zeros instead of out-of-range memory. String hands its bytes to ConvertDataString,
 * whose result depends on the global DataStringsUtf8 set by the header reader.
 */
#include "gamedata/data_read_buffer.h"

#include <cstring>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/text.h"
#include "platform/files/file_read.h"

DataBuffer DataReadBuffer;
int DataStringsUtf8 = 0;

DataLoad DataBuffer::Load(std::string_view dataPath, int64_t maxBytes) {
    // Reset first, so an early return leaves an empty, unfailed buffer with no stale damage text.
    bytes_.clear();
    pos_ = 0;
    failed_ = false;
    damageText_.clear();
    const int handle = kit::FileRead_open(dataPath);
    if (handle <= 0) {
        // A failed open counts as damaged only when the kit reports a broken archive entry;
        // otherwise the file is missing.
        if (const std::optional<std::string> archive = kit::LastOpenDamage()) {
            damageText_ = FormatText(TranslateText(u"アーカイブ %s の中のファイル %s が破損しています。"), *archive,
                                     std::string(dataPath));
            return DataLoad::kDamaged;
        }
        return DataLoad::kMissing;
    }
    const int64_t size = kit::FileRead_size_handle(handle);
    DataLoad result = size >= 0 ? DataLoad::kLoaded : DataLoad::kMissing;
    // The size is checked before any allocation: a 5 MiB Game.dat against its 4 MiB cap never gets
    // a buffer.
    if (size > maxBytes) {
        damageText_ = FormatText(
            TranslateText(u"ファイル %s は大きすぎます（%s バイト、上限 %s バイト）。破損しているか、別の種類のファイルです。"),
            std::string(dataPath), std::to_string(size), std::to_string(maxBytes));
        result = DataLoad::kDamaged;
    } else if (result == DataLoad::kLoaded) {
        bytes_.resize(static_cast<size_t>(size));
        // A short read counts as missing, not damaged.
        if (kit::FileRead_read(bytes_.data(), size, handle) != size) result = DataLoad::kMissing;
    }
    kit::FileRead_close(handle);
    // A fresh vector also releases the memory a partly read file held.
    if (result != DataLoad::kLoaded) bytes_ = std::vector<uint8_t>();
    return result;
}

void DataBuffer::Assign(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    pos_ = 0;
    failed_ = false;
}

std::span<const uint8_t> DataBuffer::Take(size_t n) {
    if (failed_ || n > Remaining()) {
        failed_ = true;
        return {};
    }
    const std::span<const uint8_t> taken(bytes_.data() + pos_, n);
    pos_ += n;
    return taken;
}

uint8_t DataBuffer::Byte() {
    const auto b = Take(1);
    return b.empty() ? 0 : b[0];
}

int8_t DataBuffer::SignedByte() { return static_cast<int8_t>(Byte()); }

uint16_t DataBuffer::U16() {
    const auto b = Take(2);
    return b.empty() ? 0 : static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int32_t DataBuffer::I32() {
    const auto b = Take(4);
    if (b.empty()) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

std::string DataBuffer::String() {
    const int32_t length = I32();
    // A length of 0 or less fails the buffer, since every stored string counts at least its NUL.
    if (failed_ || length < 1) {
        failed_ = true;
        return std::string();
    }
    const auto bytes = Take(static_cast<size_t>(length));
    if (bytes.empty()) return std::string();
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    // The text ends at the first NUL within the taken bytes, and bytes after it are consumed but
    // dropped. Length 4 holding 'a', 'b', 0, 0 yields "ab".
    const size_t textLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes.data()) : bytes.size();
    return ConvertDataString(std::string_view(reinterpret_cast<const char*>(bytes.data()), textLength));
}

bool DataBuffer::CheckCount(int64_t count, size_t minBytesEach) {
    // Division keeps the test from overflowing: 1,000,000 records of 8 bytes with 4,000 bytes left
    // fail, because 1,000,000 > 500. A minBytesEach of 0 checks only the sign.
    if (failed_ || count < 0 || (minBytesEach > 0 && static_cast<uint64_t>(count) > Remaining() / minBytesEach)) {
        failed_ = true;
        return false;
    }
    return true;
}

void DataBuffer::Seek(size_t pos) {
    if (pos > bytes_.size()) {
        failed_ = true;
        return;
    }
    pos_ = pos;
}

std::string ConvertDataString(std::string_view bytes) {
    if (DataStringsUtf8 != 0) return std::string(bytes);
    // An out-of-range CodePageIndex falls back to entry 1.
    const size_t index = CodePageIndex >= 0 && CodePageIndex < static_cast<int>(LocaleNames.size()) ? CodePageIndex : 1;
    return LocaleToUtf8(std::string(bytes).c_str(), nullptr, LocaleNames[index]);
}
