#pragma once
// UTF-8 <-> UTF-16 conversion. UTF-16 text is char16_t (wchar_t is 32 bits here).
// Invalid input never fails: a malformed UTF-8 sequence or an unpaired surrogate becomes
// U+FFFD, as the Windows converter that stored texts were written with does.
#include <optional>
#include <string>
#include <string_view>

namespace kit {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Decodes the UTF-8 sequence at text[pos] (pos < text.size()) and moves pos past it. A malformed
// sequence (a bad lead byte, a missing or wrong follower, an overlong form, a surrogate, a value
// above U+10FFFF) consumes one byte and gives nullopt.
std::optional<char32_t> DecodeUtf8At(std::string_view text, size_t& pos);

// Appends the UTF-8 form of one code point (U+FFFD for surrogates and values above U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace kit
