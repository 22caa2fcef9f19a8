/*
 * Formats printf-style text against a list of typed FormatArg values instead of a C variadic list.
 * FormatTextArgs walks the format, hands each '%' to ParseConversion and takes values in order
 * from an ArgCursor. It then either rebuilds a spec for snprintf through AppendPrintf or pads the
 * text itself through AppendText. FormatSignature runs the same parser to list the kinds of value
 * a format would consume, so both agree on which characters start a conversion.
 */
#include "catalog/format_text.h"

#include <algorithm>
#include <cstdio>

namespace catalog {
namespace {

// One parsed "%..." conversion. FormatTextArgs rebuilds a spec from flags, width and precision
// only, and handles length and type itself.
struct Conversion {
    std::string flags;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    bool starWidth = false;
    bool starPrecision = false;
    std::string length;  // "", "hh", "h", "l", "ll", "I64", "I32", "I", "z", "j", "t", "L"
    char type = 0;       // 0: the "%" starts no conversion
};

bool IsConversionChar(char c) {
    return std::string_view("diouxXcsSfFeEgGaAp").find(c) != std::string_view::npos;
}

// Parses the conversion after the '%' at format[pos - 1]; pos ends past what was consumed.
Conversion ParseConversion(std::string_view format, size_t& pos) {
    Conversion conv;
    const auto at = [&](size_t i) { return i < format.size() ? format[i] : '\0'; };
    // Flags may repeat and come in any order; each is kept as written so the rebuilt spec passes
    // it on to snprintf.
    while (std::string_view("-+ #0").find(at(pos)) != std::string_view::npos && at(pos) != '\0') {
        conv.flags.push_back(at(pos++));
    }
    if (at(pos) == '*') {
        conv.starWidth = true;
        ++pos;
    } else if (at(pos) >= '0' && at(pos) <= '9') {
        conv.width = 0;
        while (at(pos) >= '0' && at(pos) <= '9') conv.width = std::min(conv.width * 10 + (at(pos++) - '0'), kMaxFieldWidth);
    }
    // A '.' with no digits sets precision 0, as in printf: "%.f" prints no decimals.
    if (at(pos) == '.') {
        ++pos;
        conv.precision = 0;
        if (at(pos) == '*') {
            conv.starPrecision = true;
            ++pos;
        } else {
            while (at(pos) >= '0' && at(pos) <= '9') conv.precision = std::min(conv.precision * 10 + (at(pos++) - '0'), kMaxFieldWidth);
        }
    }
    // Longer modifiers are tried first so "I64" is not taken as "I" nor "ll" as "l"; only the
    // first match is consumed.
    for (std::string_view len : {"I64", "I32", "hh", "ll", "h", "l", "I", "z", "j", "t", "L"}) {
        if (format.substr(pos, len.size()) == len) {
            conv.length = len;
            pos += len.size();
            break;
        }
    }
    // With no conversion character, type stays 0 and the caller rewinds pos itself.
    if (IsConversionChar(at(pos))) conv.type = format[pos++];
    return conv;
}

// Only these three select 64-bit printing; "l", "I", "z", "t" and the rest take the 32-bit path.
bool IsWide64(const Conversion& conv) {
    return conv.length == "I64" || conv.length == "ll" || conv.length == "j";
}

// Hands out arguments in order and returns nullptr once they run out; callers print that as 0 or
// as empty text.
class ArgCursor {
public:
    explicit ArgCursor(std::initializer_list<FormatArg> args) : args_(args) {}
    const FormatArg* Next() { return next_ < args_.size() ? &args_.begin()[next_++] : nullptr; }
    int64_t NextInteger() {
        const FormatArg* arg = Next();
        if (arg == nullptr) return 0;
        if (arg->kind() == FormatArg::Kind::kInteger) return arg->integer();
        // A float is truncated toward zero (2.9 gives 2); text counts as 0.
        if (arg->kind() == FormatArg::Kind::kFloat) return static_cast<int64_t>(arg->floating());
        return 0;
    }

private:
    std::initializer_list<FormatArg> args_;
    size_t next_ = 0;
};

// Tries a 128-byte stack buffer first. snprintf returns the full length it needed, so a longer
// result, such as a 4096-wide field, is printed again into exactly n+1 bytes. A negative return
// appends nothing.
void AppendPrintf(std::string& out, const std::string& spec, auto value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

void AppendText(std::string& out, const Conversion& conv, std::string_view text) {
    // Precision cuts the text to that many chars before padding, and padding is always spaces.
    // Example: "%-5.2s" with "abcd" gives "ab   ".
    if (conv.precision >= 0 && static_cast<size_t>(conv.precision) < text.size()) text = text.substr(0, conv.precision);
    const size_t width = conv.width > 0 ? static_cast<size_t>(conv.width) : 0;
    const size_t pad = width > text.size() ? width - text.size() : 0;
    const bool left = conv.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, ' ');
    out.append(text);
    if (left) out.append(pad, ' ');
}

}  // namespace

std::string FormatTextArgs(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    ArgCursor cursor(args);
    size_t pos = 0;
    while (pos < format.size()) {
        const char c = format[pos++];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (pos >= format.size()) break;  // a lone "%" at the end prints nothing
        if (format[pos] == '%') {
            out.push_back('%');
            ++pos;
            continue;
        }
        const size_t start = pos;
        Conversion conv = ParseConversion(format, pos);
        if (conv.type == 0) {
            // No conversion: the character after the '%' stands for itself, and nothing is consumed.
            pos = start;
            out.push_back(format[pos++]);
            continue;
        }
        // A negative star width means left-justify with its magnitude, as in printf: -8 becomes
        // width 8 plus the '-' flag.
        if (conv.starWidth) {
            const int64_t w = cursor.NextInteger();
            if (w < 0) conv.flags.push_back('-');
            conv.width = static_cast<int>(std::min<int64_t>(w < 0 ? -w : w, kMaxFieldWidth));
        }
        if (conv.starPrecision) {
            // A negative star precision counts as no precision.
            const int64_t p = cursor.NextInteger();
            conv.precision = p < 0 ? -1 : static_cast<int>(std::min<int64_t>(p, kMaxFieldWidth));
        }
        // The spec carries no length modifier; each case below appends its own, so the type of the
        // value passed matches what snprintf reads.
        std::string spec(1, '%');
        spec += conv.flags;
        if (conv.width >= 0) spec += std::to_string(conv.width);
        if (conv.precision >= 0) {
            spec += '.';
            spec += std::to_string(conv.precision);
        }

        switch (conv.type) {
            case 's':
            case 'S': {
                const FormatArg* arg = cursor.Next();
                if (arg != nullptr && arg->kind() == FormatArg::Kind::kText) {
                    AppendText(out, conv, arg->text());
                } else if (arg != nullptr && arg->kind() == FormatArg::Kind::kInteger) {
                    AppendText(out, conv, std::to_string(arg->integer()));
                } else if (arg != nullptr) {
                    AppendText(out, conv, std::to_string(arg->floating()));
                } else {
                    AppendText(out, conv, "");
                }
                break;
            }
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
                const FormatArg* arg = cursor.Next();
                // An integer is converted to double; text or a missing argument prints 0.
                double value = 0.0;
                if (arg != nullptr && arg->kind() == FormatArg::Kind::kFloat) value = arg->floating();
                if (arg != nullptr && arg->kind() == FormatArg::Kind::kInteger) value = static_cast<double>(arg->integer());
                AppendPrintf(out, spec + conv.type, value);
                break;
            }
            case 'c': {
                const int64_t value = cursor.NextInteger();
                // Goes through AppendText, not snprintf, so only width and '-' apply; the value's
                // low byte becomes the character.
                AppendText(out, conv, std::string(1, static_cast<char>(value)));
                break;
            }
            default: {  // d i o u x X p
                const int64_t value = cursor.NextInteger();
                // "%p" prints the integer exactly as "%X" would.
                const char type = conv.type == 'p' ? 'X' : conv.type;
                const bool isSigned = type == 'd' || type == 'i';
                if (IsWide64(conv)) {
                    if (isSigned) AppendPrintf(out, spec + "ll" + type, static_cast<long long>(value));
                    else AppendPrintf(out, spec + "ll" + type, static_cast<unsigned long long>(value));
                } else {
                    // The low 32 bits are kept as the C run-time would receive them, then h or hh
                    // sign-extends from 16 or 8 bits: 0x1FFFF with "%hd" prints -1.
                    int32_t narrow = static_cast<int32_t>(static_cast<uint32_t>(value));
                    if (conv.length == "h") narrow = static_cast<int16_t>(narrow);
                    if (conv.length == "hh") narrow = static_cast<signed char>(narrow);
                    if (isSigned) {
                        AppendPrintf(out, spec + type, static_cast<int>(narrow));
                    } else {
                        // Unsigned conversions are masked back to 16 or 8 bits, so "%hu" of -1
                        // prints 65535, not 4294967295.
                        uint32_t bits = static_cast<uint32_t>(narrow);
                        if (conv.length == "h") bits &= 0xFFFF;
                        if (conv.length == "hh") bits &= 0xFF;
                        AppendPrintf(out, spec + type, static_cast<unsigned>(bits));
                    }
                }
                break;
            }
        }
    }
    return out;
}

// Mirrors FormatTextArgs' parsing but only records kinds. A '%' that starts no conversion skips
// just the next character, which FormatTextArgs prints. "%c", "%p" and the other integer types
// record 'i' or 'I'. Example: "%*.*s %I64d" gives "iisI".
std::string FormatSignature(std::string_view format) {
    std::string signature;
    size_t pos = 0;
    while (pos < format.size()) {
        if (format[pos++] != '%') continue;
        if (pos >= format.size()) break;
        if (format[pos] == '%') { ++pos; continue; }
        const size_t start = pos;
        const Conversion conv = ParseConversion(format, pos);
        if (conv.type == 0) { pos = start + 1; continue; }
        if (conv.starWidth) signature.push_back('i');
        if (conv.starPrecision) signature.push_back('i');
        switch (conv.type) {
            case 's': case 'S': signature.push_back('s'); break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': signature.push_back('f'); break;
            default: signature.push_back(IsWide64(conv) ? 'I' : 'i'); break;
        }
    }
    return signature;
}

}  // namespace catalog
