// Motion of a character: the glide of the drawn position toward the cell, the jump arc, the
// pattern animation, the per-frame effects and the screen position.
#include <algorithm>
#include <cstdlib>

#include "common/globals.h"
#include "common/saturate.h"
#include "gamedata/game_info.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// SettingByte indexes for the pattern count and for the switch to the plain pattern cycle.
constexpr int kPatternCountByte = 7;
constexpr int kPlainCycleByte = 34;
// Game.dat settings shorts 1 .. 7 hold the hero's and followers' speeds, 8 .. 14 everyone else's.
constexpr int kHeroSpeedShort = 1;
constexpr int kEventSpeedShort = 8;
constexpr int kSpeedCount = 7;

// The version from which a pixel move keeps the character busy for four frames.
constexpr int16_t kPixelGraceVersion = 331;

// Ticks of animation time before the pattern changes, by animation speed.
constexpr int32_t kAnimationThresholds[kSpeedCount] = {0, 6, 10, 16, 24, 60, 84};

// Stored speed indexes come from route codes, page bytes and saves unchecked; a value outside
// the tables reads the nearest entry (the field keeps its value, so saves round-trip).
int32_t SpeedIndex(int32_t index) { return std::clamp(index, 0, kSpeedCount - 1); }

// The animation threshold; with five patterns the table runs faster (entries 1 .. 4 halved,
// 5 times 2/3, 6 times 3/4).
int32_t AnimationThreshold(int32_t animSpeed) {
    // Worked values: speed 3 gives 16, or 8 with five patterns; with five patterns speed 5 gives
    // 40 and speed 6 gives 63; speed 0 gives 0 either way.
    const int32_t i = SpeedIndex(animSpeed);
    const int32_t t = kAnimationThresholds[i];
    if (CurrentGameInfo.SettingByte(kPatternCountByte) != 5) return t;
    if (i >= 1 && i <= 4) return t / 2;
    if (i == 5) return t * 2 / 3;
    if (i == 6) return t * 3 / 4;
    return t;
}

// Quarter pixels to pixels, rounding up.
int64_t QuarterToPixels(int64_t v) { return v >= 0 ? (v + 3) / 4 : v / 4; }

// The top limit of characters' screen y: 0, or with the zoomed drawing window (system value 139)
// the window's top row.
int64_t ScreenLowLimit() {
    // Without the zoomed window the limit is 0; with it, the value is never above 0.
    if (CurrentSystemState.MapBeyondEdges < 1) return 0;
    return std::min<int64_t>(0, int64_t{4} * TileSize * (int64_t{CurrentRun.RendererRows[1]} + 1));
}


}  // namespace

int32_t Game_Character::MoveSpeedPerTick() const {
    // The hero and followers read setting short 1 + index, and everyone else reads 8 + index: an
    // event at speed 3 reads short 11.
    const int base = isHero != 0 || isFollower != 0 ? kHeroSpeedShort : kEventSpeedShort;
    return CurrentGameInfo.SettingShort(base + SpeedIndex(moveSpeed));
}

bool Game_Character::IsMoving() {
    // The cell origin in fine units, TileSize * 2 per step of x. The character is moving while its
    // fine position, minus four times the sub offset, differs from this origin; the answer is also
    // stored in moving.
    const int64_t cellX = int64_t{x} * TileSize * 2;
    const int64_t cellY = int64_t{y} * TileSize * 2;
    const bool result = int64_t{fineX} - int64_t{4} * subX != cellX || int64_t{fineY} - int64_t{4} * subY != cellY;
    moving = result ? 1 : 0;
    return result;
}

void Game_Character::UpdateMotion() {
    // A jump moves the fine position by a weighted average that lands exactly when jumpLeft
    // reaches 0: going from 0 toward 100, as jumpLeft drops to 3, 2, 1 and 0, the position becomes
    // 25, 50, 75 and 100.
    if (jumpLeft > 0) {
        jumpLeft = std::max(0, jumpLeft - TicksPerFrame);
        const int64_t tX = int64_t{x} * TileSize * 2 + int64_t{4} * subX;
        const int64_t tY = int64_t{y} * TileSize * 2 + int64_t{4} * subY;
        fineX = Clamp32((int64_t{fineX} * jumpLeft + tX) / (int64_t{jumpLeft} + 1));
        fineY = Clamp32((int64_t{fineY} * jumpLeft + tY) / (int64_t{jumpLeft} + 1));
    } else if (IsMoving() || pixelMoved != 0) {
        UpdateMove();
    } else {
        UpdateIdle();
    }

    if (flashLeft > 0) --flashLeft;

    if (pulsePeriod > 0) {
        // Mode 0 cycles over twice the period, and mode 1 over the period itself.
        if (pulseMode == 0) pulsePhase = WrapIndex(int64_t{pulsePhase} + 1, int64_t{pulsePeriod} * 2);
        if (pulseMode == 1) pulsePhase = WrapIndex(int64_t{pulsePhase} + 1, pulsePeriod);
    }

    if (shakeSwings > 0) {
        // Each swing counts shakePhase down from 2 * period. The offset rises from 0 at 2p to the
        // amplitude at p, then falls back to 0: with period 4 and amplitude 8, phases 8, 6, 4 and
        // 2 give 0, 4, 8 and 4. The sign alternates with the parity of shakeSwings.
        const int64_t sign = (shakeSwings & 1) != 0 ? 1 : -1;
        const int64_t p = std::max(1, shakePeriod);
        const int64_t f = shakePhase;
        const auto displacement = [&](int64_t a) { return f >= p ? a - a * (f - p) / p : a * f / p; };
        shakeOffsetX = Clamp32(sign * displacement(shakeAmplitudeX));
        shakeOffsetY = Clamp32(sign * displacement(shakeAmplitudeY));
        --shakePhase;
        if (shakePhase <= 0) {
            // Counts of 100000 or more never run out: an even count gains 2 before losing 1, so
            // the count alternates between two values.
            if (shakeSwings >= 100000 && (shakeSwings & 1) == 0) shakeSwings += 2;
            --shakeSwings;
            shakePhase = Clamp32(2 * p);
        }
    }
    if (shakeSwings <= 0) shakeOffsetX = shakeOffsetY = 0;

    if (opacityOffsetLeft > 0) --opacityOffsetLeft;

    // A character that is not step-animating, has been idle longer than busyGrace plus one frame
    // and is not always animating returns to its stop pattern; otherwise the pattern advances.
    if (animCounter > AnimationThreshold(animSpeed)) {
        if (stepAnimation == 0 && int64_t{idleTicks} > int64_t{busyGrace} + TicksPerFrame && alwaysAnimate == 0) {
            pattern = stopPattern;
            animStep = 0;
        } else {
            const int patterns = CurrentGameInfo.SettingByte(kPatternCountByte);
            if (CurrentGameInfo.SettingByte(kPlainCycleByte) != 0) {
                if (patterns > 0) {
                    animStep = static_cast<int16_t>(WrapIndex(int64_t{animStep} + 1, patterns));
                    pattern = static_cast<int16_t>(WrapIndex(int64_t{animBase} + animStep, patterns));
                }
            } else if (patterns == 3) {
                // Three patterns cycle base, base + 1, base, base - 1. Five patterns run base, +1,
                // +2, +1, base, -1, -2, -1 over eight steps. Any other count leaves the pattern as
                // it is.
                animStep = static_cast<int16_t>(WrapIndex(int64_t{animStep} + 1, 4));
                pattern = static_cast<int16_t>(animStep < 2 ? animBase + animStep : animBase - animStep + 2);
            } else if (patterns == 5) {
                animStep = static_cast<int16_t>(WrapIndex(int64_t{animStep} + 1, 8));
                pattern = static_cast<int16_t>(animStep < 5 ? animBase - std::abs(2 - animStep) + 2
                                                            : std::abs(6 - animStep) - 2 + animBase);
            }
        }
        animCounter = 0.0;
    }

    // The route runs only once its wait is spent, and never here for the hero.
    if (routeWait > 0) {
        routeWait -= TicksPerFrame;
    } else if (isHero == 0 && forcedRoute != 0) {
        RunMoveRoute();
    }

    // Frame history: the X1/Y1 deltas hold last frame's values and X2/Y2 the frame before that;
    // the moving fact of variable operation+ reads them.
    movedTwoFramesAgo = wasMoving;
    wasMoving = moving;
    pixelDeltaX2 = pixelDeltaX1;
    pixelDeltaY2 = pixelDeltaY1;
    pixelDeltaX1 = pixelDeltaX;
    pixelDeltaY1 = pixelDeltaY;

    // From version 331, any pixel move resets busyGrace to 4, and it counts down by one per frame
    // after the move stops. It delays the return to the stop pattern.
    if (CurrentGameInfo.GameDataVersion() >= kPixelGraceVersion) {
        busyGrace = std::max(0, busyGrace - 1);
        if (pixelDeltaX != 0 || pixelDeltaY != 0) busyGrace = 4;
    }
}

void Game_Character::UpdateMove() {
    const int64_t tX = int64_t{x} * TileSize * 2 + int64_t{4} * subX;
    const int64_t tY = int64_t{y} * TileSize * 2 + int64_t{4} * subY;
    // e is this frame's step in fine units. An axis moves by the full e once the other axis is on
    // target, and otherwise by its diagonal percentage of e, at least 1. The order down, left,
    // right, up gives an axis the full step when the other arrives earlier in the same frame. min
    // and max keep either axis from passing its target.
    const int64_t e = int64_t{TicksPerFrame} * MoveSpeedPerTick();
    const auto part = [e](int64_t percent) { return std::max<int64_t>(1, e * percent / 100); };
    const int64_t ph = CurrentSystemState.EventDiagonalSpeedX;
    const int64_t pv = CurrentSystemState.EventDiagonalSpeedY;
    int64_t fx = fineX;
    int64_t fy = fineY;
    if (fy < tY) fy = std::min(tY, fy + (fx == tX ? e : part(pv)));
    if (tX < fx) fx = std::max(tX, fx - (fy == tY ? e : part(ph)));
    if (fx < tX) fx = std::min(tX, fx + (fy == tY ? e : part(ph)));
    if (tY < fy) fy = std::max(tY, fy - (fx == tX ? e : part(pv)));
    fineX = Clamp32(fx);
    fineY = Clamp32(fy);

    // slideOnce clears once the character stands to the right of its cell while level with it.
    if (int64_t{x} * TileSize * 2 < fx - int64_t{4} * subX && int64_t{y} * TileSize * 2 == fy - int64_t{4} * subY) {
        slideOnce = 0;
    }
    if (fx == tX && fy == tY) idleTicks = Clamp32(int64_t{idleTicks} + TicksPerFrame);
    if (walkAnimation != 0) {
        animCounter += TicksPerFrame;
    } else if (stepAnimation != 0) {
        animCounter += 0.75 * TicksPerFrame;
    }
}

void Game_Character::UpdateIdle() {
    // A pattern other than the stop pattern keeps the counter running, so the idle rule in
    // UpdateMotion can restore the stop pattern; idleTicks grows on every idle frame.
    if (alwaysAnimate == 1 && walkAnimation != 0) {
        animCounter += TicksPerFrame;
    } else if (stepAnimation != 0) {
        animCounter += 0.75 * TicksPerFrame;
    } else if (pattern != stopPattern) {
        animCounter += TicksPerFrame;
    }
    idleTicks = Clamp32(int64_t{idleTicks} + TicksPerFrame);
}

int32_t Game_Character::GetScreenX(bool wrapFix) const {
    int64_t px = QuarterToPixels(int64_t{fineX} - CurrentMap.ScrollX) + TileSize / 2;
    const int64_t mapWidth = int64_t{CurrentMap.Width} * TileSize;
    if (CurrentMap.LoopsHorizontally != 0 && mapWidth > 0) {
        const int64_t screenWidth = ScreenWidth / std::max(1, ScreenScale);
        // On looping maps, a negative x gains whole map widths when wrapFix is set. An x beyond
        // half the unseen width past the screen loses one map width: a map of 640 and a screen of
        // 320 put the limit at 480, so 500 becomes -140.
        if (wrapFix && px < 0) px += ((-px + mapWidth - 1) / mapWidth) * mapWidth;
        if (px > std::max<int64_t>(0, (mapWidth - screenWidth) / 2) + screenWidth) px -= mapWidth;
    }
    return Clamp32(px + shakeOffsetX);
}

int32_t Game_Character::GetScreenY(bool wrapFix) const {
    // The jump arc is 0 when jumpLeft is 0 or 2 * jumpHalf, and most negative midway: jumpHalf 10
    // with TileSize 16 gives divisor 10 and a peak of -30 pixels.
    const int64_t s = std::abs(int64_t{jumpLeft} - jumpHalf);
    const int64_t divisor = std::max(1, 160 / std::max(1, TileSize));
    const int64_t arc = (s * s - int64_t{jumpHalf} * jumpHalf) * 3 / divisor;
    int64_t py = arc + QuarterToPixels(int64_t{fineY} - CurrentMap.ScrollY) - altitude + TileSize;
    const int64_t low = ScreenLowLimit();
    const int64_t mapHeight = int64_t{CurrentMap.Height} * TileSize;
    if (CurrentMap.LoopsVertically != 0 && mapHeight > 0) {
        if (wrapFix && py < low) py += ((low - py + mapHeight - 1) / mapHeight) * mapHeight;
        if (py > mapHeight) py -= mapHeight;
        if (py <= low) py += mapHeight;
    }
    return Clamp32(py + shakeOffsetY);
}

// The drawing-order y: the same fine position without the jump arc or altitude, wrapped like
// GetScreenY with one more step against the scroll.
int32_t Game_Character::GetSortY() const {
    int64_t sy = QuarterToPixels(int64_t{fineY} - CurrentMap.ScrollY) + TileSize;
    const int64_t low = ScreenLowLimit();
    const int64_t mapHeight = int64_t{CurrentMap.Height} * TileSize;
    if (CurrentMap.LoopsVertically != 0 && mapHeight > 0) {
        if (sy < low) sy += ((low - sy + mapHeight - 1) / mapHeight) * mapHeight;
        if (sy > mapHeight - CurrentMap.ScrollY / 4) sy -= mapHeight;
        if (sy <= low) sy += mapHeight;
        if (sy > mapHeight) sy -= mapHeight;
    }
    return Clamp32(sy + shakeOffsetY);
}
