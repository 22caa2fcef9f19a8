#pragma once
// `TextObject`: one piece of laid-out text with its typing progress. The message window, the
// choice window and every text picture own one. The owner puts a text (already expanded into
// internal markers) into `SourceText`; `RenderText` lays it out, measures it and draws the part
// typed so far; the owner calls `Advance` once per frame to move the typing on and ends the
// text by emptying `SourceText`.
//
// Units: logical pixels are pixels of the game screen; drawing pixels are logical pixels x
// ScreenScale; layout units are drawing pixels divided by the font magnification
// (Fonts.FontRenderScale / 100). `Scale` is layout units per two logical pixels. Typed text is
// counted in half-width units: a one-byte character 1, a longer one 2; marker bytes and the
// bytes of a character beyond its second count nothing (`HiddenBytes`), so the typed count at
// byte position p is p - HiddenBytes. Speeds are full-width characters per second.
//
// The object holds no kit handle (fonts belong to the font cache); copies copy every field.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class TextObject {
public:
    // Fresh state: FontSize 24, Speed and BaseSpeed 240, Scale 1, ColoursDirty, outline and
    // shadow colour -1 (black), RubySize the system value "Ruby Font Size", source location -1.
    // Also sets the kit's default font type to anti-aliased and its thickness to 5.
    TextObject();

    // Starts the text afresh from SourceText: line tables emptied, progress 0 (1,000,000 when
    // Instant), waits cleared, and Speed lowered so that the first frame cannot type past a
    // speed marker near the start. RenderText calls it when SourceText differs from
    // LastSource or ShownText is empty.
    void SetText();
    // The per-frame typing step: Progress moves on by TicksPerFrame x Speed / 30 (at most
    // 50,000,000) unless a key wait or a timed wait holds it; a running timed wait counts down
    // by TicksPerFrame.
    void Advance();
    // A measuring pass (no drawing, angle 0, zoom 1): the widest line and the lowest line
    // bottom in logical pixels, 0 x 0 for a text without lines.
    void Measure(int* width, int* height);
    // The kit colour of row `row` of the colour table; black for a row outside it (-1 too).
    uint32_t GetColour(int row) const;
    // Records the current line's extent in a measuring pass: its width grows to the pen's x,
    // its top is the pen's y, its height `lineHeight`.
    void RecordLineExtent(int lineHeight);

    std::string ShownText;   // the working copy the renderer walks
    std::string SourceText;  // set by the owner
    std::string LastSource;  // SourceText at the last SetText; owners empty it to restart
    float OriginX = 0.0f;    // drawing origin on the screen, drawing pixels
    float OriginY = 0.0f;
    int32_t PenX = 0;  // pen relative to the origin, layout units
    int32_t PenY = 0;
    int32_t LineIndex = 0;
    int32_t ReadPos = 0;      // byte position of the renderer in ShownText
    int32_t ColourIndex = 0;  // row of the colour table (system database type 12)
    int32_t FontSize = 24;    // logical pixels
    int32_t OutlineWidth = 0;  // 0 (none) to 9
    double Speed = 240.0;      // full-width characters per second
    double Progress = 0.0;     // typed half-width units
    double PreviousProgress = 0.0;
    uint8_t Instant = 0;  // SetText starts with everything typed
    std::vector<int32_t> LineWidths;     // logical pixels
    std::vector<int32_t> LineTops;       // logical pixels below the origin
    std::vector<int32_t> LineHeights;    // logical pixels; 0 where never recorded
    std::vector<int32_t> LineRawWidths;  // layout units, for alignment
    int32_t FontSlot = 0;    // 0 to 3
    uint8_t KeyWait = 0;     // held at a key wait; the owner clears it on confirm
    uint8_t AutoClose = 0;   // the text asked its window to close once typed out
    int32_t WaitPos = 0;     // byte position just behind the last timed wait
    int32_t WaitTicks = 0;   // sixtieths of a second left of the timed wait
    int32_t KeyWaitPos = 0;  // byte position of the key wait that is or was active
    int32_t MaxWidth = 0;
    int32_t MaxRawWidth = 0;  // the width lines are aligned against
    int32_t HiddenBytes = 0;
    int32_t Scale = 1;  // 2 x ScreenScale, halved at the font magnification of 200 percent
    uint8_t ColoursDirty = 1;  // rebuild Colours before the next pass
    int32_t OutlineColour = -1;  // colour-table row; -1 black
    int32_t ShadowColour = -1;
    std::vector<uint32_t> Colours;  // kit colours of the colour table's rows
    int32_t NearestNeighbour = 0;   // 1: inline images drawn with nearest-neighbour sampling
    int32_t RubySize = 10;          // font size of ruby text
    int32_t SourceEventId = -1;     // where the text was set, for reports; -1 none
    int32_t SourceCommonId = -1;
    int32_t SourceLine = -1;
    double BaseSpeed = 240.0;  // the speed the owner last set; a pass starts from it

    // Drawing failures already reported for this text (a drawing pass runs every frame, and a
    // report waits for a key): bit 0 a glyph cache, bit 1 a failed draw. Cleared by SetText.
    uint8_t ReportedFailures = 0;
};

// The font size that the renderer really uses for a requested size, by the screen scale and
// the game data version.
int ClampFontSize(int size);

// The system value "Font Thickness(1~10)", passed to the font cache for every glyph run.
int GetFontThickness();

// Walks the markers of `text` from the start. draw false: a measuring pass that fills the line
// tables and draws nothing. draw true: draws the text up to its typing progress, stopping at
// timed and key waits. `angle` in radians (pictures; ignored before data version 230); zoom
// is the owner's magnification (1 x 1 for the windows).
void RenderText(TextObject& text, bool draw, double angle, double zoomX, double zoomY);
