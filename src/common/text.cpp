/*
 * Converts text between UTF-8, UTF-16 and locale code pages through the platform's text library,
 * and scans game text in which each control sequence starts with a 0x01 byte followed by a length
 * byte. Conversions that return raw pointers write into thread-local rings of ten slots, so a
 * returned pointer stays valid through the next nine calls of the same function on the same
 * thread. A locale's code page is the number after its first '.'. The remaining helpers (number
 * parsing, display widths, cutting, replacement, Base64, URL encoding) work on their arguments
 * alone.
 */
#include "common/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>

#include "platform/text/codepage.h"
#include "platform/text/unicode.h"

namespace {

// The length byte after this marker counts itself and the bytes after it, so a sequence spans
// length + 1 bytes: "\x01\x02\x09" is one three-byte sequence with code 9.
constexpr char kMarker = '\x01';
constexpr unsigned kMaxMarkerLength = 15;  // the largest length byte of a well-formed marker

// A ring of result slots. Callers hold pointers into the slots across further calls; the
// ring never moves, and a slot is refilled by copying into its own buffer (see Store), so a
// result's address only ever serves that slot. thread_local: the download worker gets rings
// of its own.
template <class Slot>
struct ResultRing {
    static constexpr int kSlotCount = 10;
    std::array<Slot, kSlotCount> slots{};
    int index = 0;

    Slot& Next() {
        index = (index + 1) % kSlotCount;  // advanced first: the first call writes slot 1
        return slots[static_cast<size_t>(index)];
    }
};

// Copies rather than moves: the slot keeps its buffer whenever the new text fits, so its
// texts stay at one address and memory is not churned on every call.
template <class Text>
const typename Text::value_type* Store(Text& slot, const Text& result) {
    slot.assign(result.data(), result.size());
    return slot.c_str();
}

// One ring per function, so results of different conversions never overwrite each other.
thread_local ResultRing<std::u16string> tUtf8ToWideRing;
thread_local ResultRing<std::string> tWideToUtf8Ring;
thread_local ResultRing<std::string> tUtf8ToLocaleRing;
thread_local ResultRing<std::string> tWideToLocaleRing;
thread_local ResultRing<std::array<char, 256>> tIntToTextRing;

// The same set as the C library's isspace: space, tab, LF, VT, FF and CR.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal number after the first "." as the C library's atoi reads it (spaces, a sign,
// leading digits); no "." or no digits give 0. Saturates instead of overflowing.
int CodePageOfLocale(std::string_view locale) {
    // Example: "Japanese_Japan.932" gives 932, while "C" gives 0, which is then passed on as the
    // code page.
    size_t pos = locale.find('.');
    if (pos == std::string_view::npos) return 0;
    ++pos;
    while (pos < locale.size() && IsSpace(locale[pos])) ++pos;
    bool negative = false;
    if (pos < locale.size() && (locale[pos] == '+' || locale[pos] == '-')) {
        negative = locale[pos] == '-';
        ++pos;
    }
    long long value = 0;
    while (pos < locale.size() && locale[pos] >= '0' && locale[pos] <= '9') {
        // Capping at INT_MAX after every digit keeps the long long from overflowing however many
        // digits follow; a negative sign then gives at least -INT_MAX.
        value = std::min<long long>(value * 10 + (locale[pos] - '0'), INT_MAX);
        ++pos;
    }
    return static_cast<int>(negative ? -value : value);
}

// Converting straight to UTF-8 gives the same text as going through UTF-16, with one
// conversion and one allocation fewer; data files are full of such strings.
std::string LegacyToUtf8(std::string_view bytes, int codePage) {
    if (bytes.empty()) return {};
    return kit::CodePageToUtf8(bytes, codePage);
}

size_t WideLength(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

}  // namespace

// Reads like atoi: blanks, one optional sign, then digits up to the first other byte; no digits
// give 0. Space and tab are always blanks, and LF through CR only with kWhiteSpace.
int32_t LeadingInt32(std::string_view text, LeadingBlanks blanks) {
    const auto isBlank = [blanks](char c) {
        return c == ' ' || c == '\t' || (blanks == LeadingBlanks::kWhiteSpace && c >= '\n' && c <= '\r');
    };
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at 2^31 keeps "-2147483648" exact after negation, while larger magnitudes clamp:
        // "99999999999" gives INT32_MAX and "-99999999999" INT32_MIN.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

const char16_t* Utf8ToWide(const char* utf8) {
    return Store(tUtf8ToWideRing.Next(), kit::Utf8ToUtf16(utf8));
}

const char* WideToUtf8(const char16_t* text) {
    return Store(tWideToUtf8Ring.Next(), kit::Utf16ToUtf8({text, WideLength(text)}));
}

// Returns its own string rather than a ring slot; byteLength receives the result's size in bytes,
// clamped to INT_MAX.
std::string LocaleToUtf8(const char* text, int* byteLength, std::string_view locale) {
    std::string result = LegacyToUtf8(text, CodePageOfLocale(locale));
    if (byteLength != nullptr) *byteLength = static_cast<int>(std::min<size_t>(result.size(), INT_MAX));
    return result;
}

const char* Utf8ToLocale(const char* utf8, std::string_view locale) {
    const std::string converted = kit::Utf16ToCodePage(kit::Utf8ToUtf16(utf8), CodePageOfLocale(locale));
    return Store(tUtf8ToLocaleRing.Next(), converted);
}

const char* WideToLocale(const char16_t* text, std::string_view locale) {
    std::u16string_view view(text, WideLength(text));
    // A byte-order mark in either byte order is dropped only when at least one character follows
    // it; a lone mark is converted as it stands.
    if (view.size() >= 2 && (view[0] == 0xFEFF || view[0] == 0xFFFE)) view.remove_prefix(1);
    return Store(tWideToLocaleRing.Next(), kit::Utf16ToCodePage(view, CodePageOfLocale(locale)));
}

std::string LocaleToUtf8KeepCodes(std::string_view text, std::string_view locale) {
    const int codePage = CodePageOfLocale(locale);
    if (text.find(kMarker) == std::string_view::npos) return LegacyToUtf8(text, codePage);

    std::string out;
    out.reserve(text.size() * 2);
    size_t pieceStart = 0;
    size_t pos = 0;
    // Text between markers is converted, while each marker sequence is copied byte for byte.
    // Example: "AB\x01\x02\x09CD" converts "AB", copies the three bytes \x01\x02\x09, then
    // converts "CD".
    while (pos < text.size()) {
        if (text[pos] != kMarker) {
            ++pos;
            continue;
        }
        out += LegacyToUtf8(text.substr(pieceStart, pos - pieceStart), codePage);
        size_t markerEnd = pos + 1;  // a 0x01 at the very end has no length byte
        if (pos + 1 < text.size()) {
            const unsigned length = static_cast<unsigned char>(text[pos + 1]);
            // Text from a damaged or foreign source: piecewise conversion would only mangle it.
            if (length > kMaxMarkerLength) return LegacyToUtf8(text, codePage);
            // A length running past the end stops at the end; length 0 copies only the 0x01 and
            // leaves the length byte to the next converted piece.
            markerEnd = std::min(text.size(), pos + length + 1);
        }
        out.append(text.substr(pos, markerEnd - pos));
        pos = markerEnd;
        pieceStart = pos;
    }
    out += LegacyToUtf8(text.substr(pieceStart), codePage);
    return out;
}

// Only the shape is checked: a lead byte of the form 0xxxxxxx, 110xxxxx, 1110xxxx or 11110xxx,
// followed by that many 10xxxxxx bytes. Null gives false; an empty text gives true.
bool IsValidUtf8(const char* text) {
    if (text == nullptr) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char lead = *p;
        int followers = 0;
        if (lead < 0x80) followers = 0;
        else if ((lead & 0xE0) == 0xC0) followers = 1;
        else if ((lead & 0xF0) == 0xE0) followers = 2;
        else if ((lead & 0xF8) == 0xF0) followers = 3;
        else return false;
        // A NUL is no continuation byte, so the walk never passes the terminator.
        for (int k = 1; k <= followers; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
        }
        p += followers + 1;
    }
    return true;
}

// Counts columns: 1 for printable ASCII and for U+FF66-U+FFDF, 2 for any other character of two to
// four bytes. Bytes below 0x20, DEL, continuation bytes and the leads C0, C1 and F5-FF count 0 and
// are skipped one at a time. Example: "aあ" gives 3.
int Utf8DisplayWidth(const char* utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    int width = 0;
    while (*p != 0) {
        const unsigned char lead = *p;
        int length = 0;
        if (lead >= 0x20 && lead <= 0x7E) length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
        if (length == 0) {  // control characters, DEL, stray continuation bytes
            ++p;
            continue;
        }
        int present = 1;
        while (present < length && p[present] != 0) ++present;
        if (present < length) return width + 2;  // cut off by the end of the text
        if (length == 1) {
            width += 1;
        } else {
            // U+FF66-U+FFDF: half-width katakana and half-width forms.
            const bool halfWidth = length == 3 && lead == 0xEF &&
                                   ((p[1] == 0xBD && p[2] >= 0xA6 && p[2] <= 0xBF) ||
                                    (p[1] == 0xBE && p[2] >= 0x80 && p[2] <= 0xBF) ||
                                    (p[1] == 0xBF && p[2] >= 0x80 && p[2] <= 0x9F));
            width += halfWidth ? 1 : 2;
        }
        p += length;
    }
    return width;
}

// Keeps only the leading characters that fit within maxWidth columns and inserts no line breaks.
// Widths come from the lead byte alone: leads from 0xC0 upward count 2 (U+FF61-U+FF9F count 1), CR
// and LF count 0, and every other byte counts 1.
std::string WrapTextToWidth(std::string_view text, int /*unused*/, int maxWidth, bool addDots) {
    if (text.empty() || maxWidth == 0) return {};
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    std::string out;
    size_t pos = 0;
    int total = 0;
    do {
        const unsigned char lead = byteAt(pos);
        size_t length = 1;
        int width = 1;
        if (lead >= 0xF0) {
            length = 4;
            width = 2;
        } else if (lead >= 0xE0) {
            length = 3;
            width = 2;
            // Differs from Utf8DisplayWidth on purpose: U+FF61-U+FF9F here, as cut texts
            // have always been measured.
            if (lead == 0xEF && pos + 2 < text.size() &&
                ((byteAt(pos + 1) == 0xBD && byteAt(pos + 2) >= 0xA1 && byteAt(pos + 2) <= 0xBF) ||
                 (byteAt(pos + 1) == 0xBE && byteAt(pos + 2) >= 0x80 && byteAt(pos + 2) <= 0x9F))) {
                width = 1;
            }
        } else if (lead >= 0xC0) {
            length = 2;
            width = 2;
        } else if (lead == '\n' || lead == '\r') {
            width = 0;
        }
        // Example: maxWidth 3 on "aあい" keeps a (total 1) and あ (total 3); the loop then stops with
        // "い" still left, so addDots gives "aあ..".
        total += width;
        // A multibyte lead near the end is clipped to the bytes that remain, so neither substr nor
        // pos runs past the text.
        const size_t present = std::min(length, text.size() - pos);
        if (total <= maxWidth) out.append(text.substr(pos, present));
        pos += present;
    } while (pos < text.size() && total < maxWidth);
    if (addDots && pos < text.size()) out += "..";
    return out;
}

// to_chars writes at most 11 characters for a 32-bit int, so the terminator always fits in the
// byte held back at the end.
const char* IntToText(int value) {
    std::array<char, 256>& slot = tIntToTextRing.Next();
    const auto result = std::to_chars(slot.data(), slot.data() + slot.size() - 1, value);
    *result.ptr = '\0';
    return slot.data();
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty from would match everywhere, so the text comes back unchanged. Matches never
    // overlap: ReplaceAll("aaa", "aa", "b") gives "ba".
    if (from.empty()) return text;
    // Resuming after each inserted copy of to is the same as one left-to-right pass over
    // the original text, which avoids moving the tail once per match.
    size_t match = text.find(from);
    if (match == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (match != std::string::npos) {
        out.append(text, pos, match - pos);
        out.append(to);
        pos = match + from.size();
        match = text.find(from, pos);
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::u16string ReplaceAllWide(std::u16string text, std::u16string_view from, std::u16string_view to) {
    if (from.empty()) return text;
    size_t match = text.find(from);
    if (match == std::u16string::npos) return text;
    std::u16string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (match != std::u16string::npos) {
        out.append(text, pos, match - pos);
        out.append(to);
        pos = match + from.size();
        match = text.find(from, pos);
    }
    out.append(text, pos, std::u16string::npos);
    return out;
}

// Returns the byte offset of pattern at or after start, or -1. Patterns of up to three bytes skip
// whole marker sequences, so they cannot match a sequence's length or code bytes; longer patterns
// are searched plainly, and a pattern beginning with the marker checks every byte.
int FindInCodedText(std::string_view text, std::string_view pattern, int start) {
    if (pattern.empty()) return -1;
    // A negative start searches from 0; a start past the end finds nothing on either path.
    const size_t first = start < 0 ? 0 : static_cast<size_t>(start);
    if (pattern.size() > 3) {
        const size_t found = text.find(pattern, first);
        return found == std::string_view::npos ? -1 : static_cast<int>(found);
    }
    if (pattern.size() > text.size()) return -1;
    const size_t lastStart = text.size() - pattern.size();
    const bool patternIsMarker = pattern[0] == kMarker;
    size_t pos = first;
    while (pos <= lastStart) {
        if (text[pos] == kMarker && !patternIsMarker) {
            if (pos + 1 >= text.size()) return -1;  // no length byte: nothing follows
            // Example: in "\x01\x03\x09,x" the walk jumps from 0 to 4, so a "," pattern never sees
            // the comma at offset 3 inside the sequence.
            pos += static_cast<unsigned char>(text[pos + 1]) + 1u;
            continue;
        }
        if (text[pos] == pattern[0] && text.compare(pos, pattern.size(), pattern) == 0) return static_cast<int>(pos);
        ++pos;
    }
    return -1;
}

// Drops marker sequences and keeps the plain text. Code 1 becomes a backslash and always takes
// three bytes. Code 9 keeps the text after its sequence up to the next comma, then drops through
// the next ']'. Codes 23 and 34 drop through the next ']'. Any other code removes only its own
// sequence.
std::string StripControlCodes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != kMarker) {
            out.push_back(text[pos++]);
            continue;
        }
        if (pos + 2 >= text.size()) break;  // a marker cut off before its code: drop it
        const size_t length = static_cast<unsigned char>(text[pos + 1]);
        const unsigned char code = static_cast<unsigned char>(text[pos + 2]);
        if (code == 1) {
            out.push_back('\\');
            pos += 3;
            continue;
        }
        pos = std::min(text.size(), pos + length + 1);
        if (code == 9) {
            // Example: "\x01\x02\x09Bob,3]!" keeps "Bob", drops ",3]", and then keeps "!", giving
            // "Bob!".
            const size_t comma = std::min(text.find(',', pos), text.size());
            out.append(text.substr(pos, comma - pos));
            pos = comma;
        }
        if (code == 9 || code == 23 || code == 34) {
            const size_t close = text.find(']', pos);
            // With no ']' the rest of the text is dropped.
            pos = close == std::string_view::npos ? text.size() : close + 1;
        }
    }
    return out;
}

// Standard Base64 with '=' padding; null or a count of 0 or less gives "". Example: "Ma" gives
// "TWE=", and "M" gives "TQ==".
std::string Base64Encode(const unsigned char* bytes, int count) {
    if (bytes == nullptr || count <= 0) return {};
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t size = static_cast<size_t>(count);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const unsigned group = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(two ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Letters, digits and the bytes * . - _ & = pass through, a space becomes '+', and any other byte
// becomes %XX in upper-case hex: "a=1&b=x y" gives "a=1&b=x+y".
std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '*' || byte == '.' || byte == '-' ||
                          byte == '_' || byte == '&' || byte == '=';
        if (kept) {
            out.push_back(c);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // Each byte is encoded on its own, so the UTF-8 "é" (C3 A9) becomes "%C3%A9".
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}
