// Picture effects: SetEffect stores an effect's parameters in the record (and acts at once for
// the movie, filter and layer types); the per-frame update advances the counters and the
// drawing turns them into colour, position, zoom, angle and opacity.
#include "display/picture_effects.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "common/globals.h"
#include "common/saturate.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "display/map_view.h"
#include "state/run_state.h"
#include "platform/movie/movie.h"
#include "platform/render/graph.h"
#include "state/system_state.h"

namespace {


// A colour argument as a channel: a / 2 + 100 (the half truncating), within 0 to 200.
int32_t ChannelOf(int a) { return static_cast<int32_t>(std::clamp<int64_t>(a / 2 + 100, 0, 200)); }
// Packs three colour arguments as 0xRRGGBB with each byte in 0..200; arguments 0, 0, 0 give 100
// per channel, 0x646464, the neutral tint the reset writes.
int32_t PackColour(int r, int g, int b) { return (ChannelOf(r) << 16) | (ChannelOf(g) << 8) | ChannelOf(b); }

// The current value of a tween in integers: T - (T - S) x L / max(1, F), in 64 bits.
int32_t TweenNow(int32_t target, int32_t start, int32_t left, int32_t frames) {
    // Example: target 200, start 100, 5 of 10 frames left gives 200 - 100 x 5 / 10 = 150; none
    // left gives the target, all left the start, and a negative count reads as 0.
    return Clamp32(target - (static_cast<int64_t>(target) - start) * std::max(0, left) / std::max(1, frames));
}

// A new tween continues from wherever the running one stands.
void Capture(int32_t& target, int32_t& start, int32_t totalFrames, int32_t remainingFrames, int32_t value) {
    // The start is read before the target is overwritten and before the caller resets the frame
    // counts, since both feed the current value.
    start = TweenNow(target, start, remainingFrames, totalFrames);
    target = value;
}

}  // namespace

int PictureMovieVolume(int32_t percent) {
    // Example: percent 50 at master 100 gives m = 50, a cube of 125000 and 10000 - 1250 = 8750;
    // percent 100 gives 10000, percent 0 gives 0, and an m above 100 gives more than 10000.
    const int64_t m = static_cast<int64_t>(percent) * CurrentSystemState.BgmMasterVolume / 100;
    // Far values only need to stay far: the cube is taken of a bounded difference.
    const double d = static_cast<double>(std::clamp<int64_t>(100 - m, -2000000, 2000000));
    // At the bound of 2000000 the cube is 8 x 10^18, still within 64 bits.
    const int64_t k = static_cast<int64_t>(d * d * d);
    return Clamp32(10000 - k / 100);
}

void PictureSlot::SetEffect(int type, int a1, int a2, int a3, int frames) {
    // Durations of 2 or more are divided by TicksPerFrame (at least 1), so 60 at a TicksPerFrame
    // of 2 becomes 30; 0 and 1 pass unchanged.
    if (frames >= 2) frames /= std::max(1, TicksPerFrame);
    // Under TestPlay the map, event, common id and line of this call are kept as the place of the
    // last effect.
    if (TestPlay != 0) {
        LastEffectMap = CurrentMapView().mapId;
        LastEffectEvent = CurrentEventId;
        LastEffectCommon = CurrentCommonId;
        LastEffectLine = CurrentLine;
    }
    switch (type) {
        case 0:
            FlashColour = PackColour(a1, a2, a3);
            FlashTotalFrames = FlashRemainingFrames = frames;
            return;
        case 1: {
            int32_t start = 0;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                // Tint tweens per channel: each byte of the old start and target gives its current
                // value, clamped to 0..200 and packed again, so the new tint starts from the
                // colour now showing.
                const int32_t now = TweenNow((TintTarget >> shift) & 0xFF, (TintStart >> shift) & 0xFF,
                                             TintRemainingFrames, TintTotalFrames);
                start |= std::clamp(now, 0, 200) << shift;
            }
            TintStart = start;
            TintTarget = PackColour(a1, a2, a3);
            TintTotalFrames = TintRemainingFrames = frames;
            return;
        }
        case 2:
            // Both axes share one pair of frame counts, so both captures run before the counts are
            // reset for the new tween.
            Capture(ShiftTarget1, ShiftStart1, ShiftTotalFrames, ShiftRemainingFrames, a1);
            Capture(ShiftTarget2, ShiftStart2, ShiftTotalFrames, ShiftRemainingFrames, a2);
            ShiftTotalFrames = ShiftRemainingFrames = frames;
            return;
        case 3:
            ShakeAmount1 = a1;
            ShakeAmount2 = a2;
            ShakeCount = a3;
            ShakeHalfPeriod = std::max(1, frames);
            // The half period is at least 1 and the counter starts at two half periods, in 64 bits
            // and clamped so a huge frames value cannot wrap.
            ShakeCounter = Clamp32(2 * static_cast<int64_t>(ShakeHalfPeriod));
            return;
        case 4: {
            const int32_t percent = TweenNow(ZoomPointPercentTarget, ZoomPointPercentStart, ZoomPointRemainingFrames,
                                             ZoomPointTotalFrames);
            if (percent == 100) {
                // No zoom shows: the point jumps.
                ZoomPointStart1 = a1;
                ZoomPointStart2 = a2;
            } else {
                // While a zoom shows, the point continues from its current tweened position
                // instead of jumping.
                ZoomPointStart1 = TweenNow(ZoomPointTarget1, ZoomPointStart1, ZoomPointRemainingFrames, ZoomPointTotalFrames);
                ZoomPointStart2 = TweenNow(ZoomPointTarget2, ZoomPointStart2, ZoomPointRemainingFrames, ZoomPointTotalFrames);
            }
            ZoomPointPercentStart = percent;
            ZoomPointTarget1 = a1;
            ZoomPointTarget2 = a2;
            ZoomPointPercentTarget = a3;
            ZoomPointTotalFrames = ZoomPointRemainingFrames = frames;
            return;
        }
        case 5:
        case 6:
            BlinkColour = PackColour(a1, a2, a3);
            BlinkPeriod = frames;
            BlinkPhase = 0;
            // Type 5 gives mode 0 and type 6 mode 1; the phase restarts at 0 on every call.
            BlinkMode = type == 5 ? 0 : 1;
            return;
        case 7:
            SwingAmount1 = a1;
            SwingAmount2 = a2;
            SwingPause = a3;
            SwingHalfPeriod = frames;
            // Unlike shake, the swing counter takes frames as given, with no minimum of 1.
            SwingCounter = Clamp32(2 * static_cast<int64_t>(frames));
            return;
        case 8:
        case 9:
        case 10:
            AnimFirst = a1;
            AnimLast = a2;
            AnimCountdown = AnimStepFrames = frames;
            // Types 8, 9 and 10 give modes 0, 1 and 2; the pattern starts at a1 and the countdown
            // at one full step.
            AnimMode = type - 8;
            AnimPattern = a1;
            return;
        case 11:
            Capture(PivotTarget1, PivotStart1, PivotTotalFrames, PivotRemainingFrames, a1);
            Capture(PivotTarget2, PivotStart2, PivotTotalFrames, PivotRemainingFrames, a2);
            PivotTotalFrames = PivotRemainingFrames = frames;
            return;
        case 12:
            Capture(ExtraZoomTarget1, ExtraZoomStart1, ExtraZoomTotalFrames, ExtraZoomRemainingFrames, a1);
            Capture(ExtraZoomTarget2, ExtraZoomStart2, ExtraZoomTotalFrames, ExtraZoomRemainingFrames, a2);
            ExtraZoomTotalFrames = ExtraZoomRemainingFrames = frames;
            return;
        case 13:
            Capture(AngleOffsetTarget, AngleOffsetStart, AngleOffsetTotalFrames, AngleOffsetRemainingFrames, a1);
            AngleOffsetTotalFrames = AngleOffsetRemainingFrames = frames;
            return;
        case 14:
            Capture(OpacityOffsetTarget, OpacityOffsetStart, OpacityOffsetTotalFrames, OpacityOffsetRemainingFrames, a1);
            OpacityOffsetTotalFrames = OpacityOffsetRemainingFrames = frames;
            return;
        case 17:
            PulseColour = PackColour(a1, a2, a3);
            PulseTotalFrames = PulseRemainingFrames = frames;
            return;
        case 18:
            if (a1 > 0) {
                // a1 is a percentage, so 150 plays at rate 1.5; zero or negative pauses instead,
                // with speed and play state 0.
                kit::SetPlaySpeedRateMovieToGraph(ImageHandle, a1 * 0.01);
                kit::PlayMovieToGraph(ImageHandle);
                MovieSpeed = a1;
                MoviePlayState = 1;
            } else {
                kit::PauseMovieToGraph(ImageHandle);
                MovieSpeed = 0;
                MoviePlayState = 0;
            }
            return;
        case 19:
            kit::SeekMovieToGraph(ImageHandle, a1);
            MoviePosition = a1;
            return;
        case 20:
            // The kit gets the volume mixed with the BGM master, while the record keeps the raw
            // percentage a1.
            kit::SetMovieVolumeToGraph(PictureMovieVolume(a1), ImageHandle);
            MovieVolume = a1;
            return;
        case 21:
        case 22:
        case 23:
        case 24:
        case 26:
            // Texts, shapes and movies take no filter.
            if (IsText != 0 || Shape >= 0 || IsMovie == 1) return;
            // The kind is type - 21 (0 to 3, or 5 for type 26), and the fifth value is frames
            // after the division above, which the levels filter uses as its last parameter.
            Filters.push_back({type - 21, a1, a2, a3, frames});
            ApplyFilters(Filters.back());
            return;
        case 25:
            // Returns every tweened effect to neutral: tint channels at 100, both zoom percentages
            // at 100, the rest 0; filters, movie playback and the layer stay as they are.
            FlashColour = FlashTotalFrames = FlashRemainingFrames = 0;
            PulseColour = PulseTotalFrames = PulseRemainingFrames = 0;
            TintTarget = TintStart = 0x646464;
            TintTotalFrames = TintRemainingFrames = 0;
            ShiftTarget1 = ShiftStart1 = ShiftTarget2 = ShiftStart2 = ShiftTotalFrames = ShiftRemainingFrames = 0;
            ShakeAmount1 = ShakeAmount2 = ShakeCount = ShakeHalfPeriod = ShakeCounter = 0;
            ZoomPointTarget1 = ZoomPointStart1 = ZoomPointTarget2 = ZoomPointStart2 = 0;
            ZoomPointPercentTarget = ZoomPointPercentStart = 100;
            ZoomPointTotalFrames = ZoomPointRemainingFrames = 0;
            BlinkColour = BlinkPeriod = BlinkPhase = BlinkMode = 0;
            SwingAmount1 = SwingAmount2 = SwingCounter = SwingHalfPeriod = SwingPause = 0;
            AnimFirst = AnimLast = AnimCountdown = AnimStepFrames = AnimMode = AnimPattern = 0;
            PivotTarget1 = PivotStart1 = PivotTarget2 = PivotStart2 = PivotTotalFrames = PivotRemainingFrames = 0;
            ExtraZoomTarget1 = ExtraZoomStart1 = ExtraZoomTarget2 = ExtraZoomStart2 = 100;
            ExtraZoomTotalFrames = ExtraZoomRemainingFrames = 0;
            AngleOffsetTarget = AngleOffsetStart = AngleOffsetTotalFrames = AngleOffsetRemainingFrames = 0;
            OpacityOffsetTarget = OpacityOffsetStart = OpacityOffsetTotalFrames = OpacityOffsetRemainingFrames = 0;
            TweenScaleActive = TweenTurnActive = TweenPivotActive = 0;
            return;
        case 27:
            // Acts only when a filtered copy exists; ReleaseImages deletes it, restores the shared
            // image and cells and empties the filter list.
            if (FilterScreen == -1) return;
            ReleaseImages();
            // Cells cut again from the image; a damaged record cannot ask for more cells than
            // an image of the largest size holds.
            if (!DivisionHandles.empty() || CellWidth < 1 || CellHeight < 1) return;
            if (static_cast<int64_t>(DivisionsX) * DivisionsY > (1 << 20)) return;
            for (int32_t row = 0; row < DivisionsY; ++row) {
                for (int32_t column = 0; column < DivisionsX; ++column) {
                    DivisionHandles.push_back(kit::DerivationGraph(Clamp32(static_cast<int64_t>(column) * CellWidth),
                                                                   Clamp32(static_cast<int64_t>(row) * CellHeight),
                                                                   CellWidth, CellHeight, ImageHandle));
                }
            }
            return;
        case 28:
            Layer = a1;
            // A non-zero layer raises PictureLayersInUse; the order is marked dirty either way.
            if (a1 != 0) PictureLayersInUse = 1;
            PictureOrderDirty = 1;
            return;
        // Types 15 and 16 and any unknown type do nothing.
        default: return;
    }
}
