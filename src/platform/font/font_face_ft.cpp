// FontFace over FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SFNT_NAMES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cmath>

#include "platform/font/font_face.h"
#include "platform/text/unicode.h"

namespace kit {
namespace {

// One library for the whole program. It is never freed: faces held by static objects may
// outlive any static owner of it, and FT_Done_Face after FT_Done_FreeType would touch freed
// memory.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

FT_Face NewFace(const FaceSource& source, FT_Long index) {
    FT_Library library = Library();
    if (library == nullptr) return nullptr;
    FT_Face face = nullptr;
    FT_Error error;
    if (source.bytes) {
        error = FT_New_Memory_Face(library, source.bytes->data(),
                                   static_cast<FT_Long>(source.bytes->size()), index, &face);
    } else {
        error = FT_New_Face(library, source.path.c_str(), index, &face);
    }
    return error == 0 ? face : nullptr;
}

// Row y (0 at the top) of a FreeType bitmap, whichever way its rows run in memory.
const unsigned char* BitmapRow(const FT_Bitmap& bitmap, unsigned y) {
    if (bitmap.pitch >= 0) return bitmap.buffer + static_cast<size_t>(y) * bitmap.pitch;
    return bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - y) * static_cast<size_t>(-bitmap.pitch);
}

// Converts a rendered bitmap into coverage; false for a pixel mode that cannot be read.
bool ToCoverage(const FT_Bitmap& bitmap, CoverageImage& out) {
    out = CoverageImage(static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows));
    if (out.Empty()) return true;
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            const unsigned char* row = BitmapRow(bitmap, y);
            for (unsigned x = 0; x < bitmap.width; ++x) {
                out.At(static_cast<int>(x), static_cast<int>(y)) =
                    (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
        }
        return true;
    case FT_PIXEL_MODE_GRAY: {
        const int top = std::max(1, bitmap.num_grays - 1);
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            const unsigned char* row = BitmapRow(bitmap, y);
            for (unsigned x = 0; x < bitmap.width; ++x) {
                out.At(static_cast<int>(x), static_cast<int>(y)) =
                    static_cast<uint8_t>(std::min(255, row[x] * 255 / top));
            }
        }
        return true;
    }
    case FT_PIXEL_MODE_BGRA:  // colour glyphs: their alpha is the coverage
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            const unsigned char* row = BitmapRow(bitmap, y);
            for (unsigned x = 0; x < bitmap.width; ++x) {
                out.At(static_cast<int>(x), static_cast<int>(y)) = row[x * 4 + 3];
            }
        }
        return true;
    default: {
        FT_Bitmap gray;
        FT_Bitmap_Init(&gray);
        bool ok = FT_Bitmap_Convert(Library(), &bitmap, &gray, 1) == 0 &&
                  gray.pixel_mode == FT_PIXEL_MODE_GRAY && ToCoverage(gray, out);
        FT_Bitmap_Done(Library(), &gray);
        return ok;
    }
    }
}

class FreeTypeFace final : public FontFace {
public:
    FreeTypeFace(FaceSource source, FT_Face face, const FaceStyle& style)
        : source_(std::move(source)), face_(face), style_(style) {
        if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0 && face_->num_charmaps > 0) {
            FT_Set_Charmap(face_, face_->charmaps[0]);
        }
    }
    ~FreeTypeFace() override { FT_Done_Face(face_); }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    // False when no size of the face can be set.
    bool SetSize() {
        const int size = std::max(1, style_.sizePx);
        if (FT_IS_SCALABLE(face_)) {
            if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) != 0) return false;
            const double ascent = face_->ascender;
            const double descent = -static_cast<double>(face_->descender);
            baseline_ = ascent > 0 && descent >= 0
                            ? static_cast<int>(std::lround(size * ascent / (ascent + descent)))
                            : static_cast<int>(std::lround(size * 0.88));
            return true;
        }
        // A bitmap-only face (a Windows .fnt): the strike nearest to the asked size.
        if (face_->num_fixed_sizes <= 0) return false;
        int best = 0;
        for (int i = 1; i < face_->num_fixed_sizes; ++i) {
            if (std::abs(face_->available_sizes[i].height - size) <
                std::abs(face_->available_sizes[best].height - size)) {
                best = i;
            }
        }
        if (FT_Select_Size(face_, best) != 0) return false;
        baseline_ = static_cast<int>((face_->size->metrics.ascender + 32) >> 6);
        return true;
    }

    bool HasGlyph(char32_t codePoint) const override { return FT_Get_Char_Index(face_, codePoint) != 0; }

    std::optional<GlyphImage> Render(char32_t codePoint) override {
        const FT_UInt index = FT_Get_Char_Index(face_, codePoint);
        FT_Int32 flags = style_.antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
        // Anti-aliased text is drawn from the outlines; the one-bit bitmaps that some faces
        // embed for small sizes serve the plain types.
        if (style_.antialiased && FT_IS_SCALABLE(face_)) flags |= FT_LOAD_NO_BITMAP;
        if (FT_Load_Glyph(face_, index, flags) != 0) return std::nullopt;
        FT_GlyphSlot slot = face_->glyph;
        GlyphImage glyph;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (style_.bold) FT_GlyphSlot_Embolden(slot);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(slot, style_.antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
            return std::nullopt;
        }
        if (!ToCoverage(slot->bitmap, glyph.coverage)) return std::nullopt;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        return glyph;
    }

    int Baseline() const override { return baseline_; }
    const FaceSource& Source() const override { return source_; }

private:
    FaceSource source_;  // keeps private font bytes alive as long as the face
    FT_Face face_;
    FaceStyle style_;
    int baseline_ = 0;
};

// Appends a name once.
void AddName(std::vector<std::string>& names, std::string name) {
    if (name.empty()) return;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

std::vector<std::string> FamilyNamesOf(FT_Face face) {
    std::vector<std::string> names;
    if (face->family_name != nullptr) AddName(names, face->family_name);
    // The names of the sfnt name table in UTF-16 (Windows and Unicode platforms), every
    // language: a Japanese face is asked for by its Japanese name as often as by its English.
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName entry;
        if (FT_Get_Sfnt_Name(face, i, &entry) != 0) continue;
        if (entry.name_id != TT_NAME_ID_FONT_FAMILY && entry.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY)
            continue;
        if (entry.platform_id != TT_PLATFORM_MICROSOFT && entry.platform_id != TT_PLATFORM_APPLE_UNICODE)
            continue;
        std::u16string utf16;
        for (FT_UInt b = 0; b + 1 < entry.string_len; b += 2) {
            utf16.push_back(static_cast<char16_t>((entry.string[b] << 8) | entry.string[b + 1]));
        }
        AddName(names, Utf16ToUtf8(utf16));
    }
    return names;
}

}  // namespace

std::unique_ptr<FontFace> OpenFontFace(const FaceSource& source, const FaceStyle& style) {
    FT_Face face = NewFace(source, source.index);
    if (face == nullptr) return nullptr;
    auto opened = std::make_unique<FreeTypeFace>(source, face, style);
    if (!opened->SetSize()) return nullptr;
    return opened;
}

std::optional<std::vector<std::vector<std::string>>> ReadFamilyNames(std::span<const uint8_t> bytes) {
    // The bytes are borrowed: every face opened here is closed before the call returns.
    FT_Library library = Library();
    if (library == nullptr || bytes.empty()) return std::nullopt;
    const auto open = [&](FT_Long index) -> FT_Face {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), index, &face) !=
            0) {
            return nullptr;
        }
        return face;
    };
    FT_Face first = open(0);
    if (first == nullptr) return std::nullopt;
    const FT_Long faceCount = first->num_faces;
    std::vector<std::vector<std::string>> result;
    result.push_back(FamilyNamesOf(first));
    FT_Done_Face(first);
    for (FT_Long i = 1; i < faceCount; ++i) {
        FT_Face face = open(i);
        if (face == nullptr) return std::nullopt;  // a collection with a damaged member
        result.push_back(FamilyNamesOf(face));
        FT_Done_Face(face);
    }
    if (faceCount < 1) return std::nullopt;
    return result;
}

}  // namespace kit
