#pragma once
// The escape-code language of the game's texts and the internal markers that carry formatting
// inside the player once a text has been expanded (display/text_expand.h): the marker layout,
// the escape-code scanner and the conversions between marker forms, for every layer that reads,
// stores or shows texts.
//
// Marker layout. A marker is L + 1 bytes:
//   byte 0      0x01, the marker start (outside a marker a 0x01 always starts one)
//   byte 1      L: the bytes after the start byte, this length byte included (2 without arguments)
//   byte 2      the marker code (TextMarkerCode)
//   bytes 3..L  the arguments
// Argument encodings (every group byte is 14 or more, so it never reads as a marker start, a
// line feed or a carriage return):
//   three groups  v in 0..65535: (v >> 12) + 14, ((v >> 6) & 63) + 14, (v & 63) + 14
//   two groups    v in 0..10000: v / 64 + 14, v % 64 + 14 (the first byte may exceed 77)
//   one byte      the font slot as n + 14, the letter spacing as n + 120
//   closing byte  some markers end with a fixed 0x01 after their number, counted in L
// Every code is written with its own fixed length (TextMarkerLength); a reader steps over any
// marker by its length byte alone, through ReadTextMarker / TextMarkerStep, which never step
// backwards or past the end of the text: a length byte below 2 (read as a signed byte) or a
// marker that runs past the end is stepped over as one plain byte.
//
// Texts written by older versions (save data of body version below 125) carry markers without
// the length byte: 0x01, code, arguments; UpgradeTextMarkers converts them.
//
// Plain functions of their arguments; they never fail and report nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kTextMarkerStart = '\x01';

// Marker codes, with the escape code each one comes from and its arguments.
enum TextMarkerCode : uint8_t {
    kMarkerBackslash = 1,       // "\\" or a lone backslash: a literal backslash
    kMarkerColor = 2,           // \c[n]: three groups n (0..9999) + 0x01
    kMarkerFontSize = 3,        // \f[n]: two groups n (2..999) + 0x01
    kMarkerLineHeight = 4,      // \m[n]: two groups n (1..ScreenWidth) + 0x01
    kMarkerOutlineOn = 5,       // \E
    kMarkerOutlineOff = 6,      // \N
    kMarkerLetterSpacing = 7,   // \-[n]: one byte n + 120 (n in -100..100)
    kMarkerRuby = 9,            // \r[ : base text, comma, ruby text and "]" follow as plain text
    kMarkerInstantOff = 11,     // \<
    kMarkerSpeed = 12,          // \sp[n]: three groups n (1..60000; 65535 the default speed) + 0x01
    kMarkerPause = 14,          // \.
    kMarkerWaitKey = 15,        // \!
    kMarkerClose = 16,          // \^
    kMarkerFontSlot = 17,       // \font[n]: one byte n + 14, + 0x01 (below 14 slot 0, 18 and up slot 3)
    kMarkerLineSpacing = 18,    // \space[n]: two groups n + 1000 (0..2000)
    kMarkerAlignLeft = 19,      // <L>
    kMarkerAlignCenter = 20,    // <C>
    kMarkerAlignRight = 21,     // <R>
    kMarkerIcon = 22,           // \i[n]: three groups n (0..9999)
    kMarkerImage = 23,          // \img[ : file name, options and "]" follow as plain text
    kMarkerMoveX = 24,          // \mx[n]: two groups n + 5000 (0..10000) + 0x01
    kMarkerMoveY = 25,          // \my[n]: as \mx
    kMarkerAntialiasOn = 26,    // \A+
    kMarkerAntialiasOff = 27,   // \A-
    kMarkerPlaceX = 29,         // \ax[n]: two groups n + 5000 + 0x01
    kMarkerPlaceY = 30,         // \ay[n]: two groups n + 5000 + 0x01
    kMarkerIconNearest = 31,    // \iS[n]: three groups n (0..9999), nearest-neighbour sampling
    kMarkerInstantOn = 32,      // \>
    kMarkerOutlineColor = 33,   // \cE[n]: three groups n + 1 (0..10000; 0 is black)
    kMarkerImageNearest = 34,   // \imgS[ : as \img[, nearest-neighbour sampling
    kMarkerOutlineWidth = 35,   // \wE[n]: two groups n (1..5) + 0x01
    kMarkerShadowColor = 36,    // \cS[n]: three groups n + 1 (0..10000; 0 is black)
    kMarkerIconSize = 37,       // \isize[n]: three groups n (0..999)
    kMarkerBreakX = 38,         // \bx[n]: two groups n + 5000 + 0x01, pen x after a line break
    kMarkerFontSizeStep = 39,   // \f+[n]: two groups n + 5000 + 0x01
    kMarkerShadowOn = 40,       // \sh+
    kMarkerShadowOff = 41,      // \sh-
};

// The length byte L that a code is written with; 0 for the codes that are never written
// (0, 8, 10, 13, 28 and above 41).
int TextMarkerLength(uint8_t code);

// Argument encoders; values outside the encodable range are clamped into it (three groups
// 0..65535, two groups 0..10000).
void AppendThreeGroups(std::string& out, int value);
void AppendTwoGroups(std::string& out, int value);
// Argument decoders over the bytes after the code byte; missing bytes read as 0 (a damaged
// marker decodes to some number, never past its end).
int ReadThreeGroups(std::string_view args);
int ReadTwoGroups(std::string_view args);

// The whole marker for a code and its number as the expander writes it: the number is
// encoded as the code's arguments demand (the value given is the one stored, offsets such as
// + 5000 already applied); codes without arguments ignore it. Empty for a code never written.
std::string MakeTextMarker(uint8_t code, int storedValue = 0);

// One marker as found in a text.
struct TextMarker {
    uint8_t code = 0;
    std::string_view args;  // the bytes after the code byte, closing byte included
    size_t size = 0;        // L + 1: the bytes to step over
};

// The marker that starts at pos (text[pos] must be 0x01), or nothing when its length byte,
// read as a signed byte, is below 2 or the marker runs past the end of the text (or pos + 1
// is the end): the walker then takes the 0x01 as one plain byte.
std::optional<TextMarker> ReadTextMarker(std::string_view text, size_t pos);
// The bytes a walker steps at a 0x01 at pos: the marker's size, or 1 as above.
size_t TextMarkerStep(std::string_view text, size_t pos);

// The codes the scanner reports. 11..19 are \v1[ .. \v9[ (kCodeSpareVariable + K - 1).
enum TextCodeId : int {
    kCodeBackslash = 1,         // "\\"
    kCodeLoneBackslash = 2,     // a backslash before a character that starts no code, or at the end
    kCodeVariable = 10,         // \v[n]
    kCodeSpareVariable = 11,    // \v1[n] .. \v9[n] are 11 .. 19
    kCodeString = 20,           // \s[n]
    kCodeSelf = 30,             // \self[n]
    kCodeCommonSelf = 31,       // \cself[n]
    kCodeSystemValue = 40,      // \sys[n]
    kCodeSystemString = 41,     // \sysS[n]
    kCodeUserDb = 50,           // \udb[...]
    kCodeVariableDb = 51,       // \cdb[...]
    kCodeSystemDb = 52,         // \sdb[...]
    kCodeCarriageReturn = 100,  // a 0x0D byte
    kCodeColor = 101,
    kCodeFontSlot = 102,
    kCodeFontSize = 103,
    kCodeLineHeight = 104,
    kCodeOutlineOn = 105,
    kCodeOutlineOff = 106,
    kCodeLetterSpacing = 107,
    kCodeRuby = 108,
    kCodeInstantOn = 112,
    kCodeInstantOff = 113,
    kCodeSpeed = 114,
    kCodePause = 116,
    kCodeWaitKey = 117,
    kCodeClose = 120,
    kCodeLineSpacing = 122,
    kCodeAlignLeft = 123,
    kCodeAlignCenter = 124,
    kCodeAlignRight = 125,
    kCodeIcon = 126,
    kCodeImage = 127,
    kCodeMoveX = 130,
    kCodeMoveY = 131,
    kCodeAntialiasOn = 132,
    kCodeAntialiasOff = 133,
    kCodePlaceX = 135,
    kCodePlaceY = 136,
    kCodeIconNearest = 137,
    kCodeOutlineColor = 141,
    kCodeImageNearest = 142,
    kCodeOutlineWidth = 143,
    kCodeShadowColor = 144,
    kCodeIconSize = 145,
    kCodeBreakX = 146,
    kCodeFontSizeStep = 147,
    kCodeShadowOn = 148,
    kCodeShadowOff = 149,
    kCodePicture = 150,         // \pic[n]
};

// Whether a code is a value code (one that a value-only scan reports).
inline bool IsValueTextCode(int id) { return id >= kCodeVariable && id <= kCodeSystemDb; }

// Finds the escape codes of a text in one left-to-right pass and appends, in text order, the
// id of each and the byte position of its first character (the backslash, the "<" or the
// carriage return). With valueOnly only the value codes are reported; the others are stepped
// over the same way. Markers are stepped over whole. Codes are case-sensitive; a backslash
// before a letter that begins a known code without completing it ("\v0[", "\ab") is no code
// and stays an ordinary character. A recognised code's brackets are scanned on, so codes
// nested inside them are found as well.
void ScanTextCodes(std::string_view text, bool valueOnly, std::vector<int>& ids,
                   std::vector<size_t>& positions);

// Old-form markers (0x01, code, arguments) converted to the current form; the argument bytes
// stay. Callers: the save readers, for every text of a save whose body version is below 125.
std::string UpgradeTextMarkers(const std::string& text);

// Markers back to escape text, for file names, URLs and strings that must not carry markers:
// markers without arguments become their escape codes (the literal-backslash marker "\"),
// markers of length 5 (icons, pen moves, sizes, outline and shadow settings) are removed, and
// those of lengths 3, 4 and 6 (letter spacing, font slot, line spacing, colour, speed) stay as
// they are. A length-2 marker of a code without an escape code stays too.
std::string MarkersToEscapeText(const std::string& text);
// MarkersToEscapeText, then every line feed as the two characters "\n"; for one-line logs.
std::string MarkersToLogText(const std::string& text);
// Every literal-backslash marker turned back into a plain backslash; for logs and reports.
std::string RestoreBackslashes(const std::string& text);
