/*
 * Draws the two test-play overlays, a picture list and a variable list; each is a modal screen
 * that returns at once outside test play. Both capture the current screen, dim it, and draw text
 * at places scaled by OverlayScales on screens wider than 1280. Each then runs its own loop of
 * Poll and a 16 ms wait until the player leaves or the window closes, and on a normal exit Close
 * frees the capture and resets the font size. The picture list pages picture indexes, optionally
 * only those under the cursor, and keeps its page in PictureOverlayPage between openings. The
 * variable list flows rows into 320-pixel columns, waits for input whenever the columns pass the
 * screen, and shows its progress in a gauge bar.
 */
#include "shell/test_play_overlays.h"

#include <algorithm>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/saturate.h"
#include "common/text.h"
#include "common/text_markers.h"
#include "state/variable_access.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "gamedata/database.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/font/font.h"
#include "platform/system/clock.h"
#include "platform/system/event_pump.h"
#include "shell/error_reporter.h"
#include "state/input_state.h"
#include "shell/start_up.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_access.h"
#include "state/variable_store.h"

namespace {

// Each poll waits 16 ms, so the hold counts below last about 0.2 s (12 polls) and 0.5 s (30
// polls).
constexpr int kPollWaitMs = 16;
constexpr int kHoldPolls = 12;         // picture list: polls of a held key before it repeats
constexpr int kVariableHoldPolls = 30;  // variable list: polls of a held key before a page passes
// The width of one column of the variable list, in game pixels.
constexpr int kColumnWidth = 320;

// Factors from game pixels to drawing pixels for overlay text places; both are 1 on screens up to
// 1280 wide.
struct Scales {
    double kx = 1.0;
    double ky = 1.0;
};

// On a wider screen each factor is the inverse of the window's magnification, at least 1 and at
// most ScreenWidth / divisor, which is an integer quotient. A 1920-wide screen with divisor 800
// and a window at 0.25 gives min(4, 2) = 2.
Scales OverlayScales(int divisor) {
    Scales s;
    if (ScreenWidth <= 1280) return s;
    double rx = 1.0;
    double ry = 1.0;
    kit::GetWindowSizeExtendRate(&rx, &ry);
    const double most = ScreenWidth / divisor;
    s.kx = std::min(std::max(1.0, 1.0 / rx), most);
    s.ky = std::min(std::max(1.0, 1.0 / ry), most);
    return s;
}

// The screen as it stands, kept for the pages; -1 when it cannot be made.
int CaptureScreen() {
    const int graph = kit::MakeScreen(ScreenWidth, ScreenHeight);
    if (graph != -1) kit::GetDrawScreenGraph(0, 0, ScreenWidth, ScreenHeight, graph);
    return graph;
}

// Draws black at alpha 190 over the whole screen, then puts the blend mode back so the text drawn
// next is not blended.
void DimScreen() {
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 190);
    kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, kit::GetColor(0, 0, 0), 1);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
}

// One poll of a wait: false when the window is closing (the game then ends).
bool Poll() {
    // A nonzero message result marks the run as ending with RunMode -1. Input is updated only
    // after messages are handled.
    if (kit::ProcessMessage() != 0) {
        CurrentRun.RunMode = -1;
        return false;
    }
    CurrentInput.UpdateInput();
    return true;
}

// Frees the captured screen and sets the font size back to the system's base size.
void Close(int captured) {
    kit::DeleteGraph(captured);
    kit::SetFontSize(CurrentSystemState.BaseFontSize);
}

// Only the place is scaled; the text keeps the current font size.
void Draw(const Scales& s, int x, int y, const std::string& text, uint32_t colour) {
    kit::DrawString(static_cast<int>(x * s.kx), static_cast<int>(y * s.ky), text, colour);
}

// ---- The picture list -----------------------------------------------------------------

// A picture's change of the current frame: the remaining frames r (not below 0) of n (not
// below 1).
struct Tween {
    int64_t r = 0;
    int64_t n = 1;
    explicit Tween(const PictureSlot& p) : r(std::max(0, p.RemainingFrames)), n(std::max(1, p.TotalFrames)) {}
    // Moves linearly from start to target by the remaining frames. Start 0 and target 100 with 3
    // of 10 frames left gives 100 + (0 - 100) * 3 / 10 = 70; with no frames left it gives the
    // target.
    double Now(double target, double start) const { return target + (start - target) * static_cast<double>(r) / n; }
    // The integer form works in 64 bits so start - target cannot overflow, and its division
    // truncates toward zero.
    int64_t Now(int32_t target, int32_t start) const { return target + (int64_t{start} - target) * r / n; }
};

// Where a show, move or effect command last ran: " Map<m><marker><e>", " コモン<c>", " / <line>行 ",
// each part only where there is one.
std::string LocationText(int32_t map, int32_t event, int32_t common, int32_t line, const char* eventMarker) {
    std::string text;
    // -1 marks a missing part, and the map number is shown only together with an event.
    if (event != -1) text += std::string(" Map") + IntToText(map) + eventMarker + IntToText(event);
    if (common != -1) text += std::string(TranslateText(u" コモン")) + IntToText(common);
    if (line != -1) text += std::string(" / ") + IntToText(line) + TranslateText(u"行 ");
    return text;
}

// A text picture's text on one line: control codes removed, markers as escape text, at most
// 150 bytes, each line feed shown as backslash and n.
std::string OneLineText(const std::string& text) {
    // The 150-byte cut comes before each line feed becomes two characters, so the result can pass
    // 150 bytes.
    const std::string cut = CutUtf8(MarkersToEscapeText(StripControlCodes(text)), 150);
    std::string out;
    int from = 0;
    // Each line feed found ends a piece that is copied to out, and the search resumes after it.
    // The tail after the last line feed is appended after the loop.
    for (int at = FindInCodedText(cut, "\n", 0); at >= 0; at = FindInCodedText(cut, "\n", from)) {
        out.append(cut, static_cast<size_t>(from), static_cast<size_t>(at - from));
        out += "\\n";
        from = at + 1;
    }
    out.append(cut, static_cast<size_t>(from), std::string::npos);
    return out;
}

const char16_t* AnchorLabel(int anchor) {
    static constexpr const char16_t* kLabels[] = {u"左上", u"中心", u"左下", u"右上", u"右下", u"中央上", u"中央下"};
    // Anchors 0 to 6 have labels. Any other value gives null, and the entry then shows empty
    // brackets.
    return anchor >= 0 && anchor <= 6 ? kLabels[anchor] : nullptr;
}

// The map of the screen beside an entry's first line, with the picture's place on it.
void DrawEntryMap(const PictureSlot& p, int y, const Scales& s) {
    // Saved or scripted bounds may lie anywhere: the places saturate.
    const auto X = [&s](double x) { return TruncToInt32(x * s.kx); };
    const auto Y = [&s](double y) { return TruncToInt32(y * s.ky); };
    // Game-screen pixels per pixel of the map (one when the screen is too low for 30 rows).
    const int cell = std::max(1, ScreenHeight / 30 / std::max(1, ScreenScale));
    const uint32_t frame = kit::GetColor(155, 155, 155);
    const uint32_t edge = kit::GetColor(255, 105, 105);
    // A four-corner picture gets a fixed frame at x 549 to 591, with its quad shrunk by cell. With
    // a 480-high screen at scale 1, cell is 16, and a corner at x 320 lands at 320 / 16 + 550 =
    // 570.
    if (p.FourCorner != 0) {
        kit::DrawBox(X(549), Y(y - 1), X(591), Y(y + 31), frame, 0);
        const Tween t(p);
        int cx[4], cy[4];
        for (size_t i = 0; i < 4; ++i) {
            cx[i] = X(TruncToInt32(t.Now(p.CornerX[i], p.StartCornerX[i])) / cell + 550);
            cy[i] = Y(y + TruncToInt32(t.Now(p.CornerY[i], p.StartCornerY[i])) / cell);
        }
        // Corners 0 to 3: top-left, top-right, bottom-left, bottom-right.
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 255);
        const uint32_t fill = kit::GetColor(105, 55, 55);
        // The two triangles 0-1-2 and 1-3-2 together fill the quad between the corners.
        kit::DrawTriangle(cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], fill, 1);
        kit::DrawTriangle(cx[1], cy[1], cx[3], cy[3], cx[2], cy[2], fill, 1);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        // Visiting 0, 1, 3, 2 and back to 0 traces the outline around the corners rather than
        // across them.
        static constexpr int kAround[5] = {0, 1, 3, 2, 0};
        for (int k = 0; k < 4; ++k) {
            kit::DrawLine(cx[kAround[k]], cy[kAround[k]], cx[kAround[k + 1]], cy[kAround[k + 1]], edge);
        }
        return;
    }
    // Other pictures get a map whose left edge is 500 on screens up to 800 wide and 630 beyond.
    // Its width keeps the screen's shape at 30 rows, so 640 x 480 gives 40 pixels, ending at 541.
    const int m = ScreenWidth <= 800 ? 500 : 630;
    const int right = ScreenWidth * 30 / std::max(1, ScreenHeight) + m + 1;
    kit::DrawBox(X(m - 1), Y(y - 1), X(right), Y(y + 31), frame, 0);
    // When scaled, a second outline one pixel inside doubles the frame; DrawPictureEntry does the
    // same for its separator.
    if (s.kx != 1.0) kit::DrawBox(X(m - 1) + 1, Y(y - 1) + 1, X(right) - 1, Y(y + 31) - 1, frame, 0);
    // min and max order the drawn bounds, so a picture with its left edge past its right edge
    // still gives a box.
    const double x0 = std::min(p.DrawnLeft, p.DrawnRight) / cell;
    const double x1 = std::max(p.DrawnLeft, p.DrawnRight) / cell;
    const double y0 = std::min(p.DrawnTop, p.DrawnBottom) / cell;
    const double y1 = std::max(p.DrawnTop, p.DrawnBottom) / cell;
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 120);
    kit::DrawBox(X(m + x0), Y(y + y0), X(m + 1 + x1), Y(y + 1 + y1), kit::GetColor(205, 105, 105), 1);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    kit::DrawBox(X(m + x0), Y(y + y0), X(m + 1 + x1), Y(y + 1 + y1), edge, 0);
}

// One entry at top y: four lines of text, a separator below them and the map beside them.
void DrawPictureEntry(PictureSlot& p, int y, int a, const Scales& s) {
    // Entries are five line heights apart: four text lines, then the separator 4 pixels below the
    // fourth.
    const std::array<std::string, 4> lines = PictureOverlayEntryLines(p);
    Draw(s, 0, y, lines[0], kit::GetColor(255, 255, 255));
    const uint32_t grey = kit::GetColor(220, 220, 220);
    for (int k = 1; k < 4; ++k) Draw(s, 0, y + k * a, lines[static_cast<size_t>(k)], grey);
    const int lineY = static_cast<int>((y + 4 * a + 4) * s.ky);
    // The separator stops 30 pixels short of the right edge and never reaches past 770, before
    // scaling.
    const int lineEnd = static_cast<int>(std::min(ScreenWidth - 30, 770) * s.kx);
    const uint32_t blue = kit::GetColor(127, 127, 255);
    kit::DrawLine(0, lineY, lineEnd, lineY, blue);
    if (s.kx != 1.0) kit::DrawLine(0, lineY + 1, lineEnd, lineY + 1, blue);
    DrawEntryMap(p, y, s);
}

// State of one opening of the picture list, shared by the page drawing and the input loop. a is
// the line height in game pixels, and perPage and lastPage follow from the number of listed
// pictures.
struct PictureListView {
    Scales s;
    int a = 10;
    bool filter = false;
    int mouseX = 0, mouseY = 0;
    std::vector<size_t> listed;  // indexes into Pictures.Items that the list shows
    int total = 0;
    int perPage = 1;
    int lastPage = 0;
};

// Draws page p.
void DrawPicturePage(const PictureListView& v, int captured, int p) {
    // Each page starts from the captured screen, so nothing of the previous page remains.
    kit::DrawGraph(0, 0, captured, 0);
    DimScreen();
    const uint32_t yellow = kit::GetColor(255, 255, 111);
    kit::DrawString(0, 0, TranslateText(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"),
                    yellow);
    int y = 2 * v.a;
    int shownHere = 0;
    // Entries start at p * perPage and stop when the next one would pass the screen bottom. next
    // ends one past the last entry shown.
    size_t next = static_cast<size_t>(p) * v.perPage;
    for (size_t i = next; i < v.listed.size(); ++i) {
        ++shownHere;
        next = i + 1;
        DrawPictureEntry(Pictures.Items[v.listed[i]], y, v.a, v.s);
        y += 5 * v.a;
        if ((y + 5 * v.a) * v.s.ky >= ScreenHeight) break;
    }
    // The footer stands below the entries but never lower than one line above the bottom. Its
    // count is the end of this page, capped at total.
    const int footerY = std::min(ScreenHeight - static_cast<int>(v.a * v.s.ky), static_cast<int>(y * v.s.ky));
    kit::DrawString(0, footerY,
                    FormatText(TranslateText(u"■■■■  %d / %d ■■■■"), std::min(v.perPage * (p + 1), v.total), v.total),
                    yellow);

    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 190);
    const int t = std::max(v.total, 1);
    const int first = static_cast<int>(next) - shownHere;
    const uint32_t outline = kit::GetColor(225, 225, 255);
    const uint32_t fill = kit::GetColor(125, 125, 255);
    // The scroll bar is drawn only on screens up to 640 wide or at least 800 wide, and its fill
    // spans the shown entries. Total 20 with entries 8 to 11 shown gives 8 * 470 / 20 + 5 = 193 to
    // 12 * 470 / 20 + 5 = 287.
    if (ScreenWidth <= 640) {
        kit::DrawBox(620, 5, 636, 475, outline, 0);
        if (shownHere > 0) kit::DrawBox(620, first * 470 / t + 5, 636, static_cast<int>(next) * 470 / t + 5, fill, 1);
    } else if (ScreenWidth >= 800) {
        const int x1 = static_cast<int>((ScreenWidth - 20) * v.s.kx);
        const int x2 = static_cast<int>((ScreenWidth - 4) * v.s.kx);
        kit::DrawBox(x1, static_cast<int>(5 * v.s.ky), x2, ScreenHeight - 5, outline, 0);
        if (shownHere > 0) {
            kit::DrawBox(x1, first * (ScreenHeight - 10) / t + 5, x2,
                         static_cast<int>(next) * (ScreenHeight - 10) / t + 5, fill, 1);
        }
    }
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    kit::ScreenFlip();
}

}  // namespace

// Cuts text to at most maxBytes without splitting a UTF-8 character. Cutting 'aé' (61 C3 A9) to 2
// bytes lands on A9, a continuation byte, and backs up to 1, giving 'a'. A cut that lands on a
// lead byte keeps all maxBytes.
std::string CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    // Back over continuation bytes to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

int PictureOverlayPerPage(int screenHeight, int lineHeight, double ky) {
    // Two line heights go to the title and five to each entry. A 480-high screen with 10-pixel
    // lines at ky 1 gives (480 - 20) / 50 = 9.2, so 9; the result is never below 1.
    const int perPage = static_cast<int>((screenHeight - 2 * lineHeight * ky) / (5 * lineHeight * ky));
    return std::max(1, perPage);
}

// Builds an entry's four text lines from the picture's current state, reading moving values part
// way through their change by Tween.
std::array<std::string, 4> PictureOverlayEntryLines(PictureSlot& p) {
    const Tween t(p);
    std::array<std::string, 4> lines;
    if (p.FourCorner != 0) {
        int corner[8];
        for (size_t i = 0; i < 4; ++i) {
            corner[2 * i] = TruncToInt32(t.Now(p.CornerX[i], p.StartCornerX[i]));
            corner[2 * i + 1] = TruncToInt32(t.Now(p.CornerY[i], p.StartCornerY[i]));
        }
        lines[0] = FormatText(TranslateText(u"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s"), p.Number,
                              corner[0], corner[1], corner[2], corner[3], corner[4], corner[5], corner[6], corner[7],
                              TranslateText(u"自由変形:"), p.ImageName);
    } else {
        // A map-relative picture is shown in screen pixels: the map's quarter-pixel scroll,
        // divided by 4, is taken off, and the wrap offset is added.
        const int32_t scrollX = p.MapRelative != 0 ? CurrentMap.ScrollX / 4 : 0;
        const int32_t scrollY = p.MapRelative != 0 ? CurrentMap.ScrollY / 4 : 0;
        const int x = TruncToInt32(t.Now(p.X, p.StartX) - scrollX + p.WrapOffsetX);
        const int y = TruncToInt32(t.Now(p.Y, p.StartY) - scrollY + p.WrapOffsetY);
        const char16_t* anchor = AnchorLabel(p.Anchor);
        std::string kind;
        std::string source;
        if (p.IsText != 0) {
            kind = TranslateText(u"文字列:");
            source = OneLineText(p.Text.SourceText);
        } else {
            // A sized picture with Shape -1 is listed as a window; any other image picture is
            // listed as a file.
            kind = TranslateText(p.IsSized != 0 && p.Shape == -1 ? u"ウィンドウ:" : u"ファイル:");
            source = p.ImageName;
        }
        const int width = GetPictureProperty(p, 2);
        const int height = GetPictureProperty(p, 3);
        lines[0] = FormatText(TranslateText(u"■ID: %d %s/ X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"), p.Number,
                              p.Layer != 0 ? FormatText(" Z:%d ", p.Layer) : std::string(), x, y,
                              anchor != nullptr ? TranslateText(anchor) : std::string(), width, height, kind, source);
    }
    // The delay is the first number of the first delayed command. It is shown only when there are
    // at least two argument lists and the first is not empty; otherwise it is 0.
    const int32_t delay =
        p.DelayedCommandArgs.size() > 1 && !p.DelayedCommandArgs[0].empty() ? p.DelayedCommandArgs[0][0] : 0;
    lines[1] = FormatText(TranslateText(u"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
                          Clamp32(t.Now(p.Opacity, p.StartOpacity)), Clamp32(t.Now(p.Angle, p.StartAngle)),
                          TruncToInt32(t.Now(p.ZoomX, p.StartZoomX)), TruncToInt32(t.Now(p.ZoomY, p.StartZoomY)),
                          static_cast<int>(t.r), delay);
    lines[2] = FormatText(TranslateText(u"　最終[表示]Ev 【%s】 / 最終[移動]Ev 【%s】"),
                          LocationText(p.LastShowMap, p.LastShowEvent, p.LastShowCommon, p.LastShowLine, " Ev"),
                          LocationText(p.LastMoveMap, p.LastMoveEvent, p.LastMoveCommon, p.LastMoveLine, " MapEv"));
    lines[3] = FormatText(TranslateText(u"　最終[ｴﾌｪｸﾄ]Ev 【%s】"),
                          LocationText(p.LastEffectMap, p.LastEffectEvent, p.LastEffectCommon, p.LastEffectLine,
                                       " MapEv"));
    return lines;
}

// Draws a progress bar along the bottom 10 pixels: an outline across the screen, filled from the
// rows shown before this page to those shown now. A 640-wide screen with total 100, before 40 and
// now 80 fills 5 + 40 * 630 / 100 = 257 to 509.
void DrawGaugeBar(int32_t shownBefore, int32_t shownNow, int32_t total) {
    kit::DrawBox(5, ScreenHeight - 10, ScreenWidth - 5, ScreenHeight, kit::GetColor(225, 225, 255), 0);
    if (total < 1) return;  // nothing to measure: the outline alone
    const int64_t span = ScreenWidth - 10;
    kit::DrawBox(static_cast<int>(shownBefore * span / total + 5), ScreenHeight - 10,
                 static_cast<int>(shownNow * span / total + 5), ScreenHeight, kit::GetColor(125, 125, 255), 1);
}

void DrawPictureInfoOverlay() {
    if (TestPlay == 0) return;
    const int captured = CaptureScreen();
    kit::SetDrawBright(255, 255, 255);
    PictureListView v;
    v.s = OverlayScales(800);
    SetUpErrorFont(v.s.kx);
    // Holding Shift or the middle button when the list opens lists only the pictures under the
    // cursor.
    v.filter = CurrentInput.Shift != 0 || CurrentInput.MouseMiddle != 0;
    v.mouseX = CurrentInput.MouseX;
    v.mouseY = CurrentInput.MouseY;
    // The line height is 9 with 16-pixel tiles at scale 1, and 10 otherwise.
    v.a = TileSize == 16 && ScreenScale == 1 ? 9 : 10;
    // The filter asks each picture whether the cursor is over it where the cursor stood when
    // the list opened.
    const int mouseX = CurrentInput.MouseX;
    const int mouseY = CurrentInput.MouseY;
    for (size_t i = 0; i < Pictures.Items.size(); ++i) {
        if (v.filter) {
            CurrentInput.MouseX = v.mouseX;
            CurrentInput.MouseY = v.mouseY;
            const bool over = GetPictureProperty(Pictures.Items[i], 8) == 1;
            CurrentInput.MouseX = mouseX;
            CurrentInput.MouseY = mouseY;
            if (!over) continue;
        }
        v.listed.push_back(i);
    }
    v.total = static_cast<int>(v.listed.size());
    v.perPage = PictureOverlayPerPage(ScreenHeight, v.a, v.s.ky);
    // lastPage is the index of the last page: 19 pictures at 9 per page give 2, and an empty list
    // gives 0.
    v.lastPage = v.total == 0 ? 0 : (v.total - 1) / v.perPage;

    // The page kept from the last opening is clamped, because the picture count may have changed
    // since then.
    int p = std::max(0, std::min(PictureOverlayPage, v.lastPage));
    DrawPicturePage(v, captured, p);
    int held = 0;    // polls with confirm, the left button or down held
    int heldUp = 0;  // polls with up held
    // Moving to a page redraws it and restarts both hold counts, so a held key steps again only
    // after another 13 polls.
    const auto show = [&](int page) {
        p = page;
        DrawPicturePage(v, captured, p);
        held = 0;
        heldUp = 0;
    };
    for (;;) {
        if (!Poll()) return;
        const InputState& in = CurrentInput;
        // On the last page, confirm or a click leaves the list and resets the saved page to 0,
        // while down or the wheel do nothing.
        const bool onLast = v.perPage * (p + 1) >= v.total;
        const bool next = in.Dir4Pressed == 2 || in.Wheel < 0;
        // Forward: the next page, or on the last one leave the list (not by down or the wheel).
        bool forward = in.ConfirmPressed != 0 || in.MouseLeftPressed != 0 || next;
        bool leaveAllowed = !next;
        if (in.Confirm != 0 || in.MouseLeft != 0 || in.Dir4 == 2) {
            // A confirm, left button or down held for more than 12 polls steps forward. Down held
            // on the last page still cannot leave the list.
            if (++held > kHoldPolls && !forward) {
                forward = true;
                leaveAllowed = in.Dir4 != 2;
            }
        } else {
            held = 0;
        }
        if (forward) {
            if (!onLast) {
                show(p + 1);
                continue;
            }
            if (leaveAllowed) {
                PictureOverlayPage = 0;
                break;
            }
        }
        // Up or a positive wheel goes back one page, stopping at the first page.
        if (in.Dir4Pressed == 8 || in.Wheel > 0) {
            show(std::max(p - 1, 0));
            continue;
        }
        if (in.Dir4 == 8) {
            if (++heldUp > kHoldPolls) {
                show(std::max(p - 1, 0));
                continue;
            }
        } else {
            heldUp = 0;
        }
        // Ctrl, cancel or the right button leave the list and keep the page for the next opening.
        if (in.CtrlPressed != 0 || in.Cancel != 0 || in.MouseRight != 0) {
            PictureOverlayPage = p;
            break;
        }
        kit::WaitTimer(kPollWaitMs);
    }
    Close(captured);
}

void DrawEventInfoOverlay() {
    if (TestPlay == 0) return;
    const int captured = CaptureScreen();
    kit::SetDrawBright(255, 255, 255);
    const Scales s = OverlayScales(640);
    SetUpErrorFont(s.kx);
    // limit is the screen width rounded down to whole 320-pixel columns, at least one column.
    // Widths 640 and 800 both give 640, and 960 gives 960. A row whose column would start at or
    // past limit starts a new page.
    const int limit = kColumnWidth * std::max(1, (ScreenWidth + 20) / kColumnWidth);
    DimScreen();
    const uint32_t white = kit::GetColor(255, 255, 255);
    const uint32_t yellow = kit::GetColor(255, 255, 111);
    Draw(s, 0, 0,
         FormatText(TranslateText(u"Ev%d CommonEv%d %d行"), MainInterpreter.eventId, MainInterpreter.commonId,
                    MainInterpreter.commandIndex),
         white);

    // Row counts come from the system database, and a negative count reads as 0. Each type from 14
    // on holds one normal-variable set; types 4, 6 and 5 hold the string, system and system-string
    // lists.
    const auto rows = [](int type) { return std::max(0, SystemDatabase.GetDataCount(type)); };
    const int sets = static_cast<int>(GameVariables.VariableSets.size());
    // total counts every row, for the gauge bar.
    int total = rows(4) + rows(6) + rows(5);
    for (int set = 0; set < sets; ++set) total += rows(14 + set);

    int shownBefore = 0;
    int shown = 0;
    int held = 0;
    int x = 0;
    int y = 10;
    // When not even the line below the title fits, listing starts at the top of the second column.
    if (10 * s.ky >= ScreenHeight - 8) {
        y = 0;
        x = kColumnWidth;
    }
    bool firstSection = true;
    bool closing = false;

    // Waits for confirm or a click; a held key passes after 30 polls, and from then on at once.
    const auto wait = [&held]() {
        for (;;) {
            if (!Poll()) return false;
            const InputState& in = CurrentInput;
            if (in.ConfirmPressed != 0 || in.MouseLeftPressed != 0) return true;
            if (in.Confirm != 0 || in.MouseLeft != 0) {
                if (++held > kVariableHoldPolls) return true;
            } else {
                held = 0;
            }
            kit::WaitTimer(kPollWaitMs);
        }
    };
    // Ends a page: draws the gauge, shows the page and waits for input, then starts the next page
    // on a fresh dim from x 0. row has already set y to 0 when it changed column.
    const auto pageBreak = [&]() {
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 190);
        DrawGaugeBar(shownBefore, shown, total);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        shownBefore = shown;
        kit::ScreenFlip();
        if (!wait()) return false;
        if (!firstSection) kit::DrawGraph(0, 0, captured, 0);
        DimScreen();
        x = 0;
        return true;
    };
    const auto header = [&](const char16_t* text) {
        if (y * s.ky >= ScreenHeight - 8) {
            y = 0;
            x += kColumnWidth;
        }
        Draw(s, x, y, TranslateText(text), yellow);
        y += 10;
    };
    const auto row = [&](const std::string& text) {
        if (closing) return;
        // Rows change column 28 pixels above the bottom, while headers change column 8 pixels
        // above it.
        if (y * s.ky >= ScreenHeight - 28) {
            y = 0;
            x += kColumnWidth;
        }
        // A column at or past limit starts a new page. If the window closes during that wait,
        // closing stops every later row.
        if (x * s.kx >= limit && !pageBreak()) {
            closing = true;
            return;
        }
        Draw(s, x, y, text, white);
        // shown counts the rows drawn, for the gauge bar.
        ++shown;
        y += 10;
    };
    const auto name = [](int type, int data) {
        std::string out;
        SystemDatabase.GetDataName(out, type, data, 0);
        return out;
    };

    header(u"■通常変数-----");
    for (int set = 0; set < sets && !closing; ++set) {
        for (int k = 0; k < rows(14 + set) && !closing; ++k) {
            // Normal variable k of set set is number 2000000 + 100000 * set + k, so set 1, row 5
            // is 2100005. Names are wrapped to a width of 36.
            row(FormatText(TranslateText(u"■V%d-%.2i:%5d(%s)"), set, k, GetVariable(2000000 + 100000 * set + k),
                           WrapTextToWidth(name(14 + set, k), 0, 36, false)));
        }
    }
    firstSection = false;
    if (!closing) header(u"■文字列変数---");
    for (int k = 0; k < rows(4) && !closing; ++k) {
        // The string value is cut to 32 bytes on a character boundary before its name is added.
        const std::string text = CutUtf8(GetStringVariable(3000000 + k), 32) + "(" + name(4, k) + ")";
        row(FormatText(TranslateText(u"●S%.2i:%s"), k, WrapTextToWidth(text, 0, 40, false)));
    }
    if (!closing) header(u"■ｼｽﾃﾑ変数-----");
    for (int k = 0; k < rows(6) && !closing; ++k) {
        // System variable k is read as number 9000000 + k.
        row(FormatText(TranslateText(u"★Sys%.2i:%5d(%s)"), k, GetVariable(9000000 + k),
                       WrapTextToWidth(name(6, k), 0, 36, false)));
    }
    if (!closing) header(u"■ｼｽﾃﾑ文字列(読み取り専用)---");
    for (int k = 0; k < rows(5) && !closing; ++k) {
        // System strings are read as numbers 9900000 + k.
        const std::string text = CutUtf8(GetStringVariable(9900000 + k), 32) + "(" + name(5, k) + ")";
        row(FormatText(TranslateText(u"※SysS%.2i:%s"), k, WrapTextToWidth(text, 0, 40, false)));
    }
    if (closing) return;  // the window closed: the game ends
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 190);
    DrawGaugeBar(shownBefore, shown, total);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    kit::ScreenFlip();
    // The last page waits for input like the others, and Close runs only after that wait.
    if (!wait()) return;
    Close(captured);
}
