/*
 * Rasterises characters on demand, keeps them in a map keyed by code point, and composes strings
 * from them. Get looks in the map first; on a miss, Make picks a face through FaceFor (the
 * primary, then faces already opened, then the opener), renders the character, and builds the edge
 * by dilating the fill and removing the fill from it. Cached glyphs are shared pointers, so when
 * the map is emptied for capacity, glyphs still held elsewhere stay alive. LayOutString makes two
 * passes: the first records each drawn glyph's pen position and the union of their boxes, and the
 * second allocates images of that union and merges the glyphs in by per-pixel maximum.
 */
#include "platform/font/glyph_cache.h"

#include <algorithm>
#include <climits>

#include "platform/text/unicode.h"

namespace kit {
namespace {

// Covers the C0 controls and DEL through the C1 range; Make returns an empty glyph for these, so
// they draw nothing and advance 0.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// 64 MB of coverage per image.
constexpr int64_t kMaxLayoutPixels = int64_t{1} << 26;

// The cost charged against the capacity is the coverage bytes plus the struct itself, so even an
// empty glyph adds sizeof(Glyph).
size_t BytesOf(const Glyph& g) { return g.fill.pixels.size() + g.edge.pixels.size() + sizeof(Glyph); }

}  // namespace

GlyphCache::GlyphCache(std::unique_ptr<FontFace> primary, FallbackOpener fallback, int edgeSize,
                       size_t capacityBytes)
    : primary_(std::move(primary)),
      opener_(std::move(fallback)),
      edgeSize_(std::max(0, edgeSize)),
      capacityBytes_(capacityBytes) {}

std::shared_ptr<const Glyph> GlyphCache::Get(char32_t codePoint) {
    if (const auto it = glyphs_.find(codePoint); it != glyphs_.end()) return it->second;
    std::shared_ptr<const Glyph> glyph = Make(codePoint);
    const size_t size = BytesOf(*glyph);
    // Eviction is all at once: if adding this glyph would pass the capacity, the whole map is
    // dropped and this glyph becomes its first entry. A glyph larger than the capacity on its own
    // is still stored.
    if (bytes_ + size > capacityBytes_) {
        glyphs_.clear();
        bytes_ = 0;
    }
    glyphs_.emplace(codePoint, glyph);
    bytes_ += size;
    return glyph;
}

FontFace* GlyphCache::FaceFor(char32_t codePoint) {
    // The primary wins whenever it has the character; fallbacks are tried in the order they were
    // opened.
    if (primary_->HasGlyph(codePoint)) return primary_.get();
    for (const auto& face : fallbacks_) {
        if (face->HasGlyph(codePoint)) return face.get();
    }
    if (opener_) {
        std::unique_ptr<FontFace> opened = opener_(codePoint);
        if (opened && opened->HasGlyph(codePoint)) {
            const std::string& key = opened->Source().key;
            // A face from the opener is kept only if its Source key differs from the primary's and
            // from every kept fallback's. A duplicate is destroyed at the end of this block and
            // the primary is used instead.
            const bool known = key == primary_->Source().key ||
                               std::any_of(fallbacks_.begin(), fallbacks_.end(),
                                           [&](const auto& f) { return f->Source().key == key; });
            if (!known) {
                fallbacks_.push_back(std::move(opened));
                return fallbacks_.back().get();
            }
        }
    }
    return primary_.get();  // its missing-glyph shape
}

std::shared_ptr<const Glyph> GlyphCache::Make(char32_t codePoint) {
    auto glyph = std::make_shared<Glyph>();
    if (IsControl(codePoint)) return glyph;
    std::optional<GlyphImage> image = FaceFor(codePoint)->Render(codePoint);
    if (!image) return glyph;  // an outline that cannot be rasterised draws nothing
    glyph->advance = image->advance;
    glyph->left = image->left;
    // The image's top is subtracted from the primary's baseline to give an offset from the line
    // top; for example, baseline 20 and image top 15 put the fill's top row 5 pixels below the
    // line top.
    glyph->top = Baseline() - image->top;
    glyph->fill = std::move(image->coverage);
    if (edgeSize_ > 0 && !glyph->fill.Empty()) {
        // Dilation puts the fill at (edgeSize, edgeSize) inside the edge image, so RemoveCoverage
        // gets that same offset to subtract the fill where it actually lies.
        glyph->edge = DilateCoverage(glyph->fill, edgeSize_);
        RemoveCoverage(glyph->edge, glyph->fill, edgeSize_, edgeSize_);
    }
    return glyph;
}

std::vector<char32_t> DecodeCodePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    // The loop depends on DecodeUtf8At moving pos forward on failure as well as on success; each
    // failure becomes U+FFFD.
    for (size_t pos = 0; pos < utf8.size();) out.push_back(DecodeUtf8At(utf8, pos).value_or(U'\uFFFD'));
    return out;
}

int StringAdvance(GlyphCache& cache, std::string_view utf8) {
    int64_t width = 0;
    for (char32_t c : DecodeCodePoints(utf8)) width += cache.Get(c)->advance;
    // The sum is taken in 64 bits and clamped, so a very long string cannot overflow int.
    return static_cast<int>(std::clamp<int64_t>(width, INT_MIN, INT_MAX));
}

StringCoverage LayOutString(GlyphCache& cache, std::string_view utf8) {
    struct Placed {
        std::shared_ptr<const Glyph> glyph;
        int64_t penX;
    };
    std::vector<Placed> placed;
    const int edge = cache.EdgeSize();
    int64_t pen = 0;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (char32_t c : DecodeCodePoints(utf8)) {
        std::shared_ptr<const Glyph> g = cache.Get(c);
        if (!g->fill.Empty()) {
            // The box grows by the edge size only for glyphs that carry an edge, because their
            // edge image reaches edgeSize beyond the fill on every side.
            const int grow = g->edge.Empty() ? 0 : edge;
            minX = std::min<int64_t>(minX, pen + g->left - grow);
            minY = std::min<int64_t>(minY, g->top - grow);
            maxX = std::max<int64_t>(maxX, pen + g->left + g->fill.width + grow);
            maxY = std::max<int64_t>(maxY, g->top + g->fill.height + grow);
            // Only glyphs with fill are placed and set the bounds; empty ones, such as spaces and
            // controls, still move the pen.
            placed.push_back({g, pen});
        }
        pen += g->advance;
    }
    StringCoverage out;
    out.advance = static_cast<int>(std::clamp<int64_t>(pen, INT_MIN, INT_MAX));
    // A string too large for one image lays out nothing rather than exhaust memory.
    if (placed.empty() || (maxX - minX) * (maxY - minY) > kMaxLayoutPixels) return out;
    // Both sizes are positive because at least one placed glyph set the bounds. Since the product
    // is at most 2^26 and each side is at least 1, each side fits in an int.
    const int width = static_cast<int>(maxX - minX), height = static_cast<int>(maxY - minY);
    // The origin is where pen position 0 at the line top lands; for example, a lone glyph with
    // left -2 and no edge gives minX -2 and originX 2.
    out.originX = static_cast<int>(-minX);
    out.originY = static_cast<int>(-minY);
    out.fill = CoverageImage(width, height);
    bool anyEdge = false;
    for (const Placed& p : placed) {
        const int x = static_cast<int>(p.penX + p.glyph->left - minX);
        const int y = static_cast<int>(p.glyph->top - minY);
        MaxCoverage(out.fill, p.glyph->fill, x, y);
        if (!p.glyph->edge.Empty()) {
            // The edge image is allocated only once some glyph has an edge, so out.edge stays
            // empty otherwise.
            if (!anyEdge) out.edge = CoverageImage(width, height);
            anyEdge = true;
            MaxCoverage(out.edge, p.glyph->edge, x - edge, y - edge);
        }
    }
    // A neighbour's edge may reach into a glyph's fill; the fill stays on top.
    if (anyEdge && placed.size() > 1) RemoveCoverage(out.edge, out.fill, 0, 0);
    return out;
}

}  // namespace kit
