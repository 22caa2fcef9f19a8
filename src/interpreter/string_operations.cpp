#include "interpreter/string_operations.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "common/text.h"

namespace string_ops {
namespace {

constexpr char kMarker = '\x01';
constexpr std::string_view kBackslashMarker{"\x01\x02\x01", 3};

// Whether text ends in pattern (compared from the end: the last byte already matched).
inline bool EndsWith(const std::string& text, std::string_view pattern) {
    const size_t n = pattern.size();
    if (text.size() < n) return false;
    const char* tail = text.data() + text.size() - n;
    for (size_t i = n; i-- > 0;) {
        if (tail[i] != pattern[i]) return false;
    }
    return true;
}

// Removal of a pattern that FindInCodedText searches plainly: one pass that keeps what is left
// so far and drops the pattern whenever it ends the kept text. The occurrence that ends first
// is also the one that starts first (all have the same length), so this removes exactly what
// the search from the start after every removal would.
std::string RemovePlain(std::string_view text, std::string_view pattern) {
    std::string out;
    out.reserve(text.size());
    const size_t n = pattern.size();
    const char last = pattern.back();
    for (char c : text) {
        out.push_back(c);
        if (c == last && EndsWith(out, pattern)) {
            out.resize(out.size() - n);
        }
    }
    return out;
}

// The same for a short pattern without 0x01 bytes, which never matches at a position inside a
// marker. Such a pattern removes only bytes outside markers, so the markers of what is left
// are those of the text, and each byte keeps the "outside" mark that one walk over the text
// gives it.
std::string RemoveOutsideMarkers(std::string_view text, std::string_view pattern) {
    std::string out;
    std::vector<uint8_t> outside;
    out.reserve(text.size());
    outside.reserve(text.size());
    const size_t n = pattern.size();
    size_t markerEnd = 0;  // the first byte after the marker that covers the walk
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        bool plain = false;
        if (i >= markerEnd) {
            if (c == kMarker) {
                markerEnd = i + 1 < text.size() ? i + static_cast<unsigned char>(text[i + 1]) + 1 : text.size();
                if (markerEnd <= i) markerEnd = i + 1;
            } else {
                plain = true;
            }
        }
        out.push_back(c);
        outside.push_back(plain ? 1 : 0);
        if (c == pattern.back() && EndsWith(out, pattern) && outside[out.size() - n] != 0) {
            out.resize(out.size() - n);
            outside.resize(outside.size() - n);
        }
    }
    return out;
}

}  // namespace

std::string RemoveAll(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return std::string(text);
    if (pattern.size() > 3 || pattern[0] == kMarker) return RemovePlain(text, pattern);
    if (pattern.find(kMarker) == std::string_view::npos) return RemoveOutsideMarkers(text, pattern);
    // A short pattern that ends in a marker's first byte: rare enough for the plain loop.
    std::string out(text);
    for (int p = FindInCodedText(out, pattern, 0); p >= 0; p = FindInCodedText(out, pattern, 0)) {
        out.erase(static_cast<size_t>(p), pattern.size());
    }
    return out;
}

std::optional<std::string> ReplaceEvery(std::string_view text, std::string_view pattern, std::string_view replacement,
                                        size_t maxBytes, uint64_t* length) {
    // The search offsets are ints: a longer text is searched no further than they reach.
    const std::string_view searched = text.substr(0, std::min<size_t>(text.size(), std::numeric_limits<int>::max()));
    std::string out;
    size_t done = 0;
    uint64_t total = 0;  // the length of the result so far, also once it passed maxBytes
    // Searching the rest of the original text from the end of an occurrence is searching the
    // changed text from the end of the replacement: the bytes there are the same.
    for (int p = FindInCodedText(searched, pattern, 0); p >= 0;
         p = FindInCodedText(searched, pattern, static_cast<int>(done))) {
        const size_t before = static_cast<size_t>(p) - done;
        total += before + replacement.size();
        if (total <= maxBytes) {
            if (out.empty()) out.reserve(std::min(text.size(), maxBytes));
            out.append(text.substr(done, before));
            out.append(replacement);
        }
        done = static_cast<size_t>(p) + pattern.size();
    }
    total += text.size() - done;
    if (length != nullptr) *length = total;
    if (total > maxBytes) return std::nullopt;
    out.append(text.substr(done));
    return out;
}

int FirstCharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead == static_cast<unsigned char>(kMarker)) {
        if (text.size() < 2) return 1;
        const size_t length = static_cast<size_t>(static_cast<unsigned char>(text[1])) + 1;
        return static_cast<int>(length < text.size() ? length : text.size());
    }
    int length = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return -1;
    }
    if (text.size() < static_cast<size_t>(length)) return -1;
    for (int i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[static_cast<size_t>(i)]) & 0xC0) != 0x80) return -1;
    }
    return length;
}

size_t LastCharacterStart(std::string_view text) {
    size_t last = 0;
    size_t i = 0;
    while (i < text.size()) {
        last = i;
        const int length = FirstCharacterLength(text.substr(i));
        i += length > 0 ? static_cast<size_t>(length) : 1;
    }
    return last;
}

std::string ToTextModeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::string BackslashMarkersToText(std::string_view text) { return ReplaceAll(std::string(text), kBackslashMarker, "\\"); }

std::string BackslashesToMarkers(std::string_view text) { return ReplaceAll(std::string(text), "\\", kBackslashMarker); }

uint64_t BackslashesToMarkersLength(std::string_view text) {
    const auto backslashes = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\\'));
    return text.size() + backslashes * (kBackslashMarker.size() - 1);
}

}  // namespace string_ops
