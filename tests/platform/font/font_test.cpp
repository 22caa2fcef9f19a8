/*
 * Tests text drawing through the font handle functions on a small drawn screen, plus unit tests of
 * face-name mapping, UTF-8 measuring, glyph coverage operations and the glyph cache. FontTest
 * resets the global font state and a 96 x 64 back screen before each test, so default size 16,
 * thickness 6 and the plain type hold unless a test changes them. Drawing lands on the back
 * screen; Frame presents it and reads it back as a Picture, whose helpers count lit pixels, read
 * channels and crop shapes. Tests that point the game folder at scratch files rely on TearDown
 * restoring it.
 */
#include "platform/font/font.h"
#include "platform/font/font_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/draw.h"
#include "platform/font/font_face.h"
#include "platform/font/font_match.h"
#include "platform/files/game_folder.h"
#include "platform/font/glyph_cache.h"
#include "platform/font/glyph_coverage.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::ScratchFolder;

// White fill and red edge differ in the green channel: green is nonzero only where fill
// contributes, which the edge tests use to tell the two apart.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;

// The pixels of a screen as 0xRRGGBB, with helpers to look at them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;

    uint32_t At(int x, int y) const {
        // Outside the picture reads as background, so a neighbour check at the border counts the
        // missing pixel as unlit.
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return rgb[static_cast<size_t>(y) * width + x];
    }
    bool Lit(int x, int y) const { return At(x, y) != 0; }
    int LitCount() const {
        return static_cast<int>(std::count_if(rgb.begin(), rgb.end(), [](uint32_t p) { return p != 0; }));
    }
    // The lit pixels cut to their bounding box (row-major), for comparing shapes drawn at
    // different places.
    std::vector<uint32_t> Cropped(int* w = nullptr, int* h = nullptr) const {
        // On a blank picture no pixel moves these bounds, so the copy loops run zero times and an
        // empty vector comes back. The reported width is then x1 - x0 + 1 = -1 - 96 + 1 = -96 for
        // a 96-wide screen.
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!Lit(x, y)) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        std::vector<uint32_t> out;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) out.push_back(At(x, y));
        }
        if (w != nullptr) *w = x1 - x0 + 1;
        if (h != nullptr) *h = y1 - y0 + 1;
        return out;
    }
};

uint32_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }

class FontTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;

    // InitFontToHandle comes first so handles left by an earlier test are gone. The size of 16 set
    // here is what the final check of RefusesFontsItCannotMake expects to survive.
    void SetUp() override {
        kit::InitFontToHandle();
        kit::ChangeFont("ＭＳ ゴシック");
        kit::SetFontSize(16);
        kit::SetFontThickness(6);
        kit::ChangeFontType(kit::kFontTypeNormal);
        // A failed graph mode aborts the test, because every later draw and read-back needs this
        // screen.
        ASSERT_EQ(kit::SetGraphMode(kWidth, kHeight, 32), 0);
        kit::SetDrawScreen(kit::kScreenBack);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetDrawBright(255, 255, 255);
        kit::ClearDrawScreen();
        // Saved so tests that point the game folder at scratch files leave the next test with the
        // previous folder.
        previousGameFolder_ = kit::GameFolder();
    }
    void TearDown() override {
        kit::InitFontToHandle();
        kit::SetGameFolder(previousGameFolder_);
    }

    std::string previousGameFolder_;

    // The alpha byte is masked off, so pixels compare directly with kWhite, kRed and 0.
    static Picture Frame() {
        kit::ScreenFlip();
        const kit::Image image = kit::ReadPresentedFrame();
        Picture p{image.width, image.height, {}};
        for (uint32_t argb : image.pixels) p.rgb.push_back(argb & 0xFFFFFF);
        return p;
    }
    // A font that the test needs; the test fails at once when it cannot be made.
    static int Font(std::string_view face, int size, int type, int thickness = 5, int edge = -1) {
        const int handle = kit::CreateFontToHandle(face, size, thickness, type, kit::kCharSetUtf8, edge);
        EXPECT_GT(handle, 0) << face;
        return handle;
    }
};

TEST_F(FontTest, MappedJapaneseFaceAdvancesFullAndHalfWidth) {
    const int gothic = Font("ＭＳ ゴシック", 24, kit::kFontTypeAntialiasing8x8);
    struct Case {
        std::string_view text;
        int width;
    };
    // Control characters take no room.
    constexpr Case kCases[] = {{"あ", 24}, {"A", 12}, {"日本語のテキスト", 8 * 24},
                               {"テストABC", 3 * 24 + 3 * 12}, {"", 0}, {"\n", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::GetDrawStringWidthToHandle(c.text, gothic), c.width);
    }
    // The proportional face gives narrow letters less room than wide ones.
    const int proportional = Font("ＭＳ Ｐゴシック", 24, kit::kFontTypeAntialiasing8x8);
    EXPECT_LT(kit::GetDrawStringWidthToHandle("i", proportional),
              kit::GetDrawStringWidthToHandle("W", proportional));
    // Even the proportional face gives a full-width ideograph the whole 24 pixels.
    EXPECT_EQ(kit::GetDrawStringWidthToHandle("字", proportional), 24);
}

TEST_F(FontTest, DrawsAJapaneseLineWithinItsCells) {
    const int gothic = Font("ＭＳ ゴシック", 16, kit::kFontTypeNormal);
    ASSERT_EQ(kit::DrawStringToHandle(4, 8, "日本語", kWhite, gothic), 0);
    const Picture p = Frame();
    // Three 16 x 16 cells from (4, 8): cell k spans x 4 + 16k to 4 + 16k + 15. More than 20 lit
    // pixels in each shows every character drew in its own cell.
    for (int k = 0; k < 3; ++k) {
        int lit = 0;
        for (int y = 8; y < 24; ++y) {
            for (int x = 4 + 16 * k; x < 4 + 16 * (k + 1); ++x) lit += p.Lit(x, y);
        }
        EXPECT_GT(lit, 20) << "character " << k;
    }
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t px = p.At(x, y);
            EXPECT_TRUE(px == 0 || px == kWhite) << x << "," << y;  // a plain font draws whole pixels
            // Outside the 48 x 16 box of the three cells nothing may be lit.
            if (x < 4 || x >= 4 + 48 || y < 8 || y >= 8 + 16) {
                EXPECT_EQ(px, 0u) << x << "," << y;
            }
        }
    }
}

TEST_F(FontTest, PlainTypesDrawWholePixelsAntialiasedTypesShadeThem) {
    struct Case {
        int type;
        bool shaded;
    };
    constexpr Case kCases[] = {{kit::kFontTypeNormal, false},
                               {kit::kFontTypeAntialiasing, true},
                               {kit::kFontTypeAntialiasing8x8, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        kit::ClearDrawScreen();
        kit::DrawStringToHandle(2, 2, "永あ", kWhite, Font("ＭＳ ゴシック", 24, c.type));
        const Picture p = Frame();
        // Shading means any pixel that is neither background nor pure white.
        const bool shaded =
            std::any_of(p.rgb.begin(), p.rgb.end(), [](uint32_t px) { return px != 0 && px != kWhite; });
        EXPECT_EQ(shaded, c.shaded);
        EXPECT_GT(p.LitCount(), 50);
    }
}

TEST_F(FontTest, FallsBackToAnotherFaceForMissingGlyphs) {
    // The test needs a Latin face with no kana, so the kana must come from fallback.
    if (!kit::CheckFontName("DejaVu Sans")) GTEST_SKIP() << "needs a face without kana";
    const int latin = Font("DejaVu Sans", 24, kit::kFontTypeAntialiasing8x8);
    const int gothic = Font("IPAGothic", 24, kit::kFontTypeAntialiasing8x8);
    // The Latin face's own letters, the Japanese face's kana.
    EXPECT_NE(kit::GetDrawStringWidthToHandle("A", latin), kit::GetDrawStringWidthToHandle("A", gothic));
    // 48 is two full-width advances of 24, so the kana are measured with the fallback face's
    // advances.
    EXPECT_EQ(kit::GetDrawStringWidthToHandle("あい", latin), 48);

    kit::DrawStringToHandle(4, 4, "あ", kWhite, latin);
    // The two draws sit at different places; Cropped strips the position so only the glyph shapes
    // are compared.
    const std::vector<uint32_t> fromLatin = Frame().Cropped();
    kit::ClearDrawScreen();
    kit::DrawStringToHandle(40, 10, "あ", kWhite, gothic);
    const std::vector<uint32_t> fromGothic = Frame().Cropped();
    // Without this check, two empty crops from failed draws would compare equal and pass.
    EXPECT_FALSE(fromGothic.empty());
    EXPECT_EQ(fromLatin, fromGothic);  // the same glyph, not the Latin face's missing-glyph box
}

TEST_F(FontTest, ChecksFaceNamesInEveryLanguage) {
    struct Case {
        std::string_view name;
        bool known;
    };
    constexpr Case kCases[] = {
        {"IPAGothic", true},
        {"IPAゴシック", true},
        {"IPA Pゴシック", true},
        {"ipagothic", true},
        {"ＭＳ ゴシック", true},
        {"ｍｓ ゴシック", true},
        {"ＭＳ Ｐ明朝", true},
        {"Meiryo", true},
        {"メイリオ", true},
        {"MS UI Gothic", true},
        {"游ゴシック", true},
        {"No Such Face 1234", false},
        {"", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Matching ignores letter case and accepts full-width Latin letters as the same names.
        EXPECT_EQ(kit::CheckFontName(c.name, kit::kCharSetUtf8), c.known);
    }
    // An unknown face still makes a font: the installed face nearest to it.
    EXPECT_GT(kit::CreateFontToHandle("No Such Face 1234", 16, 5), 0);
}

TEST_F(FontTest, EdgeSurroundsTheFill) {
    for (int type : {kit::kFontTypeEdge, kit::kFontTypeAntialiasingEdge8x8}) {
        SCOPED_TRACE(type);
        kit::ClearDrawScreen();
        // Edge size 2 with red edge colour; both a plain and an antialiased edge type are checked.
        const int font = Font("ＭＳ ゴシック", 24, type, 5, 2);
        ASSERT_EQ(kit::DrawStringToHandle(8, 8, "口", kWhite, font, kRed), 0);
        const Picture p = Frame();
        int edgeOnly = 0;
        int fill = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const uint32_t px = p.At(x, y);
                // edgeOnly counts pure red, while fill counts any pixel with green, whether pure
                // white or blended with the edge.
                if (px == kRed) ++edgeOnly;
                if (Green(px) == 0) continue;
                ++fill;
                // The fill never meets the background: an edge lies between.
                for (int dy = -1; dy <= 1; ++dy) {
                    // Every fill pixel must have its whole 3 x 3 neighbourhood lit, so no fill
                    // touches the background.
                    for (int dx = -1; dx <= 1; ++dx) EXPECT_TRUE(p.Lit(x + dx, y + dy)) << x << "," << y;
                }
            }
        }
        EXPECT_GT(fill, 30);
        EXPECT_GT(edgeOnly, 30);
        // Row by row, the outermost lit pixels are edge colour.
        for (int y = 0; y < p.height; ++y) {
            int left = 0;
            while (left < p.width && !p.Lit(left, y)) ++left;
            if (left == p.width) continue;
            EXPECT_EQ(Green(p.At(left, y)), 0u) << y;
            EXPECT_GT(Red(p.At(left, y)), 0u) << y;
        }
    }
    // Plain glyphs: the edge reaches exactly the edge size beyond the fill.
    kit::ClearDrawScreen();
    kit::DrawStringToHandle(8, 8, "口", kWhite, Font("ＭＳ ゴシック", 24, kit::kFontTypeEdge, 5, 2), kRed);
    const Picture p = Frame();
    // Row 20 is the top at 8 plus half of the 24-pixel glyph.
    const int row = 8 + 12;  // through the middle of the left stroke
    int fillLeft = 0;
    while (fillLeft < p.width && p.At(fillLeft, row) != kWhite) ++fillLeft;
    ASSERT_LT(fillLeft, p.width);
    // The first pure white pixel on the row is the stroke. Two red pixels before it and background
    // at the third show an edge exactly 2 wide, the size passed to Font.
    EXPECT_EQ(p.At(fillLeft - 1, row), kRed);
    EXPECT_EQ(p.At(fillLeft - 2, row), kRed);
    EXPECT_EQ(p.At(fillLeft - 3, row), 0u);
}

TEST_F(FontTest, HalfTransparentTextShowsNoEdgeThroughItsFill) {
    const int font = Font("ＭＳ ゴシック", 24, kit::kFontTypeEdge, 5, 2);
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 128);
    kit::DrawStringToHandle(8, 8, "口田", kWhite, font, kRed);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    const Picture p = Frame();
    int fill = 0;
    for (uint32_t px : p.rgb) {
        if (Green(px) == 0) continue;
        ++fill;
        // At half alpha a white fill over black comes out grey with equal red and green; red above
        // green would mean edge colour underneath the fill.
        EXPECT_EQ(Red(px), Green(px)) << std::hex << px;  // grey: the edge is not under the fill
    }
    EXPECT_GT(fill, 30);
}

TEST_F(FontTest, ThicknessEmboldensWithoutMovingTheText) {
    const int regular = Font("ＭＳ ゴシック", 24, kit::kFontTypeAntialiasing8x8, 5);
    const int bold = Font("ＭＳ ゴシック", 24, kit::kFontTypeAntialiasing8x8, 9);
    // Thickness 9 against 5 must leave the advance unchanged, so emboldening does not move the
    // text.
    EXPECT_EQ(kit::GetDrawStringWidthToHandle("太字AB", bold),
              kit::GetDrawStringWidthToHandle("太字AB", regular));
    const auto ink = [](const Picture& p) {
        long sum = 0;
        for (uint32_t px : p.rgb) sum += Green(px);
        return sum;
    };
    kit::DrawStringToHandle(2, 2, "太字", kWhite, regular);
    const long regularInk = ink(Frame());
    kit::ClearDrawScreen();
    kit::DrawStringToHandle(2, 2, "太字", kWhite, bold);
    // Ink is the summed green channel; for example, a regular ink of 10000 requires the bold one
    // to exceed 11000.
    EXPECT_GT(ink(Frame()), regularInk * 11 / 10);
}

TEST_F(FontTest, ExtendedDrawRepeatsPixelsAtWholeScales) {
    const int font = Font("ＭＳ ゴシック", 12, kit::kFontTypeNormal);
    kit::DrawStringToHandle(2, 2, "字a", kWhite, font);
    const Picture once = Frame();
    kit::ClearDrawScreen();
    ASSERT_EQ(kit::DrawExtendStringToHandle(2, 2, 2.0, 2.0, "字a", kWhite, font), 0);
    const Picture twice = Frame();
    EXPECT_GT(once.LitCount(), 10);
    // Exactly four times the lit pixels follows from every source pixel becoming a 2 x 2 block.
    EXPECT_EQ(twice.LitCount(), 4 * once.LitCount());
    // The 26 x 14 region is larger than the string, so blank pixels must also stay blank when
    // doubled. d walks the block: d = 0 to 3 gives offsets (0,0), (1,0), (0,1) and (1,1).
    for (int v = 0; v < 14; ++v) {
        for (int u = 0; u < 26; ++u) {
            for (int d = 0; d < 4; ++d) {
                ASSERT_EQ(twice.At(2 + 2 * u + d % 2, 2 + 2 * v + d / 2), once.At(2 + u, 2 + v))
                    << u << "," << v;
            }
        }
    }
}

TEST_F(FontTest, RotatedDrawTurnsClockwiseAboutItsCentre) {
    const int font = Font("ＭＳ ゴシック", 12, kit::kFontTypeNormal);
    kit::DrawStringToHandle(2, 2, "字a", kWhite, font);
    const Picture upright = Frame();
    kit::ClearDrawScreen();
    // A quarter turn about the string's top-left placed at (60, 4): rightwards becomes
    // downwards, so the string's pixel (u, v) lands at (60 - 1 - v, 4 + u).
    ASSERT_EQ(kit::DrawRotaStringToHandle(60, 4, 1.0, 1.0, 0, 0, std::numbers::pi / 2, "字a", kWhite, font),
              0);
    const Picture turned = Frame();
    // An equal lit count shows the quarter turn dropped and added no pixels.
    EXPECT_EQ(turned.LitCount(), upright.LitCount());
    for (int v = 0; v < 14; ++v) {
        for (int u = 0; u < 26; ++u) {
            // For example, the string's pixel (0, 0) lands at (59, 4) and its pixel (25, 0) at
            // (59, 29).
            ASSERT_EQ(turned.At(60 - 1 - v, 4 + u), upright.At(2 + u, 2 + v)) << u << "," << v;
        }
    }
    // The centre is the point placed at (x, y): centring on the string's middle keeps it there.
    kit::ClearDrawScreen();
    // "字a" is 18 x 12: its middle is (9, 6), so half a turn keeps it within (39..57, 26..38).
    kit::DrawRotaStringToHandle(48, 32, 1.0, 1.0, 9, 6, std::numbers::pi, "字a", kWhite, font);
    const Picture half = Frame();
    EXPECT_EQ(half.LitCount(), upright.LitCount());
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            if (half.Lit(x, y)) {
                EXPECT_TRUE(x >= 39 && x < 57 && y >= 26 && y < 38) << x << "," << y;
            }
        }
    }
}

TEST_F(FontTest, StaleAndUnknownHandlesDoNothing) {
    const int font = Font("ＭＳ ゴシック", 16, kit::kFontTypeAntialiasingEdge8x8);
    // Both queries answer 1 for a live handle and 0 otherwise.
    EXPECT_EQ(kit::CheckFontHandleValid(font), 1);
    EXPECT_EQ(kit::GetFontHandleFlag(font), 1);
    EXPECT_EQ(kit::DeleteFontToHandle(font), 0);
    // Deleting twice fails the second time, so a handle cannot be freed again.
    EXPECT_EQ(kit::DeleteFontToHandle(font), -1);
    // The stale handle, zero, a negative value and an unissued number all refuse every call with
    // -1 or 0.
    for (int handle : {font, 0, -1, 987654}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(kit::CheckFontHandleValid(handle), 0);
        EXPECT_EQ(kit::GetFontHandleFlag(handle), 0);
        EXPECT_EQ(kit::GetDrawStringWidthToHandle("あ", handle), -1);
        EXPECT_EQ(kit::DrawStringToHandle(4, 4, "あ", kWhite, handle), -1);
        EXPECT_EQ(kit::DrawExtendStringToHandle(4, 4, 2, 2, "あ", kWhite, handle), -1);
        EXPECT_EQ(kit::DrawRotaStringToHandle(4, 4, 1, 1, 0, 0, 1, "あ", kWhite, handle), -1);
        EXPECT_EQ(kit::DeleteFontToHandle(handle), -1);
    }
    // No refused draw call left any pixel on the screen.
    EXPECT_EQ(Frame().LitCount(), 0);
    // Handles are never handed out twice, and InitFontToHandle ends every live one.
    const int next = Font("ＭＳ ゴシック", 16, kit::kFontTypeNormal);
    EXPECT_GT(next, font);
    EXPECT_EQ(kit::InitFontToHandle(), 0);
    EXPECT_EQ(kit::CheckFontHandleValid(next), 0);
}

TEST_F(FontTest, RefusesFontsItCannotMake) {
    struct Case {
        int size, type, edge;
    };
    constexpr Case kCases[] = {
        {0, kit::kFontTypeNormal, 1},
        {kit::kMaxFontSize + 1, kit::kFontTypeNormal, 1},
        {16, 99, 1},
        {16, kit::kFontTypeEdge, kit::kMaxFontEdgeSize + 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.type << " " << c.edge);
        EXPECT_EQ(kit::CreateFontToHandle("ＭＳ ゴシック", c.size, 5, c.type, kit::kCharSetUtf8, c.edge),
                  -1);
    }
    // Bad settings return -1 and leave the defaults untouched, which the width check below relies
    // on.
    EXPECT_EQ(kit::SetFontSize(0), -1);
    EXPECT_EQ(kit::ChangeFontType(99), -1);
    EXPECT_EQ(kit::SetFontThickness(-2), -1);
    EXPECT_EQ(kit::GetDrawStringWidth("あ"), 16);  // the defaults stand
}

TEST_F(FontTest, DefaultFontFollowsItsSettings) {
    EXPECT_EQ(kit::SetFontSize(20), 0);
    // At size 20, "あ" advances 20 and "A" 10, giving 30.
    EXPECT_EQ(kit::GetDrawStringWidth("あA"), 30);
    EXPECT_EQ(kit::ChangeFont("ＭＳ Ｐゴシック", kit::kCharSetUtf8), 0);
    EXPECT_LT(kit::GetDrawStringWidth("i"), kit::GetDrawStringWidth("W"));
    EXPECT_EQ(kit::ChangeFontType(kit::kFontTypeAntialiasing), 0);
    EXPECT_EQ(kit::SetFontCreateDefault170(), 0);

    kit::DrawString(2, 2, "12/あ", kWhite);
    const Picture direct = Frame();
    kit::ClearDrawScreen();
    // The formatted call must draw exactly the pixels of the literal string "12/あ" it produces.
    EXPECT_EQ(kit::DrawFormatString(2, 2, kWhite, "%d/%s", 12, "あ"), 0);
    const Picture formatted = Frame();
    EXPECT_GT(direct.LitCount(), 20);
    EXPECT_EQ(formatted.rgb, direct.rgb);
}

// A copy of an installed Latin font under a family name no installed font has: its
// "DejaVu Sans" name records (ASCII and UTF-16) are overwritten with a name of equal length.
std::string RenamedLatinFont() {
    const std::optional<kit::FaceSource> face = kit::FindInstalledFace("DejaVu Sans");
    // Empty when no file-backed Latin face is installed; callers skip on an empty result.
    if (!face || face->path.empty()) return {};
    std::string bytes = ScratchFolder::ReadPath(face->path);
    const std::string from = "DejaVu Sans", to = "Ruvo Sample";
    std::string from16, to16;
    for (size_t i = 0; i < from.size(); ++i) {
        // Each character becomes a zero byte followed by the character, the big-endian UTF-16 form
        // of these ASCII names.
        from16 += std::string{'\0', from[i]};
        to16 += std::string{'\0', to[i]};
    }
    for (const auto& [f, t] : {std::pair{from, to}, std::pair{from16, to16}}) {
        // The replacement has the same length, so later offsets do not shift and the search
        // continues one byte on from each hit.
        for (size_t at = bytes.find(f); at != std::string::npos; at = bytes.find(f, at + 1))
            bytes.replace(at, f.size(), t);
    }
    return bytes;
}

TEST_F(FontTest, RegistersPrivateFontFilesThroughTheFileFunctions) {
    const std::string font = RenamedLatinFont();
    if (font.empty()) GTEST_SKIP() << "needs DejaVu Sans";
    ScratchFolder game;
    game.Put("Data/Fonts/Sample.ttf", font);
    kit::SetGameFolder(game.Path());

    EXPECT_FALSE(kit::CheckFontName("Ruvo Sample"));
    // Backslashes and a different letter case still find Data/Fonts/Sample.ttf under the game
    // folder.
    EXPECT_EQ(kit::AddFontResourceEx("data\\fonts\\SAMPLE.TTF"), 1);
    // Adding again reports 1 but does not register twice: one removal below already makes the name
    // unknown.
    EXPECT_EQ(kit::AddFontResourceEx("data\\fonts\\SAMPLE.TTF"), 1);  // once only
    EXPECT_TRUE(kit::CheckFontName("Ruvo Sample"));
    EXPECT_TRUE(kit::CheckFontName("ruvo sample"));
    const int handle = Font("Ruvo Sample", 24, kit::kFontTypeAntialiasing8x8);
    const int latin = Font("DejaVu Sans", 24, kit::kFontTypeAntialiasing8x8);
    // Equal widths show the renamed copy keeps the metrics of the face it was copied from.
    EXPECT_EQ(kit::GetDrawStringWidthToHandle("Wij", handle),
              kit::GetDrawStringWidthToHandle("Wij", latin));

    EXPECT_TRUE(kit::RemoveFontResourceEx("data\\fonts\\SAMPLE.TTF"));
    EXPECT_FALSE(kit::RemoveFontResourceEx("data\\fonts\\SAMPLE.TTF"));
    EXPECT_FALSE(kit::CheckFontName("Ruvo Sample"));
    // A font made from the file draws on after the file is removed.
    EXPECT_EQ(kit::DrawStringToHandle(2, 2, "Wij", kWhite, handle), 0);
    EXPECT_GT(Frame().LitCount(), 20);
}

// The offset and length of a table of a TrueType file; 0, 0 when it has none.
std::pair<size_t, size_t> FindTable(const std::string& font, std::string_view tag) {
    // TrueType integers are big-endian; u16 assembles two bytes, and u32 two u16 values.
    const auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(font[at]) << 8 |
                                   static_cast<uint8_t>(font[at + 1]));
    };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (font.size() < 12) return {0, 0};
    // numTables sits at offset 4, and 16-byte table records start at offset 12. The bound stops at
    // the end of the data even if the count claims more.
    for (size_t i = 0, count = u16(4); i < count && 12 + 16 * i + 16 <= font.size(); ++i) {
        const size_t record = 12 + 16 * i;
        // Each record holds tag, checksum, offset and length, so offset is at +8 and length at
        // +12.
        if (font.compare(record, 4, tag) == 0) return {u32(record + 8), u32(record + 12)};
    }
    return {0, 0};
}

TEST_F(FontTest, DamagedFontFilesFailCleanly) {
    const std::string font = RenamedLatinFont();
    if (font.empty()) GTEST_SKIP() << "needs DejaVu Sans";
    ScratchFolder game;
    std::string noDirectory = font;
    // Bytes 12 to 651, room for 40 table records, are overwritten while the header's table count
    // stays, so the directory no longer reads.
    for (size_t i = 12; i < 12 + 16 * 40 && i < noDirectory.size(); ++i)
        noDirectory[i] = static_cast<char>(0xA5);
    game.Put("garbage.ttf", "this is not a font file at all");
    game.Put("empty.ttf", "");
    game.Put("truncated.ttf", font.substr(0, 600));
    game.Put("nodirectory.ttf", noDirectory);
    kit::SetGameFolder(game.Path());
    for (std::string_view name :
         {"garbage.ttf", "empty.ttf", "truncated.ttf", "nodirectory.ttf", "missing.ttf"}) {
        SCOPED_TRACE(name);
        // Each damaged or missing file fails to add, and removing it then reports false.
        EXPECT_EQ(kit::AddFontResourceEx(name), 0);
        EXPECT_FALSE(kit::RemoveFontResourceEx(name));
    }
    // No failed attempt registered the renamed family.
    EXPECT_FALSE(kit::CheckFontName("Ruvo Sample"));

    // A file whose names read but whose outlines are scrambled registers; its glyphs draw what
    // they can (or nothing) and never more than their own bitmaps.
    const auto [glyf, length] = FindTable(font, "glyf");
    ASSERT_GT(length, 0u);
    std::string badOutlines = font;
    // A fixed byte pattern scrambles only the outline table, leaving the name records readable.
    for (size_t i = glyf; i < glyf + length && i < badOutlines.size(); ++i)
        badOutlines[i] = static_cast<char>(i * 37);
    game.Put("badoutlines.ttf", badOutlines);
    EXPECT_EQ(kit::AddFontResourceEx("badoutlines.ttf"), 1);
    for (int type : {kit::kFontTypeNormal, kit::kFontTypeAntialiasingEdge8x8}) {
        const int handle = Font("Ruvo Sample", 24, type);
        EXPECT_EQ(kit::DrawStringToHandle(2, 2, "Wij", kWhite, handle, kRed), 0);
        EXPECT_EQ(kit::DrawRotaStringToHandle(40, 30, 1.5, 1.5, 0, 0, 0.5, "Wij", kWhite, handle, kRed), 0);
        // A scrambled face may draw nothing, but drawing still succeeds and measuring never
        // reports a negative width.
        EXPECT_GE(kit::GetDrawStringWidthToHandle("Wij", handle), 0);
    }
    EXPECT_TRUE(kit::RemoveFontResourceEx("badoutlines.ttf"));
}

TEST(StandInFace, TakesFullWidthAsciiAndTheIdeographicSpaceAsAscii) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> family;
    };
    const Case kCases[] = {
        {"ＭＳ ゴシック", kit::kIpaGothic},
        {"MS ゴシック", kit::kIpaGothic},
        {"ＭＳ　ゴシック", kit::kIpaGothic},
        {"MS　ゴシック", kit::kIpaGothic},
        {"ms ｐゴシック", kit::kIpaPGothic},
        {"MS P明朝", kit::kIpaPMincho},
        {"ＭＳ　Ｐ明朝", kit::kIpaPMincho},
        {"ＭＳ　Ｇｏｔｈｉｃ", kit::kIpaGothic},
        {"Ｍｅｉｒｙｏ　ＵＩ", kit::kIpaPGothic},
        {"MSゴシック", std::nullopt},
        {"ＭＳ  ゴシック", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::StandInFace(c.name), c.family);
    }
}

TEST(GetCharBytes, MeasuresOneUtf8Character) {
    struct Case {
        std::string_view text;
        int bytes;
    };
    // An invalid lead byte, a control byte and a truncated three-byte sequence each count as one
    // byte, so a scan always advances. Empty text counts zero.
    constexpr Case kCases[] = {{"ab", 1},       {"あい", 3}, {"é", 2},        {"\xF0\x9F\x98\x80", 4},
                               {"\x01\x02", 1}, {"\xFF", 1}, {"\xE3\x81", 1}, {"", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::GetCharBytes(kit::kCodePageUtf8, c.text), c.bytes);
    }
    // This code page is refused with -1.
    EXPECT_EQ(kit::GetCharBytes(932, "a"), -1);
}

kit::CoverageImage Image(int w, int h, std::vector<uint8_t> pixels) {
    kit::CoverageImage image(w, h);
    // Pixels are row-major; the tests below pass exactly width x height values.
    image.pixels = std::move(pixels);
    return image;
}

int Covered(const kit::CoverageImage& image) {
    return static_cast<int>(
        std::count_if(image.pixels.begin(), image.pixels.end(), [](uint8_t c) { return c != 0; }));
}

TEST(GlyphCoverage, DilationGrowsByTheEdgeDisc) {
    struct Case {
        int radius, covered;
    };
    // The disc counts 1, 9 (full 3 x 3), 21 (5 x 5 less 4 corners) and 37 (7 x 7 less 12), and the
    // image grows by the radius on every side.
    constexpr Case kCases[] = {{0, 1}, {1, 9}, {2, 21}, {3, 37}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.radius);
        const kit::CoverageImage grown = kit::DilateCoverage(Image(1, 1, {200}), c.radius);
        EXPECT_EQ(grown.width, 1 + 2 * c.radius);
        EXPECT_EQ(grown.height, 1 + 2 * c.radius);
        EXPECT_EQ(Covered(grown), c.covered);
        // The strongest coverage is spread, never increased.
        EXPECT_EQ(*std::max_element(grown.pixels.begin(), grown.pixels.end()), 200);
    }
    // Each pixel takes the strongest coverage within reach.
    const kit::CoverageImage grown = kit::DilateCoverage(Image(3, 1, {40, 0, 250}), 1);
    // The 3 x 1 image grows to 5 x 3. (2, 1) was the empty middle pixel and takes 250 from its
    // right neighbour; the corner (0, 0) lies diagonally within reach only of the 40.
    EXPECT_EQ(grown.At(2, 1), 250);
    EXPECT_EQ(grown.At(0, 0), 40);
}

TEST(GlyphCoverage, RemovingTheFillLeavesOnlyTheRim) {
    kit::CoverageImage edge = Image(3, 1, {255, 255, 255});
    kit::RemoveCoverage(edge, Image(2, 1, {255, 128}), 1, 0);
    // The fill is placed one pixel right: pixel 1 loses 255 to 0, pixel 2 loses 128 to 127, and
    // pixel 0 keeps 255.
    EXPECT_EQ(edge.pixels, (std::vector<uint8_t>{255, 0, 127}));
}

TEST(GlyphCoverage, TransformScalesTurnsAndClips) {
    const kit::CoverageImage bar = Image(2, 1, {255, 100});
    const kit::Rect screen{0, 0, 64, 64};
    // Doubled by nearest neighbour: every pixel a 2 x 2 block.
    kit::CoverageTransform twice;
    twice.xx = twice.yy = 2;
    twice.tx = 10;
    twice.ty = 20;
    const kit::PlacedCoverage big = kit::TransformCoverage(bar, twice, screen, false);
    EXPECT_EQ(big.left, 10);
    EXPECT_EQ(big.top, 20);
    // The 2 x 1 bar becomes 4 x 2, each row repeating 255 255 100 100.
    EXPECT_EQ(big.image.pixels, (std::vector<uint8_t>{255, 255, 100, 100, 255, 255, 100, 100}));
    // A quarter turn clockwise: the bar stands upright, left of the pivot.
    kit::CoverageTransform turn;
    turn.xx = 0;
    turn.xy = -1;
    turn.yx = 1;
    turn.yy = 0;
    turn.tx = 30;
    turn.ty = 30;
    const kit::PlacedCoverage upright = kit::TransformCoverage(bar, turn, screen, true);
    // The 2 x 1 bar becomes a 1 x 2 column at (29, 30), just left of the pivot x = 30, with its
    // first pixel on top.
    EXPECT_EQ(upright.left, 29);
    EXPECT_EQ(upright.top, 30);
    EXPECT_EQ(upright.image.width, 1);
    EXPECT_EQ(upright.image.pixels, (std::vector<uint8_t>{255, 100}));
    // Only the part inside the clip is made, however large the scale.
    kit::CoverageTransform huge;
    huge.xx = huge.yy = 1e6;
    const kit::PlacedCoverage clipped = kit::TransformCoverage(bar, huge, screen, true);
    EXPECT_LE(clipped.image.width, 64);
    EXPECT_LE(clipped.image.height, 64);
    // Degenerate maps draw nothing.
    kit::CoverageTransform flat;
    flat.xx = 0;
    // A zero x scale collapses the image, and a NaN offset leaves no place to put it; both give an
    // empty result.
    EXPECT_TRUE(kit::TransformCoverage(bar, flat, screen, true).image.Empty());
    kit::CoverageTransform lost;
    lost.tx = std::nan("");
    EXPECT_TRUE(kit::TransformCoverage(bar, lost, screen, true).image.Empty());
}

TEST(GlyphCache, StaysWithinItsCapacityAndKeepsHeldGlyphs) {
    const std::optional<kit::FaceSource> face = kit::FindInstalledFace("IPAGothic");
    ASSERT_TRUE(face);
    kit::FaceStyle style;
    style.sizePx = 24;
    style.antialiased = true;
    constexpr size_t kCapacity = 16 * 1024;
    // The 16 KiB capacity is small next to the 201 glyphs requested, so the cache has to drop
    // glyphs as it goes.
    kit::GlyphCache cache(kit::OpenFontFace(*face, style), nullptr, 2, kCapacity);
    const std::shared_ptr<const kit::Glyph> first = cache.Get(U'漢');
    const std::vector<uint8_t> firstFill = first->fill.pixels;
    for (char32_t c = U'一'; c < U'一' + 200; ++c) cache.Get(c);
    // Fewer than 40 glyphs remain, so old glyphs were dropped to stay within the capacity.
    EXPECT_LT(cache.GlyphCount(), 40u);
    // The shared pointer held by the test keeps the first glyph's bitmap unchanged even if the
    // cache dropped it.
    EXPECT_EQ(first->fill.pixels, firstFill);
    EXPECT_EQ(cache.Get(U'漢')->fill.pixels, firstFill);  // made again alike after it was dropped
}

}  // namespace
