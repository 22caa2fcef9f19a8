#pragma once
// printf-style formatting of catalogue texts, written for the forms the texts use and safe with
// any format: arguments are typed values, so a wrong or missing argument can never read memory.
//  - "%d %i %u %x %X %o %c" take integers, "%s" text, "%f %e %g" floating point, "%p" an integer.
//  - Length modifiers "hh h l ll I64 I32 I z j t L" are accepted; "%I64d" and "%lld" print 64 bits,
//    the others print the value as the 32-bit (or shorter) int the C run-time would have received.
//  - Flags "-+ #0", widths and precisions (also "*", taken from an integer argument) work as in
//    printf; widths and precisions are capped at kMaxFieldWidth.
//  - "%%" prints "%"; a "%" followed by a character that starts no conversion prints that
//    character alone ("%]" prints "]"); a "%" at the end prints nothing.
//  - A missing argument prints as 0 or as empty text; text given to an integer conversion prints 0;
//    an integer given to "%s" prints in decimal.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace catalog {

class FormatArg {
public:
    enum class Kind { kInteger, kFloat, kText };

    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FormatArg(T value) : kind_(Kind::kInteger), integer_(static_cast<int64_t>(value)) {}
    FormatArg(double value) : kind_(Kind::kFloat), float_(value) {}
    FormatArg(const char* text) : kind_(Kind::kText), text_(text == nullptr ? "" : text) {}
    FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::kText), text_(text) {}

    Kind kind() const { return kind_; }
    int64_t integer() const { return integer_; }
    double floating() const { return float_; }
    std::string_view text() const { return text_; }

private:
    Kind kind_;
    int64_t integer_ = 0;
    double float_ = 0.0;
    std::string_view text_;
};

inline constexpr int kMaxFieldWidth = 4096;

std::string FormatTextArgs(std::string_view format, std::initializer_list<FormatArg> args);

// The argument kinds a format consumes, in order: 'i' integer, 'I' 64-bit integer, 'f' floating
// point, 's' text ("*" widths count as 'i'). Used to check that two formats take the same values.
std::string FormatSignature(std::string_view format);

}  // namespace catalog

// FormatText(TranslateText(key), value, ...): formats a looked-up text with its values.
template <class... Args>
std::string FormatText(std::string_view format, const Args&... args) {
    return catalog::FormatTextArgs(format, {catalog::FormatArg(args)...});
}
