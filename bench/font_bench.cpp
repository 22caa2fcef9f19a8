/*
 * Times one frame of 2,000 characters drawn with an antialiased, edged 24-point font, once as one
 * draw call per character and once as one call per 25-character line. Each benchmark sets up the
 * back screen through Screen, creates the font, draws one untimed frame first, then times whole
 * frames that end with a flush. Throughput is reported as glyphs processed, iterations times
 * kGlyphsPerFrame.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "frame_characters.h"
#include "platform/render/render_list.h"
#include "platform/render/draw.h"
#include "platform/font/font.h"
#include "platform/render/graph.h"
#include "platform/text/unicode.h"
#include "platform/render/window.h"

namespace {

constexpr int kFontSize = 24;

// Built first in each benchmark, so the font is created and drawn on an already-set 640 x 480 back
// screen with no blending, cleared.
struct Screen {
    Screen() {
        kit::SetGraphMode(640, 480, 32);
        kit::SetDrawScreen(kit::kScreenBack);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::ClearDrawScreen();
    }
};

// Per character: its width and its draw, laid out in rows across a 640 x 480 screen.
void DrawFrame(const std::vector<std::string>& characters, int font) {
    int x = 8, y = 8;
    for (const std::string& c : characters) {
        const int width = kit::GetDrawStringWidthToHandle(c, font);
        // The margins are 8 pixels: a character whose right edge would pass 632 starts a new row
        // 26 pixels lower, e.g. x = 620 with width 24 gives 644 and wraps. A row whose bottom
        // would pass 472 restarts at y = 8, so later rows overdraw earlier ones.
        if (x + width > 632) {
            x = 8;
            y += kFontSize + 2;
            if (y + kFontSize > 472) y = 8;
        }
        kit::DrawStringToHandle(x, y, c, 0xFFFFFF, font, 0x000000);
        x += width + 2;
    }
    kit::render::FlushDraws();  // the pixels drawn, not only the draws recorded
}

void BM_AntialiasedEdgedGlyphsPerFrame(benchmark::State& state) {
    Screen screen;
    const int font = kit::CreateFontToHandle("ＭＳ ゴシック", kFontSize, 5,
                                             kit::kFontTypeAntialiasingEdge8x8, kit::kCharSetUtf8, 1);
    const std::vector<std::string> characters = FrameCharacters();
    DrawFrame(characters, font);  // warms the glyph cache
    for (auto _ : state) DrawFrame(characters, font);
    // Items are glyphs, so the reported rate is glyphs per second whichever way a frame is split
    // into calls.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGlyphsPerFrame);
    kit::DeleteFontToHandle(font);
}
BENCHMARK(BM_AntialiasedEdgedGlyphsPerFrame)->Unit(benchmark::kMillisecond);

// The same glyphs as whole lines (one call per line of about 25 characters).
void BM_AntialiasedEdgedLinesPerFrame(benchmark::State& state) {
    Screen screen;
    const int font = kit::CreateFontToHandle("ＭＳ ゴシック", kFontSize, 5,
                                             kit::kFontTypeAntialiasingEdge8x8, kit::kCharSetUtf8, 1);
    const std::vector<std::string> characters = FrameCharacters();
    std::vector<std::string> lines;
    // 2,000 characters in chunks of 25 give 80 lines; std::min keeps a short last chunk inside the
    // vector.
    for (size_t i = 0; i < characters.size(); i += 25) {
        std::string line;
        for (size_t k = i; k < std::min(characters.size(), i + 25); ++k) line += characters[k];
        lines.push_back(line);
    }
    const auto draw = [&] {
        int y = 8;
        for (const std::string& line : lines) {
            kit::DrawStringToHandle(8, y, line, 0xFFFFFF, font, 0x000000);
            // After a line at y = 450, 450 + 26 = 476 passes 472, so the next line goes back to y
            // = 8.
            y = y + kFontSize + 2 > 472 ? 8 : y + kFontSize + 2;
        }
        kit::render::FlushDraws();
    };
    draw();
    for (auto _ : state) draw();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGlyphsPerFrame);
    kit::DeleteFontToHandle(font);
}
BENCHMARK(BM_AntialiasedEdgedLinesPerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
