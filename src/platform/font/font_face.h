#pragma once
// One font face opened at one pixel size: the rasteriser behind the kit's font handles. The
// implementation is FreeType's (font_face_ft.cpp); nothing here exposes it.
//
// Main thread only, like every font function of the kit.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/font/glyph_coverage.h"

namespace kit {

// Where a face comes from: an installed font file, or the bytes of a privately registered one
// (read through the kit's file functions, so they may come from an archive).
struct FaceSource {
    std::string path;                                   // installed file; empty for private bytes
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // private font file; null for installed
    int index = 0;                                      // face within a collection (.ttc)
    std::string key;                                    // identity for caches, unique per face
};

// How glyphs are rasterised.
struct FaceStyle {
    int sizePx = 16;           // the em square in pixels: a full-width character advances this
    bool antialiased = false;  // 256 coverage levels; otherwise 0 or 255 only
    bool bold = false;         // emboldened strokes; advances stay as they are
};

// One rasterised glyph. Its bitmap's top-left lies at (pen + left, baseline - top).
struct GlyphImage {
    int advance = 0;  // whole pixels
    int left = 0;
    int top = 0;
    CoverageImage coverage;
};

class FontFace {
public:
    virtual ~FontFace() = default;
    // Whether the face has a glyph of its own for the character.
    virtual bool HasGlyph(char32_t codePoint) const = 0;
    // The character's glyph; the face's missing-glyph shape when it has none. nullopt when the
    // glyph cannot be rasterised (a damaged outline).
    virtual std::optional<GlyphImage> Render(char32_t codePoint) = 0;
    // Pixels from the top of a line to its baseline: the face's ascent, scaled so that ascent
    // and descent together span the em square.
    virtual int Baseline() const = 0;
    virtual const FaceSource& Source() const = 0;
};

// Opens a face; nullptr when the file is missing, damaged or not a font FreeType reads.
std::unique_ptr<FontFace> OpenFontFace(const FaceSource& source, const FaceStyle& style);

// The family names of every face in a font file held in memory, one list per face index
// (each holding the names in every language the file gives, UTF-8). nullopt when the bytes are
// no font that FreeType reads, or hold no face at all.
std::optional<std::vector<std::vector<std::string>>> ReadFamilyNames(std::span<const uint8_t> bytes);

}  // namespace kit
