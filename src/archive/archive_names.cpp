#include "archive/archive_names.h"

#include <cstring>

namespace archive {
namespace {

bool IsUtf16(uint32_t codePage) { return codePage == 1200 || codePage == 1201; }

bool IsLeadByte(uint8_t b, uint32_t codePage) {
    switch (codePage) {
        case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 949:
        case 950: return b >= 0x81 && b <= 0xFE;
        default: return false;
    }
}

// The value of a character of CharacterBytes bytes, for the tests against ASCII: a single
// byte; a UTF-16 unit; a double-byte character counts as no ASCII character at all.
uint32_t CharacterValue(std::string_view text, size_t index, size_t bytes, uint32_t codePage) {
    const auto b0 = static_cast<uint8_t>(text[index]);
    if (bytes == 1) return IsUtf16(codePage) ? 0x10000u : b0;  // a stray half unit is no letter
    const auto b1 = static_cast<uint8_t>(text[index + 1]);
    if (codePage == 1200) return b0 | static_cast<uint32_t>(b1) << 8;
    if (codePage == 1201) return static_cast<uint32_t>(b0) << 8 | b1;
    return 0x10000u;
}

}  // namespace

uint32_t NameCodePage(uint32_t headerCodePage) {
    switch (headerCodePage) {
        case 932:
        case 936:
        case 949:
        case 950:
        case 1200:
        case 1201:
        case 1252:
        case 32764:
        case 32766:
        case 32767:
        case 65001: return headerCodePage;
        default: return kDefaultCodePage;
    }
}

size_t CharacterBytes(std::string_view text, size_t index, uint32_t codePage) {
    if (index + 1 >= text.size()) return 1;
    if (IsUtf16(codePage)) return 2;
    return IsLeadByte(static_cast<uint8_t>(text[index]), codePage) ? 2 : 1;
}

bool IsSeparatorAt(std::string_view text, size_t index, uint32_t codePage) {
    const size_t bytes = CharacterBytes(text, index, codePage);
    const uint32_t value = CharacterValue(text, index, bytes, codePage);
    return value == '/' || value == '\\';
}

std::string_view NameUpToZero(std::string_view padded, uint32_t codePage) {
    if (!IsUtf16(codePage)) return padded.substr(0, std::min(padded.find('\0'), padded.size()));
    size_t i = 0;
    while (i + 1 < padded.size() && (padded[i] != '\0' || padded[i + 1] != '\0')) i += 2;
    return padded.substr(0, std::min(i, padded.size()));
}

int DotsOfName(std::string_view name, uint32_t codePage) {
    int dots = 0;
    for (size_t i = 0; i < name.size();) {
        const size_t bytes = CharacterBytes(name, i, codePage);
        if (CharacterValue(name, i, bytes, codePage) != '.' || ++dots > 2) return 0;
        i += bytes;
    }
    return dots;
}

}  // namespace archive

bool ArchiveSearchName::Matches(uint32_t recordLength, uint16_t recordCheck, std::span<const uint8_t> recordUpper) const {
    return recordLength == length && recordCheck == check && recordUpper.size() == upper.size() &&
           std::memcmp(recordUpper.data(), upper.data(), upper.size()) == 0;
}

ArchiveSearchName MakeSearchName(std::string_view name, uint32_t codePage) {
    ArchiveSearchName result;
    std::string& upper = result.upper;
    size_t i = 0;
    while (i < name.size()) {
        const size_t bytes = archive::CharacterBytes(name, i, codePage);
        const uint32_t value = archive::CharacterValue(name, i, bytes, codePage);
        if (value == '/' || value == '\\') break;
        const bool letter = value >= 'a' && value <= 'z';
        for (size_t k = 0; k < bytes; ++k) {
            char c = name[i + k];
            // The byte of the unit that holds the letter (both bytes of a single-byte code page's
            // character are one byte; in UTF-16 the other byte is 0).
            if (letter && static_cast<uint8_t>(c) == value) c = static_cast<char>(value - 'a' + 'A');
            upper.push_back(c);
        }
        i += bytes;
    }
    result.consumed = i;
    result.length = static_cast<uint32_t>((upper.size() + 4) / 4);
    upper.resize(static_cast<size_t>(result.length) * 4, '\0');
    uint32_t sum = 0;
    for (const char c : upper) sum += static_cast<uint8_t>(c);
    result.check = static_cast<uint16_t>(sum);
    return result;
}
