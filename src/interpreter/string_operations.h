#pragma once
// The text work of the string command, as plain functions over coded text (UTF-8 that may hold
// internal markers: 0x01, a length byte L, then L - 1 more bytes). Searches follow
// FindInCodedText: a pattern of one to three bytes that does not begin with 0x01 never matches
// at a position inside a marker; other patterns match anywhere. No function reports anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace string_ops {

// The text with every occurrence of pattern removed, the search starting from the beginning
// again after each removal, so that a removal that joins a new occurrence removes that one
// too ("ab" out of "aabb" leaves ""). Linear in the text's length for patterns without a 0x01
// byte after their first; an empty pattern leaves the text unchanged.
std::string RemoveAll(std::string_view text, std::string_view pattern);

// The text with every occurrence of pattern replaced by replacement, left to right; the
// inserted text is never searched again ("a" -> "aa" in "aa" gives "aaaa"). Linear. Nothing
// longer than maxBytes is made: nullopt when the result would pass it, with the length it would
// have had in *length (when given).
std::optional<std::string> ReplaceEvery(std::string_view text, std::string_view pattern, std::string_view replacement,
                                        size_t maxBytes = SIZE_MAX, uint64_t* length = nullptr);

// The byte length of the first character of text: a marker counts whole (its length byte + 1,
// at most what is left), a UTF-8 sequence by its lead byte. 0 for an empty text; -1 when the
// first sequence is ill-formed (a stray continuation byte, a bad lead byte, a missing or
// wrong continuation byte).
int FirstCharacterLength(std::string_view text);

// The offset where the last character of text starts: characters are walked from the start, a
// marker whole, an ill-formed sequence as one byte. 0 for an empty text.
size_t LastCharacterStart(std::string_view text);

// The bytes as a Windows text-mode write puts them on disk: every line feed becomes carriage
// return + line feed, also one that a carriage return already precedes.
std::string ToTextModeLineEnds(std::string_view text);

// Every literal-backslash marker (0x01 0x02 0x01) turned into a plain "\" and every plain "\"
// into the marker.
std::string BackslashMarkersToText(std::string_view text);
std::string BackslashesToMarkers(std::string_view text);
// The length BackslashesToMarkers gives, found without making the text.
uint64_t BackslashesToMarkersLength(std::string_view text);

}  // namespace string_ops
