// The drawing step of a picture: its running move, effects and erase fade turned into this
// frame's values, its place on the screen, and the kit calls of its kind (image, nine-part
// frame, shape or text), with the kit's draw state set for the one picture and put back after.
#include "display/picture_draw.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/saturate.h"
#include "display/mask_state.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "display/text_object.h"
#include "gamedata/game_info.h"
#include "display/map_view.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/mask.h"
#include "state/system_state.h"

namespace {

// Turns one picture slot's running move, its colour, position, zoom, turn and pivot effects, and
// its erase fade into this frame's values in a Frame. It then places the picture in game pixels by
// kind (text, sized frame or shape, four-corner quad, turned or upright image), applies map
// scrolling, looping and the zoom about a point, and stores the hit-test box back in the slot.
// DrawPicture runs these steps in a fixed order: effects first, because placement reads the
// adjusted zooms, angles and offsets. Next come the exits for pattern, opacity and off-screen
// boxes, then one normal pass and, when colour adds light, a second additive pass, after which
// blend, bright and draw mode are reset. DrawPictureLayer walks the pictures in draw order or slot
// order and draws those whose number falls in the layer's range, and most kit calls are echoed to
// a test log when one is set.
constexpr double kPi = 3.1415926535;           // the constant the stored games were drawn with
// Angles are kept in tenths of a degree, so an angle of 900 times this is about pi / 2 radians.
constexpr double kTenthToRadian = 0.0017453292519444446;  // kPi / 1800
// For x = -3.5 the biased value 9996.5 truncates to 9996, giving -4 once the bias is taken off,
// where plain truncation would give -3.
constexpr int32_t kBias = 10000;  // raises coordinates so that truncation floors above -10000

// Picture blend kinds 0 to 4 as kit blend modes; anything else is drawn as kind 0.
constexpr std::array<int, 5> kBlendTable{kit::kBlendModeAlpha, kit::kBlendModeAdd, kit::kBlendModeSub,
                                         kit::kBlendModeMulA, kit::kBlendModeInvSrc};


// (start - target) x left / frames + target in integers (truncating toward zero).
int64_t TweenInt(int64_t target, int64_t start, int64_t left, int64_t frames) {
    // As left counts down from frames to 0, the result runs from start to target. For example,
    // target 100, start 0 and 3 of 4 frames left give -100 x 3 / 4 + 100 = 25. frames must not be
    // zero; DrawPicture forces TotalFrames to at least 1.
    return (start - target) * left / frames + target;
}
// The same blend in double precision without truncation; start 0, target 100 and 1 of 4 frames
// left give 75.
double TweenDouble(double target, double start, double left, double frames) {
    return (start - target) * left / frames + target;
}
// The rule of the effect groups: T - (T - S) x L / max(1, F), in single precision.
float EffectNow(int32_t target, int32_t start, int32_t left, int32_t frames) {
    // For example, target 200, start 100 and 1 of 4 frames left give 200 - 100 x 1 / 4 = 175. The
    // difference is taken in 64 bits before it becomes a float, and a frames count of 0 or less
    // divides by 1.
    return static_cast<float>(target) -
           static_cast<float>(static_cast<int64_t>(target) - start) * static_cast<float>(left) /
               static_cast<float>(std::max(1, frames));
}

// Channel 0 sits in bits 16 to 23, 1 in bits 8 to 15 and 2 in bits 0 to 7, so 0x123456 gives 0x12,
// 0x34 and 0x56.
int Channel(int32_t packed, int c) { return (packed >> (16 - 8 * c)) & 0xFF; }

// ---- The kit, with the test log ---------------------------------------------------------

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Does nothing when no call log is set. Otherwise it formats into a 256-byte buffer, where
// vsnprintf cuts longer lines short, and appends the line.
void Log(const char* format, ...) {
    if (PictureKitCallLog == nullptr) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    PictureKitCallLog->emplace_back(line);
}

// The log records the parameter as passed, while the kit receives it clamped to 0..255, so an
// opacity of 300 logs 300 and draws at 255.
void KitBlend(int mode, int param) {
    Log("Blend %d %d", mode, param);
    kit::SetDrawBlendMode(mode, std::clamp(param, 0, 255));
}
// Each channel reaches the kit clamped to 0..255, while the log shows the values as passed.
void KitBright(int r, int g, int b) {
    Log("Bright %d %d %d", r, g, b);
    kit::SetDrawBright(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}
void KitDrawMode(int mode) {
    Log("DrawMode %d", mode);
    kit::SetDrawMode(mode);
}
void KitMask(int flag) {
    Log("Mask %d", flag);
    kit::SetUseMaskScreenFlag(flag);
}
void KitExtend(int x1, int y1, int x2, int y2, int graph) {
    Log("Extend %d %d %d %d %d", x1, y1, x2, y2, graph);
    kit::DrawExtendGraph(x1, y1, x2, y2, graph, 1);
}
uint32_t KitColour(int r, int g, int b) { return kit::GetColor(r, g, b); }

// ---- This frame's values ----------------------------------------------------------------

struct Frame {
    // left is the number of frames still to run in the move and frames is the move's length. A
    // picture at rest has left 0, so every tween yields its target.
    int64_t left = 0, frames = 1;
    // Fields ending in T hold the target (the value when left is 0) and fields ending in S hold
    // the start, here as whole game pixels.
    int32_t xT = 0, xS = 0, yT = 0, yS = 0;
    std::array<int32_t, 4> cxT{}, cxS{}, cyT{}, cyS{};  // four-corner pictures
    // Angle in tenths of a degree and opacity, each as target and start, after the offsets from
    // ZoomEffects.
    int64_t aT = 0, aS = 0, oT = 0, oS = 0;
    // Zooms in percent, where 100 is natural size; ZoomEffects may scale them or add to them.
    double zXT = 100, zXS = 100, zYT = 100, zYS = 100;
    // Filled by ColourEffects in 0..255 steps per channel, and added to the picture's colour when
    // the bright values are set.
    std::array<int32_t, 3> e{};  // colour effect offsets
    double dx = 0, dy = 0;       // position offsets
    // A percent of 100 leaves the rectangle unchanged by the point zoom, so only the shift and
    // shake offsets apply.
    double px = 0, py = 0, pc = 100;  // zoom about a point
    // Placement results (game pixels): the rectangle, or the rotation point in x1, y1.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::array<int32_t, 4> qx{}, qy{};  // four corners after placement
    // Set only for plain images that are not four-corner. It chooses the rotated path in DrawImage
    // and stops StoreRect from overwriting the box that PlaceTurned stored.
    bool turned = false;
};

// These read the Frame after ZoomEffects, so extra zoom, swing and the angle offset are already
// included.
double ZoomXNow(const Frame& f) { return TweenDouble(f.zXT, f.zXS, static_cast<double>(f.left), static_cast<double>(f.frames)); }
double ZoomYNow(const Frame& f) { return TweenDouble(f.zYT, f.zYS, static_cast<double>(f.left), static_cast<double>(f.frames)); }
int64_t AngleNow(const Frame& f) { return TweenInt(f.aT, f.aS, f.left, f.frames); }

// Sums up to four effects per channel: a flash that fades with its remaining frames, a pulse that
// rises and falls, the tint with its own move, and a blink. Each channel byte is read as a percent
// around 100, so a byte of 100 adds nothing. The factor 2.55, or 5.1 where doubled, turns percent
// points into 0..255 steps.
void ColourEffects(const PictureSlot& s, Frame& f) {
    for (int c = 0; c < 3; ++c) {
        float e = 0.0f;
        // For example, a flash byte of 150 with 10 of 20 frames left gives 50 x 5.1 x 10 / 20 =
        // 127.5, truncated to 127; the amount falls to 0 as the frames run out.
        if (s.FlashRemainingFrames > 0) {
            const int ch = Channel(s.FlashColour, c);
            e = std::trunc(static_cast<float>(ch - 100) * 2.55f * 2.0f * static_cast<float>(s.FlashRemainingFrames) /
                           static_cast<float>(std::max(1, s.FlashTotalFrames)));
        }
        if (s.PulseRemainingFrames > 0) {
            // Half length 0 (a length of 1) adds nothing rather than dividing by zero.
            const int32_t h = s.PulseTotalFrames / 2;
            if (h > 0) {
                // fr rises from 0 to 1 at the half and back to 0. With a length of 20 (h = 10), 5
                // frames left give (10 - 5) / 10 = 0.5, and 10 frames left give 1.
                const float fr = static_cast<float>(h - std::llabs(static_cast<int64_t>(s.PulseRemainingFrames) - h)) /
                                 static_cast<float>(h);
                const int ch = Channel(s.PulseColour, c);
                e = std::trunc(static_cast<float>(ch - 100) * 2.55f * fr + e);
            }
        }
        {
            // The tint always applies, even with no move running. A target byte of 50 at rest
            // gives -50 x 5.1 = -255.
            const int t = Channel(s.TintTarget, c);
            const int st = Channel(s.TintStart, c);
            float v = static_cast<float>(t - 100);
            // While the tint is moving, v walks from start - 100 to target - 100. For example,
            // target 150, start 100 and 5 of 10 frames left give 50 - 50 x 0.5 = 25.
            if (s.TintRemainingFrames > 0) {
                v -= static_cast<float>(t - st) * static_cast<float>(s.TintRemainingFrames) /
                     static_cast<float>(std::max(1, s.TintTotalFrames));
            }
            e = std::trunc(v * 2.55f * 2.0f + e);
        }
        // Mode 0 runs from 1 at phase 0 down to 0 at the period and back up; mode 1 falls in a
        // straight line from 1 to 0 over one period. Other modes, and a period of 0 or less, add
        // nothing.
        if (s.BlinkPeriod > 0 && (s.BlinkMode == 0 || s.BlinkMode == 1)) {
            const float period = static_cast<float>(s.BlinkPeriod);
            const float fr = s.BlinkMode == 0
                                 ? std::fabs(static_cast<float>(s.BlinkPhase) - period) / period
                                 : (period - static_cast<float>(s.BlinkPhase)) / period;
            const int ch = Channel(s.BlinkColour, c);
            e = std::trunc(static_cast<float>(ch - 100) * 2.55f * 2.0f * fr + e);
        }
        // Each effect truncates before the next one adds on, so the sum can differ by one step
        // from truncating the total once.
        f.e[static_cast<size_t>(c)] = TruncToInt32(e);
    }
}

// dx and dy carry the shift effect and the shake. They are added after map scrolling by the
// placement steps, and also to the hit-test box in StoreUprightBox.
void PositionEffects(const PictureSlot& s, Frame& f) {
    f.dx = EffectNow(s.ShiftTarget1, s.ShiftStart1, s.ShiftRemainingFrames, s.ShiftTotalFrames);
    f.dy = EffectNow(s.ShiftTarget2, s.ShiftStart2, s.ShiftRemainingFrames, s.ShiftTotalFrames);
    if (s.ShakeCount > 0) {
        // An odd ShakeCount swings one way and an even one the other, so each step of the count
        // flips the direction.
        const int64_t sign = (s.ShakeCount % 2 != 0) ? 1 : -1;
        const int64_t p = s.ShakeCounter;
        const int64_t q = std::max(1, s.ShakeHalfPeriod);
        // A triangle over the shake counter. With amount 8 and half period 4, counter 2 gives 8 x
        // 2 / 4 = 4, counter 4 gives 8, counter 6 gives 8 - 8 x 2 / 4 = 4, and the value is back
        // to 0 at 8. A half period below 1 is taken as 1.
        auto swing = [&](int64_t a) { return p < q ? a * p / q : a - a * (p - q) / q; };
        f.dx += static_cast<double>(sign * swing(s.ShakeAmount1));
        f.dy += static_cast<double>(sign * swing(s.ShakeAmount2));
    }
}

// Changes the Frame's zooms, angles and opacities so that the placement and draw steps see them
// already adjusted; it must run before PivotEffect and placement.
void ZoomEffects(const PictureSlot& s, Frame& f) {
    // The point zoom applies only when either percent differs from 100; otherwise px, py and pc
    // keep their defaults of 0, 0 and 100.
    if (s.ZoomPointPercentTarget != 100 || s.ZoomPointPercentStart != 100) {
        // A finished move uses the targets directly, while a running one truncates each value to
        // whole units.
        if (s.ZoomPointRemainingFrames <= 0) {
            f.px = s.ZoomPointTarget1;
            f.py = s.ZoomPointTarget2;
            f.pc = s.ZoomPointPercentTarget;
        } else {
            auto now = [&](int32_t t, int32_t st) {
                return TruncToInt32(EffectNow(t, st, s.ZoomPointRemainingFrames, s.ZoomPointTotalFrames));
            };
            f.px = now(s.ZoomPointTarget1, s.ZoomPointStart1);
            f.py = now(s.ZoomPointTarget2, s.ZoomPointStart2);
            f.pc = now(s.ZoomPointPercentTarget, s.ZoomPointPercentStart);
        }
    }
    // Extra zoom multiplies both the target and the start zoom by its current percent, so a
    // picture at 200 with extra zoom 50 draws at 100.
    if (s.TweenScaleActive != 0) {
        const double sx = EffectNow(s.ExtraZoomTarget1, s.ExtraZoomStart1, s.ExtraZoomRemainingFrames, s.ExtraZoomTotalFrames);
        const double sy = EffectNow(s.ExtraZoomTarget2, s.ExtraZoomStart2, s.ExtraZoomRemainingFrames, s.ExtraZoomTotalFrames);
        f.zXT *= sx / 100;
        f.zXS *= sx / 100;
        f.zYT *= sy / 100;
        f.zYS *= sy / 100;
    }
    // Swing adds percent points rather than multiplying, rising with the counter up to the half
    // period and then falling back. With half period 10, counter 15 gives (10 - 5) / 10 = 0.5 of
    // the amount, and a negative counter turns the swing off.
    if (s.SwingHalfPeriod != 0 && s.SwingCounter >= 0) {
        const double h = s.SwingHalfPeriod;
        const double fr = (h - std::fabs(static_cast<double>(s.SwingCounter) - h)) / h;
        f.zXT += s.SwingAmount1 * fr;
        f.zXS += s.SwingAmount1 * fr;
        f.zYT += s.SwingAmount2 * fr;
        f.zYS += s.SwingAmount2 * fr;
    }
    // The angle and opacity offsets are added to both target and start, so they hold through the
    // picture's own move.
    if (s.TweenTurnActive != 0) {
        const double g = EffectNow(s.AngleOffsetTarget, s.AngleOffsetStart, s.AngleOffsetRemainingFrames, s.AngleOffsetTotalFrames);
        f.aT = TruncToInt32(static_cast<double>(f.aT) + g);
        f.aS = TruncToInt32(static_cast<double>(f.aS) + g);
        const double o = EffectNow(s.OpacityOffsetTarget, s.OpacityOffsetStart, s.OpacityOffsetRemainingFrames,
                                   s.OpacityOffsetTotalFrames);
        f.oT = TruncToInt32(static_cast<double>(f.oT) + o);
        f.oS = TruncToInt32(static_cast<double>(f.oS) + o);
    }
}

// The local offset turns and scales with the picture.
void PivotEffect(const PictureSlot& s, Frame& f) {
    // The offset (u, v) is turned by the current angle and scaled by the current zooms before it
    // moves every position, the corners included. For example, offset (10, 0) at angle 900 and
    // zoom 100 moves the picture by about (0, 10). Because it reads AngleNow and the zooms, it
    // must follow ZoomEffects.
    if (s.TweenPivotActive == 0) return;
    const double theta = static_cast<double>(AngleNow(f)) * kPi / 1800;
    const double zx = ZoomXNow(f);
    const double zy = ZoomYNow(f);
    const double u = EffectNow(s.PivotTarget1, s.PivotStart1, s.PivotRemainingFrames, s.PivotTotalFrames);
    const double v = EffectNow(s.PivotTarget2, s.PivotStart2, s.PivotRemainingFrames, s.PivotTotalFrames);
    const int32_t ox = TruncToInt32((u * std::cos(theta) * zx - v * std::sin(theta) * zy) / 100);
    const int32_t oy = TruncToInt32((u * std::sin(theta) * zx + v * std::cos(theta) * zy) / 100);
    // The sums are formed in 64 bits before Clamp32 brings them back to 32-bit fields.
    f.xT = Clamp32(static_cast<int64_t>(f.xT) + ox);
    f.xS = Clamp32(static_cast<int64_t>(f.xS) + ox);
    f.yT = Clamp32(static_cast<int64_t>(f.yT) + oy);
    f.yS = Clamp32(static_cast<int64_t>(f.yS) + oy);
    for (size_t i = 0; i < 4; ++i) {
        f.cxT[i] = Clamp32(static_cast<int64_t>(f.cxT[i]) + ox);
        f.cxS[i] = Clamp32(static_cast<int64_t>(f.cxS[i]) + ox);
        f.cyT[i] = Clamp32(static_cast<int64_t>(f.cyT[i]) + oy);
        f.cyS[i] = Clamp32(static_cast<int64_t>(f.cyS[i]) + oy);
    }
}

// ---- Placement ---------------------------------------------------------------------------

// The anchor point's offset from the box's top-left corner for a box of width x height at the
// given zooms (halves in floating point).
void AnchorOffsets(int anchor, double width, double height, double zoomX, double zoomY, double& ox, double& oy) {
    // Anchor 1 is the centre, 2 bottom-left, 3 top-right, 4 bottom-right, 5 top-centre and 6
    // bottom-centre; 0 or any other value is the top-left corner. For example, width 30 and height
    // 20 at 200 and 100 percent with anchor 1 give (30, 10).
    const double w = width * zoomX / 100;
    const double h = height * zoomY / 100;
    const double halfW = (width * 0.5) * zoomX / 100;
    const double halfH = height * zoomY * 0.5 / 100;
    switch (anchor) {
        case 1: ox = halfW; oy = halfH; return;
        case 2: ox = 0; oy = h; return;
        case 3: ox = w; oy = 0; return;
        case 4: ox = w; oy = h; return;
        case 5: ox = halfW; oy = 0; return;
        case 6: ox = halfW; oy = h; return;
        default: ox = 0; oy = 0; return;
    }
}

// Negated half of the spare room when the map is narrower than the screen, otherwise 0. Screen 640
// with map 320 gives d = 160 and a limit of -160, while screen 640 with map 960 gives d = -160 and
// a limit of 0.
int32_t LoopLimit(int32_t screen, int64_t span) {
    const int64_t d = (screen - span) / 2;
    return d >= 0 ? Clamp32(-d) : 0;
}

// Map scrolling and looping for a rectangle or rotation point.
void MapRelativeRect(PictureSlot& s, Frame& f) {
    // The wrap offsets are reset here and rebuilt from this frame's wraps alone.
    s.WrapOffsetX = s.WrapOffsetY = 0;
    const double sx = CurrentMapView().scrollX / 4;
    const double sy = CurrentMapView().scrollY / 4;
    f.x1 -= sx;
    f.x2 -= sx;
    f.y1 -= sy;
    f.y2 -= sy;
    const int64_t w = static_cast<int64_t>(CurrentMapView().width) * TileSize;
    const int64_t h = static_cast<int64_t>(CurrentMapView().height) * TileSize;
    // Only x1 and y1 are tested, and the other edge moves with them. Two rounds can bring back a
    // box about two map sizes out: with a map 320 wide and a limit of -160, x1 = -500 becomes -180
    // and then 140.
    for (int round = 0; round < 2; ++round) {
        if (CurrentMapView().loopsHorizontally != 0) {
            const int32_t limit = LoopLimit(ScreenWidth, w);
            if (f.x1 < limit) {
                f.x1 += static_cast<double>(w);
                f.x2 += static_cast<double>(w);
                s.WrapOffsetX = Clamp32(s.WrapOffsetX + w);
            }
            if (f.x1 > ScreenWidth) {
                f.x1 -= static_cast<double>(w);
                f.x2 -= static_cast<double>(w);
                s.WrapOffsetX = Clamp32(s.WrapOffsetX - w);
            }
        }
        if (CurrentMapView().loopsVertically != 0) {
            const int32_t limit = LoopLimit(ScreenHeight, h);
            if (f.y1 < limit) {
                f.y1 += static_cast<double>(h);
                f.y2 += static_cast<double>(h);
                s.WrapOffsetY = Clamp32(s.WrapOffsetY + h);
            }
            if (f.y1 > ScreenHeight) {
                f.y1 -= static_cast<double>(h);
                f.y2 -= static_cast<double>(h);
                s.WrapOffsetY = Clamp32(s.WrapOffsetY - h);
            }
        }
    }
}

// Each edge moves away from the point by (pc - 100) percent of its distance. For example, pc 150,
// point x 100 and edge 200 give 200 + 100 x 0.5 = 250. dx and dy are then added unscaled.
void PointZoomRect(Frame& f) {
    const double k = (f.pc - 100) / 100;
    f.x1 = f.x1 + (f.x1 - f.px) * k + f.dx;
    f.x2 = f.x2 + (f.x2 - f.px) * k + f.dx;
    f.y1 = f.y1 + (f.y1 - f.py) * k + f.dy;
    f.y2 = f.y2 + (f.y2 - f.py) * k + f.dy;
}

// The slot keeps the rectangle in game pixels after scrolling, wrapping and point zoom.
void StoreRect(PictureSlot& s, const Frame& f) {
    s.DrawnLeft = f.x1;
    s.DrawnRight = f.x2;
    s.DrawnTop = f.y1;
    s.DrawnBottom = f.y2;
}

// A picture is turned when its angle is moving, or when the target is not a whole number of turns
// of 3600 tenths. So 3600 and -7200 stay upright, while 900 is turned.
bool IsTurned(const Frame& f) { return f.aS != f.aT || f.aT % 3600 != 0; }

// Upright image rectangle: left and top edges in integers, right and bottom from the current
// zoom and the target size.
void PlaceUpright(const PictureSlot& s, Frame& f) {
    // Target and start each use their own anchor and cell size, so a move can change the anchor.
    // Left and top tween in integer steps, while the size uses the target cell at the current
    // zoom; for example, cell 40 at 150 percent gives 60 pixels.
    double ox = 0, oy = 0, sox = 0, soy = 0;
    AnchorOffsets(s.Anchor, s.CellWidth, s.CellHeight, f.zXT, f.zYT, ox, oy);
    AnchorOffsets(s.StartAnchor, s.StartCellWidth, s.StartCellHeight, f.zXS, f.zYS, sox, soy);
    const int64_t lt = static_cast<int64_t>(f.xT) - TruncToInt32(ox);
    const int64_t ls = static_cast<int64_t>(f.xS) - TruncToInt32(sox);
    const int64_t tt = static_cast<int64_t>(f.yT) - TruncToInt32(oy);
    const int64_t ts = static_cast<int64_t>(f.yS) - TruncToInt32(soy);
    f.x1 = static_cast<double>(TweenInt(lt, ls, f.left, f.frames));
    f.y1 = static_cast<double>(TweenInt(tt, ts, f.left, f.frames));
    f.x2 = f.x1 + ZoomXNow(f) * s.CellWidth / 100;
    f.y2 = f.y1 + ZoomYNow(f) * s.CellHeight / 100;
}

// The hit-test box of turned and text pictures: the upright box without map scrolling.
void StoreUprightBox(PictureSlot& s, const Frame& f, int32_t width, int32_t height, int32_t startWidth,
                     int32_t startHeight) {
    // Unlike PlaceUpright, left and top tween in floating point here, and dx and dy are added. Map
    // scrolling, wrapping and point zoom are not applied.
    double ox = 0, oy = 0, sox = 0, soy = 0;
    AnchorOffsets(s.Anchor, width, height, f.zXT, f.zYT, ox, oy);
    AnchorOffsets(s.StartAnchor, startWidth, startHeight, f.zXS, f.zYS, sox, soy);
    const double lt = f.xT - static_cast<double>(TruncToInt32(ox));
    const double ls = f.xS - static_cast<double>(TruncToInt32(sox));
    const double tt = f.yT - static_cast<double>(TruncToInt32(oy));
    const double ts = f.yS - static_cast<double>(TruncToInt32(soy));
    const double l = static_cast<double>(f.left);
    const double fr = static_cast<double>(f.frames);
    const double x1 = (ls - lt) * l / fr + lt;
    const double y1 = (ts - tt) * l / fr + tt;
    s.DrawnLeft = x1 + f.dx;
    s.DrawnRight = x1 + ZoomXNow(f) * width / 100 + f.dx;
    s.DrawnTop = y1 + f.dy;
    s.DrawnBottom = y1 + ZoomYNow(f) * height / 100 + f.dy;
}

// The rotation point of one state: the box's centre (anchors 0 to 4), or its top-right corner
// (anchors 5 and 6).
void RotationPoint(int anchor, double x, double y, double width, double height, double zoomX, double zoomY,
                   double& rx, double& ry) {
    // For example, anchor 4 at (100, 50) with a 40 x 20 box at 100 percent gives rx = 100 + 20 -
    // 40 = 80 and ry = 50 + 10 - 20 = 40, the box's centre.
    double ox = 0, oy = 0;
    AnchorOffsets(anchor, width, height, zoomX, zoomY, ox, oy);
    const double halfW = (width * 0.5) * zoomX / 100;
    const double halfH = height * zoomY * 0.5 / 100;
    if (anchor == 5 || anchor == 6) {
        rx = x + halfW;
        ry = y - oy;
        return;
    }
    rx = x + halfW - ox;
    ry = y + halfH - oy;
}

void PlaceTurned(PictureSlot& s, Frame& f) {
    // The rotation point tweens in floating point and is kept in x1, y1 with x2, y2 equal to it,
    // so scrolling and point zoom move a single point. The hit-test box comes from
    // StoreUprightBox, and DrawPicture then skips StoreRect so this box is kept.
    double tx = 0, ty = 0, sx = 0, sy = 0;
    RotationPoint(s.Anchor, f.xT, f.yT, s.CellWidth, s.CellHeight, f.zXT, f.zYT, tx, ty);
    RotationPoint(s.StartAnchor, f.xS, f.yS, s.StartCellWidth, s.StartCellHeight, f.zXS, f.zYS, sx, sy);
    const double l = static_cast<double>(f.left);
    const double fr = static_cast<double>(f.frames);
    f.x1 = (sx - tx) * l / fr + tx;
    f.y1 = (sy - ty) * l / fr + ty;
    f.x2 = f.x1;
    f.y2 = f.y1;
    StoreUprightBox(s, f, s.CellWidth, s.CellHeight, s.StartCellWidth, s.StartCellHeight);
}

void PlaceQuad(PictureSlot& s, Frame& f) {
    // Corners tween in integers, then turn about their average centre and scale by the current
    // zooms, truncated to whole pixels. For example, corners (0, 0), (10, 0), (0, 10), (10, 10) at
    // angle 0 and zoom 200 have centre (5, 5) and become (-5, -5) through (15, 15).
    std::array<int64_t, 4> x{}, y{};
    int64_t sumX = 0, sumY = 0;
    for (size_t i = 0; i < 4; ++i) {
        x[i] = TweenInt(f.cxT[i], f.cxS[i], f.left, f.frames);
        y[i] = TweenInt(f.cyT[i], f.cyS[i], f.left, f.frames);
        sumX += x[i];
        sumY += y[i];
    }
    const double theta = static_cast<double>(AngleNow(f)) / 1800 * kPi;
    const double c = std::cos(theta);
    const double sn = std::sin(theta);
    // The sums are divided in integers, truncating toward zero, before they become doubles.
    const double cx = static_cast<double>(sumX / 4);
    const double cy = static_cast<double>(sumY / 4);
    const double zx = ZoomXNow(f) / 100;
    const double zy = ZoomYNow(f) / 100;
    for (size_t i = 0; i < 4; ++i) {
        const double dx = static_cast<double>(x[i]) - cx;
        const double dy = static_cast<double>(y[i]) - cy;
        const double tx = TruncToInt32(cx + dx * c - dy * sn);
        const double ty = TruncToInt32(cy + dx * sn + dy * c);
        f.qx[i] = TruncToInt32((tx - cx) * zx + cx);
        f.qy[i] = TruncToInt32((ty - cy) * zy + cy);
    }
    const bool mapped = s.MapRelative != 0;
    if (mapped) {
        s.WrapOffsetX = s.WrapOffsetY = 0;
        const int32_t sx = CurrentMapView().scrollX / 4;
        const int32_t sy = CurrentMapView().scrollY / 4;
        for (size_t i = 0; i < 4; ++i) {
            f.qx[i] = Clamp32(static_cast<int64_t>(f.qx[i]) - sx);
            f.qy[i] = Clamp32(static_cast<int64_t>(f.qy[i]) - sy);
        }
    }
    // Point zoom, shift and shake apply after scrolling as in PointZoomRect, but with each term
    // truncated to a whole pixel.
    const double k = (f.pc - 100) / 100;
    for (size_t i = 0; i < 4; ++i) {
        f.qx[i] = TruncToInt32(f.qx[i] + static_cast<double>(TruncToInt32((f.qx[i] - f.px) * k)) + f.dx);
        f.qy[i] = TruncToInt32(f.qy[i] + static_cast<double>(TruncToInt32((f.qy[i] - f.py) * k)) + f.dy);
    }
    // Wrapping tests the corners' integer average rather than one edge, moves all four corners by
    // the map size, and runs the same two rounds as for rectangles.
    if (mapped) {
        const int64_t w = static_cast<int64_t>(CurrentMapView().width) * TileSize;
        const int64_t h = static_cast<int64_t>(CurrentMapView().height) * TileSize;
        auto shift = [&](std::array<int32_t, 4>& q, int64_t by) {
            for (int32_t& v : q) v = Clamp32(v + by);
        };
        auto centroid = [](const std::array<int32_t, 4>& q) {
            return (static_cast<int64_t>(q[0]) + q[1] + q[2] + q[3]) / 4;
        };
        for (int round = 0; round < 2; ++round) {
            if (CurrentMapView().loopsHorizontally != 0) {
                const int32_t limit = LoopLimit(ScreenWidth, w);
                if (centroid(f.qx) < limit) {
                    shift(f.qx, w);
                    s.WrapOffsetX = Clamp32(s.WrapOffsetX + w);
                }
                if (centroid(f.qx) > ScreenWidth) {
                    shift(f.qx, -w);
                    s.WrapOffsetX = Clamp32(s.WrapOffsetX - w);
                }
            }
            if (CurrentMapView().loopsVertically != 0) {
                const int32_t limit = LoopLimit(ScreenHeight, h);
                if (centroid(f.qy) <= limit) {
                    shift(f.qy, h);
                    s.WrapOffsetY = Clamp32(s.WrapOffsetY + h);
                }
                if (centroid(f.qy) > ScreenHeight) {
                    shift(f.qy, -h);
                    s.WrapOffsetY = Clamp32(s.WrapOffsetY - h);
                }
            }
        }
    }
    // Outline order (top-left, top-right, bottom-right, bottom-left), x and y of each, as the
    // mouse test reads them.
    constexpr std::array<size_t, 4> kOutline{0, 1, 3, 2};
    for (size_t i = 0; i < 4; ++i) {
        s.DrawnCorners[2 * i] = f.qx[kOutline[i]];
        s.DrawnCorners[2 * i + 1] = f.qy[kOutline[i]];
    }
}

// Nine-part frames and shapes: a box of DivisionsX x DivisionsY game pixels, whole pixels.
void PlaceSized(PictureSlot& s, Frame& f) {
    double ox = 0, oy = 0, sox = 0, soy = 0;
    AnchorOffsets(s.Anchor, s.DivisionsX, s.DivisionsY, f.zXT, f.zYT, ox, oy);
    AnchorOffsets(s.StartAnchor, s.DivisionsX, s.DivisionsY, f.zXS, f.zYS, sox, soy);
    const double l = static_cast<double>(f.left);
    const double fr = static_cast<double>(f.frames);
    const double lt = static_cast<double>(f.xT) + kBias - ox;
    const double ls = static_cast<double>(f.xS) + kBias - sox;
    const double tt = static_cast<double>(f.yT) + kBias - oy;
    const double ts = static_cast<double>(f.yS) + kBias - soy;
    f.x1 = static_cast<double>(TruncToInt32((ls - lt) * l / fr + lt)) - kBias;
    f.y1 = static_cast<double>(TruncToInt32((ts - tt) * l / fr + tt)) - kBias;
    // The size rounded half up.
    f.x2 = f.x1 + std::floor(ZoomXNow(f) * s.DivisionsX / 100 + 0.5);
    f.y2 = f.y1 + std::floor(ZoomYNow(f) * s.DivisionsY / 100 + 0.5);
    if (s.MapRelative != 0) MapRelativeRect(s, f);
    PointZoomRect(f);
    StoreRect(s, f);
}

// ---- Drawing by kind ---------------------------------------------------------------------

int ScreenCoord(double v) { return TruncToInt32(v * ScreenScale); }

// A cut picture draws a handle derived from CutX, CutY, CutWidth x CutHeight of the cell, and that
// handle is deleted at the end. An upright box thinner than one game pixel in either direction
// draws nothing.
void DrawImage(const PictureSlot& s, const Frame& f, int cell) {
    int graph = cell;
    if (s.Cut != 0) {
        Log("Derive %d %d %d %d", s.CutX, s.CutY, s.CutWidth, s.CutHeight);
        graph = kit::DerivationGraph(s.CutX, s.CutY, s.CutWidth, s.CutHeight, cell);
    }
    const double scale = ScreenScale;
    if (s.FourCorner != 0) {
        // The picture's corners top-left, top-right, bottom-left, bottom-right meet the kit's
        // clockwise order.
        const float k = static_cast<float>(scale);
        const auto x = [&](size_t i) { return static_cast<float>(f.qx[i]) * k; };
        const auto y = [&](size_t i) { return static_cast<float>(f.qy[i]) * k; };
        Log("Modi %g %g %g %g %g %g %g %g", x(0), y(0), x(1), y(1), x(3), y(3), x(2), y(2));
        kit::DrawModiGraphF(x(0), y(0), x(1), y(1), x(3), y(3), x(2), y(2), graph, 1);
    } else if (!f.turned) {
        if (std::fabs(f.x2 - f.x1) >= 1 && std::fabs(f.y2 - f.y1) >= 1) {
            KitExtend(ScreenCoord(f.x1), ScreenCoord(f.y1), ScreenCoord(f.x2), ScreenCoord(f.y2), graph);
        }
    } else {
        const double angle = static_cast<double>(AngleNow(f)) * kTenthToRadian;
        const double l = static_cast<double>(f.left);
        const double fr = static_cast<double>(f.frames);
        // Game data below 230 draws at one uniform rate: the X zoom, or the Y zoom when X is 100,
        // times the screen scale and the point percent.
        if (CurrentGameInfo.GameDataVersion() < 230) {
            const double zT = f.zXT != 100 ? f.zXT : f.zYT;
            const double zS = f.zXS != 100 ? f.zXS : f.zYS;
            const double rate = ((zS - zT) * l / fr + zT) * 0.01 * scale * f.pc / 100;
            const float x = static_cast<float>(f.x1 * scale);
            const float y = static_cast<float>(f.y1 * scale);
            Log("Rota %g %g %g %g", x, y, rate, angle);
            kit::DrawRotaGraphF(x, y, rate, angle, graph, 1);
        } else {
            // Later game data scales X and Y separately about the cell's centre. For anchors 5 and
            // 6 the draw point moves half the scaled cell left and down, in screen pixels.
            const double sx = ZoomXNow(f) * 0.01 * scale * f.pc / 100;
            const double sy = ZoomYNow(f) * 0.01 * scale * f.pc / 100;
            double ox = 0, oy = 0;
            if (s.Anchor == 5 || s.Anchor == 6) {
                ox = TruncToInt32(-s.CellWidth * sx * 0.5);
                oy = TruncToInt32(s.CellHeight * sy * 0.5);
            }
            const float x = static_cast<float>(f.x1 * scale + ox);
            const float y = static_cast<float>(f.y1 * scale + oy);
            const float cx = static_cast<float>(s.CellWidth / 2);
            const float cy = static_cast<float>(s.CellHeight / 2);
            Log("Rota3 %g %g %g %g %g %g %g", x, y, cx, cy, sx, sy, angle);
            kit::DrawRotaGraph3F(x, y, cx, cy, sx, sy, angle, graph, 1);
        }
    }
    // Only the derived handle is deleted here; the cell handle from DivisionHandles is not.
    if (graph != cell) kit::DeleteGraph(graph);
}

// Every shape is drawn in white, which leaves its colour to the bright values DrawPicture sets
// before each pass. Kind 0 is a box, 1 a line, 2 an oval fitted to the box, 3 a triangle, and 4
// and 5 gradients across and down; other kinds draw nothing.
void DrawShape(const PictureSlot& s, const Frame& f) {
    const int sc = ScreenScale;
    const int x1 = ScreenCoord(f.x1), y1 = ScreenCoord(f.y1), x2 = ScreenCoord(f.x2), y2 = ScreenCoord(f.y2);
    const uint32_t white = KitColour(255, 255, 255);
    switch (s.Shape) {
        case 0:
            Log("Box %d %d %d %d %06x %d", x1, y1, x2, y2, white, s.Filled);
            kit::DrawBox(x1, y1, x2, y2, white, s.Filled);
            return;
        case 1:
            Log("Line %d %d %d %d %06x %d", x1, y1, x2, y2, white, s.LineWidth);
            kit::DrawLine(x1, y1, x2, y2, white, s.LineWidth);
            return;
        case 2: {
            // The centre and radii come from the box in screen pixels; for example, 10..50 by
            // 20..40 gives centre (30, 30) and radii 20 and 10.
            const int cx = Clamp32((static_cast<int64_t>(x1) + x2) / 2);
            const int cy = Clamp32((static_cast<int64_t>(y1) + y2) / 2);
            const int rx = Clamp32(std::llabs(static_cast<int64_t>(x2) - x1) / 2);
            const int ry = Clamp32(std::llabs(static_cast<int64_t>(y2) - y1) / 2);
            Log("Oval %d %d %d %d %06x %d", cx, cy, rx, ry, white, s.Filled);
            kit::DrawOval(cx, cy, rx, ry, white, s.Filled, 1);
            return;
        }
        case 3: {
            const int mx = Clamp32((static_cast<int64_t>(x1) + x2) / 2);
            const int my = Clamp32((static_cast<int64_t>(y1) + y2) / 2);
            std::array<int, 6> p{};
            // With y1 above y2, parameter 1 points the apex down, 2 left, 3 right and 4 up; any
            // other value draws nothing.
            switch (s.ShapeParameter) {
                case 1: p = {x1, y1, x2, y1, mx, y2}; break;
                case 2: p = {x2, y1, x2, y2, x1, my}; break;
                case 3: p = {x1, y1, x1, y2, x2, my}; break;
                case 4: p = {x1, y2, x2, y2, mx, y1}; break;
                default: return;
            }
            Log("Triangle %d %d %d %d %d %d %06x %d", p[0], p[1], p[2], p[3], p[4], p[5], white, s.Filled);
            kit::DrawTriangle(p[0], p[1], p[2], p[3], p[4], p[5], white, s.Filled);
            return;
        }
        case 4:
        case 5: {
            // Six decimal digits hold two colours, three digits each, with every digit scaled by
            // 29 and capped at 255. For example, 905090 gives (255, 0, 145) then (0, 255, 0).
            const int64_t n = s.ShapeParameter;
            auto digit = [&](int64_t mod, int64_t div) {
                return static_cast<int>(std::min<int64_t>(255, (n % mod / div) * 29));
            };
            const std::array<int, 3> c1{digit(1000000, 100000), digit(100000, 10000), digit(10000, 1000)};
            const std::array<int, 3> c2{digit(1000, 100), digit(100, 10), digit(10, 1)};
            const bool across = s.Shape == 4;
            const int64_t from = across ? x1 : y1;
            const int64_t to = across ? x2 : y2;
            // steps counts game pixels along the span. For example, 0..640 at scale 2 gives 320
            // strips two screen pixels wide, and a final strip in the second colour covers any
            // remainder, such as 640..641 for a span of 641.
            const int64_t steps = std::llabs(to - from) / sc;
            auto strip = [&](int64_t a, int64_t b, const std::array<int, 3>& c) {
                const uint32_t colour = KitColour(c[0], c[1], c[2]);
                const int ia = Clamp32(a), ib = Clamp32(b);
                if (across) {
                    Log("Box %d %d %d %d %06x 1", ia, y1, ib, y2, colour);
                    kit::DrawBox(ia, y1, ib, y2, colour, 1);
                } else {
                    Log("Box %d %d %d %d %06x 1", x1, ia, x2, ib, colour);
                    kit::DrawBox(x1, ia, x2, ib, colour, 1);
                }
            };
            // Strips of one screen pixel per game pixel; a screen-sized box is at most a few
            // thousand strips, and strips far off the screen are left out by the kit.
            for (int64_t i = 0; i < steps; ++i) {
                std::array<int, 3> c{};
                // For example, a first colour of 255, a second of 0, 320 steps and strip 160 give
                // 255 - 160 x 255 / 320 = 255 - 127 = 128.
                for (size_t k = 0; k < 3; ++k) c[k] = static_cast<int>(c1[k] - (i * (c1[k] - c2[k])) / steps);
                strip(from + i * sc, from + (i + 1) * sc, c);
            }
            strip(from + steps * sc, to, c2);
            return;
        }
        default: return;
    }
}

// Cells 0, 2, 6 and 8 are the corners at their cell size, 1 and 7 the top and bottom edges, 3 and
// 5 the left and right edges, and 4 the middle. Positions are whole game pixels times the screen
// scale.
void DrawFrameCells(const PictureSlot& s, const Frame& f, double angle) {
    // A frame image of fewer than nine cells draws nothing.
    if (s.DivisionHandles.size() < 9) return;
    const int sc = ScreenScale;
    const int64_t x1 = TruncToInt32(f.x1), y1 = TruncToInt32(f.y1), x2 = TruncToInt32(f.x2), y2 = TruncToInt32(f.y2);
    const int64_t cw = s.CellWidth, ch = s.CellHeight;
    const auto& cell = s.DivisionHandles;
    auto at = [&](int64_t v) { return Clamp32(v * sc); };
    auto extend = [&](size_t k, int64_t a, int64_t b, int64_t c, int64_t d) {
        KitExtend(at(a), at(b), at(c), at(d), cell[k]);
    };
    extend(0, x1, y1, x1 + cw, y1 + ch);
    extend(2, x2 - cw, y1, x2, y1 + ch);
    extend(6, x1, y2 - ch, x1 + cw, y2);
    extend(8, x2 - cw, y2 - ch, x2, y2);
    // An untiled frame stretches its edge and middle cells, while a tiled one repeats them.
    if (s.FrameTiled == 0) {
        extend(3, x1, y1 + ch, x1 + cw, y2 - ch);
        extend(5, x2 - cw, y1 + ch, x2, y2 - ch);
        extend(1, x1 + cw, y1, x2 - cw, y1 + ch);
        extend(4, x1 + cw, y1 + ch, x2 - cw, y2 - ch);
        extend(7, x1 + cw, y2 - ch, x2 - cw, y2);
        return;
    }
    // The tile offsets centre the pattern. For example, a box 100 wide with cells 16 gives (100 -
    // 16) % 32 / 2 = 10, and a cell size of 0 gives 0.
    const int tx = Clamp32(cw == 0 ? 0 : ((x2 - x1 - cw) % (2 * cw)) / 2);
    const int ty = Clamp32(ch == 0 ? 0 : ((y2 - y1 - ch) % (2 * ch)) / 2);
    auto tile = [&](size_t k, int64_t a, int64_t b, int64_t c, int64_t d, int ox, int oy, double turn) {
        Log("Tile %d %d %d %d %d %d %d %g", at(a), at(b), at(c), at(d), ox, oy, sc, turn);
        kit::DrawTile(at(a), at(b), at(c), at(d), ox, oy, sc, turn, cell[k], 1);
    };
    tile(3, x1, y1 + ch, x1 + cw, y2 - ch, 0, ty, 0.0);
    tile(5, x2 - cw, y1 + ch, x2, y2 - ch, 0, ty, 0.0);
    tile(1, x1 + cw, y1, x2 - cw, y1 + ch, tx, 0, 0.0);
    // Only the middle cell turns, by the picture's angle in radians; the edges are tiled unturned.
    tile(4, x1 + cw, y1 + ch, x2 - cw, y2 - ch, tx, ty, angle);
    tile(7, x1 + cw, y2 - ch, x2 - cw, y2, tx, 0, 0.0);
}

// ---- Text pictures -------------------------------------------------------------------------

// The text origin: the box keeps its anchor and turns about its own centre.
void PlaceText(PictureSlot& s, Frame& f) {
    // The box's centre and half size tween in floating point, and the origin is the centre minus
    // the half-size vector turned by the angle, then scaled to screen pixels. For example, half
    // size (20, 10) at angle 900 puts the origin at the centre plus (10, -20) before scaling.
    const double theta = static_cast<double>(AngleNow(f)) * kPi / 1800;
    const double l = static_cast<double>(f.left);
    const double fr = static_cast<double>(f.frames);
    double ox = 0, oy = 0, sox = 0, soy = 0;
    AnchorOffsets(s.Anchor, s.CellWidth, s.CellHeight, f.zXT, f.zYT, ox, oy);
    AnchorOffsets(s.StartAnchor, s.StartCellWidth, s.StartCellHeight, f.zXS, f.zYS, sox, soy);
    const double hwT = s.CellWidth * f.zXT / 100 / 2, hhT = s.CellHeight * f.zYT / 100 / 2;
    const double hwS = s.StartCellWidth * f.zXS / 100 / 2, hhS = s.StartCellHeight * f.zYS / 100 / 2;
    const double mxT = f.xT - ox + hwT, myT = f.yT - oy + hhT;
    const double mxS = f.xS - sox + hwS, myS = f.yS - soy + hhS;
    const double mx = (mxS - mxT) * l / fr + mxT;
    const double my = (myS - myT) * l / fr + myT;
    const double hx = (hwS - hwT) * l / fr + hwT;
    const double hy = (hhS - hhT) * l / fr + hhT;
    const double c = std::cos(theta), sn = std::sin(theta);
    double wx = (mx - (hx * c - hy * sn)) * ScreenScale;
    double wy = (my - (hx * sn + hy * c)) * ScreenScale;
    // Scrolling and wrapping move the scaled origin by the map size times the screen scale, while
    // the wrap offsets record the unscaled size.
    if (s.MapRelative != 0) {
        s.WrapOffsetX = s.WrapOffsetY = 0;
        wx -= TruncToInt32(static_cast<double>(CurrentMapView().scrollX) * ScreenScale / 4);
        wy -= TruncToInt32(static_cast<double>(CurrentMapView().scrollY) * ScreenScale / 4);
        const int64_t w = static_cast<int64_t>(CurrentMapView().width) * TileSize;
        const int64_t h = static_cast<int64_t>(CurrentMapView().height) * TileSize;
        for (int round = 0; round < 2; ++round) {
            if (CurrentMapView().loopsHorizontally != 0) {
                const int32_t limit = LoopLimit(ScreenWidth, w);
                if (wx < limit) {
                    wx += static_cast<double>(w) * ScreenScale;
                    s.WrapOffsetX = Clamp32(s.WrapOffsetX + w);
                }
                if (wx > ScreenWidth) {
                    wx -= static_cast<double>(w) * ScreenScale;
                    s.WrapOffsetX = Clamp32(s.WrapOffsetX - w);
                }
            }
            if (CurrentMapView().loopsVertically != 0) {
                const int32_t limit = LoopLimit(ScreenHeight, h);
                if (wy < limit) {
                    wy += static_cast<double>(h) * ScreenScale;
                    s.WrapOffsetY = Clamp32(s.WrapOffsetY + h);
                }
                if (wy > ScreenHeight) {
                    wy -= static_cast<double>(h) * ScreenScale;
                    s.WrapOffsetY = Clamp32(s.WrapOffsetY - h);
                }
            }
        }
    }
    // The point zoom and the shift offsets are scaled to screen pixels here, while the hit-test
    // box stored next stays in game pixels without scrolling.
    const double k = (f.pc - 100) / 100;
    wx = wx + (wx - f.px * ScreenScale) * k + ScreenScale * f.dx;
    wy = wy + (wy - f.py * ScreenScale) * k + ScreenScale * f.dy;
    s.Text.OriginX = static_cast<float>(wx);
    s.Text.OriginY = static_cast<float>(wy);
    StoreUprightBox(s, f, s.CellWidth, s.CellHeight, s.StartCellWidth, s.StartCellHeight);
}

// The angle goes in radians and the zooms as fractions that include the point percent; for
// example, zoom 150 with pc 100 gives 1.5.
void DrawText(PictureSlot& s, const Frame& f) {
    const double angle = static_cast<double>(AngleNow(f)) * kTenthToRadian;
    const double fx = ZoomXNow(f) * 0.01 * f.pc / 100;
    const double fy = ZoomYNow(f) * 0.01 * f.pc / 100;
    Log("Text %g %g %g %g %g", s.Text.OriginX, s.Text.OriginY, angle, fx, fy);
    RenderText(s.Text, true, angle, fx, fy);
}

}  // namespace

// ---- The pipeline --------------------------------------------------------------------------

void DrawPicture(PictureSlot& s, bool draw) {
    // The frame call log records each drawing call, even for pictures that turn out hidden; calls
    // with draw false are not logged.
    if (draw && FrameCallLog != nullptr) {
        const std::string entry = "DrawPicture " + std::to_string(s.Number);
        LogFrameCall(entry.c_str());
    }
    // Erased or hidden pictures return before any slot state changes, so their stored box and wrap
    // offsets stay as last set.
    if (s.Erased != 0 || s.Hidden != 0) return;
    // TotalFrames is raised to 1 in the slot itself, so every tween below divides by at least 1.
    if (s.TotalFrames < 1) s.TotalFrames = 1;
    Frame f;
    // A negative remaining count is taken as 0, which places the picture at its target.
    f.left = std::max(0, s.RemainingFrames);
    f.frames = s.TotalFrames;
    // While erasing, the start values are overwritten with the targets each frame, so position,
    // zoom, angle and corners stop moving and only the opacity fades.
    if (s.Erasing != 0) {
        s.StartX = s.X;
        s.StartY = s.Y;
        s.StartZoomX = s.ZoomX;
        s.StartZoomY = s.ZoomY;
        s.StartAngle = s.Angle;
        s.StartCornerX = s.CornerX;
        s.StartCornerY = s.CornerY;
    }
    // Positions are truncated to whole game pixels before any effect is added.
    f.xT = TruncToInt32(s.X);
    f.xS = TruncToInt32(s.StartX);
    f.yT = TruncToInt32(s.Y);
    f.yS = TruncToInt32(s.StartY);
    const bool quad = s.FourCorner != 0;
    if (quad) {
        for (size_t i = 0; i < 4; ++i) {
            f.cxT[i] = TruncToInt32(s.CornerX[i]);
            f.cxS[i] = TruncToInt32(s.StartCornerX[i]);
            f.cyT[i] = TruncToInt32(s.CornerY[i]);
            f.cyS[i] = TruncToInt32(s.StartCornerY[i]);
        }
    }
    f.aT = s.Angle;
    f.aS = s.StartAngle;
    f.oT = s.Opacity;
    f.oS = s.StartOpacity;
    f.zXT = s.ZoomX;
    f.zXS = s.StartZoomX;
    f.zYT = s.ZoomY;
    f.zYS = s.StartZoomY;
    // Order matters: ColourEffects and PositionEffects read only the slot, ZoomEffects changes the
    // Frame's zooms, angles and opacities, and PivotEffect reads those values.
    ColourEffects(s, f);
    PositionEffects(s, f);
    ZoomEffects(s, f);
    PivotEffect(s, f);

    // Text wins over sized, and sized over four-corner; only plain images are tested for turning.
    const bool text = s.IsText != 0;
    const bool sized = !text && s.IsSized != 0;
    const bool image = !text && !sized;
    if (text) {
        PlaceText(s, f);
    } else if (sized) {
        PlaceSized(s, f);
    } else if (quad) {
        PlaceQuad(s, f);
    } else {
        f.turned = IsTurned(f);
        if (f.turned) {
            PlaceTurned(s, f);
        } else {
            PlaceUpright(s, f);
        }
        // A turned image scrolls and point-zooms its single rotation point.
        if (s.MapRelative != 0) MapRelativeRect(s, f);
        PointZoomRect(f);
        if (!f.turned) StoreRect(s, f);
    }

    // Images resolve their cell here: Pattern, or AnimPattern capped at the cell count while
    // animating. Pattern 1 is the first handle, and a pattern of 0 or an empty handle list draws
    // nothing.
    int cell = 0;
    if (image) {
        int64_t p = s.Pattern;
        const int64_t count = static_cast<int64_t>(s.DivisionHandles.size());
        if (s.AnimStepFrames > 0) p = std::min<int64_t>(s.AnimPattern, count);
        // Compared as unsigned: a negative pattern is the last cell too.
        if (static_cast<uint32_t>(p) >= static_cast<uint64_t>(count)) p = count;
        if (p == 0) return;
        cell = s.DivisionHandles[static_cast<size_t>(p - 1)];
    }
    // A picture whose current opacity is below 1 stops here, after placement has already stored
    // its box and wrap offsets.
    if (TweenInt(f.oT, f.oS, f.left, f.frames) < 1) return;
    // In soft mode, non-text boxes are clamped to plus or minus 20000 horizontally and 16000
    // vertically before drawing.
    if (SoftModeFlag == 1 && !text) {
        f.x1 = std::clamp(f.x1, -20000.0, 20000.0);
        f.x2 = std::clamp(f.x2, -20000.0, 20000.0);
        f.y1 = std::clamp(f.y1, -16000.0, 16000.0);
        f.y2 = std::clamp(f.y2, -16000.0, 16000.0);
    }
    // An upright image is skipped when its left edge is past the screen width in game pixels, its
    // top is past the height, its right edge is below 0, or its bottom is below -10.
    if (image && !quad && !f.turned) {
        const int sc = std::max(1, ScreenScale);
        if (std::min(f.x1, f.x2) > ScreenWidth / sc || std::min(f.y1, f.y2) > ScreenHeight / sc ||
            std::max(f.x1, f.x2) < 0 || std::max(f.y1, f.y2) < -10) {
            return;
        }
    }
    // With draw false the call stops here, having only updated the slot's box, wrap offsets and
    // erase start values.
    if (!draw) return;

    // The mask flag is set only while the mask screen is in use; a MaskUse other than -1, 0 or 1
    // leaves the kit's current flag as it is.
    if (Masks.MaskScreenInUse == 1) {
        if (s.MaskUse == -1 || s.MaskUse == 0) KitMask(0);
        if (s.MaskUse == 1) KitMask(1);
    }
    // A nearest-neighbour picture switches the draw mode, and the mode is restored from
    // SmoothDrawing at the end.
    if (s.NearestNeighbour == 1) KitDrawMode(kit::kDrawModeNearest);
    const int mode = (s.BlendMode >= 0 && s.BlendMode <= 4) ? kBlendTable[static_cast<size_t>(s.BlendMode)]
                                                            : kBlendTable[0];
    const double l = static_cast<double>(f.left);
    const double fr = static_cast<double>(f.frames);
    // Opacity is the tween of the adjusted opacities. While erasing it is target x left / frames,
    // which fades from the target to 0; for example, target 255 with 30 of 60 frames left gives
    // 127.
    int32_t opacity = TruncToInt32((static_cast<double>(f.oS) - static_cast<double>(f.oT)) * l / fr + static_cast<double>(f.oT));
    if (s.Erasing != 0) opacity = TruncToInt32(static_cast<double>(f.oT) * l / fr);
    KitBlend(mode, opacity);
    // The slot keeps the unclamped value, while the kit receives it clamped to 0..255.
    s.LastDrawnOpacity = opacity;

    std::array<int64_t, 3> tone{255, 255, 255};
    // In game data 306 or later, negatively numbered pictures are darkened by the screen tone's
    // negative channels. For example, a tone of -55 scales that channel by 200 / 255, while
    // positive tones leave it at 255.
    if (s.Number < 0 && CurrentGameInfo.GameDataVersion() >= 306) {
        for (size_t c = 0; c < 3; ++c) {
            const int16_t t = CurrentSystemState.ToneCurrent[c];
            if (t <= 0) tone[c] = 255 + t;
        }
    }
    const std::array<int32_t, 3> target{s.ColourRed, s.ColourGreen, s.ColourBlue};
    const std::array<int32_t, 3> start{s.StartColourRed, s.StartColourGreen, s.StartColourBlue};
    std::array<int64_t, 3> m{};
    bool second = false;
    // m is the picture's colour tween. second is set when target or start plus the effect is above
    // 0 in any channel, meaning light must be added and not only taken away.
    for (size_t c = 0; c < 3; ++c) {
        m[c] = TruncToInt32(TweenDouble(target[c], start[c], l, fr));
        if (static_cast<int64_t>(target[c]) + f.e[c] > 0 || static_cast<int64_t>(start[c]) + f.e[c] > 0) second = true;
    }
    // The first pass can only darken: bright is 255 plus colour and effect, capped at 255 and
    // scaled by tone. For example, a colour of -100 gives 155, and a colour of +50 stays at 255.
    auto bright1 = [&](size_t c) {
        return Clamp32(tone[c] * std::min<int64_t>(255, m[c] + 255 + f.e[c]) / 255);
    };
    // Sized pictures other than lines skip drawing when thinner than one game pixel. A negative
    // Shape draws the nine-part frame, turned by the angle in radians, and other shapes go to
    // DrawShape.
    auto drawKind = [&]() {
        if (text) {
            DrawText(s, f);
        } else if (sized) {
            if (s.Shape != 1 && (std::fabs(f.x2 - f.x1) < 1 || std::fabs(f.y2 - f.y1) < 1)) return;
            if (s.Shape < 0) {
                DrawFrameCells(s, f, static_cast<double>(AngleNow(f)) / 1800 * kPi);
            } else {
                DrawShape(s, f);
            }
        } else {
            DrawImage(s, f, cell);
        }
    };
    KitBright(bright1(0), bright1(1), bright1(2));
    drawKind();
    // The second pass draws the same picture again additively, with bright set to the positive
    // part of colour plus effect and no tone. For example, a colour of +50 adds 50 in that
    // channel.
    if (second) {
        KitBright(Clamp32(std::max<int64_t>(0, m[0] + f.e[0])), Clamp32(std::max<int64_t>(0, m[1] + f.e[1])),
                  Clamp32(std::max<int64_t>(0, m[2] + f.e[2])));
        KitBlend(kit::kBlendModeAdd, opacity);
        drawKind();
    }
    // Blend, bright and, for nearest-neighbour pictures, the draw mode are put back so the next
    // picture starts from these values; the mask flag is left for DrawPictureLayer.
    KitBlend(kit::kBlendModeNoBlend, 255);
    KitBright(255, 255, 255);
    if (s.NearestNeighbour == 1) KitDrawMode(SmoothDrawing == 1 ? kit::kDrawModeBilinear : kit::kDrawModeNearest);
}

// Layer 0 draws numbers 0 to 99999, layer 1 draws 100000 and up, layer -1 draws -99999 to -1, and
// layer -2 draws -100000 and below. Any other layer draws nothing but still logs and resets the
// mask.
void DrawPictureLayer(int layer) {
    LogFrameCall(layer == 0 ? "DrawPictureLayer(0)" : "DrawPictureLayer(1)");
    auto inClass = [layer](int32_t number) {
        switch (layer) {
            case 0: return number >= 0 && number <= 99999;
            case 1: return number >= 100000;
            case -1: return number >= -99999 && number <= -1;
            case -2: return number <= -100000;
            default: return false;
        }
    };
    if (layer >= -2 && layer <= 1) {
        if (PictureLayersInUse != 0) {
            // When layers are in use, PictureDrawOrder supplies slot indices, and indices outside
            // the list are skipped; otherwise the slots draw in list order.
            for (const int32_t index : PictureDrawOrder) {
                if (index < 0 || index >= static_cast<int32_t>(Pictures.Items.size())) continue;
                PictureSlot& picture = Pictures.Items[static_cast<size_t>(index)];
                if (inClass(picture.Number)) DrawPicture(picture, true);
            }
        } else {
            for (PictureSlot& picture : Pictures.Items) {
                if (inClass(picture.Number)) DrawPicture(picture, true);
            }
        }
    }
    // DrawPicture leaves each picture's mask setting in place, so the flag goes back to 0 after
    // the layer while the mask screen is in use.
    if (Masks.MaskScreenInUse == 1) KitMask(0);
}
