/*
 * Builds, reads and walks the formatting markers of expanded text, and finds the escape codes of
 * raw text. ScanTextCodes walks a text once: it steps over markers whole through TextMarkerStep
 * and ReadTextMarker, and matches each backslash against the kPatterns table through
 * BeginsSomeCode and MatchEscape. MakeTextMarker writes a marker with the length byte from
 * TextMarkerLength and with the group encoders, whose output ReadThreeGroups and ReadTwoGroups
 * turn back into numbers. UpgradeTextMarkers and MarkersToEscapeText rewrite marker forms in a
 * copy of the text, and nothing keeps state between calls.
 */
#include "common/text_markers.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace {

// Each six-bit group is stored plus 14, so group bytes run from 14 to 77 and never equal 0x01,
// 0x0A or 0x0D; the decoders' constants remove this base again (14 * 4096 + 14 * 64 + 14 = 58254,
// 14 * 64 + 14 = 910).
constexpr int kGroupBase = 14;

// What a code's letters must be followed by to count.
enum class Completion : uint8_t {
    // MatchEscape tests only CharAfterBracket; for the other two kinds a starts_with match is
    // enough, because the letters already hold the bracket.
    Always,          // the pattern itself is the whole code
    BracketInside,   // the pattern ends in "[" and that bracket lies inside the text
    CharAfterBracket // at least one character follows the "["
};

struct EscapePattern {
    std::string_view letters;  // what follows the backslash
    // The TextCodeId that ScanTextCodes reports for this code.
    int id;
    Completion completion;
};

// Every escape code after its backslash. No pattern is the beginning of another.
constexpr std::array kPatterns = {
    EscapePattern{"v[", kCodeVariable, Completion::CharAfterBracket},
    EscapePattern{"v1[", kCodeSpareVariable + 0, Completion::BracketInside},
    EscapePattern{"v2[", kCodeSpareVariable + 1, Completion::BracketInside},
    EscapePattern{"v3[", kCodeSpareVariable + 2, Completion::BracketInside},
    EscapePattern{"v4[", kCodeSpareVariable + 3, Completion::BracketInside},
    EscapePattern{"v5[", kCodeSpareVariable + 4, Completion::BracketInside},
    EscapePattern{"v6[", kCodeSpareVariable + 5, Completion::BracketInside},
    EscapePattern{"v7[", kCodeSpareVariable + 6, Completion::BracketInside},
    EscapePattern{"v8[", kCodeSpareVariable + 7, Completion::BracketInside},
    EscapePattern{"v9[", kCodeSpareVariable + 8, Completion::BracketInside},
    EscapePattern{"s[", kCodeString, Completion::BracketInside},
    EscapePattern{"self[", kCodeSelf, Completion::BracketInside},
    EscapePattern{"cself[", kCodeCommonSelf, Completion::BracketInside},
    EscapePattern{"sys[", kCodeSystemValue, Completion::BracketInside},
    EscapePattern{"sysS[", kCodeSystemString, Completion::BracketInside},
    EscapePattern{"udb[", kCodeUserDb, Completion::BracketInside},
    EscapePattern{"cdb[", kCodeVariableDb, Completion::BracketInside},
    EscapePattern{"sdb[", kCodeSystemDb, Completion::BracketInside},
    EscapePattern{"c[", kCodeColor, Completion::BracketInside},
    EscapePattern{"font[", kCodeFontSlot, Completion::BracketInside},
    EscapePattern{"f[", kCodeFontSize, Completion::BracketInside},
    EscapePattern{"m[", kCodeLineHeight, Completion::BracketInside},
    EscapePattern{"E", kCodeOutlineOn, Completion::Always},
    EscapePattern{"N", kCodeOutlineOff, Completion::Always},
    EscapePattern{"-[", kCodeLetterSpacing, Completion::BracketInside},
    EscapePattern{"r[", kCodeRuby, Completion::BracketInside},
    EscapePattern{">", kCodeInstantOn, Completion::Always},
    EscapePattern{"<", kCodeInstantOff, Completion::Always},
    EscapePattern{"sp[", kCodeSpeed, Completion::BracketInside},
    EscapePattern{".", kCodePause, Completion::Always},
    EscapePattern{"!", kCodeWaitKey, Completion::Always},
    EscapePattern{"^", kCodeClose, Completion::Always},
    EscapePattern{"space[", kCodeLineSpacing, Completion::BracketInside},
    EscapePattern{"i[", kCodeIcon, Completion::BracketInside},
    EscapePattern{"img[", kCodeImage, Completion::BracketInside},
    EscapePattern{"mx[", kCodeMoveX, Completion::BracketInside},
    EscapePattern{"my[", kCodeMoveY, Completion::BracketInside},
    EscapePattern{"A+", kCodeAntialiasOn, Completion::Always},
    EscapePattern{"A-", kCodeAntialiasOff, Completion::Always},
    EscapePattern{"ax[", kCodePlaceX, Completion::BracketInside},
    EscapePattern{"ay[", kCodePlaceY, Completion::BracketInside},
    EscapePattern{"iS[", kCodeIconNearest, Completion::BracketInside},
    EscapePattern{"cE[", kCodeOutlineColor, Completion::BracketInside},
    EscapePattern{"imgS[", kCodeImageNearest, Completion::BracketInside},
    EscapePattern{"wE[", kCodeOutlineWidth, Completion::BracketInside},
    EscapePattern{"cS[", kCodeShadowColor, Completion::BracketInside},
    EscapePattern{"isize[", kCodeIconSize, Completion::BracketInside},
    EscapePattern{"bx[", kCodeBreakX, Completion::BracketInside},
    EscapePattern{"f+[", kCodeFontSizeStep, Completion::BracketInside},
    EscapePattern{"sh+", kCodeShadowOn, Completion::Always},
    EscapePattern{"sh-", kCodeShadowOff, Completion::Always},
    EscapePattern{"pic[", kCodePicture, Completion::CharAfterBracket},
};

// Whether some escape code begins with this character (then an incomplete code is no code).
bool BeginsSomeCode(char c) {
    // A linear pass over the table: 'v' is found in the first row, while 'q' begins no code, so
    // the scanner reports "\q" as a lone backslash.
    for (const EscapePattern& p : kPatterns) {
        if (p.letters.front() == c) return true;
    }
    return false;
}

// The code whose letters follow the backslash at `rest`, or 0.
int MatchEscape(std::string_view rest) {
    // rest is never empty, because the scanner calls this only when a byte follows the backslash;
    // front() relies on that.
    for (const EscapePattern& p : kPatterns) {
        // The first-byte comparison skips most rows cheaply; starts_with then checks the whole
        // pattern.
        if (p.letters.front() != rest.front() || !rest.starts_with(p.letters)) continue;
        // "\v[" at the very end of the text gives 0, while "\v[5" gives kCodeVariable; "\s[" at
        // the end still counts, since BracketInside needs only the bracket.
        if (p.completion == Completion::CharAfterBracket && rest.size() <= p.letters.size()) return 0;
        return p.id;
    }
    return 0;
}

// Whether the scanner acts on this byte. Every other byte is stepped over; the scanner steps a
// multi-byte character whole, which comes to the same, as none of its following bytes
// (0x80-0xBF) is one of these.
bool IsScannedByte(char c) { return c == kTextMarkerStart || c == '\r' || c == '<' || c == '\\'; }

// The current header that an old-form code becomes (0 for no old code).
uint8_t UpgradedLength(uint8_t oldCode) {
    // The returned lengths agree with TextMarkerLength for the same code; for example, old 0x02
    // (colour) gets 6, as kMarkerColor does. Old 0x1F also gets 2, and the caller renames it to
    // the literal-backslash code.
    switch (oldCode) {
    case 0x01: case 0x1F: case 0x05: case 0x06: case 0x09: case 0x0B: case 0x0E: case 0x0F:
    case 0x10: case 0x13: case 0x14: case 0x15: case 0x17: case 0x1A: case 0x1B: case 0x20:
        return 2;
    case 0x02: case 0x0C:
        return 6;
    case 0x03: case 0x04: case 0x16: case 0x18: case 0x19: case 0x1D: case 0x1E:
        return 5;
    case 0x07:
        return 3;
    case 0x11: case 0x12:
        return 4;
    // Any other byte after a 0x01, such as 0x08, is not an old code, and the caller leaves the
    // 0x01 as a plain byte.
    default:
        return 0;
    }
}

// The escape text of a length-2 marker; null where the code has none.
const char* EscapeOfPlainMarker(uint8_t code, bool& known) {
    // known tells code 0, whose escape is empty so that its marker is deleted, apart from an
    // unknown code, whose marker is kept.
    known = true;
    switch (code) {
    case 0: return "";
    case kMarkerBackslash: return "\\";
    case kMarkerOutlineOn: return "\\E";
    case kMarkerOutlineOff: return "\\N";
    case kMarkerRuby: return "\\r[";
    case kMarkerInstantOff: return "\\<";
    case kMarkerPause: return "\\.";
    case kMarkerWaitKey: return "\\!";
    case kMarkerClose: return "\\^";
    // The alignment markers go back to their angle-bracket form, not to a backslash code.
    case kMarkerAlignLeft: return "<L>";
    case kMarkerAlignCenter: return "<C>";
    case kMarkerAlignRight: return "<R>";
    case kMarkerImage: return "\\img[";
    case kMarkerAntialiasOn: return "\\A+";
    case kMarkerAntialiasOff: return "\\A-";
    case kMarkerInstantOn: return "\\>";
    case kMarkerImageNearest: return "\\imgS[";
    case kMarkerShadowOn: return "\\sh+";
    case kMarkerShadowOff: return "\\sh-";
    default:
        known = false;
        return nullptr;
    }
}

}  // namespace

// L counts the length byte, the code byte, the arguments and any closing 0x01. A colour marker is
// 1 + 1 + 3 groups + closing = 6, a font size marker 1 + 1 + 2 groups + closing = 5, an icon
// marker 1 + 1 + 3 groups = 5 and a letter-spacing marker 1 + 1 + 1 byte = 3.
int TextMarkerLength(uint8_t code) {
    switch (code) {
    case kMarkerBackslash: case kMarkerOutlineOn: case kMarkerOutlineOff: case kMarkerRuby:
    case kMarkerInstantOff: case kMarkerPause: case kMarkerWaitKey: case kMarkerClose:
    case kMarkerAlignLeft: case kMarkerAlignCenter: case kMarkerAlignRight: case kMarkerImage:
    case kMarkerAntialiasOn: case kMarkerAntialiasOff: case kMarkerInstantOn: case kMarkerImageNearest:
    case kMarkerShadowOn: case kMarkerShadowOff:
        return 2;
    case kMarkerLetterSpacing:
        return 3;
    case kMarkerFontSlot: case kMarkerLineSpacing:
        return 4;
    case kMarkerFontSize: case kMarkerLineHeight: case kMarkerIcon: case kMarkerMoveX: case kMarkerMoveY:
    case kMarkerPlaceX: case kMarkerPlaceY: case kMarkerIconNearest: case kMarkerOutlineColor:
    case kMarkerOutlineWidth: case kMarkerShadowColor: case kMarkerIconSize: case kMarkerBreakX:
    case kMarkerFontSizeStep:
        return 5;
    case kMarkerColor: case kMarkerSpeed:
        return 6;
    // For these codes MakeTextMarker writes nothing.
    default:
        return 0;
    }
}

// Worked value: 9999 gives the groups 2, 28 and 15, stored as the bytes 16, 42 and 29;
// ReadThreeGroups computes 16 * 4096 + 42 * 64 + 29 - 58254 = 9999.
void AppendThreeGroups(std::string& out, int value) {
    const int v = std::clamp(value, 0, 65535);
    out += static_cast<char>((v >> 12) + kGroupBase);
    out += static_cast<char>(((v >> 6) & 63) + kGroupBase);
    out += static_cast<char>((v & 63) + kGroupBase);
}

// Worked value: 5000 gives 78 and 8, stored as 92 and 22; ReadTwoGroups computes 92 * 64 + 22 -
// 910 = 5000. At 10000 the first byte is 170, above 127, and the decoder reads it back through
// unsigned char.
void AppendTwoGroups(std::string& out, int value) {
    const int v = std::clamp(value, 0, 10000);
    out += static_cast<char>(v / 64 + kGroupBase);
    out += static_cast<char>(v % 64 + kGroupBase);
}

// The bytes are not checked against the base of 14, so a damaged argument can decode to a negative
// number or one above 65535.
int ReadThreeGroups(std::string_view args) {
    if (args.size() < 3) return 0;
    const auto b = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(args[i])); };
    return b(0) * 4096 + b(1) * 64 + b(2) - 58254;
}

// As with the three-group decoder, bytes below 14 make the result smaller than any value an
// encoder writes, possibly negative.
int ReadTwoGroups(std::string_view args) {
    if (args.size() < 2) return 0;
    const auto b = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(args[i])); };
    return b(0) * 64 + b(1) - 910;
}

// The reserve is the exact size: the start byte plus L bytes.
std::string MakeTextMarker(uint8_t code, int storedValue) {
    const int length = TextMarkerLength(code);
    if (length == 0) return {};
    std::string out;
    out.reserve(static_cast<size_t>(length) + 1);
    out += kTextMarkerStart;
    out += static_cast<char>(length);
    out += static_cast<char>(code);
    switch (code) {
    case kMarkerColor: case kMarkerSpeed:
        AppendThreeGroups(out, storedValue);
        out += kTextMarkerStart;
        break;
    case kMarkerIcon: case kMarkerIconNearest: case kMarkerOutlineColor: case kMarkerShadowColor:
    case kMarkerIconSize:
        AppendThreeGroups(out, storedValue);
        break;
    case kMarkerLineSpacing:
        AppendTwoGroups(out, storedValue);
        break;
    case kMarkerFontSize: case kMarkerLineHeight: case kMarkerMoveX: case kMarkerMoveY: case kMarkerPlaceX:
    case kMarkerPlaceY: case kMarkerOutlineWidth: case kMarkerBreakX: case kMarkerFontSizeStep:
        AppendTwoGroups(out, storedValue);
        out += kTextMarkerStart;
        break;
    case kMarkerLetterSpacing:
        // The value is written as one byte without clamping; the caller passes n + 120, for
        // example 20 for a spacing of -100.
        out += static_cast<char>(storedValue);
        break;
    case kMarkerFontSlot:
        // The font slot is likewise passed with its base already added (n + 14).
        out += static_cast<char>(storedValue);
        out += kTextMarkerStart;
        break;
    // Codes without arguments end after the code byte, which makes a three-byte marker with length
    // byte 2.
    default:
        break;
    }
    return out;
}

std::optional<TextMarker> ReadTextMarker(std::string_view text, size_t pos) {
    // The length byte must exist before it can be read.
    if (pos + 1 >= text.size()) return std::nullopt;
    // Read as signed, a byte of 0x80 or more is negative and fails the check below, instead of
    // giving a step of up to 255 bytes.
    const int length = static_cast<signed char>(text[pos + 1]);
    // pos + L is the marker's last byte, so it must lie inside the text. Since L is at least 2,
    // this also guarantees the code byte at pos + 2. Example: for a six-byte text with L = 5 at
    // pos 0, 5 < 6 passes and the arguments are bytes 3 to 5.
    if (length < 2 || pos + static_cast<size_t>(length) >= text.size()) return std::nullopt;
    TextMarker marker;
    marker.code = static_cast<uint8_t>(text[pos + 2]);
    marker.args = text.substr(pos + 3, static_cast<size_t>(length) - 2);
    marker.size = static_cast<size_t>(length) + 1;
    return marker;
}

// The step is always at least 1, so every walker moves forward.
size_t TextMarkerStep(std::string_view text, size_t pos) {
    const std::optional<TextMarker> marker = ReadTextMarker(text, pos);
    return marker ? marker->size : 1;
}

void ScanTextCodes(std::string_view text, bool valueOnly, std::vector<int>& ids, std::vector<size_t>& positions) {
    const auto report = [&](int id, size_t pos) {
        if (valueOnly && !IsValueTextCode(id)) return;
        ids.push_back(id);
        positions.push_back(pos);
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == kTextMarkerStart) {
            // Markers are stepped over whole, because argument bytes can equal '<' (60) or '\'
            // (92) and would otherwise be read as codes.
            i += TextMarkerStep(text, i);
        } else if (c == '\r') {
            report(kCodeCarriageReturn, i);
            i += 1;
        } else if (c == '<') {
            // kind stays '\0' unless a '>' closes a three-byte "<x>", so a bare '<' costs only one
            // step.
            const char kind = i + 2 < text.size() && text[i + 2] == '>' ? text[i + 1] : '\0';
            if (kind == 'L' || kind == 'C' || kind == 'R') {
                report(kind == 'L' ? kCodeAlignLeft : kind == 'C' ? kCodeAlignCenter : kCodeAlignRight, i);
                i += 3;
            } else {
                i += 1;
            }
        } else if (c == '\\') {
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            // Both backslashes are consumed, so the second one cannot start a code: "\\v[1]" gives
            // one kCodeBackslash and no variable.
            if (next == '\\') {
                report(kCodeBackslash, i);
                i += 2;
            } else if (next != '\0' && BeginsSomeCode(next)) {
                const int id = MatchEscape(text.substr(i + 1));
                if (id != 0) report(id, i);
                // The scan moves only past the backslash, so the code's own letters and bracket
                // contents are scanned too; "\v[\v[1]]" reports two variables.
                i += 1;
            } else {
                // This also covers a backslash that is the last byte of the text.
                report(kCodeLoneBackslash, i);
                i += 1;
            }
        } else {
            // Ordinary bytes, including whole multi-byte characters, are skipped up to the next
            // byte that IsScannedByte accepts.
            do {
                ++i;
            } while (i < text.size() && !IsScannedByte(text[i]));
        }
    }
}

std::string UpgradeTextMarkers(const std::string& text) {
    // With no 0x01 at all, the text is returned as a copy without a walk.
    if (text.find(kTextMarkerStart) == std::string::npos) return text;
    std::string out = text;
    size_t i = 0;
    while (i < out.size()) {
        // At the last byte there is no code byte, and 0 makes UpgradedLength refuse the position.
        const uint8_t oldCode = i + 1 < out.size() ? static_cast<uint8_t>(out[i + 1]) : 0;
        const uint8_t length = out[i] == kTextMarkerStart ? UpgradedLength(oldCode) : 0;
        if (length == 0) {
            i += 1;
            continue;
        }
        const char header[3] = {kTextMarkerStart, static_cast<char>(length),
                                static_cast<char>(oldCode == 0x1F ? uint8_t{kMarkerBackslash} : oldCode)};
        // The two-byte old header becomes a three-byte one: the length byte is inserted and the
        // argument bytes after it stay.
        out.replace(i, 2, header, 3);
        // An old marker cut off by the end of the text: its bytes are walked as plain ones.
        i += i + length < out.size() ? static_cast<size_t>(length) + 1 : 1;
    }
    return out;
}

std::string MarkersToEscapeText(const std::string& text) {
    // Headers with length byte 2; the code byte after them decides the replacement.
    static constexpr std::string_view kPlainHeader{"\x01\x02", 2};
    static constexpr std::string_view kFiveHeader{"\x01\x05", 2};
    std::string out = text;
    // Replacing or removing bytes can only join a new header at the byte before the change, so
    // each search goes on from there; a header whose code has no escape text is left and passed.
    size_t from = 0;
    while (true) {
        const size_t pos = out.find(kPlainHeader, from);
        if (pos != std::string::npos) {
            bool known = false;
            // A header at the very end of the text has no code byte and is passed like an unknown
            // one.
            const char* escape = pos + 2 < out.size() ? EscapeOfPlainMarker(static_cast<uint8_t>(out[pos + 2]), known)
                                                      : nullptr;
            if (!known) {
                from = pos + 1;
                continue;
            }
            // The three marker bytes become the escape text; "\x01\x02\x01" becomes "\" and a
            // code-0 marker disappears.
            out.replace(pos, 3, escape);
            from = pos == 0 ? 0 : pos - 1;
            continue;
        }
        // This search starts at the beginning of the text and runs only once no length-2 header is
        // left to replace; each length-5 marker removed sends the loop back to the length-2
        // search.
        const size_t five = out.find(kFiveHeader);
        if (five == std::string::npos) break;
        // Six bytes is L + 1 for L = 5; for a marker cut off by the end of the text, erase removes
        // only up to the end.
        out.erase(five, 6);
        // Headers left before this point were passed on purpose; a new one can start one byte
        // before the cut at the earliest.
        from = five == 0 ? 0 : five - 1;
    }
    return out;
}

std::string MarkersToLogText(const std::string& text) {
    // The markers are turned into escape text first, then every line feed is written as the two
    // characters "\n".
    return ReplaceAll(MarkersToEscapeText(text), "\n", "\\n");
}

std::string RestoreBackslashes(const std::string& text) {
    // Only the exact three-byte literal-backslash marker matches; ReplaceAll does not search the
    // inserted backslash again.
    return ReplaceAll(text, std::string_view{"\x01\x02\x01", 3}, "\\");
}
