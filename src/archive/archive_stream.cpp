#include "archive/archive_stream.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "archive/archive_layer.h"
#include "archive/archive_names.h"
#include "common/text.h"
#include "platform/files/fs.h"

namespace archive {
namespace {

constexpr uint32_t kUtf16Le = 1200;
constexpr uint32_t kUtf16Be = 1201;

bool IsUtf16(uint32_t codePage) { return codePage == kUtf16Le || codePage == kUtf16Be; }

bool HasLocaleConversion(uint32_t codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1252;
}

std::string LocaleOf(uint32_t codePage) {
    std::string locale(1, '.');
    locale += std::to_string(codePage);
    return locale;
}

// Whether the character of `length` bytes at text[at] is the ASCII character c.
bool IsAscii(std::string_view text, size_t at, size_t length, char c, uint32_t codePage) {
    if (codePage == kUtf16Le) return length == 2 && text[at] == c && text[at + 1] == '\0';
    if (codePage == kUtf16Be) return length == 2 && text[at] == '\0' && text[at + 1] == c;
    return length == 1 && text[at] == c;
}

// A Windows file time as a local calendar time; all zero for 0.
kit::FileDate ToLocalDate(uint64_t fileTime) {
    if (fileTime == 0) return {};
    const int64_t seconds =
        static_cast<int64_t>(fileTime / kit::kFileTimeTicksPerSecond) - kit::kFileTimeEpochToUnixSeconds;
    const std::time_t t = static_cast<std::time_t>(seconds);
    // std::localtime shares one result; the lock keeps two searches on two threads apart.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::tm* local = std::localtime(&t);
    if (local == nullptr) return {};
    return kit::FileDate{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
                         local->tm_sec,
                         static_cast<int>(fileTime % kit::kFileTimeTicksPerSecond / 10'000)};
}

class ArchiveFileStream final : public kit::FileStream {
public:
    ArchiveFileStream(std::shared_ptr<const Archive> archive, ArchiveEntry entry, std::unique_ptr<uint8_t[]> decoded,
                      SlotHold hold)
        : archive_(std::move(archive)),
          entry_(std::move(entry)),
          decoded_(std::move(decoded)),
          hold_(std::move(hold)) {}

    int64_t Size() const override { return static_cast<int64_t>(entry_.DataSize()); }
    int64_t Tell() const override { return position_; }

    bool Seek(int64_t offset, int origin) override {
        int64_t base = 0;
        if (origin == kit::kSeekSet) base = 0;
        else if (origin == kit::kSeekCur) base = position_;
        else if (origin == kit::kSeekEnd) base = Size();
        else return false;
        int64_t target = 0;
        if (__builtin_add_overflow(base, offset, &target)) target = offset > 0 ? Size() : 0;
        position_ = std::clamp<int64_t>(target, 0, Size());
        atEnd_ = false;
        return true;
    }

    size_t Read(void* out, size_t bytes) override {
        if (bytes == 0) return 0;
        const uint64_t left = static_cast<uint64_t>(Size() - position_);
        const size_t count = static_cast<size_t>(std::min<uint64_t>(bytes, left));
        size_t got = 0;
        if (count > 0) {
            auto* dest = static_cast<uint8_t*>(out);
            if (entry_.Compressed()) {
                std::copy_n(decoded_.get() + position_, count, dest);
                got = count;
            } else {
                got = archive_->ReadRange(entry_, static_cast<uint64_t>(position_), std::span<uint8_t>(dest, count));
            }
        }
        position_ += static_cast<int64_t>(got);
        atEnd_ = got == 0;
        return got;
    }

    bool AtEnd() const override { return atEnd_; }
    bool InArchive() const override { return true; }

private:
    std::shared_ptr<const Archive> archive_;
    ArchiveEntry entry_;
    std::unique_ptr<uint8_t[]> decoded_;  // the whole file, for compressed files
    SlotHold hold_;
    int64_t position_ = 0;
    bool atEnd_ = false;
};

class ArchiveFileSearch final : public kit::FileSearch {
public:
    ArchiveFileSearch(std::shared_ptr<const Archive> archive, ArchiveFolder folder, std::string upperPattern,
                      SlotHold hold)
        : archive_(std::move(archive)), folder_(folder), pattern_(std::move(upperPattern)), hold_(std::move(hold)) {}

    bool Next(kit::FileFindInfo& out) override {
        const uint32_t cp = archive_->CodePage();
        const uint64_t count = folder_.record.entryCount;
        const uint64_t pseudo = folder_.IsRoot() ? 1 : 2;  // "." and, below the root, ".."
        while (next_ < count + pseudo) {
            const uint64_t index = next_++;
            if (index >= count) {
                const std::string dots = index == count ? "." : "..";
                if (!MatchArchivePattern(pattern_, ToArchiveCodePage(dots, cp), cp)) continue;
                out = kit::FileFindInfo{};
                out.name = dots;
                out.isFolder = true;
                return true;
            }
            const std::optional<ArchiveEntry> entry = archive_->EntryAt(folder_, index);
            if (!entry) continue;
            if (!MatchArchivePattern(pattern_, ArchiveUpperCase(entry->name, cp), cp)) continue;
            out = kit::FileFindInfo{};
            out.name = FromArchiveCodePage(entry->name, cp);
            out.isFolder = entry->IsFolder();
            out.size = static_cast<int64_t>(std::min<uint64_t>(entry->DataSize(), INT64_MAX));
            out.creationTime = ToLocalDate(entry->record.creationTime);
            out.lastWriteTime = ToLocalDate(entry->record.lastWriteTime);
            return true;
        }
        return false;
    }

private:
    std::shared_ptr<const Archive> archive_;
    ArchiveFolder folder_;
    std::string pattern_;
    SlotHold hold_;
    uint64_t next_ = 0;
};

}  // namespace

SlotHold& SlotHold::operator=(SlotHold&& other) noexcept {
    if (this != &other) {
        if (slotId_ != 0) ReleaseArchiveSlotById(slotId_);
        slotId_ = std::exchange(other.slotId_, 0);
    }
    return *this;
}

SlotHold::~SlotHold() {
    if (slotId_ != 0) ReleaseArchiveSlotById(slotId_);
}

std::string ToArchiveCodePage(std::string_view utf8, uint32_t codePage) {
    const std::string text(utf8);
    if (IsUtf16(codePage)) {
        const std::u16string wide = Utf8ToWide(text.c_str());
        std::string bytes;
        bytes.reserve(wide.size() * 2);
        for (char16_t unit : wide) {
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            bytes.push_back(codePage == kUtf16Le ? low : high);
            bytes.push_back(codePage == kUtf16Le ? high : low);
        }
        return bytes;
    }
    if (HasLocaleConversion(codePage)) return Utf8ToLocale(text.c_str(), LocaleOf(codePage));
    return text;
}

std::string FromArchiveCodePage(std::string_view name, uint32_t codePage) {
    if (IsUtf16(codePage)) {
        std::u16string wide;
        for (size_t i = 0; i + 1 < name.size(); i += 2) {
            const auto a = static_cast<uint8_t>(name[i]);
            const auto b = static_cast<uint8_t>(name[i + 1]);
            wide.push_back(static_cast<char16_t>(codePage == kUtf16Le ? (a | b << 8) : (a << 8 | b)));
        }
        return WideToUtf8(wide.c_str());
    }
    if (HasLocaleConversion(codePage)) return LocaleToUtf8(std::string(name).c_str(), nullptr, LocaleOf(codePage));
    return std::string(name);
}

std::string ArchiveUpperCase(std::string_view text, uint32_t codePage) {
    std::string upper(text);
    for (size_t i = 0; i < upper.size();) {
        const size_t length = CharacterBytes(upper, i, codePage);
        size_t at = i;  // the byte of a single-byte character
        bool single = length == 1;
        if (IsUtf16(codePage)) {
            at = codePage == kUtf16Le ? i : i + 1;
            single = length == 2 && upper[codePage == kUtf16Le ? i + 1 : i] == '\0';
        }
        if (single && upper[at] >= 'a' && upper[at] <= 'z') upper[at] = static_cast<char>(upper[at] - 'a' + 'A');
        i += length;
    }
    return upper;
}

bool MatchArchivePattern(std::string_view pattern, std::string_view name, uint32_t codePage) {
    size_t p = 0;
    size_t n = 0;
    while (p < pattern.size()) {
        const size_t pLength = CharacterBytes(pattern, p, codePage);
        if (IsAscii(pattern, p, pLength, '*', codePage)) {
            while (p < pattern.size() && IsAscii(pattern, p, CharacterBytes(pattern, p, codePage), '*', codePage)) {
                p += CharacterBytes(pattern, p, codePage);
            }
            if (p == pattern.size()) return true;
            const std::string_view x = pattern.substr(p, CharacterBytes(pattern, p, codePage));
            bool found = false;
            while (n < name.size() && !found) {
                const size_t nLength = CharacterBytes(name, n, codePage);
                found = name.substr(n, nLength) == x;
                n += nLength;
            }
            if (!found) return false;
            p += x.size();
            continue;
        }
        if (n >= name.size()) return false;
        const size_t nLength = CharacterBytes(name, n, codePage);
        if (!IsAscii(pattern, p, pLength, '?', codePage) && pattern.substr(p, pLength) != name.substr(n, nLength)) {
            return false;
        }
        p += pLength;
        n += nLength;
    }
    return n == name.size();
}

std::unique_ptr<kit::FileStream> OpenArchiveStream(std::shared_ptr<const Archive> archive, std::string_view innerPath,
                                                   SlotHold hold, ArchiveStreamError* error) {
    ArchiveStreamError unused = ArchiveStreamError::kNone;
    ArchiveStreamError& why = error != nullptr ? *error : unused;
    why = ArchiveStreamError::kNone;
    const std::optional<ArchiveEntry> entry = archive->FindEntry(innerPath);
    if (!entry) {
        why = ArchiveStreamError::kNotFound;
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> decoded;
    if (entry->Compressed()) {
        // Not zero-filled: a damaged file that claims a large size fails while it decodes,
        // before most of the pages were ever touched.
        const size_t size = static_cast<size_t>(entry->DataSize());
        decoded.reset(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
        if (!decoded) {
            why = ArchiveStreamError::kOutOfMemory;
            return nullptr;
        }
        if (!archive->ReadEntry(*entry, std::span<uint8_t>(decoded.get(), size))) {
            why = ArchiveStreamError::kDamaged;
            return nullptr;
        }
    }
    return std::make_unique<ArchiveFileStream>(std::move(archive), *entry, std::move(decoded), std::move(hold));
}

std::unique_ptr<kit::FileSearch> OpenArchiveSearch(std::shared_ptr<const Archive> archive,
                                                   std::string_view innerPattern, SlotHold hold) {
    const uint32_t cp = archive->CodePage();
    size_t split = 0;  // where the name pattern starts
    for (size_t i = 0; i < innerPattern.size();) {
        const size_t length = CharacterBytes(innerPattern, i, cp);
        if (IsSeparatorAt(innerPattern, i, cp) || IsAscii(innerPattern, i, length, ':', cp)) split = i + length;
        i += length;
    }
    const std::optional<ArchiveFolder> folder = archive->FindFolder(innerPattern.substr(0, split));
    if (!folder) return nullptr;
    std::string pattern = ArchiveUpperCase(innerPattern.substr(split), cp);
    return std::make_unique<ArchiveFileSearch>(std::move(archive), *folder, std::move(pattern), std::move(hold));
}

}  // namespace archive
