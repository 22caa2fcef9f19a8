/*
 * Keeps the text being shown and the per-line layout records that RenderText fills in, and moves
 * its display progress forward frame by frame. SetText must run after SourceText changes: it
 * resets the layout records and counters and limits Speed. Advance then raises Progress each frame
 * unless a key wait or a tick wait holds it. Measure renders once and reads the recorded line
 * extents, which RecordLineExtent fills line by line.
 */
#include "display/text_object.h"

#include <algorithm>
#include <optional>

#include "common/globals.h"
#include "common/text_markers.h"
#include "gamedata/game_info.h"
#include "platform/font/font.h"
#include "platform/render/draw.h"
#include "state/system_state.h"

namespace {

constexpr double kInstantProgress = 1000000.0;
constexpr double kMaxProgress = 50000000.0;

// The byte position of the first speed marker of `text`, or -1.
int FirstSpeedMarker(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        if (text[i] != kTextMarkerStart) {
            ++i;
            continue;
        }
        const std::optional<TextMarker> marker = ReadTextMarker(text, i);
        if (marker && marker->code == kMarkerSpeed) return static_cast<int>(i);
        // Moves over the whole marker, so bytes inside a marker are never read as the start of
        // another.
        i += TextMarkerStep(text, i);
    }
    return -1;
}

}  // namespace

TextObject::TextObject() : RubySize(CurrentSystemState.RubyFontSize) {
    kit::ChangeFontType(kit::kFontTypeAntialiasing8x8);
    kit::SetFontThickness(5);
}

void TextObject::SetText() {
    LastSource = SourceText;
    LineWidths.clear();
    LineTops.clear();
    LineHeights.clear();
    LineRawWidths.clear();
    MaxWidth = 0;
    MaxRawWidth = 0;
    // An instant text starts at kInstantProgress; PreviousProgress is left as it was in that case.
    if (Instant != 0) {
        Progress = kInstantProgress;
    } else {
        PreviousProgress = 0.0;
        Progress = 0.0;
    }
    ShownText = SourceText;
    WaitPos = 0;
    WaitTicks = 0;
    KeyWaitPos = 0;
    HiddenBytes = 0;
    KeyWait = 0;
    AutoClose = 0;
    ReportedFailures = 0;
    // One Advance adds TicksPerFrame*Speed/30, so this caps one frame's advance at first+1 bytes.
    // With first=9 and TicksPerFrame=2 the cap is 150, and 2*150/30 = 10.
    if (const int first = FirstSpeedMarker(ShownText); first >= 0) {
        Speed = std::max(1.0, std::min(Speed, (first + 1) * 30.0 / std::max(1, TicksPerFrame)));
    }
    RubySize = CurrentSystemState.RubyFontSize;
}

void TextObject::Advance() {
    PreviousProgress = Progress;
    // Progress stops at kMaxProgress, so repeated frames cannot grow it without bound.
    if (KeyWait == 0 && WaitTicks <= 0) Progress = std::min(kMaxProgress, Progress + TicksPerFrame * Speed / 30.0);
    // WaitTicks may go below zero; any value at or under 0 lets progress resume.
    if (WaitTicks >= 1) WaitTicks -= TicksPerFrame;
}

void TextObject::Measure(int* width, int* height) {
    RenderText(*this, false, 0.0, 1.0, 1.0);
    int w = 0;
    int h = 0;
    for (const int32_t lineWidth : LineWidths) w = std::max(w, lineWidth);
    // Only lines that have both a top and a height count toward the height.
    const size_t lines = std::min(LineTops.size(), LineHeights.size());
    for (size_t i = 0; i < lines; ++i) h = std::max(h, LineTops[i] + LineHeights[i]);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}

uint32_t TextObject::GetColour(int row) const {
    if (row >= 0 && static_cast<size_t>(row) < Colours.size()) return Colours[static_cast<size_t>(row)];
    return kit::GetColor(0, 0, 0);
}

void TextObject::RecordLineExtent(int lineHeight) {
    const size_t line = static_cast<size_t>(std::max(0, LineIndex));
    for (std::vector<int32_t>* v : {&LineWidths, &LineTops, &LineHeights, &LineRawWidths}) {
        if (v->size() < line + 1) v->resize(line + 1, 0);
    }
    const int scale = std::max(1, Scale);
    // Widths are kept at twice PenX over Scale: with PenX 300 and Scale 4 the width is 150. A
    // width only ever grows, while the top and height are overwritten on every call.
    const int32_t w = PenX * 2 / scale;
    if (LineWidths[line] < w) {
        LineWidths[line] = w;
        LineRawWidths[line] = PenX;
        MaxWidth = std::max(MaxWidth, w);
        MaxRawWidth = std::max(MaxRawWidth, PenX);
    }
    LineTops[line] = PenY * 2 / scale;
    LineHeights[line] = lineHeight;
}

int ClampFontSize(int size) {
    // Data versions below 220 get tighter bounds.
    const bool oldData = CurrentGameInfo.GameDataVersion() < 220;
    int s = size;
    if (ScreenScale >= 2) {
        if (oldData) s = std::min(s, 80);
        s = std::max(s, 2);
        switch (s) {
        case 4: s = 3; break;
        case 5: s = 6; break;
        case 9: s = 8; break;
        case 11: s = 10; break;
        case 13: s = 12; break;
        default: break;
        }
        // With ScreenScale 3 the largest size is 42.
        return std::min(s, 128 / ScreenScale);
    }
    if (oldData) s = std::min(s, 128);
    s = std::max(s, oldData ? 7 : 4);
    // Certain sizes are moved to a neighbour: for example 10 and 11 both become 9.
    switch (s) {
    case 8: s = 7; break;
    case 10:
    case 11: s = 9; break;
    case 13: s = 12; break;
    case 18: s = 17; break;
    case 22: s = 21; break;
    case 26: s = 25; break;
    default: break;
    }
    return std::min(s, 128);
}

int GetFontThickness() { return CurrentSystemState.FontThickness; }
