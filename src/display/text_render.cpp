// The text renderer: one walk over the internal markers of a text object, either measuring the
// text (the line tables) or drawing the part typed so far.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/text_markers.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "display/text_object.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "platform/font/font.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "state/system_state.h"

namespace {

// Row 12 of the system database is read by RebuildColours and holds one colour per row.
constexpr int kColourType = 12;  // system database type of the text colours
// Ruby switches ColourIndex to this row while it draws the ruby text and puts the base row back
// afterwards.
constexpr int kRubyColourRow = 13;
// Read once per pass into letterTrim_; Character takes Scale x letterTrim_ / 4 off the advance for
// each typed unit of the character.
constexpr int kLetterTrimByte = 10;
// LineBreak uses this setting as the gap between lines when the pass has met no line-spacing
// marker.
constexpr int kLineSpacingByte = 11;
// Length of a timed wait armed by a pause marker, in the sixtieths of a second that WaitTicks
// counts.
constexpr int kPauseTicks = 16;
// A speed marker with this value or 0 falls back to the system's PictureTextSpeed.
constexpr int kUnsetSpeed = 65535;
// Icon ignores any number above this, even when the icon table is longer.
constexpr int kMaxIcon = 9999;

// Bits of ReportedFailures; each kind of failure is reported once per text until SetText clears
// them.
constexpr uint8_t kGlyphCacheReported = 1;
constexpr uint8_t kDrawFailureReported = 2;

// Clamps to plus or minus two billion, then truncates toward zero, so Trunc(-3.7) is -3 and NaN
// gives -2000000000.
int Trunc(double v) {
    if (!(v > -2.0e9)) return -2000000000;  // NaN and far-off positions stay inside int
    if (v > 2.0e9) return 2000000000;
    return static_cast<int>(v);
}

// A leading decimal integer of at most `maxChars` characters (blanks and a sign first).
int ReadNumber(std::string_view text, size_t maxChars) {
    // The limit applies before blanks are skipped, so blanks use it up: ReadNumber("  12345", 4)
    // sees "  12" and returns 12.
    text = text.substr(0, std::min(text.size(), maxChars));
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int value = 0;
    // Reading stops at the first non-digit; a part with no digits gives 0, and four characters
    // give at most 9999.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// What part of an inline image is shown, from the options in front of its file name.
struct ImageChoice {
    // The name with its options removed once an option parsed; otherwise the name as given.
    std::string file;
    enum Kind { kWhole, kCut, kCell } kind = kWhole;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // kCut
    // InlineImage finds the cell counting row by row: column cell % columns, row cell / columns.
    int columns = 1, rows = 1, cell = 0;  // kCell: cell 0-based
};

// "<CUT/Xx1-x2/Yy1-y2>file", "<ANIME/Xc/Yr/f>file", "<DIV/Xc/Yr/n>file"; anything else, or
// an option that does not parse, is a plain file name.
ImageChoice ParseImageOptions(const std::string& name, int frameCount) {
    // The default is the whole image under the unchanged name, and every failed parse returns it.
    ImageChoice choice;
    choice.file = name;
    // The first '>' ends the options; head holds them without the '>', file the rest of the name.
    const size_t close = name.find('>');
    if (name.empty() || name[0] != '<' || close == std::string::npos) return choice;
    const std::string_view head(name.data(), close);
    const std::string file = name.substr(close + 1);
    // The numbers between the option's separators, each read from up to four characters.
    const auto numbers = [&](std::string_view body, std::string_view separators) {
        std::vector<int> values;
        size_t pos = 0;
        // One value more than there are separators; the last runs to the end of the body.
        // "10-50/Y0-20" with "-/-" gives 10, 50 (then the 'Y' is skipped), 0, 20.
        for (size_t k = 0; k <= separators.size(); ++k) {
            size_t end = k < separators.size() ? body.find(separators[k], pos) : body.size();
            // A missing separator yields an empty vector, which the size checks below reject.
            if (end == std::string_view::npos) return std::vector<int>();
            values.push_back(ReadNumber(body.substr(pos, end - pos), 4));
            pos = end + 1;
            // "/Y" carries a letter after its slash.
            if (k < separators.size() && separators[k] == '/' && pos < body.size() && body[pos] == 'Y') ++pos;
        }
        return values;
    };
    if (head.starts_with("<CUT/X") && name.size() >= 14) {
        // The values come in the order x1, x2, y1, y2, as written in "Xx1-x2/Yy1-y2".
        const std::vector<int> v = numbers(head.substr(6), "-/-");
        if (v.size() != 4) return choice;
        choice.kind = ImageChoice::kCut;
        choice.x1 = v[0];
        choice.x2 = v[1];
        choice.y1 = v[2];
        choice.y2 = v[3];
    } else if (head.starts_with("<ANIME/X") && name.size() >= 14) {
        const std::vector<int> v = numbers(head.substr(8), "//");
        if (v.size() != 3) return choice;
        choice.kind = ImageChoice::kCell;
        // Columns and rows are at least 1, which keeps the division and modulo below from dividing
        // by zero.
        choice.columns = std::max(1, v[0]);
        choice.rows = std::max(1, v[1]);
        const int frames = std::max(1, v[2]);
        // The cell moves on once every `frames` frames and cycles through the grid: 4 columns, 2
        // rows, f 10 and frame count 125 give 12 % 8 = cell 4.
        choice.cell = (std::max(0, frameCount) / frames) % (choice.columns * choice.rows);
    } else if (head.starts_with("<DIV/X") && name.size() >= 12) {
        const std::vector<int> v = numbers(head.substr(6), "//");
        if (v.size() != 3) return choice;
        choice.kind = ImageChoice::kCell;
        choice.columns = std::max(1, v[0]);
        choice.rows = std::max(1, v[1]);
        // The number n is 1-based and clamped to the grid: a 3 x 2 grid asked for 9 shows cell 5,
        // the last.
        choice.cell = std::clamp(v[2], 1, choice.columns * choice.rows) - 1;
    } else {
        return choice;
    }
    choice.file = file;
    return choice;
}

// One walk over ShownText; RenderText builds a fresh pass each time, so every marker state held
// here starts from its default on every call.
class RenderPass {
public:
    RenderPass(TextObject& text, bool draw, double angle, double zoomX, double zoomY)
        : t_(text), draw_(draw), version_(CurrentGameInfo.GameDataVersion()) {
        // Before data version 230 every text is drawn straight.
        angle_ = version_ < 230 ? 0.0 : angle;
        // A FontRenderScale of 0 or below is taken as 100 percent.
        frs_ = Fonts.FontRenderScale > 0 ? Fonts.FontRenderScale : 100;
        // The factor from layout units to drawing pixels: magnification 200 and zoom 1.5 give 3.0.
        zx_ = frs_ / 100.0 * zoomX;
        zy_ = frs_ / 100.0 * zoomY;
        shadow_ = CurrentSystemState.TextShadow;
        // The first speed marker compares its speed against the owner's base speed; see
        // kMarkerSpeed.
        lastSpeed_ = Trunc(t_.BaseSpeed);
        letterTrim_ = CurrentGameInfo.SettingByte(kLetterTrimByte);
    }

    void Run();

private:
    size_t Length() const { return t_.ShownText.size(); }
    // Past the end this reads as 0, so scans stop there without touching memory.
    uint8_t Byte(size_t i) const { return i < Length() ? static_cast<uint8_t>(t_.ShownText[i]) : 0; }
    // The byte length of the character at `pos`, at least 1 and never past the end.
    int CharBytes(size_t pos) const {
        const int n = kit::GetCharBytes(Fonts.TextCodePage, std::string_view(t_.ShownText).substr(pos));
        // The kit's answer is clamped so a broken or truncated character still moves the walk by
        // at least one byte and never past the end.
        return std::clamp<int>(n, 1, static_cast<int>(Length() - pos));
    }
    // The character ending at ReadPos is typed once ReadPos - HiddenBytes is at most
    // floor(Progress): with Progress 3.6 and HiddenBytes 4, ReadPos 7 is drawn and 8 is not.
    bool NotTypedYet() const { return t_.ReadPos > Trunc(std::floor(t_.Progress)) + t_.HiddenBytes; }

    // Applies one marker; `args` are its bytes after the code, `end` the position behind it.
    void ApplyMarker(uint8_t code, std::string_view args, size_t end);

    void LineBreak();
    // A character at the pen: measured, drawn when on screen, advanced.
    void Character(std::string_view ch, bool rubyBase);
    void Ruby();
    void Icon(int number, bool nearest);
    void InlineImage(bool nearest);
    void PlaceImage(int handle, int w, int h, bool nearest);
    int CurrentFont(int size) const {
        // A cached font for the slot, scaled size, system thickness, outline width and anti-alias
        // choice of this point in the walk.
        return GetFontHandle(t_.FontSlot, ScaledSize(size), GetFontThickness(), t_.OutlineWidth, antiAlias_);
    }
    // Scale x size / 2 without overflow: the ruby size is a system value that scripts may set
    // to anything (the font cache refuses what it cannot make).
    int ScaledSize(int size) const {
        // Scale 4 and size 24 give 48.
        return static_cast<int>(std::clamp<int64_t>(int64_t{t_.Scale} * size / 2, -1000000, 1000000));
    }
    int AlignOffset() const;
    bool OnScreen(int x, int y, int boundX, int boundY) const;
    // Draws a string with its shadow in every variant; `y` is the straight top, `yTurned` the
    // top in the turned variant (both layout units below the origin).
    void DrawText(std::string_view s, int font, int a, int x, int y, int yTurned);
    void ReportOnce(uint8_t bit, const std::string& line1, const std::string& line2);

    TextObject& t_;
    bool draw_;
    int version_;
    double angle_ = 0.0;
    int frs_ = 100;
    double zx_ = 1.0, zy_ = 1.0;
    // The height of the current line so far; LineBreak moves the pen down by Scale x lineMax_ / 2.
    int lineMax_ = 0;
    int letterSpacing_ = 0;
    // Empty until a line-spacing marker; while empty, LineBreak uses the game setting instead.
    std::optional<int> lineSpacing_;
    // PenX after each line break, set by the break-position marker.
    int lineStartX_ = 0;
    // The align code minus the left-align code; AlignOffset multiplies it by half of the line's
    // spare width.
    int align_ = 0;
    int antiAlias_ = -1;  // the game's default
    int shadow_ = 0;
    // While set, Progress is pulled up to each character reached, so typing goes on from there
    // once it is switched off.
    bool instant_ = false;
    // Percent applied to icon and inline image sizes.
    int iconScale_ = 100;
    // The speed the walk has reached so far, needed to correct the typed part at the next speed
    // marker.
    int lastSpeed_ = 0;
    // Characters, images, rubies and speed markers placed in this pass; for data up to version 202
    // a line break moves down only after one.
    int items_ = 0;
    int letterTrim_ = 0;
    // Set by Ruby to end the whole pass at an untyped base character.
    bool stop_ = false;
};

void RenderPass::Run() {
    while (!stop_ && t_.ReadPos >= 0 && static_cast<size_t>(t_.ReadPos) < Length()) {
        // While a timed wait runs, the walk ends once it has come back to the pause, so nothing
        // behind it is drawn until Advance counts WaitTicks down.
        if (t_.WaitTicks > 0 && t_.WaitPos - 1 <= t_.ReadPos) return;
        const size_t start = static_cast<size_t>(t_.ReadPos);
        const int n = CharBytes(start);
        // ReadPos moves first so the typing check below is made against the position behind this
        // character.
        t_.ReadPos += n;
        // Bytes of a character beyond its second are hidden: a three-byte character counts two
        // units.
        t_.HiddenBytes += std::max(0, n - 2);
        if (draw_) {
            if (instant_) {
                // Instant text raises Progress to cover everything walked so far.
                t_.Progress = std::max(t_.Progress, static_cast<double>(t_.ReadPos - t_.HiddenBytes));
            } else if (NotTypedYet()) {
                // The pass ends at the first character not yet typed; a measuring pass never stops
                // here.
                return;
            }
        }
        // A held key wait ends the walk behind its position in measuring passes as well as drawing
        // ones.
        if (t_.KeyWait != 0 && t_.KeyWaitPos < t_.ReadPos) return;

        const uint8_t byte = Byte(start);
        if (byte == static_cast<uint8_t>(kTextMarkerStart)) {
            // A broken length (below 2, or running past the end) makes the 0x01 a plain byte,
            // stepped over alone.
            const std::optional<TextMarker> marker = ReadTextMarker(t_.ShownText, start);
            if (!marker) {
                t_.HiddenBytes += 1;
                continue;
            }
            // The start byte and the two bytes behind it are hidden; ApplyMarker then moves on to
            // the marker's end.
            t_.ReadPos += 2;
            t_.HiddenBytes += 3;
            ApplyMarker(marker->code, marker->args, start + marker->size);
            continue;
        }
        // A line feed breaks the line; a carriage return draws nothing but still counts as a typed
        // unit.
        if (byte == '\n') {
            LineBreak();
        } else if (byte != '\r') {
            // Everything else is one character of n bytes.
            Character(std::string_view(t_.ShownText).substr(start, static_cast<size_t>(n)), false);
        }
    }
}

void RenderPass::ApplyMarker(uint8_t code, std::string_view args, size_t end) {
    // A one-byte argument; a damaged marker without it reads as the value's zero.
    const auto byteArg = [&](int zero) { return args.empty() ? zero : static_cast<uint8_t>(args[0]); };
    // Arguments are hidden bytes unless a code says otherwise; the codes that read plain text
    // behind the marker (ruby, images) move ReadPos themselves.
    bool hideArgs = true;
    switch (code) {
    case kMarkerBackslash:
        Character("\\", false);
        break;
    case kMarkerColor: {
        const int rows = static_cast<int>(t_.Colours.size());
        // The row is capped at the last row of the table; with an empty table it becomes -1, which
        // DrawText draws black.
        t_.ColourIndex = std::min(ReadThreeGroups(args), rows - 1);
        break;
    }
    case kMarkerFontSize:
        t_.FontSize = ClampFontSize(ReadTwoGroups(args));
        // A larger size also raises the height of the current line.
        lineMax_ = std::max(lineMax_, t_.FontSize);
        break;
    case kMarkerLineHeight:
        // Unlike a size marker, this sets the line height outright and may lower it.
        lineMax_ = ReadTwoGroups(args);
        break;
    case kMarkerOutlineOn:
        t_.OutlineWidth = 1;
        break;
    case kMarkerOutlineOff:
        t_.OutlineWidth = 0;
        break;
    case kMarkerLetterSpacing:
        // Stored minus 120: 125 gives 5, which narrows each advance by Scale x 5 / 2, and 115
        // widens it.
        letterSpacing_ = byteArg(120) - 120;
        break;
    case kMarkerRuby:
        Ruby();
        // Ruby reads plain text behind the marker and sets ReadPos and HiddenBytes itself, so the
        // argument skip below must not run.
        return;
    case kMarkerInstantOff:
        instant_ = false;
        break;
    case kMarkerSpeed: {
        int v = ReadThreeGroups(args);
        if (v == 0 || v == kUnsetSpeed) v = CurrentSystemState.PictureTextSpeed;
        // The speed is at least 1 full-width character per second.
        v = std::max(v, 1);
        if (draw_) {
            // How many units Progress already runs past this marker.
            const double typedBeyond = t_.HiddenBytes + t_.Progress - t_.ReadPos;
            // Takes back what the last frame typed behind the marker at the old speed, at most all
            // of it: going from 240 to 60 at TicksPerFrame 1 removes 6 units, and a faster new
            // speed adds typed units instead. Each draw pass redoes this from HiddenBytes 0.
            t_.HiddenBytes = Trunc(t_.HiddenBytes -
                                   std::min(typedBeyond, (static_cast<double>(lastSpeed_) - v) * TicksPerFrame / 30.0));
            // Speed stays on the object, so Advance types at the new speed from the next frame.
            t_.Speed = v;
            lastSpeed_ = v;
        }
        ++items_;
        break;
    }
    case kMarkerPause:
        // Armed once per pause: a later pass comes to this marker with ReadPos below WaitPos and
        // does not start the wait again.
        if (draw_ && t_.ReadPos > t_.WaitPos) {
            t_.WaitTicks = kPauseTicks;
            t_.WaitPos = t_.ReadPos + 1;
        }
        break;
    case kMarkerWaitKey:
        // Likewise held once per key wait; a later pass meets ReadPos equal to KeyWaitPos and
        // walks on once the owner has cleared KeyWait.
        if (draw_ && t_.ReadPos > t_.KeyWaitPos) {
            t_.KeyWaitPos = t_.ReadPos;
            t_.KeyWait = 1;
        }
        break;
    case kMarkerClose:
        // Only drawing passes ask for the close, so a measurement never closes a window.
        if (draw_) t_.AutoClose = 1;
        break;
    case kMarkerFontSlot:
        // Stored minus 14 and clamped to the four slots 0 to 3.
        t_.FontSlot = std::clamp(byteArg(14) - 14, 0, 3);
        break;
    case kMarkerLineSpacing:
        // Stored plus 1000; 1000 gives no extra gap.
        lineSpacing_ = ReadTwoGroups(args) - 1000;
        break;
    case kMarkerAlignLeft:
    case kMarkerAlignCenter:
    case kMarkerAlignRight:
        // Relies on the three align codes being consecutive, left first.
        align_ = code - kMarkerAlignLeft;
        break;
    case kMarkerIcon:
    case kMarkerIconNearest:
        // The icon's argument bytes count as typed units.
        hideArgs = false;
        Icon(ReadThreeGroups(args), code == kMarkerIconNearest);
        break;
    case kMarkerImage:
    case kMarkerImageNearest:
        // The image's file name is plain text behind the marker; InlineImage moves ReadPos past
        // it.
        InlineImage(code == kMarkerImageNearest);
        return;
    case kMarkerMoveX:
    case kMarkerMoveY:
    case kMarkerPlaceX:
    case kMarkerPlaceY: {
        // Stored plus 5000 and converted to layout units: 5010 at magnification 200 gives 10 x 100
        // / 200 = 5.
        const int v = (ReadTwoGroups(args) - 5000) * 100 / frs_;
        if (code == kMarkerMoveX) t_.PenX += v;
        if (code == kMarkerMoveY) t_.PenY += v;
        if (code == kMarkerPlaceX) t_.PenX = v;
        if (code == kMarkerPlaceY) {
            t_.PenY = v;
            // From data version 220, placing the pen vertically starts a fresh line height.
            if (version_ >= 220) lineMax_ = 0;
        }
        if (version_ <= 202) ++items_;
        // A measuring pass records the line at the new pen position so the move counts toward its
        // width and top.
        if (!draw_) t_.RecordLineExtent(lineMax_);
        break;
    }
    case kMarkerAntialiasOn:
        antiAlias_ = 1;
        break;
    case kMarkerAntialiasOff:
        antiAlias_ = 0;
        break;
    case kMarkerInstantOn:
        instant_ = true;
        break;
    case kMarkerOutlineColor:
        // Stored plus 1: 0 gives -1, black in GetColour.
        t_.OutlineColour = ReadThreeGroups(args) - 1;
        break;
    case kMarkerShadowColor:
        t_.ShadowColour = ReadThreeGroups(args) - 1;
        break;
    case kMarkerOutlineWidth:
        t_.OutlineWidth = std::clamp(ReadTwoGroups(args), 0, 9);
        break;
    case kMarkerIconSize:
        // The expander writes 0 to 999; a raw marker cannot ask for more.
        iconScale_ = std::clamp(ReadThreeGroups(args), 0, 999);
        break;
    case kMarkerBreakX:
        // Same encoding as the move markers; it only affects later line breaks.
        lineStartX_ = (ReadTwoGroups(args) - 5000) * 100 / frs_;
        break;
    case kMarkerFontSizeStep:
        // Relative to the current size, offset 5000: 4996 makes the font 4 smaller before
        // clamping.
        t_.FontSize = ClampFontSize(t_.FontSize + ReadTwoGroups(args) - 5000);
        lineMax_ = std::max(lineMax_, t_.FontSize);
        break;
    case kMarkerShadowOn:
        // Uses the system's shadow offset, at least 1 pixel even when the system has shadows off.
        shadow_ = std::max(1, CurrentSystemState.TextShadow);
        break;
    case kMarkerShadowOff:
        shadow_ = 0;
        break;
    default:
        break;  // codes that are never written: stepped over by their length
    }
    // The walk goes on behind the marker (a code that drew may have stopped the pass).
    if (static_cast<size_t>(t_.ReadPos) < end) {
        // Skipped argument bytes are hidden unless the code counts them as typed, as icons do.
        if (hideArgs) t_.HiddenBytes += static_cast<int>(end - static_cast<size_t>(t_.ReadPos));
        t_.ReadPos = static_cast<int>(end);
    }
}

void RenderPass::LineBreak() {
    // Each new line starts at the break position, 0 unless a marker set one.
    t_.PenX = lineStartX_;
    // From data version 203 every line feed moves down, by the font size when the line held
    // nothing; Scale 4 and lineMax_ 24 move the pen 48.
    if (version_ > 202 || items_ > 0) {
        if (lineMax_ == 0 && version_ > 202) lineMax_ = t_.FontSize;
        t_.PenY += t_.Scale * lineMax_ / 2;
    }
    const size_t line = static_cast<size_t>(std::max(0, t_.LineIndex));
    // The extra gap is only added under a line whose height was recorded, so a drawing pass spaces
    // lines only after a measuring pass has filled LineHeights.
    if (line < t_.LineHeights.size() && t_.LineHeights[line] != 0) {
        // The tile size from the game settings, capped at 32, scales the gap by tile / 32.
        const int tile = std::min<int>(CurrentGameInfo.SettingByte(GameInfo::kTileSizeByte), 32);
        if (lineSpacing_) {
            // Scale 4, spacing 10 and tile 16 add 20 x 16 / 32 = 10.
            t_.PenY += (t_.Scale * *lineSpacing_ / 2) * tile / 32;
        } else {
            // Rounded in a different order: setting 8 and tile 16 give 8 x 16 / 32 = 4, then 4 x 4
            // / 2 = 8 with Scale 4.
            t_.PenY += CurrentGameInfo.SettingByte(kLineSpacingByte) * tile / 32 * t_.Scale / 2;
        }
    }
    t_.LineIndex += 1;
    // The next line starts with the current font size as its height.
    lineMax_ = t_.FontSize;
    const size_t next = static_cast<size_t>(t_.LineIndex);
    // The table grows with zeros so the index below is always valid.
    if (t_.LineHeights.size() < next + 1) t_.LineHeights.resize(next + 1, 0);
    // Only a measuring pass records the next line's default height, Scale x FontSize / 2.
    if (!draw_) t_.LineHeights[next] = t_.Scale * t_.FontSize / 2;
}

int RenderPass::AlignOffset() const {
    const size_t line = static_cast<size_t>(std::max(0, t_.LineIndex));
    // A line the measuring pass never reached counts as width 0.
    const int width = line < t_.LineRawWidths.size() ? t_.LineRawWidths[line] : 0;
    return Trunc((t_.MaxRawWidth - width) * align_ * zx_ * 0.5);
}

bool RenderPass::OnScreen(int x, int y, int boundX, int boundY) const {
    const int64_t scale = std::max(1, ScreenScale);
    // The screen size is rounded down to a multiple of the screen scale.
    const int64_t h = ScreenHeight / scale * scale;
    const int64_t w = ScreenWidth / scale * scale;
    // Above and to the left, an item counts as visible within its zoomed size plus two tiles:
    // ScreenScale 2, bound 24, zoom 1 and TileSize 16 give a top limit of -112.
    const int64_t top = -(int64_t{Trunc(boundY * zy_)} + 2 * TileSize) * scale;
    const int64_t left = -(int64_t{Trunc(boundX * zx_)} + 2 * TileSize) * scale;
    return top < y && y < h && left < x && x < w;
}

void RenderPass::ReportOnce(uint8_t bit, const std::string& line1, const std::string& line2) {
    if ((t_.ReportedFailures & bit) != 0) return;
    t_.ReportedFailures |= bit;
    ReportError(true, line1, line2, "");
}

void RenderPass::DrawText(std::string_view s, int font, int a, int x, int y, int yTurned) {
    // A colour row outside the table draws black.
    const uint32_t fill = t_.ColourIndex >= 0 && static_cast<size_t>(t_.ColourIndex) < t_.Colours.size()
                              ? t_.Colours[static_cast<size_t>(t_.ColourIndex)]
                              : kit::GetColor(0, 0, 0);
    const auto draw = [&](uint32_t colour, uint32_t edge, int shift) {
        // Turned text: the point (a + x zx_, yTurned zy_) is rotated by the angle about the
        // origin; a is not zoomed here.
        if (angle_ != 0.0) {
            const double xr = a + x * zx_;
            const double yr = yTurned * zy_;
            return kit::DrawRotaStringToHandle(t_.OriginX + std::cos(angle_) * xr - std::sin(angle_) * yr + shift,
                                               t_.OriginY + std::sin(angle_) * xr + std::cos(angle_) * yr + shift, zx_,
                                               zy_, 0.0, 0.0, angle_, s, colour, font, edge);
        }
        // Unzoomed text goes to whole pixels with the plain draw call.
        if (zx_ == 1.0 && zy_ == 1.0) {
            return kit::DrawStringToHandle(Trunc(t_.OriginX + a + x) + shift, Trunc(t_.OriginY + y) + shift, s, colour,
                                           font, edge);
        }
        return kit::DrawExtendStringToHandle(Trunc(t_.OriginX + a + Trunc(x * zx_)) + shift,
                                             Trunc(t_.OriginY + y * zy_) + shift, zx_, zy_, s, colour, font, edge);
    };
    // The shadow goes first, fill and edge both in the shadow colour, moved shadow_ pixels right
    // and down so the text covers it.
    if (shadow_ != 0) draw(t_.GetColour(t_.ShadowColour), t_.GetColour(t_.ShadowColour), shadow_);
    // Only the main draw is checked; a result of -1 is reported once per text.
    if (draw(fill, t_.GetColour(t_.OutlineColour), 0) == -1) {
        ReportOnce(kDrawFailureReported, "Can't Draw Message.", t_.SourceText + " / " + std::string(s));
    }
}

void RenderPass::Character(std::string_view ch, bool rubyBase) {
    // Every character raises the line height to its font size before placing.
    lineMax_ = std::max(lineMax_, t_.FontSize);
    const int font = CurrentFont(t_.FontSize);
    // Counted as an item even when off screen or measuring.
    ++items_;
    if (draw_) {
        const int a = AlignOffset();
        // Pushes a smaller font down to the line's bottom: lineMax_ 32, size 24 and Scale 4 give
        // 16.
        const int b = (lineMax_ - t_.FontSize) * t_.Scale / 2;
        // The top used by the turned variant and the visibility check.
        const int top = t_.PenY - t_.FontSize + lineMax_;
        // Turned text skips the visibility check and is always drawn.
        const bool visible = angle_ != 0.0 || OnScreen(Trunc(t_.OriginX) + a + Trunc(t_.PenX * zx_),
                                                       Trunc(t_.OriginY + Trunc(top * zy_)), t_.FontSize, t_.FontSize);
        if (visible) {
            // Outside soft mode, an unusable font handle is reported once and the character is
            // dropped before the pen advances, so whatever follows starts at this character's
            // place.
            if (SoftModeFlag != 1 && (kit::GetFontHandleFlag(font) == 0 || kit::CheckFontHandleValid(font) == 0)) {
                ReportOnce(kGlyphCacheReported,
                           FormatText(TranslateText(u"次の文字がキャッシュできませんでした。サイズを小さくしてください =>"
                                                    u"　文字「%s」 フォントサイズ %d"),
                                      std::string(ch), t_.FontSize),
                           "");
                return;
            }
            DrawText(ch, font, a, t_.PenX, t_.PenY + b, top);
        }
    }
    // A negative width from the kit counts as 0.
    const int w = std::max(0, kit::GetDrawStringWidthToHandle(ch, font));
    const int units = std::min<int>(static_cast<int>(ch.size()), 2);
    // Outlined characters other than a space, outside ruby bases, get 2 extra.
    const int extra = !rubyBase && t_.OutlineWidth != 0 && ch != " " ? 2 : 0;
    // Width 40, outline, Scale 4, spacing 5, trim 2 and two units give 40 + 2 - 10 - 4 = 28.
    int advance = w + extra - t_.Scale * letterSpacing_ / 2 - units * t_.Scale * letterTrim_ / 4;
    // Ruby base characters never move the pen back.
    if (rubyBase) advance = std::max(0, advance);
    t_.PenX += advance;
    if (!draw_) t_.RecordLineExtent(lineMax_);
}

void RenderPass::Ruby() {
    lineMax_ = std::max(lineMax_, t_.FontSize);
    // Recorded before the base is placed so a ruby at a line's start still gives the line its top.
    if (!draw_) t_.RecordLineExtent(lineMax_);
    const int baseSize = t_.FontSize;
    const int baseColour = t_.ColourIndex;
    const bool newData = version_ >= 230;
    // From data version 230 one more byte is hidden, and base characters are typed like normal
    // text.
    if (newData) t_.HiddenBytes += 1;

    // The base text, up to the comma, character by character; a zero byte stands for "\".
    const int baseStartX = t_.PenX;
    const size_t baseStart = static_cast<size_t>(t_.ReadPos);
    while (static_cast<size_t>(t_.ReadPos) < Length() && Byte(static_cast<size_t>(t_.ReadPos)) != ',') {
        const size_t at = static_cast<size_t>(t_.ReadPos);
        const int n = CharBytes(at);
        t_.ReadPos += n;
        if (draw_) {
            if (instant_) {
                t_.Progress = std::max(t_.Progress, static_cast<double>(t_.ReadPos - t_.HiddenBytes));
            } else if (newData && NotTypedYet()) {
                stop_ = true;  // abandoned for this pass
                return;
            }
        }
        const std::string_view ch = Byte(at) == 0 ? std::string_view("\\") : std::string_view(t_.ShownText).substr(at, n);
        Character(ch, true);
    }
    // Bytes of the base text, needed for the older hiding rule below.
    const int baseBytes = t_.ReadPos - static_cast<int>(baseStart);
    // The comma is skipped when present; a ruby without one ends at the text's end.
    if (static_cast<size_t>(t_.ReadPos) < Length()) t_.ReadPos += 1;  // the comma

    // The ruby text, up to the closing bracket.
    std::string ruby;
    while (static_cast<size_t>(t_.ReadPos) < Length() && Byte(static_cast<size_t>(t_.ReadPos)) != ']') {
        const size_t at = static_cast<size_t>(t_.ReadPos);
        const int n = CharBytes(at);
        // A zero byte stands for a backslash here too, one byte for one byte, so rubyBytes still
        // equals the bytes walked.
        if (Byte(at) == 0) {
            ruby += '\\';
        } else {
            ruby.append(t_.ShownText, at, static_cast<size_t>(n));
        }
        t_.ReadPos += n;
    }
    const int rubyBytes = static_cast<int>(ruby.size());
    if (static_cast<size_t>(t_.ReadPos) < Length()) t_.ReadPos += 1;  // the bracket

    // The ruby is drawn with the ruby size and row 13; both are put back at the end.
    t_.FontSize = t_.RubySize;
    t_.ColourIndex = kRubyColourRow;
    if (draw_ && !ruby.empty()) {
        const int font = CurrentFont(t_.RubySize);
        const int a = AlignOffset();
        // The ruby sits above the base line, its scaled ruby size higher than the base characters'
        // bottom offset.
        const int top = t_.PenY + (lineMax_ - baseSize) - ScaledSize(t_.RubySize);
        // The base width is how far its characters moved the pen.
        const int baseWidth = t_.PenX - baseStartX;
        const int rubyWidth = std::max(0, kit::GetDrawStringWidthToHandle(ruby, font));
        const auto place = [&](std::string_view s, int x) {
            if (angle_ != 0.0 ||
                OnScreen(Trunc(t_.OriginX) + a + Trunc(x * zx_), Trunc(t_.OriginY + Trunc(top * zy_)), t_.RubySize,
                         t_.RubySize)) {
                DrawText(s, font, a, x, top, top);
            }
        };
        // A ruby wider than its base is centred over it as one string: base 100 to 160 and ruby 80
        // give x 90.
        if (rubyWidth > baseWidth) {
            place(ruby, (t_.PenX + baseStartX) / 2 - rubyWidth / 2);
        } else {
            // Otherwise each ruby character is centred in an equal share of the base: 120 wide and
            // 3 characters give shares of 40, character k at baseStartX + 40 k + (40 - its width)
            // / 2.
            std::vector<std::string_view> chars;
            for (size_t i = 0; i < ruby.size();) {
                const int n = std::clamp(kit::GetCharBytes(Fonts.TextCodePage, std::string_view(ruby).substr(i)), 1,
                                         static_cast<int>(ruby.size() - i));
                chars.push_back(std::string_view(ruby).substr(i, static_cast<size_t>(n)));
                i += static_cast<size_t>(n);
            }
            const int m = static_cast<int>(chars.size());
            for (int k = 0; k < m; ++k) {
                const int share = baseWidth / m;
                const int cw = std::max(0, kit::GetDrawStringWidthToHandle(chars[static_cast<size_t>(k)], font));
                place(chars[static_cast<size_t>(k)], baseStartX + baseWidth * k / m + (share - cw) / 2);
            }
        }
    }

    if (newData) {
        // Newer data hides the ruby text and one more byte, so only the base counts as typed.
        t_.HiddenBytes += rubyBytes + 1;
    } else {
        // Older data takes the base bytes back off HiddenBytes and raises Progress to ReadPos -
        // baseBytes.
        t_.HiddenBytes -= baseBytes;
        if (draw_) t_.Progress = std::max(t_.Progress, static_cast<double>(t_.ReadPos - baseBytes));
    }
    t_.FontSize = baseSize;
    t_.ColourIndex = baseColour;
    // Line height and extent are recorded after both parts.
    ++items_;
    if (!draw_) t_.RecordLineExtent(lineMax_);
}

void RenderPass::Icon(int number, bool nearest) {
    // Numbers outside 0 to 9999 or outside the icon table draw nothing and do not move the pen.
    if (number < 0 || number > kMaxIcon || static_cast<size_t>(number) >= Fonts.IconHandles.size()) return;
    const int handle = Fonts.IconHandles[static_cast<size_t>(number)];
    // A handle of 0 or below means the icon is not loaded.
    if (handle <= 0) return;
    // An icon 24 wide at icon size 150 is placed 36 wide.
    const int w = Fonts.IconWidths[static_cast<size_t>(number)] * iconScale_ / 100;
    const int h = Fonts.IconHeights[static_cast<size_t>(number)] * iconScale_ / 100;
    PlaceImage(handle, w, h, nearest);
}

void RenderPass::InlineImage(bool nearest) {
    // The file name runs up to "]"; its bytes count as typed units.
    const size_t nameStart = static_cast<size_t>(t_.ReadPos);
    // The name runs to the next ']' or to the end of the text; ReadPos goes behind the bracket.
    size_t close = t_.ShownText.find(']', nameStart);
    if (close == std::string::npos) close = Length();
    const std::string raw = t_.ShownText.substr(nameStart, close - nameStart);
    t_.ReadPos = static_cast<int>(std::min(close + 1, Length()));
    if (raw.empty()) return;
    // Markers inside the name are turned back into escape text before the options are read; the
    // frame count drives ANIME cells.
    const ImageChoice choice = ParseImageOptions(MarkersToEscapeText(raw), CurrentSystemState.FrameCount);
    // A name that failed before is skipped, so each missing file is reported once while Images
    // keeps its set.
    if (choice.file.empty() || Images.FailedInlineNames.count(choice.file) != 0) return;
    // A failed load records the name and reports it with the event, common event and line that set
    // the text.
    if (!LoadImageCached(1, 1, 0, choice.file)) {
        Images.FailedInlineNames.insert(choice.file);
        std::string where = TranslateText(u"処理地点:【");
        if (t_.SourceEventId != -1) where += FormatText(TranslateText(u"マップEv %d "), t_.SourceEventId);
        if (t_.SourceCommonId != -1) where += FormatText(TranslateText(u"コモンEv %d "), t_.SourceCommonId);
        where += FormatText(TranslateText(u"行 %d 】"), t_.SourceLine);
        ReportError(true, TranslateText(u"【エラー】\\i,\\iS,\\img,\\imgSで指定されたファイルが見つかりません！"), choice.file,
                    where);
        return;
    }
    const std::vector<int32_t>* handles = CachedImage(choice.file);
    // Nothing is placed when the cache holds no usable handle.
    if (handles == nullptr || handles->empty() || (*handles)[0] <= 0) return;
    const int whole = (*handles)[0];
    int iw = 0;
    int ih = 0;
    kit::GetGraphSize(whole, &iw, &ih);
    int part = -1;  // a temporary graph of the chosen rectangle or cell
    int w = iw;
    int h = ih;
    if (choice.kind == ImageChoice::kCut) {
        // A cut is limited to the image's size; an empty or reversed rectangle places nothing.
        w = std::min(choice.x2 - choice.x1, iw);
        h = std::min(choice.y2 - choice.y1, ih);
        if (w <= 0 || h <= 0) return;
        part = kit::DerivationGraph(choice.x1, choice.y1, w, h, whole);
    } else if (choice.kind == ImageChoice::kCell) {
        // Cells divide the image evenly: 128 x 64 in 4 x 2 gives 32 x 32, and cell 5 starts at x
        // 32, y 32.
        w = iw / choice.columns;
        h = ih / choice.rows;
        if (w <= 0 || h <= 0) return;
        part = kit::DerivationGraph(choice.cell % choice.columns * w, choice.cell / choice.columns * h, w, h, whole);
    }
    // A cut or cell whose derived graph failed places nothing.
    if (choice.kind != ImageChoice::kWhole && part < 0) return;
    PlaceImage(part >= 0 ? part : whole, w * iconScale_ / 100, h * iconScale_ / 100, nearest);
    // The derived graph lives only for this draw.
    if (part >= 0) kit::DeleteGraph(part);
}

void RenderPass::PlaceImage(int handle, int w, int h, bool nearest) {
    // An image raises the line height to its height.
    lineMax_ = std::max(lineMax_, h);
    if (draw_) {
        const int a = AlignOffset();
        const int penX = Trunc(t_.PenX * zx_);
        const bool visible = angle_ != 0.0 || OnScreen(Trunc(t_.OriginX) + penX,
                                                       Trunc(t_.OriginY + Trunc((t_.PenY - h + lineMax_) * zy_)), w, h);
        if (visible) {
            // Nearest-neighbour sampling is set for this image only and changed again after it.
            if (nearest) kit::SetDrawMode(kit::kDrawModeNearest);
            const int x1 = Trunc(t_.OriginX + a + penX);
            // At magnification 200 the image is stretched between computed corners, with its width
            // taken as w x Scale / ScreenScale layout units.
            if (frs_ == 200) {
                kit::DrawExtendGraph(
                    x1, Trunc(t_.OriginY + Trunc((t_.PenY + (lineMax_ - 2 * h / std::max(1, t_.Scale)) * t_.Scale / 2) * zy_)),
                    Trunc(t_.OriginX + a + Trunc((t_.PenX + w * t_.Scale / std::max(1, ScreenScale)) * zx_)),
                    Trunc(t_.OriginY + Trunc((t_.PenY + lineMax_ * t_.Scale / 2) * zy_)), handle, 1);
            } else if (angle_ != 0.0) {
                const double xr = a + t_.PenX * zx_;
                const double yr = (t_.PenY + lineMax_ - h) * zy_;
                const double scale = ScreenScale * iconScale_ / 100.0;
                kit::DrawRotaGraph3(Trunc(t_.OriginX + std::cos(angle_) * xr - std::sin(angle_) * yr),
                                    Trunc(t_.OriginY + std::sin(angle_) * xr + std::cos(angle_) * yr), 0, 0, scale * zx_,
                                    scale * zy_, angle_, handle, 1);
            } else {
                // Straight images fill Scale x w / 2 layout units across, their top h above the
                // line's bottom.
                kit::DrawExtendGraph(x1, Trunc(t_.OriginY + Trunc((t_.PenY + lineMax_ - h) * zy_)),
                                     Trunc(t_.OriginX + a + Trunc((t_.PenX + t_.Scale * w / 2) * zx_)),
                                     Trunc(t_.OriginY + Trunc((t_.PenY + lineMax_ + (t_.Scale - 2) * h / 2) * zy_)),
                                     handle, 1);
            }
            if (nearest) {
                // Afterwards bilinear sampling returns only when setting 18 is 1 and the object
                // does not ask for nearest neighbour.
                const bool smooth = CurrentGameInfo.SettingByte(18) == 1 && t_.NearestNeighbour != 1;
                kit::SetDrawMode(smooth ? kit::kDrawModeBilinear : kit::kDrawModeNearest);
            }
        }
    }
    int advanceWidth = w;
    // At magnification 200 the width is first scaled by 2 / ScreenScale.
    if (frs_ == 200) advanceWidth = Trunc(w * (2.0 / std::max(1, ScreenScale)));
    // Width 32 at Scale 4 advances 64; letter spacing applies but letter trim does not.
    t_.PenX += advanceWidth * t_.Scale / 2 - t_.Scale * letterSpacing_ / 2;
    ++items_;
    if (!draw_) t_.RecordLineExtent(lineMax_);
}

// The colour table from the rows of system database type 12 (red, green, blue; negative
// values count as 0).
void RebuildColours(TextObject& text) {
    text.Colours.clear();
    const int rows = SystemDatabase.GetDataCount(kColourType);
    // Up to three items per row are read as red, green and blue; missing ones stay 0.
    const int items = std::min(3, SystemDatabase.GetItemCount(kColourType));
    // One colour per row, so ColourIndex can name any row of the type.
    for (int row = 0; row < rows; ++row) {
        int rgb[3] = {0, 0, 0};
        for (int item = 0; item < items; ++item) {
            rgb[item] = std::clamp(SystemDatabase.GetNumber(kColourType, row, item), 0, 255);
        }
        text.Colours.push_back(kit::GetColor(rgb[0], rgb[1], rgb[2]));
    }
}

}  // namespace

void RenderText(TextObject& text, bool draw, double angle, double zoomX, double zoomY) {
    // An empty source draws nothing and leaves the line tables as they are.
    if (text.SourceText.empty()) return;
    // A changed source, or an owner that emptied ShownText, restarts typing before the walk.
    if (text.SourceText != text.LastSource || text.ShownText.empty()) text.SetText();
    // The table is built lazily, only when marked dirty.
    if (text.ColoursDirty != 0) {
        text.ColoursDirty = 0;
        RebuildColours(text);
    }
    // Every pass starts the marker state afresh, so markers act only in walk order; Progress,
    // waits and line tables carry over between passes.
    text.ReadPos = 0;
    text.ColourIndex = 0;
    text.FontSlot = 0;
    text.OutlineWidth = 0;
    // Each pass starts at the system's base font size, clamped like any marker size.
    text.FontSize = ClampFontSize(CurrentSystemState.BaseFontSize);
    text.OutlineColour = -1;
    text.ShadowColour = -1;
    text.PenX = 0;
    text.PenY = 0;
    text.LineIndex = 0;
    text.HiddenBytes = 0;
    // ScreenScale 2 gives Scale 4, halved to 2 at magnification 200.
    text.Scale = 2 * std::max(1, ScreenScale);
    if (Fonts.FontRenderScale == 200) text.Scale /= 2;
    RenderPass pass(text, draw, angle, zoomX, zoomY);
    pass.Run();
}
