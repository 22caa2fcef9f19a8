/*
 * Keeps a text's source and shown copies, a reveal counter and per-line sizes. SetText resets all
 * of them whenever the source changes, and Advance raises the counter once per frame. RenderText
 * runs in two modes: with draw false it measures lines into the vectors, and with draw true it
 * walks only as many characters as the counter allows.
 */
#pragma once
// A plain stand-in for the text object and its renderer while they are being built: plain
// characters and line feeds only, each byte half a font size wide, lines one font size high.
// Included only where the real text object is missing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/globals.h"

class TextObject {
public:
    void SetText() {
        LastSource = SourceText;
        LineWidths.clear();
        LineTops.clear();
        LineHeights.clear();
        LineRawWidths.clear();
        MaxWidth = MaxRawWidth = 0;
        // A nonzero Instant puts Progress far past any text length, so the whole text shows at
        // once.
        if (Instant != 0) {
            Progress = 1000000;
        } else {
            PreviousProgress = 0;
            Progress = 0;
        }
        ShownText = SourceText;
        WaitPos = WaitTicks = KeyWaitPos = HiddenBytes = 0;
        KeyWait = AutoClose = 0;
    }
    void Advance() {
        PreviousProgress = Progress;
        // While no key wait or tick wait holds, Progress gains TicksPerFrame * Speed / 30 per
        // call, capped at 50000000. For example, TicksPerFrame 2 and Speed 240 add 16 per frame.
        if (KeyWait == 0 && WaitTicks <= 0) Progress = std::min(50000000.0, Progress + TicksPerFrame * Speed / 30);
        // A wait left at 1 with TicksPerFrame 2 drops to -1, which still counts as no wait.
        if (WaitTicks >= 1) WaitTicks -= TicksPerFrame;
    }
    std::string ShownText, SourceText, LastSource;
    float OriginX = 0.0f, OriginY = 0.0f;
    int32_t PenX = 0, PenY = 0, LineIndex = 0, ReadPos = 0;
    int32_t FontSize = 24;
    double Speed = 240.0, Progress = 0.0, PreviousProgress = 0.0;
    uint8_t Instant = 0;
    std::vector<int32_t> LineWidths, LineTops, LineHeights, LineRawWidths;
    uint8_t KeyWait = 0, AutoClose = 0;
    int32_t WaitPos = 0, WaitTicks = 0, KeyWaitPos = 0, MaxWidth = 0, MaxRawWidth = 0, HiddenBytes = 0;
    uint8_t ColoursDirty = 1;
    int32_t SourceEventId = -1, SourceCommonId = -1, SourceLine = -1;
    double BaseSpeed = 240.0;
};

inline void RenderText(TextObject& text, bool draw, double, double, double) {
    if (text.SourceText.empty()) return;
    // A changed source or an empty ShownText resets the layout before anything is measured or
    // drawn.
    if (text.SourceText != text.LastSource || text.ShownText.empty()) text.SetText();
    const int32_t size = 22;
    int32_t x = 0, top = 0, line = 0;
    bool placed = false;
    for (size_t i = 0; i < text.ShownText.size(); ++i) {
        // With Progress 3.5, the characters at 1-based indexes 1 to 3 are reached.
        if (draw && static_cast<double>(i + 1) > text.Progress) break;
        if (text.ShownText[i] == '\n') {
            // The height of the next line is recorded here, so a text ending in a line feed still
            // counts its empty last line.
            if (!draw && text.LineHeights.size() <= static_cast<size_t>(line + 1)) text.LineHeights.resize(line + 2);
            if (!draw) text.LineHeights[static_cast<size_t>(line + 1)] = size;
            x = 0;
            top += size;
            ++line;
            placed = false;
            continue;
        }
        // x is the line's right edge after this byte: the third byte on a line gives 33.
        x += size / 2;
        placed = true;
        if (draw) continue;
        const size_t l = static_cast<size_t>(line);
        if (text.LineWidths.size() <= l) {
            text.LineWidths.resize(l + 1);
            text.LineTops.resize(l + 1);
            text.LineHeights.resize(l + 1);
            text.LineRawWidths.resize(l + 1);
        }
        text.LineWidths[l] = std::max(text.LineWidths[l], x);
        text.MaxWidth = std::max(text.MaxWidth, x);
        text.LineTops[l] = top;
        text.LineHeights[l] = size;
    }
    (void)placed;
}
