#pragma once
// The names inside an archive and their search form.
//
// Names are stored in the archive's code page, each as an `ArchiveNameRecord` with an upper-case
// copy that lookups compare. `MakeSearchName` makes that form from one name of a request path:
// only the single-byte letters "a" to "z" change, so the second byte of a double-byte character
// (which may be 0x5C, "\", or a lower-case letter's value in CP932) is neither a separator nor
// a letter, and non-ASCII letters keep their case.
//
// UTF-16 names (code pages 1200 little-endian and 1201 big-endian) are taken in 2-byte units;
// the code pages 932, 936, 949 and 950 have double-byte characters; every other code page is
// read one byte at a time.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace archive {

inline constexpr uint32_t kDefaultCodePage = 932;

// The code page an archive's names are read in: the header's when it is one of the accepted
// ones, otherwise 932.
uint32_t NameCodePage(uint32_t headerCodePage);

// The number of bytes of the character that starts at text[index] (1, or 2 for a double-byte
// character or a UTF-16 unit); a lead byte at the very end counts as one byte. `index` must be
// below text.size().
size_t CharacterBytes(std::string_view text, size_t index, uint32_t codePage);

// Whether the character at text[index] is "/" or "\".
bool IsSeparatorAt(std::string_view text, size_t index, uint32_t codePage);

// The name up to its first zero character (a zero byte; a zero unit in UTF-16).
std::string_view NameUpToZero(std::string_view padded, uint32_t codePage);

// 1 when the name is ".", 2 when it is "..", else 0.
int DotsOfName(std::string_view name, uint32_t codePage);

}  // namespace archive

// The search form of a name (`MakeSearchName`).
struct ArchiveSearchName {
    std::string upper;      // 4 x length bytes: the name in upper case, zero-padded
    uint32_t length = 0;    // L, in units of 4 bytes: (byte length + 4) / 4
    uint16_t check = 0;     // the 16-bit sum of the bytes of `upper`
    size_t consumed = 0;    // bytes of the given text taken: the name, without its separator

    // Whether a name record (its L, check value and upper-case copy) matches.
    bool Matches(uint32_t recordLength, uint16_t recordCheck, std::span<const uint8_t> recordUpper) const;
};

// The search form of the name at the start of `name`, up to the first "/" or "\" or its end.
ArchiveSearchName MakeSearchName(std::string_view name, uint32_t codePage = archive::kDefaultCodePage);
