#pragma once
// Rasterised glyphs of one face, size and style, with their edges, kept for reuse; and the
// layout of strings from them. Portable: the faces come in through font_face.h.
//
// Main thread only, like every font function of the kit.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/font/font_face.h"
#include "platform/font/glyph_coverage.h"

namespace kit {

// One character ready to draw. Positions are relative to the pen at the top of the line.
struct Glyph {
    int advance = 0;
    int left = 0;  // fill's top-left
    int top = 0;
    CoverageImage fill;
    // The fill grown by the edge size less the fill itself (empty without an edge); its
    // top-left is at (left - edgeSize, top - edgeSize).
    CoverageImage edge;
};

class GlyphCache {
public:
    // Opens a face that has the character in the cache's style; nullptr when there is none.
    using FallbackOpener = std::function<std::unique_ptr<FontFace>(char32_t)>;

    // Glyphs come from `primary` when it has the character, else from a face that `fallback`
    // opens for it, else they are the primary's missing-glyph shape. An edge of `edgeSize`
    // pixels (0 for none) is prepared with every glyph. The cache empties itself once it holds
    // more than `capacityBytes` of coverage.
    GlyphCache(std::unique_ptr<FontFace> primary, FallbackOpener fallback, int edgeSize,
               size_t capacityBytes = kDefaultCapacityBytes);

    static constexpr size_t kDefaultCapacityBytes = 8u << 20;

    // The glyph of a character (never null). Glyphs stay valid while held, also across an
    // emptying of the cache. Control characters are empty and do not advance.
    std::shared_ptr<const Glyph> Get(char32_t codePoint);

    int Baseline() const { return primary_->Baseline(); }
    int EdgeSize() const { return edgeSize_; }
    size_t GlyphCount() const { return glyphs_.size(); }
    // How many faces beyond the primary have been opened for missing characters.
    size_t FallbackFaceCount() const { return fallbacks_.size(); }

private:
    std::shared_ptr<const Glyph> Make(char32_t codePoint);
    FontFace* FaceFor(char32_t codePoint);

    std::unique_ptr<FontFace> primary_;
    FallbackOpener opener_;
    std::vector<std::unique_ptr<FontFace>> fallbacks_;
    int edgeSize_;
    size_t capacityBytes_;
    size_t bytes_ = 0;
    std::unordered_map<char32_t, std::shared_ptr<const Glyph>> glyphs_;
};

// The code points of a UTF-8 string; a malformed sequence gives one U+FFFD per bad byte.
std::vector<char32_t> DecodeCodePoints(std::string_view utf8);

// The advance of a whole string in pixels.
int StringAdvance(GlyphCache& cache, std::string_view utf8);

// A string laid out into coverage. Both images have the same size; the pen started at
// (originX, originY) within them (the string's top-left, as drawn). A string whose image
// would exceed 2^26 pixels gives empty images (its advance is still measured).
struct StringCoverage {
    CoverageImage fill;
    CoverageImage edge;  // empty when the font has no edge
    int originX = 0;
    int originY = 0;
    int advance = 0;
};
StringCoverage LayOutString(GlyphCache& cache, std::string_view utf8);

}  // namespace kit
