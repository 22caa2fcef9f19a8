#pragma once
// Conversion between UTF-16 and the Windows code pages that game data may be stored in:
// 932 (Japanese, Shift_JIS with the Windows extensions), 936 (simplified Chinese),
// 949 (Korean), 950 (traditional Chinese) and 1252 (Western European).
//
// Code page 0 stands for "the system's ANSI code page" of the machine the game was made on.
// The games are Japanese-made, so 0 means 932 here; so does any code page not listed above.
//
// Where the Windows converter maps a single byte that the host's tables leave out (CP932 0x80,
// 0xA0, 0xFD-0xFF to U+0080, U+F8F0-U+F8F3; CP1252 0x81, 0x8D, 0x8F, 0x90, 0x9D to the C1
// controls of the same value), so does this one, both ways.
//
// No conversion ever fails as a whole: a byte that is not valid in the code page becomes
// U+FFFD and the conversion carries on with the next byte; a character that the code page
// cannot hold (an unpaired surrogate included) becomes "?". Should the host's converter be
// missing altogether, the result is empty.
//
// Thread-safe: every thread keeps its own converters.
#include <string>
#include <string_view>

namespace kit {

// The code page a conversion really uses: 932, 936, 949, 950 or 1252.
int ResolveCodePage(int codePage);

std::u16string CodePageToUtf16(std::string_view bytes, int codePage);
std::string Utf16ToCodePage(std::u16string_view text, int codePage);

// Same result as Utf16ToUtf8(CodePageToUtf16(bytes, codePage)), in one pass.
std::string CodePageToUtf8(std::string_view bytes, int codePage);

}  // namespace kit
