// The hero: input steps, trigger checks, the view that follows it, the followers and the hero's
// section of the save body.
#include "map/game_player.h"

#include <algorithm>
#include <cstdlib>

#include "common/globals.h"
#include "common/saturate.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/map_interpreters.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "common/construction_order.h"

namespace {

// Game.dat settings byte 2: the movement directions (8 or 4; other values take no input).
constexpr int kMoveDirectionsByte = 2;
// From this version a step whose way is plainly free skips the bump test.
constexpr int16_t kFreeStepSkipsBumpVersion = 326;
// The body version from which the hero's section holds the pixel pairs.
constexpr int16_t kPixelPairsVersion = 138;
// The shadow number that means none.
constexpr uint8_t kNoShadow = 255;

// Maps a keypad direction to its column step: 3, 6 and 9 give +1, 1, 4 and 7 give -1, and any
// other value gives 0. StepY does the same for rows, so d = 9 gives (+1, -1) and d = 5 or 0 gives
// no step.
int32_t StepX(int32_t d) { return (d == 3 || d == 6 || d == 9) ? 1 : (d == 1 || d == 4 || d == 7) ? -1 : 0; }
int32_t StepY(int32_t d) { return (d == 1 || d == 2 || d == 3) ? 1 : (d == 7 || d == 8 || d == 9) ? -1 : 0; }


// The hero counts an event as running whenever the main interpreter is not idle. Input, confirm
// checks and every touch check stop then.
bool EventRuns() { return !MainInterpreterIdle(); }

// The screen's size in unscaled pixels. The scale is taken as at least 1, so a zero or negative
// scale cannot divide by zero.
int64_t ScreenWidthPixels() { return ScreenWidth / std::max(1, ScreenScale); }
int64_t ScreenHeightPixels() { return ScreenHeight / std::max(1, ScreenScale); }

// The map's size in quarter pixels.
int64_t MapFineWidth() { return int64_t{CurrentMap.Width} * TileSize * 4; }
int64_t MapFineHeight() { return int64_t{CurrentMap.Height} * TileSize * 4; }

// Bit k of the mask selects trigger k, so 1 << 0 is the confirm key, 1 << 3 hero touch and 1 << 4
// event touch. A trigger outside 0 .. 4 never matches, which also keeps the shift in range.
bool InMask(uint32_t mask, int32_t trigger) { return trigger >= 0 && trigger <= 4 && (mask & (1u << trigger)) != 0; }

// Vertical match of an event row ey around the row ry0 of the hero's check: from ry0 - reach -
// h down to ry0 + reach, one row more for a raised event and `extraBelow` more below.
bool RowsMatch(int64_t ey, int64_t row, int32_t reach, int32_t h, bool eventRaised, int32_t extraBelow) {
    // Example: row 10, reach 1, hero raised (h 1), event raised, extraBelow 0 gives low 8 and high
    // 12. All bounds are 64-bit, so large reaches cannot overflow.
    const int64_t low = row - reach - h;
    const int64_t high = row + reach + (eventRaised ? 1 : 0) + extraBelow;
    return ey >= low && ey <= high;
}

// -1 takes the hero's shadow number and anything below -1 gives 255, the no-shadow value. Other
// values are stored as they are.
uint8_t ShadowSetting(int32_t s) {
    if (s == -1) return static_cast<uint8_t>(CurrentSystemState.HeroShadowNumber);
    if (s < -1) return kNoShadow;
    return static_cast<uint8_t>(s);
}

// An element of a newest-first list at a 64-bit index; beyond the end (or negative) reads 0.
int32_t ElementOr0(const std::vector<int32_t>& list, int64_t index) {
    // The index is 64-bit because callers multiply the follower number by the party spacing. A
    // product past the list's end then reads 0 instead of failing.
    if (index < 0 || index >= static_cast<int64_t>(list.size())) return 0;
    return list[static_cast<size_t>(index)];
}

// The extra reach of an event's touch triggers (half tiles): extra bytes 1 and 2 of the page in
// force, counted only when the page has at least three.
int32_t ReachX(const Game_Event& e) {
    const EventPage* p = e.PageInForce();
    // Only pages with three or more extra bytes count. A shorter list, or no page in force, means
    // zero extra reach.
    return p != nullptr && p->pageExtras.size() >= 3 ? p->pageExtras[1] : 0;
}
int32_t ReachY(const Game_Event& e) {
    const EventPage* p = e.PageInForce();
    return p != nullptr && p->pageExtras.size() >= 3 ? p->pageExtras[2] : 0;
}

// Computed in 64 bits, so a read position past the end gives a negative value and every count
// check below fails.
int64_t BytesLeft() { return static_cast<int64_t>(SaveBuffer::size) - SaveBuffer::position; }

}  // namespace

// Input is refused while an event runs or a window is shown. During a transition it is allowed
// only for option 0 with no transfer transition pending.
bool HeroInputAllowed() {
    if (EventRuns() || CurrentRun.WindowShown != 0) return false;
    return CurrentRun.TransitionRunning == 0 ||
           (CurrentRun.TransitionOption == 0 && CurrentRun.TransferTransitionFlag == 0);
}

// The system state is not read here: the global hero is built before it. The follow phase takes
// the hero's shadow number (system value 36) at its first frame.
Game_Player::Game_Player() {
    // The followers pass through everything, are flagged as followers and take ids -3 downward:
    // the first is -3, the fifth -7.
    ApplyGameSettings();
    isHero = 1;
    diagonalSlide = 1;
    extraSettings.assign(1, 0);
    loadedShadow = -1;
    route.commands.clear();
    for (int k = 0; k < kFollowerCount; ++k) {
        Game_Character& f = Followers[static_cast<size_t>(k)];
        f.passThrough = 1;
        f.isFollower = 1;
        f.id = -3 - k;
    }
}

// ---- Steps ----

bool Game_Player::CanStep(int32_t fromX, int32_t fromY, int32_t d) const {
    // The target is computed in 64 bits. On a map with a positive size it is wrapped into range,
    // otherwise it is clamped to 32 bits for the position test.
    const int64_t tx = int64_t{fromX} + int64_t{StepX(d)} * stepUnit;
    const int64_t ty = int64_t{fromY} + int64_t{StepY(d)} * stepUnit;
    const int64_t w = int64_t{CurrentMap.Width} * 2;
    const int64_t h = int64_t{CurrentMap.Height} * 2;
    const int32_t mx = w > 0 ? WrapIndex(tx, w) : Clamp32(tx);
    const int32_t my = h > 0 ? WrapIndex(ty, h) : Clamp32(ty);
    // Taken modulo the map, the target of a step past a non-wrapping edge would look valid: the
    // edge test of CanMove still refuses it.
    if (!CurrentMap.IsValidPosition(mx, my, false)) return false;
    return CanMove(fromX, fromY, d);
}

bool Game_Player::HeroStep(int32_t d, bool turnFirst) {
    // Before game data version 326 every input step runs the bump test. From 326 on, it runs only
    // when CanStep refuses the step. The step is attempted either way, and its result is returned.
    if (CurrentGameInfo.GameDataVersion() < kFreeStepSkipsBumpVersion || !CanStep(x, y, d)) {
        CheckTouchOnBump(Clamp32(int64_t{x} + int64_t{StepX(d)} * stepUnit),
                         Clamp32(int64_t{y} + int64_t{StepY(d)} * stepUnit), 0);
    }
    return StepInDirection(d, turnFirst);
}

void Game_Player::RecordStep(int32_t d) {
    // In lockstep only the latest direction is kept. Otherwise directions go in newest-first, so
    // stepHistory[0] is this frame's step. stepRecorded tells UpdateFollowers to move the
    // followers.
    if (lockstep != 0) {
        lockstepDirection = d;
    } else {
        stepHistory.insert(stepHistory.begin(), d);
    }
    stepRecorded = 1;
}

void Game_Player::RecordPixelMove(int32_t dx, int32_t dy) {
    pixelPairRecorded = 0;
    // A zero move records nothing and leaves the flag cleared. Any other move is inserted at the
    // front of both lists together, so they stay the same length.
    if (dx == 0 && dy == 0) return;
    pixelPairsX.insert(pixelPairsX.begin(), dx);
    pixelPairsY.insert(pixelPairsY.begin(), dy);
    pixelPairRecorded = 1;
}

// ---- Frame ----

bool Game_Player::UpdateFrame(bool inputPhase, bool followPhase) {
    LogFrameCall(inputPhase && followPhase ? "Game_Player::UpdateFrame(input,follow)"
                 : inputPhase              ? "Game_Player::UpdateFrame(input)"
                                           : "Game_Player::UpdateFrame(follow)");
    // These are captured before the input phase. The follow phase uses them to tell whether the
    // hero was gliding or changed cell during this frame, which decides the hero-touch test.
    const bool movingAtEntry = IsMoving();
    const int32_t entryX = x;
    const int32_t entryY = y;
    if (inputPhase) InputPhase();
    if (followPhase) FollowPhase(movingAtEntry, entryX, entryY);
    // The confirm check runs after both phases. A follow-only call never reports a start.
    return inputPhase ? ConfirmCheck() : false;
}

void Game_Player::InputPhase() {
    // No new step while the hero still glides, while a forced route runs or while input is not
    // allowed.
    if (IsMoving() || forcedRoute != 0 || !HeroInputAllowed()) return;
    const bool turnFirst = directionFix == 0;
    const InputState& in = CurrentInput;
    const auto enabled = [&](int32_t d) {
        switch (d) {
            case 2: return in.DownUsable != 0;
            case 4: return in.LeftUsable != 0;
            case 6: return in.RightUsable != 0;
            case 8: return in.UpUsable != 0;
            default: return false;
        }
    };
    // Four-direction games read Dir4 and eight-direction games Dir8. Any other setting value takes
    // no step input.
    const int directions = CurrentGameInfo.SettingByte(kMoveDirectionsByte);
    if (directions == 4) {
        const int32_t d = in.Dir4;
        if ((d == 2 || d == 4 || d == 6 || d == 8) && enabled(d)) HeroStep(d, turnFirst);
        return;
    }
    if (directions != 8) return;
    const int32_t d = in.Dir8;
    if (d == 2 || d == 4 || d == 6 || d == 8) {
        if (enabled(d)) HeroStep(d, turnFirst);
        return;
    }
    if (d != 1 && d != 3 && d != 7 && d != 9) return;
    // A diagonal is split into its keys. For d = 3, v is 2 and u is 6. With both keys usable the
    // diagonal is stepped, with its bump test inline and its result ignored; otherwise the one
    // usable axis is stepped.
    const int32_t v = StepY(d) > 0 ? 2 : 8;
    const int32_t u = StepX(d) > 0 ? 6 : 4;
    if (enabled(v) && enabled(u)) {
        if (CurrentGameInfo.GameDataVersion() < kFreeStepSkipsBumpVersion || !CanStep(x, y, d)) {
            CheckTouchOnBump(Clamp32(int64_t{x} + int64_t{StepX(d)} * stepUnit),
                             Clamp32(int64_t{y} + int64_t{StepY(d)} * stepUnit), 0);
        }
        StepInDirection(d, turnFirst);
    } else if (enabled(v)) {
        HeroStep(v, turnFirst);
    } else if (enabled(u)) {
        HeroStep(u, turnFirst);
    }
}

bool Game_Player::ConfirmCheck() {
    if (IsMoving() || forcedRoute != 0 || !HeroInputAllowed()) return false;
    if (CurrentInput.ConfirmUsable == 0 || CurrentInput.ConfirmPressed == 0) return false;
    // Confirm-trigger events on the hero's own cells are started first. Only the result of the
    // facing-cell check is returned.
    CheckTouchHere(1u << 0);
    return CheckTouchInFront(1u << 0);
}

void Game_Player::FollowPhase(bool movingAtEntry, int32_t entryX, int32_t entryY) {
    if (CurrentSystemState.HeroShadowNumber != loadedShadow) {
        if (extraSettings.empty()) extraSettings.resize(1);
        extraSettings[0] = static_cast<uint8_t>(CurrentSystemState.HeroShadowNumber);
    }
    // The glide start is taken so the view follows exactly this frame's change in fine position.
    const int32_t startFineX = fineX;
    const int32_t startFineY = fineY;
    // The flag stays set until a touch-here check runs and clears it, so a cell change is still
    // remembered after a glide.
    if (x != entryX || y != entryY) positionChanged = 1;
    // The order matters here. Motion produces this frame's pixel delta, the followers read the
    // recorded pair, then the view follows. The wrap comes last so its shift is added to a scroll
    // that has already moved.
    UpdateMotion();
    RecordPixelMove(pixelDeltaX, pixelDeltaY);
    UpdateFollowers();
    FollowView(int64_t{fineX} - startFineX, int64_t{fineY} - startFineY);
    WrapHero();

    // The hero's own route (movement type 1) runs after more idle ticks than its frequency allows.
    // It is held back while an event runs unless moving during events is on. A forced route also
    // advances.
    if ((CurrentSystemState.MoveDuringEvents != 0 || !EventRuns()) && idleTicks > AutonomousMoveTicks(frequency) &&
        movementType == 1) {
        RunMoveRoute();
    }
    if (forcedRoute != 0) RunMoveRoute();

    if (pixelTotalX != 0 || pixelTotalY != 0) {
        // Pixel movement bumps the cell it pushes into. Moving right targets x + 1. Moving left
        // targets x - 1 only when subX is below 1, since a hero half a cell to the right still
        // overlaps x. A combined direction such as right and down becomes 3.
        const int32_t bx = pixelTotalX > 0 ? x + 1 : pixelTotalX < 0 ? x - (subX < 1 ? 1 : 0) : x;
        const int32_t by = pixelTotalY > 0 ? y + 1 : pixelTotalY < 0 ? y - (subY < 1 ? 1 : 0) : y;
        const int32_t h = pixelTotalX > 0 ? 6 : pixelTotalX < 0 ? 4 : 0;
        const int32_t v = pixelTotalY > 0 ? 2 : pixelTotalY < 0 ? 8 : 0;
        int32_t d = h != 0 ? h : v;
        if (h != 0 && v != 0) d = (v == 2 ? (h == 6 ? 3 : 1) : (h == 6 ? 9 : 7));
        CheckTouchOnBump(bx, by, d);
        FaceByVector(pixelTotalX, pixelTotalY);
    }

    if (!IsMoving() || pixelCrossed != 0) {
        // Event-touch events are tested whenever the hero stands still or crossed a pixel
        // boundary. Hero-touch events are tested only when the hero moved or changed cell, so
        // standing still does not restart them.
        uint32_t mask = 1u << 4;
        if (movingAtEntry || positionChanged != 0 || pixelCrossed != 0) mask |= 1u << 3;
        CheckTouchHere(mask);
        positionChanged = 0;
    }
    // The per-frame pixel accumulators are cleared so the next frame starts from zero.
    pixelMoved = pixelCrossed = 0;
    pixelTotalX = pixelTotalY = 0;
    pixelDeltaX = pixelDeltaY = 0;
}

void Game_Player::FollowView(int64_t changeX, int64_t changeY) {
    if (CurrentSystemState.ScreenScrollLocked != 0) return;
    Game_Map& map = CurrentMap;
    // These are the hero's offsets from the view in quarter pixels. On a wrapping axis a negative
    // offset is raised by whole map sizes: with mw 1000, -250 becomes 750.
    int64_t d = int64_t{fineX} - map.ScrollX;
    int64_t e = int64_t{fineY} - map.ScrollY;
    const int64_t mw = MapFineWidth();
    const int64_t mh = MapFineHeight();
    if (map.LoopsHorizontally != 0 && mw > 0 && d < 0) d += ((-d + mw - 1) / mw) * mw;
    if (map.LoopsVertically != 0 && mh > 0 && e < 0) e += ((-e + mh - 1) / mh) * mh;
    // lx is the offset that centres the hero, with its offsets applied. For a 320-pixel screen,
    // tile size 16 and offset 0, lx = 608 quarter pixels (152 pixels). The view moves only in the
    // hero's direction of movement and only past that point.
    const int64_t lx = 2 * (ScreenWidthPixels() + 2 * int64_t{CurrentSystemState.HeroCenterOffsetX} - TileSize);
    const int64_t ly = 2 * (ScreenHeightPixels() + 2 * int64_t{CurrentSystemState.HeroCenterOffsetY} - TileSize);
    if (changeY > 0 && e > ly) map.ScrollDown(Clamp32(changeY));
    if (changeX < 0 && d < lx) {
        map.ScrollLeft(Clamp32(-changeX));
    } else if (changeX > 0 && d > lx) {
        map.ScrollRight(Clamp32(changeX));
    }
    if (changeY < 0 && e < ly) map.ScrollUp(Clamp32(-changeY));
}

// A coordinate that left the map on a wrapping axis comes back by whole map sizes once the
// glide has reached the cell; the view moves with it so that the picture does not jump.
void Game_Player::WrapHero() {
    Game_Map& map = CurrentMap;
    const bool locked = CurrentSystemState.ScreenScrollLocked != 0;
    const int64_t w = int64_t{map.Width} * 2;
    const int64_t h = int64_t{map.Height} * 2;
    // The wrap happens only when the fine position sits exactly on the cell, i.e. the glide is
    // done. With Width 20 (w 40), x = 40 becomes 0 and fineX shifts by -40 * TileSize * 2.
    if (map.LoopsHorizontally != 0 && w > 0 && (x < 0 || x >= w) &&
        int64_t{fineX} == int64_t{x} * TileSize * 2 + int64_t{4} * subX) {
        const int64_t wrapped = WrapIndex(x, w);
        const int64_t shift = (wrapped - x) * TileSize * 2;
        x = static_cast<int32_t>(wrapped);
        fineX = Clamp32(int64_t{fineX} + shift);
        if (!locked) map.ScrollX = Clamp32(int64_t{map.ScrollX} + shift);
    }
    if (map.LoopsVertically != 0 && h > 0 && (y < 0 || y >= h) &&
        int64_t{fineY} == int64_t{y} * TileSize * 2 + int64_t{4} * subY) {
        const int64_t wrapped = WrapIndex(y, h);
        const int64_t shift = (wrapped - y) * TileSize * 2;
        y = static_cast<int32_t>(wrapped);
        fineY = Clamp32(int64_t{fineY} + shift);
        if (!locked) map.ScrollY = Clamp32(int64_t{map.ScrollY} + shift);
    }
}

// ---- Trigger checks ----

bool Game_Player::CheckTouchHere(uint32_t mask) {
    // Every matching event is asked to start, not just the first. Events still in a jump are
    // skipped. The column window widens by one for event-touch triggers.
    if (EventRuns()) return false;
    const int32_t h = raisedHalf != 0 ? 1 : 0;
    bool any = false;
    for (Game_Event& e : CurrentMap.Events) {
        const int32_t rx = ReachX(e);
        const int32_t ry = ReachY(e);
        if (!InMask(mask, e.trigger) || e.jumpLeft >= 1) continue;
        if (!RowsMatch(e.y, y, ry, h, e.raisedHalf != 0, 0)) continue;
        const int32_t extra = e.trigger == 4 ? 1 : 0;
        if (int64_t{e.x} < int64_t{x} - rx - extra || int64_t{e.x} > int64_t{x} + rx + extra) continue;
        e.RequestStart();
        any = true;
    }
    return any;
}

bool Game_Player::TouchFacingCell(int64_t tx, int64_t ty, bool beyondCounter, uint32_t mask) {
    const int32_t d = direction;
    // Beyond a counter the raised-half row and the half-cell widenings are dropped. Only the first
    // solid (non-enterable) match starts, and the search stops there.
    const int32_t h = !beyondCounter && raisedHalf != 0 && d >= 4 && d <= 6 ? 1 : 0;
    const bool side = !beyondCounter && (d == 4 || d == 6) && subY > 0;
    const bool vertical = !beyondCounter && (d == 2 || d == 8) && subX > 0;
    for (Game_Event& e : CurrentMap.Events) {
        if (!InMask(mask, e.trigger) || e.jumpLeft >= 1) continue;
        const int32_t rx = ReachX(e);
        const int32_t ry = ReachY(e);
        if (!RowsMatch(e.y, ty, ry, h, e.raisedHalf != 0, side ? 1 : 0)) continue;
        if (int64_t{e.x} < tx - rx - 1 || int64_t{e.x} > tx + rx + 1 + (vertical ? 1 : 0)) continue;
        if (e.IsEnterable()) continue;
        e.RequestStart();
        return true;
    }
    return false;
}

bool Game_Player::CheckTouchInFront(uint32_t mask) {
    if (EventRuns()) return false;
    const int32_t d = direction;
    // A raised hero facing upward reaches two half tiles up. A hero half a cell to the right or
    // down, facing left or up, has the target moved one half tile back toward it.
    const int64_t upStep = raisedHalf != 0 ? 2 : stepUnit;
    int64_t tx = int64_t{x} + int64_t{StepX(d)} * stepUnit;
    int64_t ty = int64_t{y} + (StepY(d) < 0 ? -upStep : int64_t{StepY(d)} * stepUnit);
    if ((d == 1 || d == 4 || d == 7) && subX > 0) tx += 1;
    if ((d == 7 || d == 8 || d == 9) && subY > 0) ty += 1;
    const int64_t w = int64_t{CurrentMap.Width} * 2;
    const int64_t hh = int64_t{CurrentMap.Height} * 2;
    if (CurrentMap.LoopsHorizontally != 0 && w > 0) tx = WrapIndex(tx, w);
    if (CurrentMap.LoopsVertically != 0 && hh > 0) ty = WrapIndex(ty, hh);
    if (TouchFacingCell(tx, ty, false, mask)) return true;
    // If nothing is touched and the facing cell is a counter, the check repeats one tile further
    // on, across the counter.
    if (!CurrentMap.IsCounterAt(Clamp32(tx), Clamp32(ty))) return false;
    tx += int64_t{StepX(d)} * 2;
    ty += int64_t{StepY(d)} * 2;
    if (CurrentMap.LoopsHorizontally != 0 && w > 0) tx = WrapIndex(tx, w);
    if (CurrentMap.LoopsVertically != 0 && hh > 0) ty = WrapIndex(ty, hh);
    return TouchFacingCell(tx, ty, true, mask);
}

bool Game_Player::CheckTouchOnBump(int32_t tx, int32_t ty, int32_t d) {
    if (EventRuns()) return false;
    const int32_t h = raisedHalf != 0 ? 1 : 0;
    const bool side = (d == 4 || d == 6) && subY > 0;
    const bool vertical = (d == 2 || d == 8) && subX > 0;
    bool any = false;
    for (Game_Event& e : CurrentMap.Events) {
        // Only hero-touch and event-touch triggers react to a bump. Every solid match is asked to
        // start, and the window widens when the hero is half a cell off the bump's axis.
        if ((e.trigger != 3 && e.trigger != 4) || e.jumpLeft >= 1) continue;
        const int32_t rx = ReachX(e);
        const int32_t ry = ReachY(e);
        if (!RowsMatch(e.y, ty, ry, h, e.raisedHalf != 0, side ? 1 : 0)) continue;
        if (int64_t{e.x} < int64_t{tx} - rx - 1 || int64_t{e.x} > int64_t{tx} + rx + 1 + (vertical ? 1 : 0)) continue;
        if (e.IsEnterable()) continue;
        e.RequestStart();
        any = true;
    }
    return any;
}

// ---- Followers ----

void Game_Player::UpdateFollowers() {
    const SystemState& sys = CurrentSystemState;
    const bool enabled = sys.FollowersEnabled != 0;
    const int64_t spacing = sys.PartySeparation;
    // Follower k replays the step at index k * spacing, with spacing below 1 taken as 1. With
    // spacing 2, follower 3 reads entry 6. Pixel pairs use index k * 3 * spacing.
    for (int k = 1; k <= kFollowerCount; ++k) {
        Game_Character& f = Followers[static_cast<size_t>(k - 1)];
        if (enabled) f.moveSpeed = moveSpeed;
        const size_t shadowIndex = static_cast<size_t>(k - 1);
        // The follower's shadow comes from its ally entry. A missing entry reads -1, which means
        // the hero's shadow.
        const int32_t s = shadowIndex < sys.AllyShadowNumbers.size() ? sys.AllyShadowNumbers[shadowIndex] : -1;
        if (f.extraSettings.empty()) f.extraSettings.resize(1);
        f.extraSettings[0] = ShadowSetting(s);
        if (enabled && stepRecorded != 0) {
            const int32_t d = lockstep != 0 ? lockstepDirection : ElementOr0(stepHistory, k * std::max<int64_t>(1, spacing));
            f.StepInDirection(d, true);
        }
        if (enabled && pixelPairRecorded != 0) {
            int32_t dx = 0;
            int32_t dy = 0;
            const size_t pairs = std::min(pixelPairsX.size(), pixelPairsY.size());
            if (lockstep != 0) {
                // In lockstep every follower copies the newest pixel pair, but only once at least
                // two pairs are stored.
                if (pairs >= 2) {
                    dx = pixelPairsX[0];
                    dy = pixelPairsY[0];
                }
            } else {
                const int64_t i = k * (spacing < 1 ? 1 : 3 * spacing);
                if (i >= 0 && i < static_cast<int64_t>(pairs)) {
                    dx = pixelPairsX[static_cast<size_t>(i)];
                    dy = pixelPairsY[static_cast<size_t>(i)];
                }
            }
            f.MoveByPixels(dx, dy);
            f.FaceByVector(dx, dy);
        }
        f.UpdateMotion();
        const int64_t w = int64_t{CurrentMap.Width} * 2;
        const int64_t h = int64_t{CurrentMap.Height} * 2;
        // Followers wrap like the hero, but the view does not shift. The fine position is rebuilt
        // from the wrapped cell.
        if (CurrentMap.LoopsHorizontally != 0 && w > 0 && (f.x < 0 || f.x >= w) &&
            int64_t{f.fineX} == int64_t{f.x} * TileSize * 2 + int64_t{4} * f.subX) {
            f.x = WrapIndex(f.x, w);
            f.fineX = Clamp32(int64_t{f.x} * TileSize * 2 + int64_t{4} * f.subX);
        }
        if (CurrentMap.LoopsVertically != 0 && h > 0 && (f.y < 0 || f.y >= h) &&
            int64_t{f.fineY} == int64_t{f.y} * TileSize * 2 + int64_t{4} * f.subY) {
            f.y = WrapIndex(f.y, h);
            f.fineY = Clamp32(int64_t{f.y} * TileSize * 2 + int64_t{4} * f.subY);
        }
    }
    // RecordStep inserted one entry at the front, so dropping one at the back keeps the history's
    // length fixed. Pixel pairs are trimmed only beyond 18 * spacing entries, one per frame.
    if (stepRecorded != 0 && lockstep == 0 && !stepHistory.empty()) stepHistory.pop_back();
    if (pixelPairRecorded != 0 && lockstep == 0) {
        const int64_t keep = 18 * spacing;
        if (static_cast<int64_t>(pixelPairsX.size()) > keep && !pixelPairsX.empty()) pixelPairsX.pop_back();
        if (static_cast<int64_t>(pixelPairsY.size()) > keep && !pixelPairsY.empty()) pixelPairsY.pop_back();
    }
    stepRecorded = 0;
    pixelPairRecorded = 0;
}

void Game_Player::GatherParty() {
    LogFrameCall("Game_Player::GatherParty");
    for (Game_Character& f : Followers) {
        // Each follower takes the hero's exact cell, fine position and sub-cell offsets.
        f.x = x;
        f.y = y;
        f.fineX = fineX;
        f.fineY = fineY;
        f.subX = subX;
        f.subY = subY;
    }
    // The history is reset to kGatheredHistory zero entries, so followers replay zeros until the
    // hero's new steps reach their indices.
    stepHistory.assign(kGatheredHistory, 0);
    pixelPairsX.clear();
    pixelPairsY.clear();
}

void CenterMapOn(int32_t x, int32_t y) {
    Game_Map& map = CurrentMap;
    const int64_t w = ScreenWidthPixels();
    const int64_t h = ScreenHeightPixels();
    // This is the hero's centre in quarter pixels, 2(x + 1) * TileSize, less half a screen and the
    // offsets. For x = 10, tile size 16 and a 320-pixel screen it gives 352 - 640 = -288, clamped
    // to 0 on a non-wrapping axis.
    int64_t sx = (2 * int64_t{x} + 2) * TileSize - 2 * w - 4 * int64_t{CurrentSystemState.HeroCenterOffsetX};
    int64_t sy = (2 * int64_t{y} + 2) * TileSize - 2 * h - 4 * int64_t{CurrentSystemState.HeroCenterOffsetY};
    if (map.LoopsHorizontally == 0) sx = std::max<int64_t>(0, std::min(sx, 4 * (int64_t{map.Width} * TileSize - w)));
    if (map.LoopsVertically == 0) sy = std::max<int64_t>(0, std::min(sy, 4 * (int64_t{map.Height} * TileSize - h)));
    map.ScrollX = Clamp32(sx);
    map.ScrollY = Clamp32(sy);
}

// ---- Save section ----

void Game_Player::WriteSave() const {
    // A seam installed by a test replaces the section in both directions.
    if (SaveSeam.write) {
        SaveSeam.Write(*this);
    } else {
        WriteHeroSection();
    }
}

bool Game_Player::ReadSave() { return SaveSeam.read ? SaveSeam.Read(*this) : ReadHeroSection(); }

// Layout: the hero's character record, the follower count and followers, lockstep, the step flag,
// the step count and steps, then the pair count and interleaved x, y pairs. Counts are capped at
// INT32_MAX, and only as many pairs as the shorter list holds are written.
void Game_Player::WriteHeroSection() const {
    Game_Character::WriteSave();
    SaveBuffer::WriteI32(kFollowerCount);
    for (const Game_Character& f : Followers) f.WriteSave();
    SaveBuffer::WriteU8(lockstep);
    SaveBuffer::WriteU8(stepRecorded);
    SaveBuffer::WriteI32(static_cast<int32_t>(std::min<size_t>(stepHistory.size(), INT32_MAX)));
    for (const int32_t d : stepHistory) SaveBuffer::WriteI32(d);
    const size_t pairs = std::min(pixelPairsX.size(), pixelPairsY.size());
    SaveBuffer::WriteI32(static_cast<int32_t>(std::min<size_t>(pairs, INT32_MAX)));
    for (size_t i = 0; i < pairs; ++i) {
        SaveBuffer::WriteI32(pixelPairsX[i]);
        SaveBuffer::WriteI32(pixelPairsY[i]);
    }
}

// The section is outside input: the scene holds five follower sprites and the ids -3 .. -7
// assume five, so another follower count is damage; every count is checked against the bytes
// left before anything is sized from it.
bool Game_Player::ReadHeroSection() {
    using SB = SaveBuffer;
    if (!Game_Character::ReadSave()) return false;
    int32_t count = 0;
    if (!SB::ReadI32(count)) return false;
    if (count != kFollowerCount) {
        SaveReadError = 1;
        return false;
    }
    for (Game_Character& f : Followers) {
        if (!f.ReadSave()) return false;
    }
    uint8_t lock = 0;
    uint8_t recorded = 0;
    if (!SB::ReadU8(lock) || !SB::ReadU8(recorded)) return false;
    lockstep = lock;
    stepRecorded = recorded;
    int32_t n = 0;
    if (!SB::ReadI32(n)) return false;
    // Each step takes 4 bytes, so a count above a quarter of the bytes left cannot be real. It is
    // refused before any vector is sized.
    if (n < 0 || n > BytesLeft() / 4) {
        SaveReadError = 1;
        return false;
    }
    // The steps are read into a temporary list, so stepHistory is replaced only once every entry
    // has been read.
    std::vector<int32_t> history(static_cast<size_t>(n));
    for (int32_t& d : history) {
        if (!SB::ReadI32(d)) return false;
    }
    stepHistory = std::move(history);
    pixelPairsX.clear();
    pixelPairsY.clear();
    // Bodies older than version 138 hold no pixel pairs, so both lists stay empty.
    if (SaveBodyVersion < kPixelPairsVersion) return true;
    int32_t m = 0;
    if (!SB::ReadI32(m)) return false;
    // Each pair takes 8 bytes, so the pair count is checked against an eighth of the bytes left.
    if (m < 0 || m > BytesLeft() / 8) {
        SaveReadError = 1;
        return false;
    }
    std::vector<int32_t> xs(static_cast<size_t>(m));
    std::vector<int32_t> ys(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        if (!SB::ReadI32(xs[static_cast<size_t>(i)]) || !SB::ReadI32(ys[static_cast<size_t>(i)])) return false;
    }
    pixelPairsX = std::move(xs);
    pixelPairsY = std::move(ys);
    return true;
}

// The global hero is constructed at the static-initialization priority kConstructPlayer.
[[gnu::init_priority(kConstructPlayer)]] Game_Player Player;
