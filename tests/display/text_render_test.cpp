#include <gtest/gtest.h>

#include <string>

#include "common/globals.h"
#include "common/text_markers.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "display/text_object.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "platform/files/game_folder.h"
#include "platform/font/font.h"
#include "platform/font/font_match.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "shell/game_ini.h"
#include "shell/start_up.h"
#include "state/system_state.h"
#include "support/error_recorder.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/text_game.h"

namespace ruvo_test {
namespace {

// Internal markers as the text-code expander writes them.
std::string Marker(uint8_t code) { return MakeTextMarker(code); }
std::string Colour(int n) { return MakeTextMarker(kMarkerColor, n); }
std::string FontSize(int n) { return MakeTextMarker(kMarkerFontSize, n); }
std::string LetterSpacing(int n) { return MakeTextMarker(kMarkerLetterSpacing, n + 120); }
std::string Speed(int n) { return MakeTextMarker(kMarkerSpeed, n); }
std::string Icon(int n) { return MakeTextMarker(kMarkerIcon, n); }
std::string MoveX(int n) { return MakeTextMarker(kMarkerMoveX, n + 5000); }
std::string IconSize(int n) { return MakeTextMarker(kMarkerIconSize, n); }
const std::string kRuby = Marker(0x09);
const std::string kImage = Marker(0x17);
const std::string kPause = Marker(0x0E);
const std::string kKeyWait = Marker(0x0F);
const std::string kAutoClose = Marker(0x10);
const std::string kInstantOn = Marker(0x20);
const std::string kOutlineOn = Marker(0x05);
const std::string kShadowOn = Marker(0x28);
const std::string kCentre = Marker(0x14);

// A 640 x 480 game with 32-pixel tiles, line spacing 6, no letter trim, base font size 22, the
// IPAGothic file registered as the face of every slot, and a colour table of 14 rows.
class TextRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorld();
        UseTextGame(640, 480);
        if (HasFatalFailure()) return;
        CurrentSystemState = SystemState{};  // made again: it reads the game's data version
        SystemDatabase.Types.resize(13);
        DatabaseTypeData& colours = SystemDatabase.Types[12];
        colours.ItemCodes = {1000, 1001, 1002};
        colours.Rows.resize(14);
        for (DatabaseRow& row : colours.Rows) colours.FitRow(row);
        for (int row = 0; row < 14; ++row) {
            SystemDatabase.SetNumber(12, row, 0, 255 - row * 10);
            SystemDatabase.SetNumber(12, row, 1, row * 15);
            SystemDatabase.SetNumber(12, row, 2, row == 1 ? -5 : 100);
        }
        Fonts = FontCache();
        Fonts.SetUpFonts();
        ClearImageCache();
    }
    void TearDown() override {
        ClearImageCache();
        for (const int32_t handle : Fonts.IconHandles) kit::DeleteGraph(handle);
        LeaveTextGame();
    }

    static TextObject Measured(const std::string& source, int* width = nullptr, int* height = nullptr) {
        TextObject text;
        text.SourceText = source;
        text.Measure(width, height);
        return text;
    }
    static int Width(const std::string& source) {
        int w = 0;
        Measured(source, &w);
        return w;
    }
    // An icon of the given size as number n.
    static void PutIcon(int n, int w, int h) {
        Fonts.IconHandles.resize(static_cast<size_t>(n) + 1, 0);
        Fonts.IconHandles[static_cast<size_t>(n)] = kit::MakeGraph(w, h);
        Fonts.IconWidths[static_cast<size_t>(n)] = w;
        Fonts.IconHeights[static_cast<size_t>(n)] = h;
    }
};

TEST_F(TextRenderTest, LinesAreMeasuredWithTheirSpacing) {
    // Base size 22 is used as 21; a line is its largest size high, then 6 x 32 / 32 spacing.
    int w = 0;
    int h = 0;
    TextObject text = Measured("A\nB", &w, &h);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(text.LineTops, (std::vector<int32_t>{0, 27}));
    EXPECT_EQ(text.LineHeights, (std::vector<int32_t>{21, 21}));
    EXPECT_GT(w, 0);

    text = Measured(FontSize(30) + "A\nB");
    EXPECT_EQ(text.LineTops[1], 36);
    EXPECT_EQ(text.LineHeights[1], 30);

    // A 16-pixel tile scales the spacing: 6 x 16 / 32 = 3.
    CurrentGameInfo.SettingByte(0) = 16;
    EXPECT_EQ(Measured("A\nB").LineTops[1], 24);
    CurrentGameInfo.SettingByte(0) = 32;

    // An empty first line has no recorded height and gets no spacing; an empty later line does.
    // (an empty line records no top of its own).
    text = Measured("\nA\n\nB");
    EXPECT_EQ(text.LineTops, (std::vector<int32_t>{0, 21, 0, 75}));
    // A carriage return is skipped.
    EXPECT_EQ(Measured("A\r\nB").LineTops[1], 27);

    // At a screen scale of 2 the layout runs in drawing pixels and the tables in logical ones:
    // size 22 stays 22, the line is 44 + 12 drawing pixels high.
    ScreenScale = 2;
    text = Measured("A\nB", &w, &h);
    EXPECT_EQ(text.Scale, 4);
    EXPECT_EQ(text.LineTops[1], 28);
    EXPECT_EQ(h, 50);
    ScreenScale = 1;
}

TEST_F(TextRenderTest, PenMovesSpacingAndTrim) {
    const int plain = Width("AB");
    ASSERT_GT(plain, 0);
    EXPECT_EQ(Width(MoveX(10) + "AB"), plain + 10);
    EXPECT_EQ(Width(MoveX(-5) + "AB"), plain - 5);
    EXPECT_EQ(Width(LetterSpacing(3) + "AB"), plain - 6);
    EXPECT_EQ(Width(LetterSpacing(-2) + "AB"), plain + 4);
    // An outline adds 2 per character, not for a space.
    EXPECT_EQ(Width(kOutlineOn + "A B"), Width("A B") + 4);
    // Settings byte 10 trims a quarter pixel per typed unit at Scale 2: half a pixel each.
    CurrentGameInfo.SettingByte(10) = 4;
    EXPECT_EQ(Width("AB"), plain - 4);
    EXPECT_EQ(Width("あ"), Width("あい") - Width("い"));
}

TEST_F(TextRenderTest, PenPlacementsAndTheLineAfterThem) {
    const std::string placeY = MakeTextMarker(kMarkerPlaceY, 50 + 5000);
    // From version 220 a line placed by \ay is as high as what follows it, else the font size.
    EXPECT_EQ(Measured("A" + placeY + "\nB").LineTops[1], 71);
    EXPECT_EQ(Measured("A" + placeY + FontSize(30) + "C\nB").LineTops[1], 86);
    // Older data keeps the line's largest size and its spacing.
    CurrentGameInfo.GameDataVersion() = 219;
    EXPECT_EQ(Measured("A" + placeY + "\nB").LineTops[1], 77);
    CurrentGameInfo.GameDataVersion() = 10000;

    const int b = Width("B");
    TextObject text = Measured(MakeTextMarker(kMarkerBreakX, 40 + 5000) + "A\nB");
    EXPECT_EQ(text.LineWidths[1], 40 + b);
    EXPECT_EQ(Width(MakeTextMarker(kMarkerPlaceX, 100 + 5000) + "B"), 100 + b);
    // At the font magnification of 200 percent pen moves are halved into layout units.
    CurrentGameInfo.SettingByte(14) = 2;
    Fonts.SetUpFonts();
    EXPECT_EQ(Measured(MakeTextMarker(kMarkerPlaceX, 100 + 5000)).PenX, 50);
}

TEST_F(TextRenderTest, IconsMeasureByTheirSizeAndScale) {
    PutIcon(12, 24, 24);
    int w = 0;
    int h = 0;
    Measured(Icon(12), &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(24, 24));
    Measured(IconSize(50) + Icon(12), &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(12, 12));
    // Unknown icons place nothing.
    for (int n : {13, 9999, 0}) {
        Measured(Icon(n), &w, &h);
        EXPECT_EQ(w, 0) << n;
    }
}

TEST_F(TextRenderTest, ColoursAreTheDatabaseRowsAndCapped) {
    TextObject text = Measured(Colour(9999) + "A");
    EXPECT_EQ(text.ColourIndex, 13);
    ASSERT_EQ(text.Colours.size(), 14u);
    EXPECT_EQ(text.Colours[1], kit::GetColor(245, 15, 0));  // a negative channel counts as 0
    EXPECT_EQ(Measured(Colour(3) + "A").ColourIndex, 3);
}

TEST_F(TextRenderTest, DrawingStopsAtProgressAndWaits) {
    const int screen = kit::MakeScreen(640, 480);
    kit::SetDrawScreen(screen);
    // Not typed yet: nothing beyond the progress.
    TextObject text;
    text.SourceText = "abcd";
    RenderText(text, true, 0, 1, 1);
    EXPECT_EQ(text.ReadPos, 1);  // stopped at the first character
    text.Progress = 2.0;
    RenderText(text, true, 0, 1, 1);
    EXPECT_EQ(text.ReadPos, 3);

    // An instant text runs to its pause at once, and past it once the wait has run out; the
    // pause holds only once.
    text.SourceText = kInstantOn + "abcdefghij" + kPause + "cd";
    text.Progress = 0;
    RenderText(text, true, 0, 1, 1);
    text.Advance();  // the owner's first frame
    RenderText(text, true, 0, 1, 1);
    EXPECT_DOUBLE_EQ(text.Progress, 11.0);  // the pause's start byte counts before it is read whole
    EXPECT_EQ(text.WaitTicks, 16);
    for (int frame = 0; frame < 15; ++frame) {
        text.Advance();
        RenderText(text, true, 0, 1, 1);
        EXPECT_DOUBLE_EQ(text.Progress, 11.0) << frame;
    }
    text.Advance();
    EXPECT_EQ(text.WaitTicks, 0);
    RenderText(text, true, 0, 1, 1);
    EXPECT_DOUBLE_EQ(text.Progress, 12.0);
    EXPECT_EQ(text.WaitTicks, 0);

    // A key wait holds until the owner clears it, then not again; \^ asks to close.
    text.SourceText = "ab" + kKeyWait + "cd" + kAutoClose;
    text.Instant = 1;
    RenderText(text, true, 0, 1, 1);
    EXPECT_EQ(text.KeyWait, 1);
    EXPECT_EQ(text.AutoClose, 0);
    text.KeyWait = 0;
    RenderText(text, true, 0, 1, 1);
    EXPECT_EQ(text.KeyWait, 0);
    EXPECT_EQ(text.AutoClose, 1);
    // A measuring pass sets no waits.
    TextObject measured = Measured("ab" + kKeyWait + kPause + kAutoClose + "cd");
    EXPECT_EQ(measured.KeyWait, 0);
    EXPECT_EQ(measured.WaitTicks, 0);
    EXPECT_EQ(measured.AutoClose, 0);

    // Speed markers change the typing speed in a drawing pass; 0 takes the picture text speed.
    text.Instant = 0;
    text.SourceText = "a" + Speed(10) + "b";
    text.Progress = 0;
    RenderText(text, true, 0, 1, 1);
    text.Progress = 100;
    RenderText(text, true, 0, 1, 1);
    EXPECT_DOUBLE_EQ(text.Speed, 10.0);
    CurrentSystemState.PictureTextSpeed = 77;
    text.SourceText = "a" + Speed(65535) + "b";
    RenderText(text, true, 0, 1, 1);
    text.Progress = 100;
    RenderText(text, true, 0, 1, 1);
    EXPECT_DOUBLE_EQ(text.Speed, 77.0);

    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);
}

TEST_F(TextRenderTest, BrokenMarkersAreSteppedOverWithoutReadingPastTheEnd) {
    const std::string cases[] = {
        std::string("\x01", 1),
        std::string("\x01\x00", 2),
        std::string("\x01\x01" "abc", 5),
        std::string("a\x01\xFF" "b", 4),
        std::string("\x01\x80\x02", 3),
        std::string("\x01\x06\x02\x0E", 4),       // a colour marker cut short
        Marker(0x09) + "abc",                      // ruby without comma or bracket
        Marker(0x09) + "ab,",                      // ruby without its bracket
        Marker(0x17),                              // an image without a name
        Marker(0x17) + "]x",
        Marker(0x2A) + "x",                        // a code that is never written
        std::string("\x01\x02\x0C", 3) + "x",      // a speed marker without arguments
        std::string("\xE3\x81", 2),                // a character cut short
    };
    const int screen = kit::MakeScreen(64, 64);
    kit::SetDrawScreen(screen);
    for (const std::string& source : cases) {
        SCOPED_TRACE(::testing::PrintToString(source));
        TextObject text = Measured(source);
        EXPECT_EQ(text.ReadPos, static_cast<int>(source.size()));
        text.Instant = 1;
        text.LastSource.clear();
        RenderText(text, true, 0, 1, 1);
        EXPECT_LE(text.ReadPos, static_cast<int>(source.size()));
    }
    // Seeded random bytes, weighted towards marker starts, codes and group bytes.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char alphabet[] = {'\x01', '\x01', '\x02', '\x05', '\x06', '\x09', '\x0C', '\x0E', '\x16', '\x17', '\x80',
                             '\xFF', '\xE3', '\x81', ',', ']', '<', '>', '\n', 'A', '\x00', '\x30'};
    for (int round = 0; round < 300; ++round) {
        std::string source;
        const int length = 1 + static_cast<int>(next() % 40);
        for (int i = 0; i < length; ++i) source += alphabet[next() % sizeof(alphabet)];
        TextObject text = Measured(source);
        EXPECT_LE(text.ReadPos, static_cast<int>(source.size()));
        text.Instant = 1;
        text.LastSource.clear();
        RenderText(text, true, round % 2 == 0 ? 0.0 : 0.3, 1.5, 1.5);
    }
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);
}

TEST_F(TextRenderTest, DrawFailuresAreReportedOncePerText) {
    ScopedErrorRecorder errors;
    const int screen = kit::MakeScreen(64, 64);
    kit::SetDrawScreen(screen);
    TextObject text;
    text.Instant = 1;
    text.SourceText = "AB";
    RenderText(text, true, 0, 1, 1);
    ASSERT_TRUE(errors.errors().empty());
    const size_t size = 21;  // Scale 2 x 21 / 2
    for (int soft : {0, 1}) {
        SCOPED_TRACE(soft);
        SoftModeFlag = soft;
        errors.Clear();
        Fonts.HandleTable[0][0][1][size] = 999999;  // a handle the kit does not know
        for (int frame = 0; frame < 3; ++frame) RenderText(text, true, 0, 1, 1);
        ASSERT_EQ(errors.errors().size(), 1u);
        EXPECT_NE(errors.errors()[0].line1.find(soft == 0 ? "font size 21" : "Can't Draw Message."),
                  std::string::npos);
        if (soft == 0) {
            EXPECT_EQ(text.PenX, 0);  // a character without a glyph cache does not move the pen
        }
        // A new text reports again.
        text.SourceText = text.SourceText == "AB" ? "CD" : "AB";
        RenderText(text, true, 0, 1, 1);
        EXPECT_EQ(errors.errors().size(), 2u);
    }
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);
}

class InlineImageTest : public TextRenderTest {
protected:
    void SetUp() override {
        TextRenderTest::SetUp();
        kit::SetGameFolder(folder_.Path());
        DataFolderPath = folder_.Path() + "/Data/";
    }
    ScopedGameFolder savedFolder_;
    ScratchFolder folder_;
};

TEST_F(InlineImageTest, AMissingImageIsReportedOnceAndLeavesThePen) {
    ScopedErrorRecorder errors;
    const int plain = Width("AB");
    TextObject text;
    text.SourceText = "A" + kImage + "none.png]B";
    text.SourceEventId = 4;
    text.SourceLine = 7;
    int w = 0;
    text.Measure(&w, nullptr);
    EXPECT_EQ(w, plain);
    // The image cache's own report, then the text's with the place that set it.
    ASSERT_EQ(errors.errors().size(), 2u);
    EXPECT_EQ(errors.errors()[1].line2, "none.png");
    EXPECT_NE(errors.errors()[1].line3.find("4"), std::string::npos);
    EXPECT_NE(errors.errors()[1].line3.find("7"), std::string::npos);
    text.Measure(&w, nullptr);
    text.SourceText = "x" + kImage + "none.png]";
    text.Measure(&w, nullptr);
    EXPECT_EQ(errors.errors().size(), 2u);
    // Once the cache is cleared, the name is tried again.
    ClearImageCache();
    text.Measure(&w, nullptr);
    EXPECT_EQ(errors.errors().size(), 4u);
}

TEST_F(InlineImageTest, TheDivisionOptionShowsOneCell) {
    // 3 x 2 cells of 10 x 10 pixels, each in its own colour.
    const uint32_t cellColours[6] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFF203040u, 0xFF506070u};
    folder_.Put("Data/cells.png", PngBytes(30, 20, PaintPixels(30, 20, [&](int x, int y) {
                                               return cellColours[(y / 10) * 3 + x / 10];
                                           })));
    struct Case {
        std::string name;
        int w, h;
        uint32_t colour;
    };
    const Case cases[] = {
        {"<DIV/X3/Y2/1>cells.png", 10, 10, cellColours[0]},
        {"<DIV/X3/Y2/5>cells.png", 10, 10, cellColours[4]},
        {"<DIV/X3/Y2/99>cells.png", 10, 10, cellColours[5]},  // clamped to the last cell
        {"<CUT/X10-30/Y0-10>cells.png", 20, 10, cellColours[1]},
        {"cells.png", 30, 20, cellColours[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0;
        int h = 0;
        Measured(kImage + c.name + "]", &w, &h);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h));
        const int screen = kit::MakeScreen(64, 64);
        kit::SetDrawScreen(screen);
        TextObject text;
        text.Instant = 1;
        text.SourceText = kImage + c.name + "]";
        RenderText(text, true, 0, 1, 1);
        EXPECT_EQ(PixelAt(screen, 2, 2) & 0xFFFFFF, c.colour & 0xFFFFFF);
        EXPECT_EQ(PixelAt(screen, c.w + 2, 2) & 0xFFFFFF, 0u);
        kit::SetDrawScreen(kit::kScreenBack);
        kit::DeleteGraph(screen);
    }
}

TEST_F(TextRenderTest, RubyIsDrawnAboveItsBase) {
    // Ruby counts its base's width; a wider ruby does not widen the line.
    EXPECT_EQ(Width(kRuby + "AB,x]"), Width("AB"));
    EXPECT_EQ(Width(kRuby + "A,xxxxxxxx]"), Width("A"));
    // A ruby size that no font can have draws nothing but breaks nothing.
    CurrentSystemState.RubyFontSize = 2000000000;
    {
        ScopedErrorRecorder errors;
        TextObject big;
        big.Instant = 1;
        big.SourceText = kRuby + "AB,x]C";
        RenderText(big, true, 0, 1, 1);
        EXPECT_EQ(big.ReadPos, static_cast<int>(big.SourceText.size()));
    }
    const int screen = kit::MakeScreen(200, 80);
    kit::SetDrawScreen(screen);
    CurrentSystemState.RubyFontSize = 10;
    TextObject text;
    text.Instant = 1;
    text.OriginX = 10;
    text.OriginY = 30;
    text.SourceText = kRuby + "漢字,かんじ]";
    RenderText(text, true, 0, 1, 1);
    // The ruby's glyphs lie above the base's top; the base below it.
    int rubyPixels = 0;
    int basePixels = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            if ((PixelAt(screen, x, y) & 0xFFFFFF) == 0) continue;
            (y < 30 ? rubyPixels : basePixels) += 1;
        }
    }
    EXPECT_GT(rubyPixels, 0);
    EXPECT_GT(basePixels, rubyPixels);
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);
}

// The leftmost column with ink in rows top..bottom of a screen, or -1.
int LeftmostInk(int screen, int top, int bottom) {
    const kit::Image& image = GraphImage(screen);
    for (int x = 0; x < image.width; ++x) {
        for (int y = top; y < bottom && y < image.height; ++y) {
            if ((PixelAt(screen, x, y) & 0xFFFFFF) != 0) return x;
        }
    }
    return -1;
}

TEST_F(TextRenderTest, LinesAlignAgainstTheWidestLineOfTheLastMeasure) {
    const int screen = kit::MakeScreen(300, 80);
    const auto inkOfFirstLine = [&](const std::string& align) {
        kit::SetDrawScreen(screen);
        kit::ClearDrawScreen();
        TextObject text;
        text.Instant = 1;
        text.SourceText = align + "A\nAAAA";
        RenderText(text, false, 0, 1, 1);
        RenderText(text, true, 0, 1, 1);
        return std::make_pair(LeftmostInk(screen, 0, 20), text.MaxRawWidth - text.LineRawWidths[0]);
    };
    const auto [left, free] = inkOfFirstLine("");
    ASSERT_GE(left, 0);
    ASSERT_GT(free, 0);
    EXPECT_EQ(inkOfFirstLine(Marker(kMarkerAlignRight)).first, left + free);
    EXPECT_EQ(inkOfFirstLine(kCentre).first, left + free / 2);
    EXPECT_EQ(inkOfFirstLine(Marker(kMarkerAlignLeft)).first, left);
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);
}

TEST_F(TextRenderTest, TurnedAndZoomedText) {
    const int screen = kit::MakeScreen(200, 120);
    const auto render = [&](double angle, double zoom) {
        kit::SetDrawScreen(screen);
        kit::ClearDrawScreen();
        TextObject text;
        text.Instant = 1;
        text.OriginX = 40;
        text.OriginY = 30;
        text.SourceText = "AB";
        RenderText(text, true, angle, zoom, zoom);
        return GraphImage(screen).pixels;
    };
    const std::vector<uint32_t> upright = render(0, 1);
    EXPECT_NE(render(0.5, 1), upright);
    // Data before version 230 draws pictures' texts upright.
    CurrentGameInfo.GameDataVersion() = 229;
    EXPECT_EQ(render(0.5, 1), upright);
    CurrentGameInfo.GameDataVersion() = 10000;
    // Twice the zoom: the ink runs twice as far right of the origin.
    const auto inkRight = [&] {
        const kit::Image& image = GraphImage(screen);
        int right = -1;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if ((image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFF) != 0) right = std::max(right, x);
            }
        }
        return right - 40;
    };
    render(0, 1);
    const int once = inkRight();
    render(0, 2);
    EXPECT_NEAR(inkRight(), 2 * once, 2);
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);
}

TEST_F(TextRenderTest, GoldenTextWithColourOutlineShadowIconAndRuby) {
    PutIcon(3, 16, 16);
    kit::DeleteGraph(Fonts.IconHandles[3]);
    const std::string icon = PngBytes(16, 16, PaintPixels(16, 16, [](int x, int y) {
                                          return x >= 4 && x < 12 && y >= 4 && y < 12 ? 0xFFF0F03Cu : 0xFF28C85Au;
                                      }));
    Fonts.IconHandles[3] = kit::CreateGraphFromMem(icon.data(), static_cast<int64_t>(icon.size()));
    CurrentSystemState.TextShadow = 2;
    const std::string source = Colour(2) + "Ruvo " + kOutlineOn + Colour(4) + "あA" + Marker(0x06) + kShadowOn + "影" +
                               Marker(0x29) + Icon(3) + "\n" + kCentre + kRuby + "漢字,かんじ]" + FontSize(14) + "小さい";
    const int screen = kit::MakeScreen(220, 80);
    for (int frs : {100, 200}) {
        SCOPED_TRACE(frs);
        CurrentGameInfo.SettingByte(14) = static_cast<int8_t>(frs == 200 ? 2 : 0);
        Fonts.SetUpFonts();
        kit::SetDrawScreen(screen);
        kit::DrawBox(0, 0, 220, 80, kit::GetColor(60, 60, 110), 1);
        TextObject text;
        text.Instant = 1;
        text.OriginX = 6;
        text.OriginY = 12;
        text.SourceText = source;
        RenderText(text, false, 0, 1, 1);
        RenderText(text, true, 0, 1, 1);
        EXPECT_TRUE(CompareGolden(screen, frs == 100 ? "text_render_styles" : "text_render_styles_x2"));
    }
    // The same text on a doubled screen: fonts made twice as large, the layout in drawing pixels.
    CurrentGameInfo.SettingByte(14) = 0;
    Fonts.SetUpFonts();
    ScreenScale = 2;
    ScreenWidth = 1280;
    ScreenHeight = 960;
    const int doubled = kit::MakeScreen(440, 160);
    kit::SetDrawScreen(doubled);
    kit::DrawBox(0, 0, 440, 160, kit::GetColor(60, 60, 110), 1);
    TextObject text;
    text.Instant = 1;
    text.OriginX = 12;
    text.OriginY = 24;
    text.SourceText = source;
    RenderText(text, false, 0, 1, 1);
    RenderText(text, true, 0, 1, 1);
    EXPECT_TRUE(CompareGolden(doubled, "text_render_styles_screen_x2"));
    kit::SetDrawScreen(kit::kScreenBack);
    kit::DeleteGraph(screen);
    kit::DeleteGraph(doubled);
}

}  // namespace
}  // namespace ruvo_test
