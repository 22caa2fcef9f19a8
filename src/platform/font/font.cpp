#include "platform/font/font.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/draw_coverage.h"
#include "platform/files/file_read.h"
#include "platform/font/font_face.h"
#include "platform/font/font_match.h"
#include "platform/font/font_names.h"
#include "platform/font/glyph_cache.h"
#include "platform/render/graph.h"
#include "platform/system/handle_table.h"
#include "platform/text/unicode.h"
#include "platform/render/window.h"

namespace kit {
namespace {

// Edge width used when CreateFontToHandle gets a negative edge size, and the edge width of the
// default font.
constexpr int kDefaultEdgeSize = 1;

// Fonts of the same face, size and style share one glyph cache.
struct CacheKey {
    // The FaceSource key, so that a registered face is known by its id and face index rather than
    // by its path.
    std::string face;
    int size = 0;
    bool antialiased = false;
    bool bold = false;
    int edge = 0;
    auto operator<=>(const CacheKey&) const = default;
};

// The value behind a handle; holding the shared cache keeps it alive in the cache map until the
// last such handle is removed.
struct Font {
    std::shared_ptr<GlyphCache> cache;
};

struct PrivateFont {
    std::string path;  // as registered; removal names the same path
    // FindPrivateFace hands this same shared buffer to every FaceSource it returns.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::vector<std::vector<std::string>> familyNames;  // per face index
    // Taken from a counter that only grows, so a file that is removed and then added again gets
    // new cache keys and never reuses a cache made from the old entry.
    uint64_t id = 0;
};

struct FontState {
    HandleTable<Font> fonts;
    // Weak, so that a cache dies with the last font using it; expired entries are swept out in
    // CacheFor.
    std::map<CacheKey, std::weak_ptr<GlyphCache>> caches;
    std::vector<PrivateFont> privateFonts;
    uint64_t nextPrivateId = 1;

    std::string defaultFace = "ＭＳ ゴシック";
    int defaultSize = 16;
    int defaultThickness = 6;
    int defaultType = kFontTypeNormal;
    // -1 means no default font exists yet; DefaultCache also rebuilds it when its handle no longer
    // resolves.
    int defaultFont = -1;  // made from the defaults when first needed
};

FontState& State() {
    static FontState state;
    return state;
}

bool IsFontType(int type) {
    switch (type) {
    case kFontTypeNormal:
    case kFontTypeEdge:
    case kFontTypeAntialiasing:
    case kFontTypeAntialiasingEdge:
    case kFontTypeAntialiasing8x8:
    case kFontTypeAntialiasingEdge8x8:
        return true;
    default:
        return false;
    }
}

// The first registered file, and within it the first face index, with a matching family name wins;
// font id 2 at face index 1 gives the key "private:2#1".
std::optional<FaceSource> FindPrivateFace(std::string_view name) {
    for (const PrivateFont& font : State().privateFonts) {
        for (size_t i = 0; i < font.familyNames.size(); ++i) {
            for (const std::string& family : font.familyNames[i]) {
                if (!SameFaceName(family, name)) continue;
                FaceSource source;
                source.bytes = font.bytes;
                source.index = static_cast<int>(i);
                source.key = "private:" + std::to_string(font.id) + "#" + std::to_string(i);
                return source;
            }
        }
    }
    return std::nullopt;
}

// The face for a name that CheckFontName accepts; nullopt when the name is not known.
std::optional<FaceSource> FindNamedFace(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (auto face = FindPrivateFace(name)) return face;
    if (auto face = FindInstalledFace(name)) return face;
    if (auto standIn = StandInFace(name)) return FindInstalledFace(*standIn);
    return std::nullopt;
}

// The face a font of that name is made with: the named face, else the nearest installed one.
std::optional<FaceSource> ResolveFace(std::string_view name) {
    if (auto face = FindNamedFace(name)) return face;
    // When no face is found by name, the font is still made with the closest installed face, so
    // CreateFontToHandle can succeed for a name CheckFontName rejects.
    if (auto standIn = StandInFace(name)) return MatchInstalledFace(*standIn, true);
    return MatchInstalledFace(name, false);
}

std::shared_ptr<GlyphCache> CacheFor(const FaceSource& source, const FaceStyle& style, int edge) {
    FontState& s = State();
    const CacheKey key{source.key, style.sizePx, style.antialiased, style.bold, edge};
    if (auto it = s.caches.find(key); it != s.caches.end()) {
        if (auto cache = it->second.lock()) return cache;
    }
    std::unique_ptr<FontFace> primary = OpenFontFace(source, style);
    if (!primary) return nullptr;
    // Copies the style, so faces opened later for characters the primary face lacks are the same
    // size and weight.
    auto opener = [style](char32_t c) -> std::unique_ptr<FontFace> {
        const std::optional<FaceSource> face = FindFaceWithCharacter(c);
        return face ? OpenFontFace(*face, style) : nullptr;
    };
    auto cache = std::make_shared<GlyphCache>(std::move(primary), std::move(opener), edge);
    // Dead entries are dropped here, before the new one is stored, so the map holds no more than
    // the live caches plus those that expired since the last new cache.
    std::erase_if(s.caches, [](const auto& entry) { return entry.second.expired(); });
    s.caches[key] = cache;
    return cache;
}

GlyphCache* FindCache(int handle) {
    Font* font = State().fonts.Find(handle);
    return font != nullptr ? font->cache.get() : nullptr;
}

GlyphCache* DefaultCache() {
    FontState& s = State();
    if (GlyphCache* cache = FindCache(s.defaultFont)) return cache;
    // When creation fails the handle is -1 and the next call tries again.
    s.defaultFont = CreateFontToHandle(s.defaultFace, s.defaultSize, s.defaultThickness, s.defaultType,
                                       kCharSetDefault, kDefaultEdgeSize);
    return FindCache(s.defaultFont);
}

void DropDefaultFont() {
    FontState& s = State();
    // Also runs when no default font exists; the -1 result is ignored.
    DeleteFontToHandle(s.defaultFont);
    s.defaultFont = -1;
}

// Keeps far-off pen positions inside int; the renderer skips them anyway.
int ClampPosition(int64_t v) {
    // The bound is 2^30, 1073741824, so pen sums computed in 64 bits never wrap when cast back to
    // int.
    return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

// `keep`: what holds the image for as long as the renderer may still read it (null: the
// renderer copies it).
void Draw(int x, int y, const CoverageImage& image, uint32_t rgb,
          std::shared_ptr<const void> keep = nullptr) {
    if (image.Empty()) return;
    DrawCoverage(x, y, image.pixels.data(), image.width, image.height, image.width, rgb,
                 std::move(keep));
}

int DrawWithCache(GlyphCache& cache, int x, int y, std::string_view text, uint32_t colour,
                  uint32_t edgeColour) {
    // All glyphs are fetched first because both passes walk the same list.
    std::vector<std::shared_ptr<const Glyph>> glyphs;
    const std::vector<char32_t> codePoints = DecodeCodePoints(text);
    glyphs.reserve(codePoints.size());
    for (char32_t c : codePoints) glyphs.push_back(cache.Get(c));
    // Every edge before any fill, so that no character's edge covers its neighbour's fill.
    const int edge = cache.EdgeSize();
    // With no edge the loop starts at pass 1 and draws fills only. With edge 1, x 10, left 0 and
    // advance 8, the first edge goes at x 9, its fill at 10, and the next character's pen is 18.
    for (int pass = edge > 0 ? 0 : 1; pass < 2; ++pass) {
        int64_t pen = x;
        for (const auto& g : glyphs) {
            if (pass == 0) {
                Draw(ClampPosition(pen + g->left - edge), ClampPosition(int64_t{y} + g->top - edge),
                     g->edge, edgeColour, g);
            } else {
                Draw(ClampPosition(pen + g->left), ClampPosition(int64_t{y} + g->top), g->fill, colour,
                     g);
            }
            pen += g->advance;
        }
    }
    // Always 0; the result exists only for the callers that return it.
    return 0;
}

// The current draw screen's rectangle: nothing beyond it is ever drawn.
Rect DrawScreenRect() {
    int width = 0, height = 0;
    // A nonzero result means the draw screen's size is not known, and the screen mode's size is
    // used instead.
    if (GetGraphSize(GetDrawScreen(), &width, &height) != 0) {
        const ScreenSize size = GetGraphModeSize();
        width = size.width;
        height = size.height;
    }
    return Rect{0, 0, width, height};
}

// NaN and infinities are not whole, so they always lead to interpolation.
bool IsWhole(double v) { return std::isfinite(v) && v == std::floor(v); }

// Draws a laid-out string through a map from its own pixels to the screen. Whole-number
// scales without a turn repeat each pixel (the text magnified twice keeps its crisp pixels);
// anything else is interpolated.
void DrawTransformed(const StringCoverage& laid, const CoverageTransform& map, uint32_t colour,
                     uint32_t edgeColour) {
    const Rect clip = DrawScreenRect();
    // Scale 2 by 3 with no turn repeats pixels; scale 1.5, or any turn, interpolates.
    const bool bilinear = !(map.xy == 0 && map.yx == 0 && IsWhole(map.xx) && IsWhole(map.yy));
    if (!laid.edge.Empty()) {
        const PlacedCoverage edge = TransformCoverage(laid.edge, map, clip, bilinear);
        // The edge image is drawn before the fill, as in DrawWithCache.
        Draw(edge.left, edge.top, edge.image, edgeColour);
    }
    const PlacedCoverage fill = TransformCoverage(laid.fill, map, clip, bilinear);
    Draw(fill.left, fill.top, fill.image, colour);
}

}  // namespace

int CreateFontToHandle(std::string_view faceName, int size, int thickness, int fontType, int charSet,
                       int edgeSize) {
    (void)charSet;
    FontState& s = State();
    // A negative size, thickness, type or edge takes the current default; zero size and values
    // past the maxima give -1.
    if (size < 0) size = s.defaultSize;
    if (thickness < 0) thickness = s.defaultThickness;
    if (fontType < 0) fontType = s.defaultType;
    if (edgeSize < 0) edgeSize = kDefaultEdgeSize;
    if (size == 0 || size > kMaxFontSize || edgeSize > kMaxFontEdgeSize || !IsFontType(fontType)) return -1;

    const std::optional<FaceSource> source = ResolveFace(faceName.empty() ? s.defaultFace : faceName);
    if (!source) return -1;
    FaceStyle style;
    style.sizePx = size;
    // Any type bit other than the edge bit marks an antialiased type.
    style.antialiased = (fontType & ~kFontTypeEdge) != 0;
    style.bold = thickness >= kBoldThickness;
    // The edge width applies only to edge types; other types get 0, and so share a cache with the
    // same font made with any other edge size.
    const int edge = (fontType & kFontTypeEdge) != 0 ? edgeSize : 0;
    std::shared_ptr<GlyphCache> cache = CacheFor(*source, style, edge);
    if (!cache) return -1;
    return s.fonts.Add(Font{std::move(cache)});
}

int DeleteFontToHandle(int handle) { return State().fonts.Remove(handle) ? 0 : -1; }

int InitFontToHandle() {
    FontState& s = State();
    // Only handles are removed; their caches expire and are swept by the next CacheFor.
    s.fonts.RemoveIf([](const Font&) { return true; });
    s.defaultFont = -1;
    return 0;
}

int CheckFontHandleValid(int handle) { return FindCache(handle) != nullptr ? 1 : 0; }

int GetFontHandleFlag(int handle) { return FindCache(handle) != nullptr ? 1 : 0; }

int DrawStringToHandle(int x, int y, std::string_view text, uint32_t colour, int handle,
                       uint32_t edgeColour) {
    GlyphCache* cache = FindCache(handle);
    if (cache == nullptr) return -1;
    return DrawWithCache(*cache, x, y, text, colour, edgeColour);
}

int DrawExtendStringToHandle(int x, int y, double scaleX, double scaleY, std::string_view text,
                             uint32_t colour, int handle, uint32_t edgeColour) {
    GlyphCache* cache = FindCache(handle);
    if (cache == nullptr) return -1;
    // A scale of exactly 1 on both axes takes the glyph-by-glyph path, so the pixels match
    // DrawStringToHandle.
    if (scaleX == 1.0 && scaleY == 1.0) return DrawWithCache(*cache, x, y, text, colour, edgeColour);
    const StringCoverage laid = LayOutString(*cache, text);
    CoverageTransform map;
    map.xx = scaleX;
    map.yy = scaleY;
    // Puts the layout's origin at (x, y): with originX 2, scale 2 and x 100, tx is 96, so image
    // column 2 lands on 100.
    map.tx = x - scaleX * laid.originX;
    map.ty = y - scaleY * laid.originY;
    DrawTransformed(laid, map, colour, edgeColour);
    return 0;
}

int DrawRotaStringToHandle(double x, double y, double scaleX, double scaleY, double centreX, double centreY,
                           double angle, std::string_view text, uint32_t colour, int handle,
                           uint32_t edgeColour) {
    GlyphCache* cache = FindCache(handle);
    if (cache == nullptr) return -1;
    const StringCoverage laid = LayOutString(*cache, text);
    // Image pixel (u, v) is the string's point (u - originX, v - originY); that point less the
    // centre is scaled, turned, and placed relative to (x, y).
    const double c = std::cos(angle), s = std::sin(angle);
    const double u0 = laid.originX + centreX, v0 = laid.originY + centreY;
    CoverageTransform map;
    map.xx = c * scaleX;
    map.xy = -s * scaleY;
    map.yx = s * scaleX;
    map.yy = c * scaleY;
    // The translation makes image pixel (u0, v0) land on (x, y): with angle 0 and scale 1, tx is x
    // - u0.
    map.tx = x - map.xx * u0 - map.xy * v0;
    map.ty = y - map.yx * u0 - map.yy * v0;
    DrawTransformed(laid, map, colour, edgeColour);
    return 0;
}

int GetDrawStringWidthToHandle(std::string_view text, int handle) {
    GlyphCache* cache = FindCache(handle);
    return cache != nullptr ? StringAdvance(*cache, text) : -1;
}

int ChangeFont(std::string_view faceName, int charSet) {
    (void)charSet;
    State().defaultFace = std::string(faceName);
    DropDefaultFont();
    return 0;
}

int ChangeFontType(int fontType) {
    if (!IsFontType(fontType)) return -1;
    // Setting the same type keeps the existing default font instead of rebuilding it.
    if (State().defaultType == fontType) return 0;  // the font made stays good
    State().defaultType = fontType;
    DropDefaultFont();
    return 0;
}

int SetFontSize(int size) {
    // Unlike CreateFontToHandle, this refuses negative sizes rather than reading them as the
    // default.
    if (size < 1 || size > kMaxFontSize) return -1;
    State().defaultSize = size;
    DropDefaultFont();
    return 0;
}

int GetFontSize() { return State().defaultSize; }

int SetFontThickness(int thickness) {
    if (thickness < 0) return -1;
    State().defaultThickness = thickness;
    DropDefaultFont();
    return 0;
}

// Always 0.
int SetFontCreateDefault170() { return 0; }

int DrawString(int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour) {
    GlyphCache* cache = DefaultCache();
    return cache != nullptr ? DrawWithCache(*cache, x, y, text, colour, edgeColour) : -1;
}

int DrawFormatString(int x, int y, uint32_t colour, const char* format, ...) {
    if (format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up its list, so the length is measured on a copy and `args` stays
    // fresh for the real formatting.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // One extra byte for the terminating NUL that vsnprintf writes, cut off again right after.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    // Both lists are ended before this early return; a zero length draws an empty string.
    if (length < 0) return -1;
    return DrawString(x, y, text, colour);
}

int GetDrawStringWidth(std::string_view text) {
    GlyphCache* cache = DefaultCache();
    return cache != nullptr ? StringAdvance(*cache, text) : -1;
}

bool CheckFontName(std::string_view faceName, int charSet) {
    (void)charSet;
    return FindNamedFace(faceName).has_value();
}

int AddFontResourceEx(std::string_view path) {
    FontState& s = State();
    for (const PrivateFont& font : s.privateFonts) {
        // A path already registered returns its face count again without reading the file.
        if (font.path == path) return static_cast<int>(font.familyNames.size());
    }
    const int handle = FileRead_open(path);
    if (handle == -1) return 0;
    const int64_t size = FileRead_size_handle(handle);
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(std::max<int64_t>(size, 0)));
    int64_t got = 0;
    while (got < size) {
        const int64_t n = FileRead_read(bytes->data() + got, size - got, handle);
        if (n <= 0) break;
        got += n;
    }
    FileRead_close(handle);
    // An empty file, or a short read, registers nothing and gives 0.
    if (size <= 0 || got != size) return 0;

    std::optional<std::vector<std::vector<std::string>>> names = ReadFamilyNames(*bytes);
    if (!names) return 0;
    PrivateFont font;
    font.path = std::string(path);
    font.bytes = std::move(bytes);
    font.familyNames = std::move(*names);
    font.id = s.nextPrivateId++;
    s.privateFonts.push_back(std::move(font));
    // The result is the number of faces in the file, as ReadFamilyNames found them.
    return static_cast<int>(s.privateFonts.back().familyNames.size());
}

bool RemoveFontResourceEx(std::string_view path) {
    // Only the list entry goes: later lookups stop finding its faces, while fonts already made
    // keep their caches.
    return std::erase_if(State().privateFonts, [&](const PrivateFont& f) { return f.path == path; }) != 0;
}

int GetCharBytes(int codePage, std::string_view text) {
    // Only UTF-8 is handled; every other code page gives -1.
    if (codePage != kCodePageUtf8) return -1;
    if (text.empty()) return 0;
    size_t pos = 0;
    DecodeUtf8At(text, pos);
    // The byte length of the first character: the position DecodeUtf8At has moved to after
    // decoding one character from 0.
    return static_cast<int>(pos);
}

}  // namespace kit
