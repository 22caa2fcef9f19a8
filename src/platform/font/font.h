#pragma once
// The kit's fonts and string drawing.
//
// A font handle is one face at one pixel size, thickness, type and edge size. Face names are
// resolved in this order: the game's privately registered font files (AddFontResourceEx), the
// installed fonts by any of their family names (in every language the font names itself in),
// the installed Japanese face that stands in for a Windows face ("ＭＳ ゴシック" -> IPAGothic,
// "ＭＳ Ｐゴシック" and "Meiryo" -> IPAPGothic, "ＭＳ 明朝" -> IPAMincho, ...), and last the
// installed face nearest to the name. A character the face has no glyph for is drawn from an
// installed face that has one (the IPA faces first).
//
// Sizes are pixels of the em square: a full-width character of a Japanese face advances the
// font size, a half-width character of a fixed-pitch face half of it. A string's top line is
// at y; its baseline lies at the face's ascent below it. Widths and advances are whole pixels.
//
// Text is UTF-8; malformed bytes draw as U+FFFD; control characters draw nothing and do not
// advance. Colours are 0xRRGGBB (draw.h's GetColor). Drawing goes to the current draw screen
// through the renderer (draw_coverage.h): blend mode, brightness, draw area and mask apply.
//
// Handles are int, 1 or more, never reused; -1 means failure. Every call given 0, -1, a
// deleted handle or a value never handed out does nothing and returns -1 (0 for the checks).
//
// Main thread only.
#include <cstdint>
#include <string_view>

namespace kit {

// Font types, the only ones accepted. Bit 0 adds an edge; the types with another bit set are
// anti-aliased (256 levels of coverage), the others plain (every pixel fully drawn or not).
inline constexpr int kFontTypeNormal = 0;
inline constexpr int kFontTypeEdge = 1;
inline constexpr int kFontTypeAntialiasing = 2;
inline constexpr int kFontTypeAntialiasingEdge = 3;
inline constexpr int kFontTypeAntialiasing8x8 = 34;
inline constexpr int kFontTypeAntialiasingEdge8x8 = 35;

// Character sets of the Windows design. Every face here is read through Unicode, so the set a
// caller passes is accepted and changes nothing.
inline constexpr int kCharSetDefault = -1;
inline constexpr int kCharSetUtf8 = 7;

// The largest font size and edge size a handle can have.
inline constexpr int kMaxFontSize = 1024;
inline constexpr int kMaxFontEdgeSize = 32;

// A thickness from this value up draws bold (strokes emboldened; advances unchanged).
inline constexpr int kBoldThickness = 7;

// ---- Font handles ---------------------------------------------------------------------

// Creates a font. An empty face name takes the default face (ChangeFont); a negative size,
// thickness, type or edge size takes the default (SetFontSize, SetFontThickness,
// ChangeFontType, and an edge size of 1). The edge size is used by the edged types only.
// -1 when the size is 0 or above kMaxFontSize, the edge size above kMaxFontEdgeSize, the type
// not one of the font types above, or no face can be found or read at all.
int CreateFontToHandle(std::string_view faceName, int size, int thickness, int fontType = -1,
                       int charSet = kCharSetDefault, int edgeSize = -1);
// Deletes one font: 0, or -1 for an unknown handle.
int DeleteFontToHandle(int handle);
// Deletes every font handle. 0.
int InitFontToHandle();
// 1 when the handle is a live font, else 0.
int CheckFontHandleValid(int handle);
// 1 when the handle is a live font with its glyph cache ready to draw, else 0. A live font's
// cache is always ready here (it is made with the handle).
int GetFontHandleFlag(int handle);

// Draws a string with its top-left at (x, y). An edged font draws its edge in `edgeColour`
// around and under the fill; the edge reaches the edge size in pixels beyond the fill on every
// side, also left of x and above y. 0, or -1 for an unknown handle.
int DrawStringToHandle(int x, int y, std::string_view text, uint32_t colour, int handle,
                       uint32_t edgeColour = 0);
// The string scaled by scaleX, scaleY with its top-left at (x, y).
int DrawExtendStringToHandle(int x, int y, double scaleX, double scaleY, std::string_view text,
                             uint32_t colour, int handle, uint32_t edgeColour = 0);
// The string scaled by scaleX, scaleY and turned by `angle` (radians, clockwise on the screen)
// about its point (centreX, centreY) (unscaled pixels from its top-left), which is placed at
// (x, y). Scaled and turned strings are resampled before they are drawn: by nearest neighbour
// for whole-number scales without a turn (each pixel repeated), else bilinear.
int DrawRotaStringToHandle(double x, double y, double scaleX, double scaleY, double centreX, double centreY,
                           double angle, std::string_view text, uint32_t colour, int handle,
                           uint32_t edgeColour = 0);
// The advance of the string in pixels (the sum of its characters' advances; the edge adds
// nothing); -1 for an unknown handle.
int GetDrawStringWidthToHandle(std::string_view text, int handle);

// ---- The default font -------------------------------------------------------------------
// DrawString and its companions draw with a font made from the defaults below; it is made
// again after any of them changes. At start: "ＭＳ ゴシック", size 16, thickness 6, plain.

// The default face. 0 (the name is resolved when the font is made).
int ChangeFont(std::string_view faceName, int charSet = kCharSetDefault);
// The default type: 0, or -1 (nothing changes) for a value that is not a font type.
int ChangeFontType(int fontType);
// The default size: 0, or -1 (nothing changes) for a size below 1 or above kMaxFontSize.
int SetFontSize(int size);
// The default size in pixels.
int GetFontSize();
// The default thickness: 0, or -1 (nothing changes) for a negative thickness.
int SetFontThickness(int thickness);
// A font-creation setting of the Windows design's kit that its glyph caching used; glyph
// caching here needs no setting, so the call changes nothing. 0.
int SetFontCreateDefault170();

// DrawStringToHandle, GetDrawStringWidthToHandle and printf-style drawing with the default
// font. -1 when the default font cannot be made.
int DrawString(int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour = 0);
int DrawFormatString(int x, int y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int GetDrawStringWidth(std::string_view text);

// ---- Faces --------------------------------------------------------------------------------

// Whether a face of that name can be had: a privately registered font, an installed font by
// any of its family names, or a Windows face that an installed face stands in for.
bool CheckFontName(std::string_view faceName, int charSet = kCharSetDefault);

// Registers a font file (.ttf, .ttc, .otf; .fnt as far as FreeType reads it) for this player
// alone, read whole through the kit's file functions (so an archive can serve it). Returns the
// number of faces it added; 0 when the file cannot be read or is no font (nothing is
// registered then). Registering the same path again adds nothing and returns its face count.
// Fonts already made from a file keep working after it is removed.
int AddFontResourceEx(std::string_view path);
// Removes a file registered under the same path; false when there is none.
bool RemoveFontResourceEx(std::string_view path);

// ---- Characters ---------------------------------------------------------------------------

// The byte length of the character at the start of `text` in code page `codePage`; only
// UTF-8 (65001) is read here. A malformed UTF-8 sequence counts 1 byte. 0 for empty text;
// -1 for any other code page.
inline constexpr int kCodePageUtf8 = 65001;
int GetCharBytes(int codePage, std::string_view text);

}  // namespace kit
