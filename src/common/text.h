#pragma once
// Text conversion and string helpers used throughout the player.
//
// Text inside the player is UTF-8; UTF-16 (char16_t) appears only at the kit boundary and in
// the message catalogue; older data files and saves hold text in a legacy code page named by
// a locale string such as "jpn_jpn.932": the code page is the decimal number after the first
// "." (leading digits; none gives 0), and a locale string without "." gives code page 0, the
// system's ANSI code page, which is Japanese (932) on this player.
//
// Result rings: Utf8ToWide, WideToUtf8, Utf8ToLocale, WideToLocale and IntToText return a
// pointer into a ring of ten result slots of their own. Every call first advances the ring's
// index, then fills that slot, so a result stays valid while the same function is called nine
// more times and is overwritten by the tenth further call; callers use it at once or copy it.
// Each thread has its own rings: a worker thread never overwrites the main thread's results.
//
// Coded text is UTF-8 that may hold control markers: a byte 0x01, a length byte L (the
// marker's length minus one, at most 15 in a well-formed marker), a code byte, and the rest
// of the L + 1 marker bytes. Codes 9, 23 and 34 are followed by a plain-text stretch closed by
// "]"; code 1 is a literal backslash. The marker walkers below never read past the end of the
// text, whatever the markers' length bytes say.
//
// Text arguments given as pointers must not be null (IsValidUtf8 excepted) and end at their
// first NUL; no function here reports errors.
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 to UTF-16; invalid sequences become U+FFFD. Ring result.
const char16_t* Utf8ToWide(const char* utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. Ring result.
const char* WideToUtf8(const char16_t* text);

// Text in the locale's code page to UTF-8. Bytes that are not valid in the code page become
// U+FFFD. byteLength may be null; when given it receives the result's length in bytes.
std::string LocaleToUtf8(const char* text, int* byteLength, std::string_view locale);
// UTF-8 to the locale's code page; characters it cannot hold become "?". Ring result.
const char* Utf8ToLocale(const char* utf8, std::string_view locale);
// UTF-16 to the locale's code page. A leading byte-order mark (0xFEFF or 0xFFFE) is dropped
// when the text is at least two units long; a text that is only the mark converts it. Ring
// result.
const char* WideToLocale(const char16_t* text, std::string_view locale);
// Like LocaleToUtf8 on all of text's bytes, except that control markers are copied byte for
// byte. A marker whose length byte is above 15 makes the whole text convert as plain text;
// a marker cut off by the end of the text is copied as far as it goes.
std::string LocaleToUtf8KeepCodes(std::string_view text, std::string_view locale);

// False for a null pointer; overlong forms and surrogate code points pass.
bool IsValidUtf8(const char* text);
// Width in half-width cells: ASCII and half-width katakana and forms (U+FF66-U+FFDF) are 1,
// other characters 2, control characters 0. A character cut off by the end of the text
// counts as 2.
int Utf8DisplayWidth(const char* utf8);
// The longest beginning of text that fits into maxWidth half-width cells (U+FF61-U+FF9F
// count 1, other non-ASCII characters 2, line feed and carriage return 0), followed by ".."
// when addDots is set and the walk stopped before the end of the text (a character left out
// for its width is walked over, so leaving out the very last one adds no dots). Never
// inserts line breaks. "" when text is empty or maxWidth is 0. The second argument is not
// used; callers pass it by habit.
std::string WrapTextToWidth(std::string_view text, int unused, int maxWidth, bool addDots);

// Which blanks LeadingInt32 skips in front of the number.
enum class LeadingBlanks {
    kWhiteSpace,   // space, tab, line feed, vertical tab, form feed, carriage return
    kSpaceAndTab,  // for values that never span lines
};
// A leading decimal integer as the C run-time reads it: blanks, an optional sign, then digits up
// to the first other character; no digits give 0. Values beyond 32 bits stop at the nearest
// limit.
int32_t LeadingInt32(std::string_view text, LeadingBlanks blanks = LeadingBlanks::kWhiteSpace);

// Decimal text of value, "-" in front of negatives. Ring result (256-byte buffers).
const char* IntToText(int value);
// Replaces every occurrence of from, left to right; the inserted text is never searched
// again. An empty from leaves text unchanged.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
std::u16string ReplaceAllWide(std::u16string text, std::u16string_view from, std::u16string_view to);
// Position of the first match of pattern at or after start (a negative start counts as 0),
// or -1. A pattern of one to three bytes never matches inside a marker unless it begins with
// 0x01 itself; a longer pattern is searched plainly. An empty pattern gives -1.
int FindInCodedText(std::string_view text, std::string_view pattern, int start);
// The text as a reader sees it: markers removed, a literal-backslash marker as "\", the
// visible part of a code-9 stretch kept, hidden stretches dropped.
std::string StripControlCodes(std::string_view text);

// Standard Base64 (RFC 4648 alphabet, "=" padding) on one line. "" for no bytes or a null
// pointer.
std::string Base64Encode(const unsigned char* bytes, int count);
// Percent-encoding for query values: ASCII letters and digits and "*.-_&=" stay, a space
// becomes "+", every other byte "%XX" in upper-case hexadecimal.
std::string UrlEncode(std::string_view text);
