/*
 * Keeps the state of one numbered picture and carries out its commands: image, sized-shape,
 * four-corner and text shows, moves, erases, the per-frame update, property queries and the save
 * record. A command with a delay of 1 or more is queued as an integer argument vector plus its
 * texts. Update replays it with delay 0 once its countdown runs out. Show and move carry the
 * running change over: what is drawn now becomes the Start* fields, the new values become the
 * targets, and RemainingFrames/TotalFrames count down, so any value reads as target + (start -
 * target) x remaining / total. WriteSave and ReadSave must list the same fields in the same order,
 * with later blocks read only for newer body versions.
 */
#include "display/picture_slot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/saturate.h"
#include "common/text_markers.h"
#include "display/image_cache.h"
#include "display/picture_images.h"
#include "display/picture_list.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "display/map_view.h"
#include "state/run_state.h"
#include "platform/movie/movie.h"
#include "platform/render/graph.h"
#include "platform/text/unicode.h"
#include "state/input_state.h"
#include "state/system_state.h"

namespace {

// One frame of a tween of two values: when it ends, the starts become the targets. 0 once it has
// ended with both targets at `rest` (nothing left to draw), else 1.
uint8_t CountDownPair(int32_t& remaining, int32_t& start1, int32_t& start2, int32_t target1, int32_t target2,
                      int32_t rest) {
    // A positive count means the tween is running. On the frame it reaches 0, the starts take the
    // targets, so later reads give the final values without the counter. Example: remaining 1
    // becomes 0, start1 = target1, start2 = target2, and this frame still reports 1.
    if (remaining > 0) {
        if (--remaining == 0) {
            start1 = target1;
            start2 = target2;
        }
        return 1;
    }
    // Once ended, the tween stays active only while a target differs from its rest value. For
    // example, extra-zoom targets 100 and 100 with rest 100 give 0, while 120 and 100 give 1.
    return target1 == rest && target2 == rest ? 0 : 1;
}

// Sentinel argument compared by SetShowValues and SetMoveValues; any other value replaces the
// field.
constexpr int kKeep = -1000000;      // keeps the present pattern, opacity, zoom or angle
// The blend comes from the low four bits of the flags, so 15 is the one value of those bits that
// leaves BlendMode as it is.
constexpr int kKeepBlend = 15;       // keeps the present blend kind
// With bit 24 set, the colour is left alone whatever the lower bits hold. Below that bit a colour
// packs three percent channels as red x 65536 + green x 256 + blue.
constexpr int kKeepColour = 0x1000000;



// target + (start - target) x remaining / total in integers.
int32_t NowInt(int32_t target, int32_t start, int32_t remaining, int32_t total) {
    // The product is taken in 64 bits so a large start-to-target gap cannot overflow before
    // Clamp32, and a total below 1 counts as 1. Division truncates toward zero. Example: target
    // 100, start 0, remaining 3, total 4 gives 100 + (-100 x 3) / 4 = 100 - 75 = 25.
    return Clamp32(target + (static_cast<int64_t>(start) - target) * remaining / std::max(1, total));
}

// A percent channel (0 to 200, 100 neutral) as a colour offset. Single precision: 200 gives
// 255 and 0 gives -255, the ends of the offset range (double arithmetic gives 254 and -254).
int32_t ChannelOffset(int32_t percent) { return static_cast<int32_t>(static_cast<float>(percent - 100) * 2.55f); }

// Each channel is read as a percent and turned into an offset by ChannelOffset. Example: 200 x
// 65536 + 100 x 256 + 0 gives red 255, green 0 and blue -255, while 100 in every channel gives
// three zero offsets.
void ColourOffsets(int colour, int32_t& r, int32_t& g, int32_t& b) {
    r = ChannelOffset(colour / 65536);
    g = ChannelOffset(colour % 65536 / 256);
    b = ChannelOffset(colour % 256);
}

// Only bit 24 is tested, so a colour such as 0x1000000 + 5 still keeps the present colour.
bool KeepsColour(int colour) { return (colour & kKeepColour) != 0; }

// Offset of the anchor point from the top-left corner for a cell of w x h; halves truncate.
void AnchorOffset(int anchor, int32_t w, int32_t h, int32_t& ox, int32_t& oy) {
    // Anchor codes: 1 centre, 2 bottom-left, 3 top-right, 4 bottom-right, 5 top-centre, 6
    // bottom-centre; 0 and any other code give the top-left. Example: a 5 x 3 cell with anchor 1
    // gives (2, 1), because both halves truncate.
    switch (anchor) {
        case 1: ox = w / 2; oy = h / 2; return;
        case 2: ox = 0; oy = h; return;
        case 3: ox = w; oy = 0; return;
        case 4: ox = w; oy = h; return;
        case 5: ox = w / 2; oy = 0; return;
        case 6: ox = w / 2; oy = h; return;
        default: ox = 0; oy = 0; return;
    }
}

// The same without truncating the halves.
void AnchorOffsetExact(int anchor, double w, double h, double& ox, double& oy) {
    // MoveEx uses this form, where the half must stay exact: a 5 x 3 cell with anchor 1 gives
    // (2.5, 1.5).
    switch (anchor) {
        case 1: ox = w / 2; oy = h / 2; return;
        case 2: ox = 0; oy = h; return;
        case 3: ox = w; oy = 0; return;
        case 4: ox = w; oy = h; return;
        case 5: ox = w / 2; oy = 0; return;
        case 6: ox = w / 2; oy = h; return;
        default: ox = 0; oy = 0; return;
    }
}

// substr from position 0 never throws, so a string shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A decimal number at the start of `s` (an optional "-", then digits; anything else ends it),
// saturated to the 32-bit range.
int32_t ParseDecimal(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    // A leading '+' is also consumed, but only '-' makes the result negative.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    // v is capped at 2^32 after each digit, so v x 10 can never overflow 64 bits, and Clamp32 then
    // saturates. Examples: "12ab" gives 12, "-7" gives -7, "99999999999" gives 2147483647, and an
    // empty string or a non-digit start gives 0.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), 1LL << 32);
    return Clamp32(negative ? -v : v);
}

// Trace text is built only while TestPlay and DebugWindowOpen are both at least 1.
bool TraceOn() { return TestPlay >= 1 && DebugWindowOpen >= 1; }

// Args and texts go into two parallel vectors at the same index, which Update reads together.
// args[0] is the delay and args[1] is the kind Update switches on: 0 or 4 show, 1 text show, 2
// move, 3 erase, 5 four-corner show, 6 four-corner move. texts[0] is passed back as the name or
// text. texts[1] is the trace line, built at queue time from the slot as it is then.
void Queue(PictureSlot& slot, std::vector<int32_t> args, const std::string& text, int traceKind) {
    std::vector<std::string> texts{text};
    if (TraceOn()) texts.push_back(TracePictureCommand(slot, traceKind));
    slot.DelayedCommandArgs.push_back(std::move(args));
    slot.DelayedCommandTexts.push_back(std::move(texts));
}

int GameDataVersion() { return CurrentGameInfo.GameDataVersion(); }

// The common start of a show: a failed show leaves the picture erased; its image is given up
// with it, so that the row does not outlive the record.
void FailShow(PictureSlot& slot) {
    // This is the same call Erase and EraseNow make when the picture's image is given up. Number
    // and ImageName identify the row.
    slot.Erased = 1;
    RefPictureImage(0, slot.Number, slot.ImageName);
}

// The size checks of a show of divisions x by y cells; false (after a report) when the
// picture cannot be shown.
bool CheckDivisions(PictureSlot& slot, int& dx, int& dy) {
    // Sizes below 1 are reported only in test play and are then raised to 1, so the show goes on.
    // Example: 0 x 3 becomes 1 x 3.
    if (dx < 1 || dy < 1) {
        if (TestPlay != 0) {
            ReportError(true,
                        FormatText(TranslateText(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"),
                                   slot.Number, dx, dy),
                        TranslateText(u"ディレイを使用していた場合は↓と位置が変わることがあります"), EventLocationText());
        }
        dx = std::max(dx, 1);
        dy = std::max(dy, 1);
    }
    // 64 bits: 65536 x 65536 must not wrap to 0.
    const int64_t cells = static_cast<int64_t>(dx) * dy;
    // 10000 cells or more stop the show. Example: 100 x 100 fails, while 99 x 101 = 9999 passes.
    if (cells >= 10000) {
        ReportError(true,
                    FormatText(TranslateText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"), slot.Number,
                               dx, dy),
                    TranslateText(u"このピクチャは表示されません。分割数は1万個以内にしてください！"), EventLocationText());
        FailShow(slot);
        return false;
    }
    // The present graph count plus the new cells must stay below 32000. Example: 31990 graphs plus
    // 10 cells reach 32000 and fail.
    if (static_cast<int64_t>(kit::GetGraphNum()) + cells >= 32000) {
        ReportError(true,
                    TranslateText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                    EventLocationText(), "");
        FailShow(slot);
        return false;
    }
    return true;
}

// Position of a show: the map scroll turns screen positions into map positions and back.
// Returns the offset to add to every x and y.
void MapOffset(PictureSlot& slot, int flags, int relative, int64_t& addX, int64_t& addY) {
    // The map view's scroll is divided by 4, truncating, before it is used as a position offset.
    const int64_t sx = CurrentMapView().scrollX / 4;
    const int64_t sy = CurrentMapView().scrollY / 4;
    addX = 0;
    addY = 0;
    // Flag bit 0x100 asks for a map-relative picture. A relative show of a picture that is already
    // map-relative needs no offset, because its carried start is already shifted; any other show
    // with the flag adds the scroll. Clearing the flag on a map-relative picture removes the
    // scroll from a relative position only. Example: scrollX 400 gives sx 100, so x = 10 with the
    // flag stores X = 110, and GetPictureProperty reports 10 again.
    if ((flags & 0x100) != 0) {
        if (!(relative != 0 && slot.MapRelative == 1)) {
            addX = sx;
            addY = sy;
        }
        slot.MapRelative = 1;
    } else if (slot.MapRelative == 1) {
        slot.MapRelative = 0;
        if (relative != 0) {
            addX = -sx;
            addY = -sy;
        }
    }
}

// The pattern check of a show or move: false after the report when the pattern lies beyond
// the cells.
bool PatternFits(const PictureSlot& slot) {
    // Text pictures, sized pictures and pictures without division handles pass without a check.
    if (slot.IsText != 0 || slot.IsSized != 0 || slot.DivisionHandles.empty()) return true;
    // A pattern equal to the cell count still fits: with 4 cells, pattern 4 passes and 5 is
    // reported. The callers return before setting the frame counts when this fails.
    if (slot.Pattern <= static_cast<int64_t>(slot.DivisionHandles.size())) return true;
    ReportError(true,
                FormatText(TranslateText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"), slot.Number,
                           slot.Pattern, static_cast<int64_t>(slot.DivisionHandles.size())),
                TranslateText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"), EventLocationText());
    return false;
}

// The start corners become the corners shown now (remaining > 0), or the corners.
void CarryCorners(PictureSlot& s, int32_t remaining) {
    // While the tween runs, each start corner becomes its integer position drawn now, through
    // NowInt on truncated corners. Otherwise the starts simply take the targets.
    for (size_t i = 0; i < 4; ++i) {
        if (remaining > 0) {
            s.StartCornerX[i] = NowInt(TruncToInt32(s.CornerX[i]), TruncToInt32(s.StartCornerX[i]), remaining, s.TotalFrames);
            s.StartCornerY[i] = NowInt(TruncToInt32(s.CornerY[i]), TruncToInt32(s.StartCornerY[i]), remaining, s.TotalFrames);
        } else {
            s.StartCornerX[i] = s.CornerX[i];
            s.StartCornerY[i] = s.CornerY[i];
        }
    }
}

// Steps the countdown by TicksPerFrame, with -1 as the floor that Update also uses. Example: 5
// with 2 ticks gives 3, and 0 with 2 ticks gives -1 rather than -2.
int32_t RemainingAfterFrame(const PictureSlot& s) {
    return Clamp32(std::max<int64_t>(-1, static_cast<int64_t>(s.RemainingFrames) - TicksPerFrame));
}

// Every start but the position's becomes what the picture shows now.
void SnapStartsToTargets(PictureSlot& s) {
    // Position and corners are left out; the callers handle them according to the picture's mode.
    s.StartPattern = s.Pattern;
    s.StartOpacity = s.Opacity;
    s.StartBlendMode = s.BlendMode;
    s.StartZoomX = s.ZoomX;
    s.StartZoomY = s.ZoomY;
    s.StartAngle = s.Angle;
    s.StartColourRed = s.ColourRed;
    s.StartColourGreen = s.ColourGreen;
    s.StartColourBlue = s.ColourBlue;
}

// The running change of a show carried over: what is shown now becomes the start. `corners`:
// the start corners are carried instead of the start position.
void CarryShowChange(PictureSlot& s, bool corners) {
    // RemainingFrames is stepped one frame here and written back, so the carried starts are the
    // values after this frame. Example: X 100, StartX 0, remaining 10, total 10, one tick per
    // frame gives remaining 9 and StartX = 100 - 100 x 9 / 10 = 10.
    const int32_t remaining = RemainingAfterFrame(s);
    s.RemainingFrames = remaining;
    const int32_t total = std::max(1, s.TotalFrames);
    if (remaining > 0) {
        if (corners) {
            CarryCorners(s, remaining);
        } else {
            s.StartX = NowInt(TruncToInt32(s.X), TruncToInt32(s.StartX), remaining, total);
            s.StartY = NowInt(TruncToInt32(s.Y), TruncToInt32(s.StartY), remaining, total);
        }
        // Zooms stay in double precision. The angle goes through a double and is truncated, and
        // positions and colours go through the integer NowInt. Opacity is not carried here: a show
        // restarts it from its current start.
        s.StartZoomX = s.ZoomX + (s.StartZoomX - s.ZoomX) * remaining / total;
        s.StartZoomY = s.ZoomY + (s.StartZoomY - s.ZoomY) * remaining / total;
        s.StartAngle = Clamp32(s.Angle + static_cast<int64_t>(TruncToInt32(static_cast<double>(s.StartAngle - static_cast<int64_t>(s.Angle)) * remaining / total)));
        s.StartColourRed = NowInt(s.ColourRed, s.StartColourRed, remaining, total);
        s.StartColourGreen = NowInt(s.ColourGreen, s.StartColourGreen, remaining, total);
        s.StartColourBlue = NowInt(s.ColourBlue, s.StartColourBlue, remaining, total);
        return;
    }
    // The tween has ended (remaining 0 or -1): every start is set to its target.
    s.StartX = s.X;
    s.StartY = s.Y;
    SnapStartsToTargets(s);
    // With remaining at or below 0, CarryCorners copies the target corners into the starts.
    if (corners) CarryCorners(s, remaining);
}

// The running change of a move carried over (opacity and angle in integers).
void CarryMoveChange(PictureSlot& s, int32_t remaining) {
    // The caller has already stepped remaining. In the corner mode opacity keeps its start and the
    // angle goes through a double as in a show. In the position mode opacity and angle go through
    // the integer NowInt.
    const int32_t total = std::max(1, s.TotalFrames);
    const bool corners = s.FourCorner != 0;
    if (remaining > 0) {
        if (corners) {
            CarryCorners(s, remaining);
            s.StartAngle = Clamp32(s.Angle + static_cast<int64_t>(TruncToInt32(static_cast<double>(s.StartAngle - static_cast<int64_t>(s.Angle)) * remaining / total)));
        } else {
            s.StartX = NowInt(TruncToInt32(s.X), TruncToInt32(s.StartX), remaining, total);
            s.StartY = NowInt(TruncToInt32(s.Y), TruncToInt32(s.StartY), remaining, total);
            s.StartOpacity = NowInt(s.Opacity, s.StartOpacity, remaining, total);
            s.StartAngle = NowInt(s.Angle, s.StartAngle, remaining, total);
        }
        s.StartZoomX = s.ZoomX + (s.StartZoomX - s.ZoomX) * remaining / total;
        s.StartZoomY = s.ZoomY + (s.StartZoomY - s.ZoomY) * remaining / total;
        s.StartColourRed = NowInt(s.ColourRed, s.StartColourRed, remaining, total);
        s.StartColourGreen = NowInt(s.ColourGreen, s.StartColourGreen, remaining, total);
        s.StartColourBlue = NowInt(s.ColourBlue, s.StartColourBlue, remaining, total);
        return;
    }
    // The change has ended: the corner or position starts and all other starts take their targets.
    if (corners) {
        CarryCorners(s, remaining);
    } else {
        s.StartX = s.X;
        s.StartY = s.Y;
    }
    SnapStartsToTargets(s);
}

// Corners moved to (x, y): relative offsets, or the shape kept with its integer centre there.
void PlaceCorners(PictureSlot& s, int64_t x, int64_t y, int relative) {
    // A relative move shifts every start corner by (x, y), so the shape keeps its size and form.
    if (relative != 0) {
        for (size_t i = 0; i < 4; ++i) {
            s.CornerX[i] = s.StartCornerX[i] + static_cast<double>(x);
            s.CornerY[i] = s.StartCornerY[i] + static_cast<double>(y);
        }
        return;
    }
    // An absolute move finds the centre as the mean of the truncated start corners, using integer
    // division, and shifts every corner by the gap. Example: start x corners 0, 10, 0, 11 sum to
    // 21, so mx = 5, and x = 100 gives 95, 105, 95, 106.
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (size_t i = 0; i < 4; ++i) {
        sumX += TruncToInt32(s.StartCornerX[i]);
        sumY += TruncToInt32(s.StartCornerY[i]);
    }
    const int64_t mx = sumX / 4;
    const int64_t my = sumY / 4;
    for (size_t i = 0; i < 4; ++i) {
        s.CornerX[i] = s.StartCornerX[i] + static_cast<double>(x - mx);
        s.CornerY[i] = s.StartCornerY[i] + static_cast<double>(y - my);
    }
}

// The values of a show (pattern, opacity, zooms each, angle, blend, anchor, colour).
void SetShowValues(PictureSlot& s, int pattern, int opacity, int blend, int zoomX, int zoomY, int angle, int anchor,
                   int colour) {
    // Each value is kept when its argument is the sentinel. The anchor has no sentinel and is
    // always replaced.
    if (pattern != kKeep) s.Pattern = pattern;
    if (opacity != kKeep) s.Opacity = opacity;
    if (zoomX != kKeep) s.ZoomX = zoomX;
    if (zoomY != kKeep) s.ZoomY = zoomY;
    if (angle != kKeep) s.Angle = angle;
    if (blend != kKeepBlend) s.BlendMode = blend;
    s.Anchor = static_cast<int16_t>(anchor);
    if (!KeepsColour(colour)) ColourOffsets(colour, s.ColourRed, s.ColourGreen, s.ColourBlue);
}

// The values of a move (both zooms only together; the anchor stays).
void SetMoveValues(PictureSlot& s, int pattern, int opacity, int blend, int zoomX, int zoomY, int angle, int colour) {
    if (pattern != kKeep) s.Pattern = pattern;
    if (opacity != kKeep) s.Opacity = opacity;
    if (angle != kKeep) s.Angle = angle;
    if (blend != kKeepBlend) s.BlendMode = blend;
    // A move changes the zoom only when both zooms are given; one kKeep leaves both as they were.
    if (zoomX != kKeep && zoomY != kKeep) {
        s.ZoomX = zoomX;
        s.ZoomY = zoomY;
    }
    if (!KeepsColour(colour)) ColourOffsets(colour, s.ColourRed, s.ColourGreen, s.ColourBlue);
}

// A fresh picture starts from its targets and fades in.
void StartFresh(PictureSlot& s, int pattern, int blend, int anchor, int colour) {
    // StartOpacity 0 makes a new picture fade in over the frames. With frames 0, RemainingFrames
    // is 0 and every read gives the target at once.
    s.StartPattern = pattern;
    s.StartOpacity = 0;
    s.StartBlendMode = blend;
    s.StartZoomX = s.ZoomX;
    s.StartZoomY = s.ZoomY;
    s.StartAngle = s.Angle;
    s.StartCellWidth = s.CellWidth;
    s.StartCellHeight = s.CellHeight;
    s.StartAnchor = static_cast<int16_t>(anchor);
    // When the colour is kept, the colour starts are left untouched as well.
    if (!KeepsColour(colour)) {
        s.StartColourRed = s.ColourRed;
        s.StartColourGreen = s.ColourGreen;
        s.StartColourBlue = s.ColourBlue;
    }
}

// Keeps a shown picture in place on screen while its anchor changes.
void CompensateAnchor(PictureSlot& s, int anchor) {
    // Both anchor offsets are measured on the present cell, and their difference is scaled by the
    // start zoom and taken off the start position. Example: a 64 x 32 cell going from anchor 0 to
    // 1 at zoom 100 has ox = 0 and nx = 32, so StartX grows by 32 and the top-left stays where it
    // was drawn.
    int32_t ox = 0, oy = 0, nx = 0, ny = 0;
    AnchorOffset(s.StartAnchor, s.CellWidth, s.CellHeight, ox, oy);
    AnchorOffset(anchor, s.CellWidth, s.CellHeight, nx, ny);
    s.StartX -= TruncToInt32((static_cast<double>(ox) - nx) * s.StartZoomX / 100);
    s.StartY -= TruncToInt32((static_cast<double>(oy) - ny) * s.StartZoomY / 100);
}

// The "<CUT/X p-q/Y r-t>" option at the start of a name: sets the cut and returns the rest.
std::string TakeCutOption(PictureSlot& s, const std::string& name) {
    // Names shorter than 14 bytes are returned unchanged. p is read after the 6-byte prefix, q
    // after the next '-', r after "/Y" and t after the '-' that follows it. Example:
    // "<CUT/X10-50/Y0-20>pic.png" gives CutX 10, CutWidth 40, CutY 0, CutHeight 20 and returns
    // "pic.png".
    if (!StartsWith(name, "<CUT/X") || name.size() < 14) return name;
    const std::string_view n(name);
    const size_t pEnd = n.find('-', 6);
    const int32_t p = ParseDecimal(n.substr(6));
    // A missing '-' leaves q at 0. A missing "/Y" puts rStart at the end, so r is 0.
    const size_t yAt = pEnd == std::string_view::npos ? std::string_view::npos : n.find("/Y", pEnd + 1);
    const int32_t q = pEnd == std::string_view::npos ? 0 : ParseDecimal(n.substr(pEnd + 1));
    const size_t rStart = yAt == std::string_view::npos ? n.size() : yAt + 2;
    const size_t rEnd = n.find('-', rStart);
    const int32_t r = ParseDecimal(n.substr(rStart));
    const int32_t t = rEnd == std::string_view::npos ? 0 : ParseDecimal(n.substr(rEnd + 1));
    s.CutX = p;
    s.CutWidth = Clamp32(static_cast<int64_t>(q) - p);
    s.CutY = r;
    s.CutHeight = Clamp32(static_cast<int64_t>(t) - r);
    s.Cut = 1;
    // Without a closing '>', the whole name, option included, is returned, yet the cut set above
    // stays on.
    const size_t close = n.find('>', rEnd == std::string_view::npos ? rStart : rEnd);
    return close == std::string_view::npos ? name : name.substr(close + 1);
}

void ClampCut(PictureSlot& s) {
    // Keeps the cut inside the loaded cell. The origin is at most the last pixel, each size is at
    // least 1 and fits from the origin, and the cell then shrinks to the cut. Example: a 100 x 50
    // cell with CutX 90 and CutWidth 40 gives a width of min(40, 10) = 10, so CellWidth becomes
    // 10.
    if (s.Cut == 0) return;
    s.CutX = std::min(s.CutX, s.CellWidth - 1);
    s.CutY = std::min(s.CutY, s.CellHeight - 1);
    s.CutWidth = Clamp32(std::min<int64_t>(s.CutWidth, std::max<int64_t>(1, static_cast<int64_t>(s.CellWidth) - s.CutX)));
    s.CutHeight = Clamp32(std::min<int64_t>(s.CutHeight, std::max<int64_t>(1, static_cast<int64_t>(s.CellHeight) - s.CutY)));
    s.CellWidth = std::min(s.CellWidth, s.CutWidth);
    s.CellHeight = std::min(s.CellHeight, s.CutHeight);
}

// A normal show's image: a cut option, the screen capture, or a file. False when the picture
// cannot be shown.
bool LoadShownImage(PictureSlot& s, int dx, int dy, std::string& name) {
    name = TakeCutOption(s, name);
    // A capture name sets CaptureKind 2 and raises the screenshot request. When CaptureScreen(2)
    // returns true, the image cached under that name is released before the load. The load's
    // result is not checked here, so a failed capture load still counts as shown.
    if (StartsWith(name, "<SCREENSHOT>")) {
        s.CaptureKind = 2;
        CurrentSystemState.ScreenShotRequest = 1;
        if (CurrentSystemState.CaptureScreen(2)) ReleaseImageByName("<SCREENSHOT>");
        LoadPictureImage(s, dx, dy, name);
    } else if (!LoadPictureImage(s, dx, dy, name)) {
        FailShow(s);
        return false;
    }
    ClampCut(s);
    return true;
}

// A sized show's shape name; false (after a report) when the name is no shape.
bool TakeShape(PictureSlot& s, const std::string& name) {
    const std::string_view n(name);
    // Shape codes: 0 square, 1 line, 2 circle, 3 triangle, 4 and 5 gradient along X or Y. "<LINE-"
    // reads its width from byte 6 on, at least 1: "<LINE-3>" gives 3 and "<LINE-0>" gives 1.
    if (StartsWith(n, "<SQUARE>")) {
        s.Shape = 0;
    } else if (StartsWith(n, "<LINE>")) {
        s.Shape = 1;
        s.LineWidth = 1;
    } else if (StartsWith(n, "<LINE-")) {
        s.Shape = 1;
        s.LineWidth = std::max(1, ParseDecimal(n.substr(6)));
    } else if (StartsWith(n, "<CIRCLE>")) {
        s.Shape = 2;
    } else if (StartsWith(n, "<TRI-")) {
        s.Shape = 3;
        const std::string_view dir = n.substr(5);
        // Direction codes 1 to 4 go into ShapeParameter. An unknown direction is reported but does
        // not stop the show: Shape stays 3 and ShapeParameter keeps its earlier value.
        if (StartsWith(dir, "DOWN>")) {
            s.ShapeParameter = 1;
        } else if (StartsWith(dir, "LEFT>")) {
            s.ShapeParameter = 2;
        } else if (StartsWith(dir, "RIGHT>")) {
            s.ShapeParameter = 3;
        } else if (StartsWith(dir, "UP>")) {
            s.ShapeParameter = 4;
        } else {
            ReportError(true, TranslateText(u"[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです"), name,
                        EventLocationText());
        }
    } else if ((StartsWith(n, "<GRADX-") || StartsWith(n, "<GRADY-")) && n.size() == 15) {
        // The name must be exactly 15 bytes. The two three-digit groups at bytes 7 and 11 are
        // joined and parsed: "<GRADX-999-000>" gives Shape 4 and ShapeParameter 999000.
        s.Shape = n[5] == 'X' ? 4 : 5;
        s.ShapeParameter = ParseDecimal(std::string(n.substr(7, 3)) + std::string(n.substr(11, 3)));
    } else {
        ReportError(true, std::string(TranslateText(u"[ピクチャ表示]対応する図形モードがありません　＞　")) + "FileName",
                    TranslateText(u"選択例一覧=>[<SQUARE><LINE><TRI-?\?>(?\?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                    EventLocationText());
        FailShow(s);
        return false;
    }
    // "FRAME" anywhere in the name turns off the fill of a square, circle or triangle. Lines and
    // gradients are not affected, and ShowPicture has already set Filled to 1.
    if (s.Shape <= 3 && s.Shape != 1 && n.find("FRAME") != std::string_view::npos) s.Filled = 0;
    return true;
}

// Movie volume 0 to 10000 for a percentage (far values only need to stay far: the cube is
// taken of a bounded difference).
int MovieVolumeFor(int64_t percent) {
    // The clamp keeps the cube within 64 bits, since 2000000^3 = 8e18. Examples: 100 percent gives
    // 10000, 90 gives 10000 - 1000 / 100 = 9990, and 0 gives 10000 - 1000000 / 100 = 0.
    const int64_t d = std::clamp<int64_t>(100 - percent, -2000000, 2000000);
    return Clamp32(10000 - (d * d * d) / 100);
}

// The length of the text of a save record: at most 32766 bytes, cut before a character or a
// marker that would not fit whole.
size_t SavedTextLength(const std::string& text) {
    constexpr size_t kMax = 32766;
    // A text that fits is kept whole without a scan.
    if (text.size() <= kMax) return text.size();
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t unit = 1;
        // A 0x01 byte followed by a count byte spans 1 + that count, with a count of 0 treated as
        // 1. Lead bytes from 0xC0, 0xE0 and 0xF0 span 2, 3 and 4 bytes, and every other byte spans
        // 1.
        if (c == 0x01 && i + 1 < text.size()) {
            unit = 1 + std::max<size_t>(1, static_cast<unsigned char>(text[i + 1]));
        } else if (c >= 0xF0) {
            unit = 4;
        } else if (c >= 0xE0) {
            unit = 3;
        } else if (c >= 0xC0) {
            unit = 2;
        }
        // The unit that would cross the limit is left out whole. Example: a 3-byte character
        // starting at byte 32764 would end at 32767, so the length is 32764.
        if (i + unit > kMax) break;
        i += unit;
    }
    return i;
}

void WriteI32s(std::initializer_list<int32_t> values) {
    for (const int32_t v : values) SaveBuffer::WriteI32(v);
}

// Stops at the first failed read; fields before it already hold their new values.
bool ReadI32s(std::initializer_list<int32_t*> fields) {
    for (int32_t* f : fields) {
        if (!SaveBuffer::ReadI32(*f)) return false;
    }
    return true;
}

// Positions and zooms are saved truncated, so they come back as whole numbers.
bool ReadWhole(double& field) {
    int32_t v = 0;
    if (!SaveBuffer::ReadI32(v)) return false;
    field = v;
    return true;
}

bool ReadByte(uint8_t& field) { return SaveBuffer::ReadU8(field); }

// The sum of the angles between consecutive vertex vectors (points minus the mouse); each
// length is truncated to an integer. nullopt when a length is 0: the mouse is on a corner.
std::optional<double> AngleSum(const double* xs, const double* ys, const int* order, int n) {
    // Vectors run from the mouse to each vertex, and each angle between consecutive vectors is the
    // acos of their normalised dot product. Around a point inside a convex polygon these angles
    // sum to a full turn; outside they sum to less. Lengths are truncated, so a vector shorter
    // than 1 has length 0 and yields nullopt. The clamp keeps acos defined when truncation pushes
    // q past 1, for example a vector of length 1.9 counted as 1.
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const int a = order[k];
        const int b = order[(k + 1) % n];
        const double la = static_cast<double>(TruncToInt32(std::sqrt(xs[a] * xs[a] + ys[a] * ys[a])));
        const double lb = static_cast<double>(TruncToInt32(std::sqrt(xs[b] * xs[b] + ys[b] * ys[b])));
        if (la == 0.0 || lb == 0.0) return std::nullopt;
        const double q = std::clamp((xs[a] * xs[b] + ys[a] * ys[b]) / (la * lb), -1.0, 1.0);
        sum += std::acos(q);
    }
    return sum;
}

constexpr double kFullTurn = 6.233185307;

// Returns 1 when the mouse lies on the picture, 0 otherwise, and always 0 once erased. The Drawn*
// fields it tests are read after DrawPicture(s, false) runs.
int MouseOver(PictureSlot& s) {
    if (s.Erased != 0) return 0;
    DrawPicture(s, false);
    const int32_t rem = std::max(0, s.RemainingFrames);
    const int32_t tot = std::max(1, s.TotalFrames);
    const int32_t angleNow = NowInt(s.Angle, s.StartAngle, rem, tot);
    const int32_t offsetNow = NowInt(s.AngleOffsetTarget, s.AngleOffsetStart, std::max(0, s.AngleOffsetRemainingFrames),
                                     s.AngleOffsetTotalFrames);
    // The angle and its offset are both taken at this moment of their tweens. 1800 units make pi
    // radians, so 900 is a quarter turn.
    const double a = (static_cast<double>(angleNow) + offsetNow) * 3.1415926535 / 1800;
    const double mx = CurrentInput.MouseX;
    const double my = CurrentInput.MouseY;
    // From game data version 230 on, non-sized pictures that are four-corner or turned use the
    // angle-sum test. Sized pictures and older data use boxes.
    if (GameDataVersion() >= 230 && s.IsSized == 0 && (s.FourCorner != 0 || a != 0.0)) {
        double xs[4];
        double ys[4];
        if (s.FourCorner != 0) {
            for (int i = 0; i < 4; ++i) {
                xs[i] = s.DrawnCorners[static_cast<size_t>(2 * i)] - mx;
                ys[i] = s.DrawnCorners[static_cast<size_t>(2 * i + 1)] - my;
            }
            // Corners are ordered top-left, top-right, bottom-left, bottom-right. The quad is
            // split along both diagonals into four triangles, and a sum above kFullTurn in any of
            // them, or a mouse on a corner, counts as a hit.
            static constexpr int kTriangles[4][3] = {{0, 2, 3}, {0, 1, 2}, {1, 2, 3}, {3, 0, 1}};
            for (const auto& t : kTriangles) {
                const std::optional<double> sum = AngleSum(xs, ys, t, 3);
                if (!sum || *sum > kFullTurn) return 1;
            }
            return 0;
        }
        // The drawn rectangle is turned about its truncated centre. The corners are listed
        // top-left, top-right, bottom-right, bottom-left, so the outline runs around the edge.
        const double cx = TruncToInt32((s.DrawnLeft + s.DrawnRight) * 0.5);
        const double cy = TruncToInt32((s.DrawnTop + s.DrawnBottom) * 0.5);
        const double px[4] = {s.DrawnLeft, s.DrawnRight, s.DrawnRight, s.DrawnLeft};
        const double py[4] = {s.DrawnTop, s.DrawnTop, s.DrawnBottom, s.DrawnBottom};
        const double c = std::cos(a);
        const double sn = std::sin(a);
        for (int i = 0; i < 4; ++i) {
            const double dx = px[i] - cx;
            const double dy = py[i] - cy;
            xs[i] = cx + dx * c - dy * sn - mx;
            ys[i] = cy + dx * sn + dy * c - my;
        }
        static constexpr int kOutline[4] = {0, 1, 2, 3};
        const std::optional<double> sum = AngleSum(xs, ys, kOutline, 4);
        return (!sum || *sum > kFullTurn) ? 1 : 0;
    }
    // Older data test the four-corner picture against the corners' bounding box, with truncated
    // and inclusive edges.
    if (s.FourCorner != 0) {
        double minX = s.DrawnCorners[0], maxX = s.DrawnCorners[0];
        double minY = s.DrawnCorners[1], maxY = s.DrawnCorners[1];
        for (size_t i = 1; i < 4; ++i) {
            minX = std::min(minX, s.DrawnCorners[2 * i]);
            maxX = std::max(maxX, s.DrawnCorners[2 * i]);
            minY = std::min(minY, s.DrawnCorners[2 * i + 1]);
            maxY = std::max(maxY, s.DrawnCorners[2 * i + 1]);
        }
        return (mx >= TruncToInt32(minX) && mx <= TruncToInt32(maxX) && my >= TruncToInt32(minY) && my <= TruncToInt32(maxY)) ? 1 : 0;
    }
    // min and max let a rectangle whose left lies right of its right, or whose top lies below its
    // bottom, still be tested.
    const double l = std::min(s.DrawnLeft, s.DrawnRight);
    const double r = std::max(s.DrawnLeft, s.DrawnRight);
    const double t = std::min(s.DrawnTop, s.DrawnBottom);
    const double b = std::max(s.DrawnTop, s.DrawnBottom);
    return (mx >= l && mx <= r && my >= t && my <= b) ? 1 : 0;
}

}  // namespace

// ---- Record -----------------------------------------------------------------------------

PictureSlot::PictureSlot() {
    // Number is set after Reset, so a new slot starts at -1 whatever the reset-tag constructor
    // gives.
    Reset();
    Number = -1;
}

// Members that must survive are moved out before the fresh record replaces *this and are moved
// back afterwards. A new member that must also survive needs a line on both sides of the
// assignment.
void PictureSlot::Reset() {
    // Kept across a reset: the text, the image names, the cells, the filter lists, the movie
    // volume and speed, and the reload mark.
    TextObject text = std::move(Text);
    std::string registered = std::move(RegisteredImageName);
    std::string name = std::move(ImageName);
    std::vector<int32_t> cells = std::move(DivisionHandles);
    std::vector<int32_t> previousCells = std::move(PreviousDivisionHandles);
    std::vector<std::vector<int32_t>> filters = std::move(Filters);
    std::vector<std::vector<int32_t>> pending = std::move(PendingFilters);
    std::vector<int32_t> unfiltered = std::move(UnfilteredDivisions);
    const int32_t volume = MovieVolume;
    const int32_t speed = MovieSpeed;
    const int32_t reload = ReloadPending;
    *this = PictureSlot(ResetTag{});
    Text = std::move(text);
    RegisteredImageName = std::move(registered);
    ImageName = std::move(name);
    DivisionHandles = std::move(cells);
    PreviousDivisionHandles = std::move(previousCells);
    Filters = std::move(filters);
    PendingFilters = std::move(pending);
    UnfilteredDivisions = std::move(unfiltered);
    MovieVolume = volume;
    MovieSpeed = speed;
    ReloadPending = reload;
}


// ---- Show -------------------------------------------------------------------------------

void ShowPicture(PictureSlot& s, int dx, int dy, int x, int y, int pattern, int opacity, int flags, int frames,
                 int zoomX, int zoomY, int angle, int anchor, int colour, int delay, int relative, int kind,
                 const std::string& name) {
    // A delayed show is queued only when ReportPictureFileMissing returns true. The argument order
    // must match the unpacking in Update: a[2] dx through a[15] relative, with the kind at a[1]
    // passed back so 0 and 4 both survive.
    if (delay >= 1) {
        if (!ReportPictureFileMissing(name)) return;
        Queue(s, {delay, kind, dx, dy, x, y, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, colour,
                  relative != 0 ? 1 : 0},
              name, 0);
        return;
    }
    // A show clears Erasing too, so a picture in the middle of an erase comes back.
    s.Erased = 0;
    s.Hidden = 0;
    s.Erasing = 0;
    s.IsText = 0;
    s.IsSized = kind == 4 ? 1 : 0;
    s.Filled = 1;
    s.CaptureKind = -1;
    s.Cut = 0;
    s.ReloadPending = 0;
    s.ReleaseImages();
    s.NearestNeighbour = CurrentSystemState.SystemValue123;
    // Sized shows skip the division checks, because dx and dy become the shape's size in
    // DivisionsX and DivisionsY below.
    if (kind != 4 && !CheckDivisions(s, dx, dy)) return;

    int64_t addX = 0;
    int64_t addY = 0;
    MapOffset(s, flags, relative, addX, addY);
    const int64_t px = x + addX;
    const int64_t py = y + addY;
    // Flag bit 9 gives FrameTiled and the low four bits the blend. PreviousImageHandle, taken
    // next, decides further down between carrying the change and starting fresh.
    s.FrameTiled = (flags >> 9) & 1;
    const int blend = flags & 15;
    s.PreviousImageHandle = s.ImageHandle;

    std::string shown = name;
    if (kind == 4) {
        s.FourCorner = 0;
        // Sized names that begin with '<' are shapes. Any other sized name is loaded as an image
        // with 3 x 3 divisions.
        if (StartsWith(shown, "<")) {
            if (!TakeShape(s, shown)) return;
        } else if (!LoadPictureImage(s, 3, 3, shown)) {
            FailShow(s);
            return;
        }
        s.DivisionsX = dx;
        s.DivisionsY = dy;
    } else if (!LoadShownImage(s, dx, dy, shown)) {
        return;
    }
    // Every show starts a movie from its beginning.
    if (kit::PlayMovieToGraph(s.ImageHandle) != -1) {
        kit::SeekMovieToGraph(s.ImageHandle, 0);
        kit::PlayMovieToGraph(s.ImageHandle);
    }
    // A new name drops the row of the old registered name. A four-corner picture is turned into a
    // plain one at the mean of its start corners after this frame. Example: x corners 0, 100, 0,
    // 100 give X 50. FourCorner is cleared first, so the carry below works on the position.
    if (s.ImageName != shown) {
        RefPictureImage(0, s.Number, s.RegisteredImageName);
        if (s.FourCorner != 0) {
            // A four-corner picture becomes a plain one centred where its corners were.
            s.FourCorner = 0;
            CarryCorners(s, RemainingAfterFrame(s));
            double sumX = 0;
            double sumY = 0;
            for (size_t i = 0; i < 4; ++i) {
                sumX += s.StartCornerX[i];
                sumY += s.StartCornerY[i];
            }
            s.X = s.StartX = 0.25 * sumX;
            s.Y = s.StartY = 0.25 * sumY;
        }
        s.ImageName = shown;
        s.RegisteredImageName = s.ImageName;
    }
    // Also after an erase in the same frame: the image stays.
    RefPictureImage(-1, s.Number, s.ImageName);

    // The carry must come before the new targets are written, since it reads the old targets.
    CarryShowChange(s, s.FourCorner != 0);
    // StartAnchor is taken from the present anchor, so CompensateAnchor measures from the anchor
    // in use.
    s.StartAnchor = s.Anchor;
    if (s.FourCorner == 0) {
        // A relative show adds the carried start position. Example: StartX 50 after the carry and
        // x = 10 give X 60.
        s.X = static_cast<double>(px) + (relative != 0 ? s.StartX : 0.0);
        s.Y = static_cast<double>(py) + (relative != 0 ? s.StartY : 0.0);
    } else {
        PlaceCorners(s, px, py, relative);
    }
    // Only a picture that already had an image shifts its start for the new anchor; a fresh
    // picture takes its start from the target below.
    if (s.PreviousImageHandle != 0) CompensateAnchor(s, anchor);
    SetShowValues(s, pattern, opacity, blend, zoomX, zoomY, angle, anchor, colour);
    if (s.PreviousImageHandle == 0) {
        s.StartX = static_cast<double>(px);
        s.StartY = static_cast<double>(py);
        StartFresh(s, pattern, blend, anchor, colour);
    } else {
        s.StartAnchor = static_cast<int16_t>(anchor);
        s.StartCellWidth = s.CellWidth;
        s.StartCellHeight = s.CellHeight;
    }
    // A pattern beyond the cells leaves the frame counts as they were.
    if (!PatternFits(s)) return;
    s.WrapOffsetX = s.WrapOffsetY = 0;
    // frames 0 shows the targets at once, because every read with remaining 0 gives the target.
    s.RemainingFrames = s.TotalFrames = frames;
}

void ShowPictureQuad(PictureSlot& s, int dx, int dy, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3,
                     int pattern, int opacity, int flags, int frames, int zoomX, int zoomY, int angle, int anchor,
                     int colour, int delay, int relative, int kind, const std::string& name) {
    // The queued order, a[2] dx through a[21] relative, must match case 5 in Update.
    if (delay >= 1) {
        if (!ReportPictureFileMissing(name)) return;
        Queue(s, {delay, kind, dx, dy, x0, y0, x1, y1, x2, y2, x3, y3, pattern, opacity, flags, frames, zoomX, zoomY,
                  angle, anchor, colour, relative != 0 ? 1 : 0},
              name, 0);
        return;
    }
    s.Erased = s.Hidden = s.Erasing = s.IsText = s.IsSized = 0;
    s.Shape = -1;
    s.CaptureKind = -1;
    s.Cut = 0;
    s.ReloadPending = 0;
    s.NearestNeighbour = CurrentSystemState.SystemValue123;
    // A picture that is not yet four-corner takes its drawn rectangle as corners (top-left,
    // top-right, bottom-left, bottom-right), so the carry has corners to start from.
    if (s.FourCorner == 0) {
        s.CornerX = {s.DrawnLeft, s.DrawnRight, s.DrawnLeft, s.DrawnRight};
        s.CornerY = {s.DrawnTop, s.DrawnTop, s.DrawnBottom, s.DrawnBottom};
    }
    if (!CheckDivisions(s, dx, dy)) return;
    int64_t addX = 0;
    int64_t addY = 0;
    MapOffset(s, flags, relative, addX, addY);
    const int64_t xs[4] = {x0 + addX, x1 + addX, x2 + addX, x3 + addX};
    const int64_t ys[4] = {y0 + addY, y1 + addY, y2 + addY, y3 + addY};
    const int blend = flags & 15;
    s.PreviousImageHandle = s.ImageHandle;
    // Here the images are released after PreviousImageHandle is taken, so a picture shown before
    // still counts as existing.
    s.ReleaseImages();

    std::string shown = name;
    if (!LoadShownImage(s, dx, dy, shown)) return;
    if (s.ImageName != shown) {
        RefPictureImage(0, s.Number, s.RegisteredImageName);
        s.ImageName = shown;
        s.RegisteredImageName = s.ImageName;
    }
    RefPictureImage(-1, s.Number, s.ImageName);

    CarryShowChange(s, true);
    for (size_t i = 0; i < 4; ++i) {
        // A relative show adds each offset to its carried start corner.
        s.CornerX[i] = static_cast<double>(xs[i]) + (relative != 0 ? s.StartCornerX[i] : 0.0);
        s.CornerY[i] = static_cast<double>(ys[i]) + (relative != 0 ? s.StartCornerY[i] : 0.0);
    }
    if (s.PreviousImageHandle != 0) CompensateAnchor(s, anchor);
    SetShowValues(s, pattern, opacity, blend, zoomX, zoomY, angle, anchor, colour);
    // From game data version 312 on, the angle and zooms given are overridden: a four-corner
    // picture gets angle 0 and zoom 100.
    if (GameDataVersion() >= 312) {
        s.Angle = 0;
        s.ZoomX = s.ZoomY = 100.0;
    }
    if (s.PreviousImageHandle == 0) {
        s.StartCornerX = s.CornerX;
        s.StartCornerY = s.CornerY;
        StartFresh(s, pattern, blend, anchor, colour);
    } else {
        s.StartAnchor = static_cast<int16_t>(anchor);
        s.StartCellWidth = s.CellWidth;
        s.StartCellHeight = s.CellHeight;
    }
    if (!PatternFits(s)) return;
    // The picture becomes four-corner only once the pattern check has passed.
    s.FourCorner = 1;
    s.WrapOffsetX = s.WrapOffsetY = 0;
    s.RemainingFrames = s.TotalFrames = frames;
}

void ShowTextPicture(PictureSlot& s, int x, int y, int pattern, int opacity, int flags, int frames, int zoomX,
                     int zoomY, int angle, int anchor, int colour, int delay, int relative, const std::string& text) {
    // Text shows are queued without a file check, in the order a[2] x through a[13] relative that
    // case 1 in Update unpacks.
    if (delay >= 1) {
        Queue(s, {delay, 1, x, y, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, colour,
                  relative != 0 ? 1 : 0},
              text, 0);
        return;
    }
    s.Erased = s.Hidden = s.Erasing = 0;
    s.IsText = 1;
    s.IsSized = 0;
    s.Shape = -1;
    s.Filled = 1;
    s.ReleaseImages();
    s.CaptureKind = -1;
    s.Cut = 0;
    s.ReloadPending = 0;
    s.NearestNeighbour = CurrentSystemState.SystemValue123;
    int64_t addX = 0;
    int64_t addY = 0;
    MapOffset(s, flags, relative, addX, addY);
    const int64_t px = x + addX;
    const int64_t py = y + addY;
    const int blend = flags & 15;

    // The text object takes the source text and the event, common and line of the command.
    s.Text.Instant = 0;
    s.Text.SourceText = text;
    s.Text.LastSource.clear();
    s.Text.NearestNeighbour = s.NearestNeighbour;
    s.Text.SourceEventId = CurrentEventId;
    s.Text.SourceCommonId = CurrentCommonId;
    s.Text.SourceLine = CurrentLine;
    // Any image name the slot held is given up with mode 1, and the names and handles are cleared,
    // since a text picture has no image.
    if (!s.RegisteredImageName.empty()) RefPictureImage(1, -1, s.RegisteredImageName);
    s.RegisteredImageName.clear();
    s.ImageName.clear();
    s.ImageHandle = s.PreviousImageHandle = 0;

    // The carry still runs, so a relative x and y add to the position carried over.
    CarryShowChange(s, s.FourCorner != 0);
    s.X = static_cast<double>(px) + (relative != 0 ? s.StartX : 0.0);
    s.Y = static_cast<double>(py) + (relative != 0 ? s.StartY : 0.0);
    SetShowValues(s, pattern, opacity, blend, zoomX, zoomY, angle, anchor, colour);
    // A text always starts fresh.
    s.StartX = static_cast<double>(px);
    s.StartY = static_cast<double>(py);
    StartFresh(s, pattern, blend, anchor, colour);
    s.RemainingFrames = s.TotalFrames = frames;
    // The text origin follows the start position, stored as float.
    s.Text.OriginX = static_cast<float>(s.StartX);
    s.Text.OriginY = static_cast<float>(s.StartY);
    s.Text.Speed = CurrentSystemState.PictureTextSpeed;
    int width = 0;
    int height = 0;
    // The cell takes the measured text size, and the start size is set equal, so the size does not
    // change during the tween.
    s.Text.Measure(&width, &height);
    s.CellWidth = s.StartCellWidth = width;
    s.CellHeight = s.StartCellHeight = height;
    s.WrapOffsetX = s.WrapOffsetY = 0;
}

// ---- Move and erase ---------------------------------------------------------------------

void PictureSlot::Move(int x, int y, int pattern, int opacity, int blend, int frames, int zoomX, int zoomY, int angle,
                       int colour, int delay, int relative) {
    // Queued as kind 2 with trace kind 1, in the order a[2] x through a[12] relative that Update
    // unpacks.
    if (delay >= 1) {
        Queue(*this, {delay, 2, x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, relative != 0 ? 1 : 0},
              std::string(), 1);
        return;
    }
    // The countdown is stepped once here and the carry works on the stepped value.
    const int32_t remaining = RemainingAfterFrame(*this);
    RemainingFrames = remaining;
    CarryMoveChange(*this, remaining);
    StartAnchor = Anchor;
    if (FourCorner == 0) {
        // A relative move adds the carried start. Example: StartX 40 after the carry and x = -10
        // give X 30.
        X = x + (relative != 0 ? StartX : 0.0);
        Y = y + (relative != 0 ? StartY : 0.0);
    } else {
        PlaceCorners(*this, x, y, relative);
    }
    SetMoveValues(*this, pattern, opacity, blend, zoomX, zoomY, angle, colour);
    // A text picture is measured again, because the values above may change how it is laid out.
    if (IsText != 0) {
        int width = 0;
        int height = 0;
        Text.Measure(&width, &height);
        CellWidth = width;
        CellHeight = height;
    }
    if (!PatternFits(*this)) return;
    RemainingFrames = TotalFrames = frames;
}

void PictureSlot::MoveEx(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int pattern, int opacity,
                         int blend, int frames, int zoomX, int zoomY, int angle, int colour, int delay, int relative) {
    // Queued as kind 6, in the order a[2] x0 through a[18] relative that case 6 in Update unpacks.
    if (delay >= 1) {
        Queue(*this, {delay, 6, x0, y0, x1, y1, x2, y2, x3, y3, pattern, opacity, blend, frames, zoomX, zoomY, angle,
                      colour, relative != 0 ? 1 : 0},
              std::string(), 1);
        return;
    }
    // Text and sized pictures take only the first corner, as a plain move.
    if (IsText != 0 || IsSized != 0) {
        Move(x0, y0, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, delay, relative);
        return;
    }
    if (FourCorner == 0) {
        // The corners start on the rectangle the picture covers at this moment.
        const double h = ScreenScale == 1 ? 0.5 : 0.0;
        double ox = 0, oy = 0, sox = 0, soy = 0;
        AnchorOffsetExact(Anchor, CellWidth, CellHeight, ox, oy);
        AnchorOffsetExact(StartAnchor, StartCellWidth, StartCellHeight, sox, soy);
        const double tl = TruncToInt32(X) - ox * ZoomX / 100;
        const double tt = TruncToInt32(Y) - oy * ZoomY / 100;
        const double sl = TruncToInt32(StartX) - sox * StartZoomX / 100;
        const double st = TruncToInt32(StartY) - soy * StartZoomY / 100;
        // w is the share of the change still to run; the ended value -1 gives 0. Example: X 100,
        // anchor 0, zoom 100, a 64 x 32 cell and an ended tween give left 100, right trunc(164.5)
        // = 164, top Y and bottom Y + 32.
        const double w = RemainingFrames >= 0 ? static_cast<double>(RemainingFrames) / std::max(1, TotalFrames) : 0.0;
        const double zx = ZoomX + (StartZoomX - ZoomX) * w;
        const double zy = ZoomY + (StartZoomY - ZoomY) * w;
        const double left = TruncToInt32(tl + (sl - tl) * w);
        const double top = TruncToInt32(tt + (st - tt) * w);
        const double right = TruncToInt32(tl + (sl - tl) * w + CellWidth * zx / 100 + h);
        const double bottom = TruncToInt32(tt + (st - tt) * w + CellHeight * zy / 100 + h);
        DrawnLeft = left;
        DrawnRight = right;
        DrawnTop = top;
        DrawnBottom = bottom;
        CornerX = {left, right, left, right};
        CornerY = {top, top, bottom, bottom};
    }
    const int32_t remaining = RemainingAfterFrame(*this);
    RemainingFrames = remaining;
    const uint8_t wasFourCorner = FourCorner;
    // The carry treats the corners, not the position, only while FourCorner is 1, so the flag is
    // forced for the call and restored after.
    FourCorner = 1;  // the carry-over works on the corners
    CarryMoveChange(*this, remaining);
    FourCorner = wasFourCorner;
    StartAnchor = Anchor;
    // New targets are set after the carry, because the carry reads the old ones.
    const int xs[4] = {x0, x1, x2, x3};
    const int ys[4] = {y0, y1, y2, y3};
    for (size_t i = 0; i < 4; ++i) {
        CornerX[i] = xs[i] + (relative != 0 ? StartCornerX[i] : 0.0);
        CornerY[i] = ys[i] + (relative != 0 ? StartCornerY[i] : 0.0);
    }
    SetMoveValues(*this, pattern, opacity, blend, zoomX, zoomY, angle, colour);
    if (!PatternFits(*this)) return;
    RemainingFrames = TotalFrames = frames;
    // The picture becomes four-corner only when the pattern fits; otherwise the flag restored
    // above stays.
    FourCorner = 1;
}

void PictureSlot::Erase(int frames, int delay, int colour) {
    if (delay >= 1) {
        // Queued as kind 3 with trace kind 2: a[2] frames, a[3] colour.
        Queue(*this, {delay, 3, frames, colour}, std::string(), 2);
        return;
    }
    // A second erase while one is running is ignored.
    if (Erasing != 0) return;
    RemainingFrames = TotalFrames = frames;
    // The colour tweens from the present colour to the given one over the erase frames.
    StartColourRed = ColourRed;
    StartColourGreen = ColourGreen;
    StartColourBlue = ColourBlue;
    if (!KeepsColour(colour)) ColourOffsets(colour, ColourRed, ColourGreen, ColourBlue);
    Erasing = 1;
    // With frames above 0, Update completes the erase when its count runs out.
    if (frames > 0) return;
    RefPictureImage(0, Number, ImageName);
    ReleaseImages();
    Erased = 1;
    ImageHandle = PreviousImageHandle = 0;
    // From game data version 330 on, an immediate erase also resets effect 25 and the layer.
    if (GameDataVersion() >= 330) {
        SetEffect(25, 0, 0, 0, 0);
        Layer = 0;
    }
}

// Erases at once without looking at Erasing and also sets Hidden. ReadSave uses it.
void PictureSlot::EraseNow() {
    RefPictureImage(0, Number, ImageName);
    ReleaseImages();
    Erased = 1;
    Hidden = 1;
    ImageHandle = PreviousImageHandle = 0;
}

// ---- Per-frame update -------------------------------------------------------------------

void PictureSlot::Update() {
    // The index moves on only when an entry is kept; removing an entry leaves k on the next one.
    for (size_t k = 0; k < DelayedCommandArgs.size();) {
        std::vector<int32_t>& entry = DelayedCommandArgs[k];
        // An empty entry is dropped without effect, together with its texts.
        if (entry.empty()) {
            DelayedCommandArgs.erase(DelayedCommandArgs.begin() + static_cast<std::ptrdiff_t>(k));
            if (k < DelayedCommandTexts.size()) DelayedCommandTexts.erase(DelayedCommandTexts.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        // Each update takes TicksPerFrame off the delay, and the entry fires on the first update
        // that finds it at 0 or below. Example: delay 3 with one tick fires on the fourth update.
        if (entry[0] > 0) {
            entry[0] = Clamp32(static_cast<int64_t>(entry[0]) - TicksPerFrame);
            ++k;
            continue;
        }
        // The entry and its texts are copied, so the values stay valid even if the call changes
        // the queue vectors.
        const std::vector<int32_t> a = entry;
        const std::vector<std::string> texts =
            k < DelayedCommandTexts.size() ? DelayedCommandTexts[k] : std::vector<std::string>{};
        const std::string text = texts.empty() ? std::string() : texts[0];
        const size_t n = a.size();
        // Every call passes delay 0, so nothing is queued again. An entry shorter than its kind
        // needs is dropped without effect.
        switch (a.size() >= 2 ? a[1] : -1) {
            case 0:
            case 4:
                if (n >= 16) {
                    ShowPicture(*this, a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14],
                                0, a[15], a[1], text);
                }
                break;
            case 1:
                if (n >= 14) {
                    ShowTextPicture(*this, a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], 0, a[13],
                                    text);
                }
                break;
            case 2:
                if (n >= 13) Move(a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], 0, a[12]);
                break;
            case 3:
                if (n >= 4) Erase(a[2], 0, a[3]);
                break;
            case 5:
                if (n >= 22) {
                    ShowPictureQuad(*this, a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                                    a[14], a[15], a[16], a[17], a[18], a[19], a[20], 0, a[21], a[1], text);
                }
                break;
            case 6:
                if (n >= 19) {
                    MoveEx(a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15],
                           a[16], a[17], 0, a[18]);
                }
                break;
            default:
                break;
        }
        // The trace line built at queue time is written to the debug log after the command has
        // run.
        if (TraceOn() && texts.size() >= 2 && !texts[1].empty()) {
            DebugLogText += kit::Utf8ToUtf16(RestoreBackslashes(texts[1]));
            DebugLogText += u"\r\n";
            DebugLogChanged = 1;
        }
        // The entry fired is removed at the same index in both vectors, and k stays put for the
        // next entry.
        if (k < DelayedCommandArgs.size()) DelayedCommandArgs.erase(DelayedCommandArgs.begin() + static_cast<std::ptrdiff_t>(k));
        if (k < DelayedCommandTexts.size()) DelayedCommandTexts.erase(DelayedCommandTexts.begin() + static_cast<std::ptrdiff_t>(k));
    }

    if (IsText != 0) Text.Advance();

    // These effect timers count down by one per update, not by TicksPerFrame.
    if (FlashRemainingFrames > 0) --FlashRemainingFrames;
    if (PulseRemainingFrames > 0) --PulseRemainingFrames;
    if (TintRemainingFrames > 0) --TintRemainingFrames;
    if (ShiftRemainingFrames > 0) --ShiftRemainingFrames;

    // ShakeCounter falls by one per update. At 0 or below, ShakeCount drops by one and the counter
    // reloads to twice the half period.
    if (ShakeCount > 0) {
        if (--ShakeCounter <= 0) {
            // A count of 100000 or more swings between two values for ever.
            if (ShakeCount >= 100000 && ShakeCount % 2 == 0) ShakeCount = Clamp32(ShakeCount + int64_t{2});
            --ShakeCount;
            ShakeCounter = Clamp32(2 * static_cast<int64_t>(ShakeHalfPeriod));
        }
    }

    if (ZoomPointRemainingFrames > 0 && --ZoomPointRemainingFrames == 0) ZoomPointPercentStart = ZoomPointPercentTarget;

    // Mode 0 cycles the phase through 0 to 2 x period - 1 and mode 1 through 0 to period - 1.
    // Example: period 5 in mode 0 goes from 9 to 0.
    if (BlinkPeriod > 0) {
        if (BlinkMode == 0) {
            BlinkPhase = Clamp32((static_cast<int64_t>(BlinkPhase) + 1) % (2 * static_cast<int64_t>(BlinkPeriod)));
        } else if (BlinkMode == 1) {
            BlinkPhase = Clamp32((static_cast<int64_t>(BlinkPhase) + 1) % BlinkPeriod);
        }
    }

    // The counter falls by one per update and reloads to twice the half period when it reaches
    // -pause. Example: half period 10 and pause 5 count from 20 down to -5, then back to 20.
    if (SwingHalfPeriod > 0) {
        SwingCounter = Clamp32(static_cast<int64_t>(SwingCounter) - 1);
        if (SwingCounter <= -static_cast<int64_t>(SwingPause)) SwingCounter = Clamp32(2 * static_cast<int64_t>(SwingHalfPeriod));
    }

    if (AnimStepFrames > 0) {
        AnimCountdown = Clamp32(static_cast<int64_t>(AnimCountdown) - 1);
        if (AnimCountdown == 0) {
            const int64_t span = static_cast<int64_t>(AnimLast) - AnimFirst;
            // step is the sign of the span, +1 or -1, and it is 0 when the first and last patterns
            // are equal. Example: first 1, last 4 gives span 3 and step 1.
            const int32_t step = static_cast<int32_t>(span / std::max<int64_t>(1, span < 0 ? -span : span));
            switch (AnimMode) {
                // Mode 0 runs once and stops at the last pattern. Only this mode writes Pattern.
                case 0:
                    if (AnimPattern == AnimLast) {
                        AnimStepFrames = 0;
                    } else {
                        AnimCountdown = AnimStepFrames;
                        AnimPattern = Clamp32(static_cast<int64_t>(AnimPattern) + step);
                        Pattern = AnimPattern;
                    }
                    break;
                // Mode 1 loops: after the last pattern it goes back to the first.
                case 1:
                    AnimCountdown = AnimStepFrames;
                    AnimPattern = AnimPattern == AnimLast ? AnimFirst : Clamp32(static_cast<int64_t>(AnimPattern) + step);
                    break;
                // Modes 2 and -2 bounce: 2 runs forward until the last pattern, and -2 runs back
                // until the first.
                case 2:
                    AnimCountdown = AnimStepFrames;
                    if (AnimPattern == AnimLast) {
                        AnimMode = -2;
                        AnimPattern = Clamp32(static_cast<int64_t>(AnimPattern) - step);
                    } else {
                        AnimPattern = Clamp32(static_cast<int64_t>(AnimPattern) + step);
                    }
                    break;
                case -2:
                    AnimCountdown = AnimStepFrames;
                    if (AnimPattern == AnimFirst) {
                        AnimMode = 2;
                        AnimPattern = Clamp32(static_cast<int64_t>(AnimPattern) + step);
                    } else {
                        AnimPattern = Clamp32(static_cast<int64_t>(AnimPattern) - step);
                    }
                    break;
                default:
                    break;
            }
        }
    }

    // The pivot rests at 0 and the extra zoom at 100, so each flag stays 1 while its targets
    // differ from these.
    TweenPivotActive = CountDownPair(PivotRemainingFrames, PivotStart1, PivotStart2, PivotTarget1, PivotTarget2, 0);
    TweenScaleActive = CountDownPair(ExtraZoomRemainingFrames, ExtraZoomStart1, ExtraZoomStart2, ExtraZoomTarget1,
                                     ExtraZoomTarget2, 100);

    // TweenTurnActive stays 1 while either offset tween runs or has a nonzero target.
    TweenTurnActive = 1;
    if (AngleOffsetRemainingFrames > 0 && --AngleOffsetRemainingFrames == 0) AngleOffsetStart = AngleOffsetTarget;
    if (OpacityOffsetRemainingFrames > 0 && --OpacityOffsetRemainingFrames == 0) OpacityOffsetStart = OpacityOffsetTarget;
    if (AngleOffsetRemainingFrames <= 0 && OpacityOffsetRemainingFrames <= 0 && AngleOffsetTarget == 0 &&
        OpacityOffsetTarget == 0) {
        TweenTurnActive = 0;
    }

    // ReadSave sets this flag, and the saved movie state is applied once on the next update. The
    // speed is a percent, so 100 gives a rate of 1.0.
    if (MovieRestorePending == 1) {
        MovieRestorePending = 0;
        kit::SeekMovieToGraph(ImageHandle, MoviePosition);
        kit::SetPlaySpeedRateMovieToGraph(ImageHandle, MovieSpeed * 0.01);
        // The volume is scaled by the BGM master volume before conversion. Example: 100 at master
        // 50 gives 50, and MovieVolumeFor(50) = 10000 - 125000 / 100 = 8750.
        const int64_t v = static_cast<int64_t>(MovieVolume) * CurrentSystemState.BgmMasterVolume / 100;
        kit::SetMovieVolumeToGraph(MovieVolumeFor(v), ImageHandle);
        if (MoviePlayState == 1) {
            kit::PlayMovieToGraph(ImageHandle);
        } else {
            kit::PauseMovieToGraph(ImageHandle);
        }
    }
    if (IsMovie != 0) {
        // A part the movie's decoder had to leave out (the rest plays on), told once a movie.
        const std::string dropped = kit::TakeMovieProblemToGraph(ImageHandle);
        if (!dropped.empty()) {
            ReportError(true, TranslateText(u"【ピクチャ表示】ファイル読み込みエラー"), ImageName + " : " + dropped, "");
        }
        const int32_t before = MoviePlayState;
        MoviePosition = kit::TellMovieToGraph(ImageHandle);
        MoviePlayState = kit::GetMovieStateToGraph(ImageHandle);
        // A looping movie that went from playing to stopped since the last update is sought to 0
        // and played again.
        if (MovieLoop == 1 && before == 1 && MoviePlayState == 0) {
            kit::SeekMovieToGraph(ImageHandle, 0);
            MoviePosition = 0;
            kit::PlayMovieToGraph(ImageHandle);
            MoviePlayState = 1;
        }
    }

    // The main tween is stepped by TicksPerFrame here; the show and move commands step it once
    // more when they carry over.
    const int64_t remaining = static_cast<int64_t>(RemainingFrames) - TicksPerFrame;
    // During an erase the count may drop below -1. Reaching 0 or below gives up the image and
    // erases the picture. Example: Erase(3) with one tick erases on the third update.
    if (Erasing != 0) {
        RemainingFrames = Clamp32(remaining);
        if (remaining <= 0) {
            RefPictureImage(0, Number, ImageName);
            ReleaseImages();
            Erased = 1;
            Hidden = 1;
            PreviousImageHandle = 0;
            ImageHandle = 0;
        }
    } else {
        RemainingFrames = Clamp32(std::max<int64_t>(-1, remaining));
    }
}

// ---- Properties -------------------------------------------------------------------------

int GetPictureProperty(PictureSlot& s, int index) {
    // The ended value -1 is read as 0, so an ended tween reports its targets.
    const int32_t rem = std::max(0, s.RemainingFrames);
    const int32_t tot = std::max(1, s.TotalFrames);
    // A map-relative picture reports positions with the scroll taken off again.
    const int64_t sx = s.MapRelative != 0 ? CurrentMapView().scrollX / 4 : 0;
    const int64_t sy = s.MapRelative != 0 ? CurrentMapView().scrollY / 4 : 0;
    const auto nowPos = [&](double t, double st) { return static_cast<int64_t>(NowInt(TruncToInt32(t), TruncToInt32(st), rem, tot)); };
    const auto nowDouble = [&](double t, double st) { return t + (st - t) * rem / tot; };
    switch (index) {
        case 0:
        case 1: {
            const bool horizontal = index == 0;
            const int64_t wrap = horizontal ? s.WrapOffsetX : s.WrapOffsetY;
            const int64_t scroll = horizontal ? sx : sy;
            // A four-corner picture reports the integer mean of its corners as they are now, plus
            // the wrap offset.
            if (s.FourCorner != 0) {
                int64_t sum = 0;
                for (size_t i = 0; i < 4; ++i) {
                    sum += horizontal ? nowPos(s.CornerX[i], s.StartCornerX[i]) : nowPos(s.CornerY[i], s.StartCornerY[i]);
                }
                return Clamp32(sum / 4 + wrap - scroll);
            }
            return Clamp32((horizontal ? nowPos(s.X, s.StartX) : nowPos(s.Y, s.StartY)) + wrap - scroll);
        }
        // A sized picture reports its shape size times the zoom. Any other picture reports the
        // cell width without zoom.
        case 2: return s.IsSized != 0 ? TruncToInt32(s.DivisionsX * s.ZoomX / 100) : s.CellWidth;
        case 3: return s.IsSized != 0 ? TruncToInt32(s.DivisionsY * s.ZoomY / 100) : s.CellHeight;
        case 4: return s.Pattern;
        case 5: return NowInt(s.Opacity, s.StartOpacity, rem, tot);
        case 6: return NowInt(s.Angle, s.StartAngle, rem, tot);
        // A single zoom is reported: X, unless X is exactly 100, in which case Y. Example: X 100
        // and Y 150 give 150.
        case 7: {
            const double z = nowDouble(s.ZoomX, s.StartZoomX);
            return z == 100.0 ? TruncToInt32(nowDouble(s.ZoomY, s.StartZoomY)) : TruncToInt32(z);
        }
        case 8: return MouseOver(s);
        // 0 once the picture is erased or its erase has run out; 1 while an erase is still
        // running.
        case 9: return (s.Erased != 0 || (s.Erasing != 0 && s.RemainingFrames <= 0)) ? 0 : 1;
        case 10: {
            if (s.IsText == 0) return -1;
            // The text counts as fully shown when the truncated progress plus hidden bytes, less
            // one frame's advance (TicksPerFrame x Speed / 30), plus 1, reaches the shown text's
            // length. Non-text pictures give -1.
            const double typed = static_cast<double>(TruncToInt32(s.Text.Progress)) + s.Text.HiddenBytes -
                                 TicksPerFrame * s.Text.Speed / 30 + 1;
            return typed >= static_cast<double>(s.Text.ShownText.size()) ? 1 : 0;
        }
        case 11: return TruncToInt32(nowDouble(s.ZoomX, s.StartZoomX));
        case 12: return TruncToInt32(nowDouble(s.ZoomY, s.StartZoomY));
        case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20: {
            if (s.FourCorner == 0) return -1;
            // Indexes 13 to 20 give the corners' x and y in turn: 13 is corner 0 x, 14 corner 0 y,
            // and so on up to 20, corner 3 y. Plain pictures give -1.
            const size_t corner = static_cast<size_t>(index - 13) / 2;
            if ((index - 13) % 2 == 0) return Clamp32(nowPos(s.CornerX[corner], s.StartCornerX[corner]) - sx);
            return Clamp32(nowPos(s.CornerY[corner], s.StartCornerY[corner]) - sy);
        }
        case 21:
        case 22: {
            // The length is the total frame count times the frame time, divided by 1000, with a
            // frame time below 1 taken as 1. Index 22 gives the length and 21 the position. A
            // stopped movie within 24 of its end reports the length: length 5000 at position 4990
            // gives 5000.
            int64_t frameTime = kit::GetOneFrameTimeMovieToGraph(s.ImageHandle);
            if (frameTime < 1) frameTime = 1;
            const int64_t length = static_cast<int64_t>(kit::GetMovieTotalFrameToGraph(s.ImageHandle)) * frameTime / 1000;
            if (index == 22) return Clamp32(length);
            const int64_t position = kit::TellMovieToGraph(s.ImageHandle);
            if (s.MoviePlayState == 0 && length > 0 && length - position <= 24) return Clamp32(length);
            return Clamp32(position);
        }
        case 23: return s.Layer;
        case 24: {
            // The anchor code is reported through this table, and codes outside 0 to 6 give 0.
            // Example: anchor 1 gives 11.
            static constexpr int kCodes[7] = {0, 11, 2, 20, 22, 10, 12};
            return (s.Anchor >= 0 && s.Anchor <= 6) ? kCodes[s.Anchor] : 0;
        }
        default: return -1;
    }
}

// ---- Save record ------------------------------------------------------------------------

bool PictureSlot::WriteSave() const {
    // The field order must match ReadSave exactly; every block is written whatever the body
    // version, except the last two.
    SaveBuffer::WriteI32(Number);
    SaveBuffer::WriteU8(Erasing);
    SaveBuffer::WriteU8(Erased);
    SaveBuffer::WriteI16(Anchor);
    SaveBuffer::WriteU8(IsText);
    SaveBuffer::WriteU8(IsSized);
    // A record holds one string: the text's source for a text picture, otherwise the image name.
    const std::string& text = IsText != 0 ? Text.SourceText : ImageName;
    // The string is cut by SavedTextLength to at most 32766 bytes, never splitting a character or
    // marker.
    SaveBuffer::WriteString16(std::string_view(text).substr(0, SavedTextLength(text)));
    // Whole numbers in the record; positions and zooms saturate to the 32-bit range.
    WriteI32s({TruncToInt32(X), TruncToInt32(Y), DivisionsX, DivisionsY, Pattern, Opacity, BlendMode, RemainingFrames, TotalFrames,
               TruncToInt32(ZoomX), TruncToInt32(ZoomY), Angle});
    WriteI32s({ColourRed, ColourGreen, ColourBlue, StartColourRed, StartColourGreen, StartColourBlue});
    WriteI32s({TintTarget, TintStart, TintRemainingFrames, TintTotalFrames, ShiftTarget1, ShiftTarget2, ShiftStart1,
               ShiftStart2, ShiftRemainingFrames, ShiftTotalFrames, ZoomPointTarget1, ZoomPointStart1, ZoomPointTarget2,
               ZoomPointStart2, ZoomPointRemainingFrames, ZoomPointTotalFrames, ZoomPointPercentTarget,
               ZoomPointPercentStart});
    SaveBuffer::WriteU8(MapRelative);
    SaveBuffer::WriteU8(FrameTiled);
    SaveBuffer::WriteU8(FourCorner);
    // Corners are saved truncated, so ReadWhole gives them back as whole numbers.
    for (const double v : CornerX) SaveBuffer::WriteI32(TruncToInt32(v));
    for (const double v : CornerY) SaveBuffer::WriteI32(TruncToInt32(v));
    WriteI32s({BlinkColour, BlinkPeriod, BlinkPhase, BlinkMode});
    WriteI32s({SwingAmount1, SwingAmount2, SwingCounter, SwingHalfPeriod, SwingPause});
    WriteI32s({AnimFirst, AnimLast, AnimCountdown, AnimStepFrames, AnimMode, AnimPattern});
    WriteI32s({LastShowEvent, LastShowCommon, LastShowLine, LastMoveEvent, LastMoveCommon, LastMoveLine});
    WriteI32s({Shape, ShapeParameter, Filled});
    WriteI32s({PivotTarget1, PivotStart1, PivotTarget2, PivotStart2, PivotTotalFrames, PivotRemainingFrames,
               ExtraZoomTarget1, ExtraZoomStart1, ExtraZoomTarget2, ExtraZoomStart2, ExtraZoomTotalFrames,
               ExtraZoomRemainingFrames, AngleOffsetTarget, AngleOffsetStart, AngleOffsetTotalFrames,
               AngleOffsetRemainingFrames, NearestNeighbour, OpacityOffsetTarget, OpacityOffsetStart,
               OpacityOffsetTotalFrames, OpacityOffsetRemainingFrames});
    WriteI32s({MoviePosition, MoviePlayState, MovieLoop, MovieVolume, MovieSpeed});
    // The filter count comes first, then each filter's length and its values. ReadSave checks both
    // counts against the bytes left.
    SaveBuffer::WriteI32(Clamp32(static_cast<int64_t>(Filters.size())));
    for (const std::vector<int32_t>& filter : Filters) {
        SaveBuffer::WriteI32(Clamp32(static_cast<int64_t>(filter.size())));
        for (const int32_t v : filter) SaveBuffer::WriteI32(v);
    }
    WriteI32s({MaskUse, CaptureKind, Cut, CutX, CutWidth, CutY, CutHeight});
    // Layer and LineWidth are written only for body versions 143 and 145 on, the same tests
    // ReadSave uses.
    if (SaveBodyVersion >= 143) SaveBuffer::WriteI32(Layer);
    if (SaveBodyVersion >= 145) SaveBuffer::WriteI32(LineWidth);
    return true;
}

// Returns false at the first read that fails; fields read before it keep their new values. reload
// asks for images to be loaded again and text to be measured again.
bool PictureSlot::ReadSave(bool reload) {
    const int version = SaveBodyVersion;
    if (!(SaveBuffer::ReadI32(Number) && ReadByte(Erasing) && ReadByte(Erased) && SaveBuffer::ReadI16(Anchor) &&
          ReadByte(IsText) && ReadByte(IsSized))) {
        return false;
    }
    // The string: a length of 0 or less, or one past the end, is a damaged record.
    const int32_t lengthAt = SaveBuffer::position;
    int16_t length = 0;
    if (!SaveBuffer::ReadI16(length)) return false;
    if (length <= 0) {
        SaveReadError = 1;
        SaveBuffer::position = lengthAt;
        return false;
    }
    SaveBuffer::position = lengthAt;
    std::string text;
    if (!SaveBuffer::ReadString16(text)) return false;
    if (IsText != 0) {
        // Text from body versions below 125 is passed through UpgradeTextMarkers.
        Text.SourceText = version < 125 ? UpgradeTextMarkers(text) : text;
    } else {
        ImageName = text;
    }
    if (!(ReadWhole(X) && ReadWhole(Y) && SaveBuffer::ReadI32(DivisionsX) && SaveBuffer::ReadI32(DivisionsY))) return false;

    // Reloading happens here, after the divisions are read and before the pattern, zooms, colours
    // and cut that follow.
    if (reload) {
        if (IsText == 0 && !ImageName.empty()) {
            if (IsSized != 0) {
                // A sized picture's divisions hold its shape size. They are kept around the load,
                // which is given 3 x 3.
                const int32_t width = DivisionsX;
                const int32_t height = DivisionsY;
                // A shape needs no image and is shown at once.
                if (ImageName[0] == '<') {
                    Hidden = 0;
                } else {
                    LoadPictureImage(*this, 3, 3, ImageName);
                    if (ImageHandle != 0) Hidden = 0;
                }
                DivisionsX = width;
                DivisionsY = height;
            } else {
                LoadPictureImage(*this, DivisionsX, DivisionsY, ImageName);
                if (ImageHandle != 0) {
                    Hidden = 0;
                    int w = 0;
                    int h = 0;
                    kit::GetGraphSize(ImageHandle, &w, &h);
                    // The start cell size is the image size divided by the divisions. Example: 256
                    // x 64 with 4 x 1 divisions gives 64 x 64.
                    StartCellWidth = w / std::max(1, DivisionsX);
                    StartCellHeight = h / std::max(1, DivisionsY);
                }
            }
        } else if (IsText != 0) {
            Hidden = 0;
            Text.Speed = CurrentSystemState.PictureTextSpeed;
            int width = 0;
            int height = 0;
            Text.Measure(&width, &height);
            CellWidth = StartCellWidth = width;
            CellHeight = StartCellHeight = height;
        }
    }

    if (!(ReadI32s({&Pattern, &Opacity, &BlendMode, &RemainingFrames, &TotalFrames}) && ReadWhole(ZoomX) &&
          ReadWhole(ZoomY) && SaveBuffer::ReadI32(Angle) &&
          ReadI32s({&ColourRed, &ColourGreen, &ColourBlue, &StartColourRed, &StartColourGreen, &StartColourBlue}))) {
        return false;
    }
    if (version >= 105 &&
        !ReadI32s({&TintTarget, &TintStart, &TintRemainingFrames, &TintTotalFrames, &ShiftTarget1, &ShiftTarget2,
                   &ShiftStart1, &ShiftStart2, &ShiftRemainingFrames, &ShiftTotalFrames, &ZoomPointTarget1,
                   &ZoomPointStart1, &ZoomPointTarget2, &ZoomPointStart2, &ZoomPointRemainingFrames,
                   &ZoomPointTotalFrames, &ZoomPointPercentTarget, &ZoomPointPercentStart})) {
        return false;
    }
    if (version >= 107 && !ReadByte(MapRelative)) return false;
    if (version >= 114) {
        if (!(ReadByte(FrameTiled) && ReadByte(FourCorner))) return false;
        for (double& v : CornerX) {
            if (!ReadWhole(v)) return false;
        }
        for (double& v : CornerY) {
            if (!ReadWhole(v)) return false;
        }
    }
    if (version >= 115 && !ReadI32s({&BlinkColour, &BlinkPeriod, &BlinkPhase, &BlinkMode})) return false;
    if (version >= 116 && !ReadI32s({&SwingAmount1, &SwingAmount2, &SwingCounter, &SwingHalfPeriod, &SwingPause})) {
        return false;
    }
    if (version >= 117 && !ReadI32s({&AnimFirst, &AnimLast, &AnimCountdown, &AnimStepFrames, &AnimMode, &AnimPattern})) {
        return false;
    }
    if (version >= 115 &&
        !ReadI32s({&LastShowEvent, &LastShowCommon, &LastShowLine, &LastMoveEvent, &LastMoveCommon, &LastMoveLine})) {
        return false;
    }
    if (version >= 118 && !ReadI32s({&Shape, &ShapeParameter, &Filled})) return false;
    if (version >= 129 &&
        !ReadI32s({&PivotTarget1, &PivotStart1, &PivotTarget2, &PivotStart2, &PivotTotalFrames, &PivotRemainingFrames,
                   &ExtraZoomTarget1, &ExtraZoomStart1, &ExtraZoomTarget2, &ExtraZoomStart2, &ExtraZoomTotalFrames,
                   &ExtraZoomRemainingFrames, &AngleOffsetTarget, &AngleOffsetStart, &AngleOffsetTotalFrames,
                   &AngleOffsetRemainingFrames, &NearestNeighbour, &OpacityOffsetTarget, &OpacityOffsetStart,
                   &OpacityOffsetTotalFrames, &OpacityOffsetRemainingFrames})) {
        return false;
    }
    if (version >= 135) {
        if (!ReadI32s({&MoviePosition, &MoviePlayState, &MovieLoop, &MovieVolume, &MovieSpeed})) return false;
        MovieRestorePending = 1;
    }
    if (version >= 137) {
        int32_t count = 0;
        if (!SaveBuffer::ReadI32(count)) return false;
        // Each entry takes at least its 4-byte length: a count the bytes left cannot hold is
        // refused before anything is sized.
        const int64_t left = static_cast<int64_t>(SaveBuffer::size) - SaveBuffer::position;
        // Each filter needs at least 4 bytes. Example: 3 filters with 10 bytes left need 12, so
        // the record is refused.
        if (count < 0 || static_cast<int64_t>(count) * 4 > left) {
            SaveReadError = 1;
            return false;
        }
        Filters.assign(static_cast<size_t>(count), {});
        for (std::vector<int32_t>& filter : Filters) {
            int32_t values = 0;
            if (!SaveBuffer::ReadI32(values)) return false;
            const int64_t rest = static_cast<int64_t>(SaveBuffer::size) - SaveBuffer::position;
            // The same check per filter: a length of n needs 4 x n bytes left.
            if (values < 0 || static_cast<int64_t>(values) * 4 > rest) {
                SaveReadError = 1;
                return false;
            }
            filter.assign(static_cast<size_t>(values), 0);
            for (int32_t& v : filter) {
                if (!SaveBuffer::ReadI32(v)) return false;
            }
        }
        if (!ReadI32s({&MaskUse, &CaptureKind, &Cut, &CutX, &CutWidth, &CutY, &CutHeight})) return false;
        // The filtered copy is cut as the picture is shown, so the filters wait for the cut.
        if (ImageHandle != 0 && ImageHandle != -1) {
            const std::vector<std::vector<int32_t>> saved = Filters;
            for (const std::vector<int32_t>& filter : saved) ApplyFilters(filter);
        }
        // A cut narrows the cell and its start size to the cut.
        if (Cut != 0) {
            CellWidth = StartCellWidth = std::min(CutWidth, CellWidth);
            CellHeight = StartCellHeight = std::min(CutHeight, CellHeight);
        }
        StartAnchor = Anchor;
    }
    if (version >= 143) {
        if (!SaveBuffer::ReadI32(Layer)) return false;
        // A picture on a nonzero layer raises the global flags for layers in use and for the
        // picture order.
        if (Layer != 0) {
            PictureLayersInUse = 1;
            PictureOrderDirty = 1;
        }
    }
    if (version >= 145 && !SaveBuffer::ReadI32(LineWidth)) return false;
    // A capture does not survive a save, nor does an image picture without a name.
    if ((IsText == 0 && ImageName.empty()) || CaptureKind >= 1) EraseNow();
    return true;
}
