#include "platform/text/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/text/unicode.h"

namespace kit {
namespace {

struct CodePageName {
    int codePage;
    const char* iconvName;
};

// glibc's CP932 is Microsoft's table (NEC and IBM extensions, 0x5C as the backslash), not
// plain Shift_JIS; CP949 is the unified Hangul code, as Windows has it.
constexpr std::array<CodePageName, 5> kCodePages{{
    {932, "CP932"}, {936, "CP936"}, {949, "CP949"}, {950, "CP950"}, {1252, "CP1252"}}};

constexpr const char* kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kUtf8Name = "UTF-8";

enum Direction { kToUtf16, kFromUtf16, kToUtf8, kDirectionCount };

int CodePageSlot(int codePage) {
    for (size_t i = 0; i < kCodePages.size(); ++i) {
        if (kCodePages[i].codePage == codePage) return static_cast<int>(i);
    }
    return 0;  // 0 and unknown code pages: Japanese
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// iconv descriptors carry shift state, so they must not be shared between threads; opening
// one costs far more than a short conversion, so each thread keeps the ones it has used.
class ConverterCache {
public:
    ConverterCache() {
        converters_.fill(kNoConverter);
        tried_.fill(false);
    }
    ~ConverterCache() {
        for (iconv_t cd : converters_) {
            if (cd != kNoConverter) iconv_close(cd);
        }
    }
    ConverterCache(const ConverterCache&) = delete;
    ConverterCache& operator=(const ConverterCache&) = delete;

    // kNoConverter when the host cannot convert this pair; that answer is remembered.
    iconv_t Get(int codePageSlot, Direction direction) {
        const size_t index = static_cast<size_t>(codePageSlot) * kDirectionCount + direction;
        if (!tried_[index]) {
            tried_[index] = true;
            const char* legacy = kCodePages[static_cast<size_t>(codePageSlot)].iconvName;
            switch (direction) {
            case kToUtf16: converters_[index] = iconv_open(kUtf16Name, legacy); break;
            case kFromUtf16: converters_[index] = iconv_open(legacy, kUtf16Name); break;
            case kToUtf8: converters_[index] = iconv_open(kUtf8Name, legacy); break;
            default: break;
            }
        }
        iconv_t cd = converters_[index];
        if (cd != kNoConverter) iconv(cd, nullptr, nullptr, nullptr, nullptr);  // fresh state
        return cd;
    }

private:
    std::array<iconv_t, kCodePages.size() * kDirectionCount> converters_;
    std::array<bool, kCodePages.size() * kDirectionCount> tried_;
};

thread_local ConverterCache tConverters;

// Every code page here keeps 0x00-0x7F as ASCII (0x5C included), so text without a byte
// above 0x7F needs no converter; most stored names and keys are like that.
bool IsAscii(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool IsAscii(std::u16string_view text) {
    for (char16_t c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Single bytes that the Windows converter maps and iconv's tables leave out: CP932's lone 0x80,
// 0xA0 and 0xFD-0xFF (to U+0080 and private-use points) and CP1252's five unassigned bytes (to
// the C1 controls of the same value). Names stored with them must survive a round trip.
struct ByteOverride {
    int codePage;
    unsigned char byte;
    char16_t unit;
};
constexpr ByteOverride kByteOverrides[] = {
    {932, 0x80, 0x0080}, {932, 0xA0, 0xF8F0}, {932, 0xFD, 0xF8F1}, {932, 0xFE, 0xF8F2},
    {932, 0xFF, 0xF8F3}, {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D}, {1252, 0x8F, 0x008F},
    {1252, 0x90, 0x0090}, {1252, 0x9D, 0x009D},
};

std::optional<char16_t> OverrideOfByte(int codePage, unsigned char byte) {
    for (const ByteOverride& o : kByteOverrides) {
        if (o.codePage == codePage && o.byte == byte) return o.unit;
    }
    return std::nullopt;
}

std::optional<unsigned char> OverrideOfUnit(int codePage, char16_t unit) {
    for (const ByteOverride& o : kByteOverrides) {
        if (o.codePage == codePage && o.unit == unit) return o.byte;
    }
    return std::nullopt;
}

std::string_view UnitBytes(const char16_t& unit) {
    return std::string_view(reinterpret_cast<const char*>(&unit), sizeof unit);
}

// A surrogate pair is one character, so it becomes one "?"; anything else is one unit.
size_t SkipOneUtf16Char(const char* in, size_t left) {
    if (left < 2) return left;
    char16_t first;
    std::memcpy(&first, in, 2);
    if (first >= 0xD800 && first <= 0xDBFF && left >= 4) {
        char16_t second;
        std::memcpy(&second, in + 2, 2);
        if (second >= 0xDC00 && second <= 0xDFFF) return 4;
    }
    return 2;
}

// What stands for input that iconv stopped at (`left` bytes remain at `in`): the bytes to
// write in its place, and how many input bytes they replace.
struct Substitute {
    std::string bytes;
    size_t skipped;
};

// Runs the whole input through cd into out (whose units are Out::value_type). An input
// sequence that is invalid, unconvertible or cut off by the end of the input is replaced
// as `substitute(in, left)` says, and the conversion goes on after it.
template <class Out, class SubstituteFn>
void RunConverter(iconv_t cd, const char* input, size_t inputBytes, size_t initialOutBytes,
                  SubstituteFn substitute, Out& out) {
    using Unit = typename Out::value_type;
    out.resize(initialOutBytes / sizeof(Unit) + 4);
    char* in = const_cast<char*>(input);  // iconv's interface is not const-correct
    size_t inLeft = inputBytes;
    size_t usedBytes = 0;
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(out.data()) + usedBytes;
        size_t outLeft = out.size() * sizeof(Unit) - usedBytes;
        const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        usedBytes = out.size() * sizeof(Unit) - outLeft;
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // EILSEQ (bad or unconvertible) or EINVAL (incomplete at the end): replace and go on.
        const Substitute replacement = substitute(in, inLeft);
        if (out.size() * sizeof(Unit) - usedBytes < replacement.bytes.size()) {
            out.resize(out.size() * 2 + 16);
        }
        std::memcpy(reinterpret_cast<char*>(out.data()) + usedBytes, replacement.bytes.data(), replacement.bytes.size());
        usedBytes += replacement.bytes.size();
        const size_t skipped = std::min(std::max<size_t>(replacement.skipped, 1), inLeft);
        in += skipped;
        inLeft -= skipped;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(usedBytes / sizeof(Unit));
}

}  // namespace

int ResolveCodePage(int codePage) { return kCodePages[static_cast<size_t>(CodePageSlot(codePage))].codePage; }

std::u16string CodePageToUtf16(std::string_view bytes, int codePage) {
    std::u16string out;
    if (IsAscii(bytes)) {
        out.assign(bytes.begin(), bytes.end());
        return out;
    }
    iconv_t cd = tConverters.Get(CodePageSlot(codePage), kToUtf16);
    if (cd == kNoConverter) return out;
    const int resolved = ResolveCodePage(codePage);
    const auto substitute = [resolved](const char* in, size_t) {
        const char16_t unit = OverrideOfByte(resolved, static_cast<unsigned char>(*in)).value_or(0xFFFD);
        return Substitute{std::string(UnitBytes(unit)), 1};
    };
    // Each byte gives at most one UTF-16 unit.
    RunConverter(cd, bytes.data(), bytes.size(), bytes.size() * 2, substitute, out);
    return out;
}

std::string Utf16ToCodePage(std::u16string_view text, int codePage) {
    std::string out;
    if (IsAscii(text)) {
        out.assign(text.begin(), text.end());
        return out;
    }
    iconv_t cd = tConverters.Get(CodePageSlot(codePage), kFromUtf16);
    if (cd == kNoConverter) return out;
    const int resolved = ResolveCodePage(codePage);
    const auto substitute = [resolved](const char* in, size_t left) {
        char16_t unit = 0;
        if (left >= 2) std::memcpy(&unit, in, 2);
        if (const std::optional<unsigned char> byte = OverrideOfUnit(resolved, unit)) {
            return Substitute{std::string(1, static_cast<char>(*byte)), 2};
        }
        return Substitute{"?", SkipOneUtf16Char(in, left)};
    };
    // Each unit gives at most two bytes.
    RunConverter(cd, reinterpret_cast<const char*>(text.data()), text.size() * 2, text.size() * 2, substitute, out);
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
    std::string out;
    if (IsAscii(bytes)) {
        out.assign(bytes);
        return out;
    }
    iconv_t cd = tConverters.Get(CodePageSlot(codePage), kToUtf8);
    if (cd == kNoConverter) return out;
    // Kanji take three bytes for two, so twice the input nearly always suffices; half-width
    // kana (three for one) make it grow.
    const int resolved = ResolveCodePage(codePage);
    const auto substitute = [resolved](const char* in, size_t) {
        std::string utf8;
        AppendUtf8(utf8, OverrideOfByte(resolved, static_cast<unsigned char>(*in)).value_or(0xFFFD));
        return Substitute{std::move(utf8), 1};
    };
    RunConverter(cd, bytes.data(), bytes.size(), bytes.size() * 2, substitute, out);
    return out;
}

}  // namespace kit
