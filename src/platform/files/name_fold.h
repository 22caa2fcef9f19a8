#pragma once
// File names compared without regard to letter case, as the Windows file system that game
// data was made on compares them.
//
// The folding is Unicode simple case folding (one code point to one code point) for the
// scripts that file names of these games use: ASCII, Latin-1, Latin Extended-A, basic
// Greek, Cyrillic (U+0400-U+052F) and the full-width Latin letters. Other code points,
// Japanese among them, have no case and stay as they are. Bytes that are not valid UTF-8
// pass through unchanged, so two different malformed names never fold together.
#include <string>
#include <string_view>

namespace kit {

// The folded (lower-case) form of one code point; code points outside the table unchanged.
char32_t FoldCodePoint(char32_t codePoint);

// The folded form of a UTF-8 name.
std::string FoldName(std::string_view utf8);

// Whether a name matches a search pattern without regard to case, as a folder search of the
// Windows file layer matches: "*" any run of characters (backtracking), "?" exactly one
// character (a whole UTF-8 sequence), everything else itself. "*.*" matches every name,
// with or without a dot.
bool MatchNamePattern(std::string_view pattern, std::string_view name);

}  // namespace kit
