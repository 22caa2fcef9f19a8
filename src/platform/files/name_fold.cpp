#include "platform/files/name_fold.h"

#include <vector>

#include "platform/text/unicode.h"

namespace kit {
namespace {

// A byte that does not start a valid UTF-8 sequence is carried as this value plus the byte,
// above every code point, so that it only ever equals the same raw byte.
constexpr char32_t kRawByteBase = 0x110000;

// Decodes one UTF-8 sequence at text[pos] and advances pos; a malformed sequence consumes
// one byte and yields kRawByteBase + that byte.
char32_t DecodeOne(std::string_view text, size_t& pos) {
    const size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8At(text, pos);
    return cp ? *cp : kRawByteBase + static_cast<unsigned char>(text[start]);
}

// Whether c lies in a block of capital/small pairs running from first to last.
bool InPairRange(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

std::vector<char32_t> FoldedCodePoints(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = DecodeOne(text, pos);
        out.push_back(c >= kRawByteBase ? c : FoldCodePoint(c));
    }
    return out;
}

}  // namespace

char32_t FoldCodePoint(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c < 0x100) {
        if (c == 0xB5) return 0x3BC;  // micro sign folds to Greek small mu
        if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return c + 0x20;
        return c;
    }
    if (c < 0x180) {  // Latin Extended-A
        if (InPairRange(c, 0x100, 0x12F) || InPairRange(c, 0x132, 0x137) ||
            InPairRange(c, 0x14A, 0x177)) {
            return (c % 2 == 0) ? c + 1 : c;
        }
        if (InPairRange(c, 0x139, 0x148) || InPairRange(c, 0x179, 0x17E)) {
            return (c % 2 == 1) ? c + 1 : c;
        }
        if (c == 0x178) return 0xFF;
        if (c == 0x17F) return 's';
        return c;  // U+0130 and U+0131 have no simple folding
    }
    if (c >= 0x370 && c < 0x400) {  // basic Greek
        if (c == 0x386) return 0x3AC;
        if (c >= 0x388 && c <= 0x38A) return c + 0x25;
        if (c == 0x38C) return 0x3CC;
        if (c == 0x38E || c == 0x38F) return c + 0x3F;
        if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 0x20;
        if (c == 0x3C2) return 0x3C3;  // final sigma
        return c;
    }
    if (c >= 0x400 && c < 0x530) {  // Cyrillic and its supplement
        if (c <= 0x40F) return c + 0x50;
        if (c <= 0x42F) return c + 0x20;
        if (InPairRange(c, 0x460, 0x481) || InPairRange(c, 0x48A, 0x4BF) ||
            InPairRange(c, 0x4D0, 0x52F)) {
            return (c % 2 == 0) ? c + 1 : c;
        }
        if (c == 0x4C0) return 0x4CF;
        if (InPairRange(c, 0x4C1, 0x4CE)) return (c % 2 == 1) ? c + 1 : c;
        return c;
    }
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;  // full-width A-Z
    return c;
}

std::string FoldName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[pos]);
        if (lead < 0x80) {  // the common case, without decoding
            out.push_back(static_cast<char>((lead >= 'A' && lead <= 'Z') ? lead + 0x20 : lead));
            ++pos;
            continue;
        }
        const size_t start = pos;
        const char32_t c = DecodeOne(text, pos);
        if (c >= kRawByteBase) {
            out.push_back(static_cast<char>(lead));
            continue;
        }
        const char32_t folded = FoldCodePoint(c);
        if (folded == c) {
            out.append(text.substr(start, pos - start));
        } else {
            AppendUtf8(out, folded);
        }
    }
    return out;
}

bool MatchNamePattern(std::string_view patternText, std::string_view nameText) {
    if (patternText == "*.*") patternText = "*";
    const std::vector<char32_t> pattern = FoldedCodePoints(patternText);
    const std::vector<char32_t> name = FoldedCodePoints(nameText);
    // Greedy match that returns to the last "*" on a mismatch: linear in practice, and never
    // worse than pattern length times name length.
    size_t p = 0;
    size_t n = 0;
    size_t starP = std::string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace kit
