// Steps, turns and the passability of characters: tile passability plus collisions with the
// map events and the hero.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/random.h"
#include "common/report_error.h"
#include "gamedata/game_info.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"

namespace {

// Game.dat settings byte 2: the movement directions of the game (8 or 4).
constexpr int kMoveDirectionsByte = 2;
// From this version the away-from-hero moves and turns use diagonals in eight-direction games.
constexpr int16_t kAwayDiagonalsVersion = 220;
// From this version a four-direction character turns along a pixel vector too.
constexpr int16_t kFourDirectionVectorVersion = 331;

// Directions follow the numeric keypad: 2 down, 4 left, 6 right, 8 up, and 1, 3, 7, 9 the
// diagonals. Any other value, such as 0, steps by (0, 0). For example, 9 gives (+1, -1).
int32_t StepX(int32_t d) { return (d == 3 || d == 6 || d == 9) ? 1 : (d == 1 || d == 4 || d == 7) ? -1 : 0; }
int32_t StepY(int32_t d) { return (d == 1 || d == 2 || d == 3) ? 1 : (d == 7 || d == 8 || d == 9) ? -1 : 0; }

// Positions count half tiles, so a map W tiles wide has 2W columns.
int64_t MapColumns() { return int64_t{CurrentMap.Width} * 2; }
int64_t MapRows() { return int64_t{CurrentMap.Height} * 2; }

// A character counts as visible when it has a chip name or a tile graphic. Only visible characters
// block in several checks below.
bool ShowsGraphic(const Game_Character& c) { return !c.graphicName.empty() || c.tileGraphic != -1; }

// Columns of a character at ex overlap a footprint whose left column is tx (within one half tile).
bool ColumnsMatch(int32_t ex, int64_t tx) {
    // A match means the character's column wraps to tx − 1, tx or tx + 1. For example, with 40
    // columns and tx = 0, columns 39, 0 and 1 all match.
    const int64_t w = MapColumns();
    const int32_t e = WrapIndex(ex, w);
    return e == WrapIndex(tx - 1, w) || e == WrapIndex(tx, w) || e == WrapIndex(tx + 1, w);
}

bool EightDirectionGame() { return CurrentGameInfo.SettingByte(kMoveDirectionsByte) == 8; }

// The delta of smallest magnitude among d, d + size and d - size on a wrapping axis.
int32_t WrappedDelta(int32_t d, int64_t size, bool wraps) {
    // For example, size 40 and d = 38 give the alternatives 78 and -2, so -2 is chosen: the short
    // way round the loop.
    if (!wraps || size <= 0) return d;
    int64_t best = d;
    for (const int64_t alt : {int64_t{d} + size, int64_t{d} - size}) {
        if (std::llabs(alt) < std::llabs(best)) best = alt;
    }
    return static_cast<int32_t>(best);
}

// A pixel move bounded by the map's size on a looping axis. A lap of the axis that nothing
// blocks leads back to the cells it started from, so a move longer than two laps ends on the
// cells where the move by its remainder plus one lap ends (one lap kept, so that a block on the
// way still stops it): the character's position differs only by whole laps.
int64_t BoundedByLaps(int64_t move, int64_t lapPixels, bool loops) {
    // For example, a lap of 100 px and a move of 250 give 250 % 100 + 100 = 150. Moves of two laps
    // or less pass unchanged.
    if (!loops || lapPixels <= 0) return move;
    const int64_t magnitude = move < 0 ? -move : move;
    if (magnitude <= 2 * lapPixels) return move;
    const int64_t bounded = magnitude % lapPixels + lapPixels;
    return move < 0 ? -bounded : bounded;
}

// Cell of a character counted one half tile further right / down when it stands at least a
// quarter tile into its half tile.
int32_t SubCorrectedX(const Game_Character& c) { return c.x + (c.subX >= TileSize / 4 ? 1 : 0); }
// With TileSize 32, an offset of 8 px or more counts as the next half tile.
int32_t SubCorrectedY(const Game_Character& c) { return c.y + (c.subY >= TileSize / 4 ? 1 : 0); }

}  // namespace

// ---- Passability ----

bool Game_Character::CanMoveOnce(int32_t fromX, int32_t fromY, int32_t d) const {
    const Game_Map& map = CurrentMap;
    const int64_t w = MapColumns();
    const int64_t h = MapRows();
    // The target lies stepUnit half tiles away. On non-looping axes the last column and row are
    // refused too, and a raised character may reach row -1.
    int64_t tx = int64_t{fromX} + int64_t{StepX(d)} * stepUnit;
    int64_t ty = int64_t{fromY} + int64_t{StepY(d)} * stepUnit;
    if (map.LoopsHorizontally == 0) {
        if (tx < 0 || tx >= w - 1) return false;
    } else {
        tx = WrapIndex(tx, w);
    }
    if (map.LoopsVertically == 0) {
        if (ty < (raisedHalf != 0 ? -1 : 0) || ty >= h - 1) return false;
    } else {
        ty = WrapIndex(ty, h);
    }
    // Pass-through skips tiles and collisions but never the map-edge test above.
    if (passThrough != 0) return true;

    const bool raised = raisedHalf != 0;
    // Both tile checks must pass: leaving the source toward d and entering the target from the
    // opposite side 10 − d, such as 6 against 4 or 9 against 1.
    if (!map.IsPassableInDirection(fromX, fromY, d, 0, stepUnit, raised) ||
        !map.IsPassableInDirection(static_cast<int32_t>(tx), static_cast<int32_t>(ty), 10 - d, 0, stepUnit, raised)) {
        return false;
    }

    const int32_t row = WrapIndex(ty, h);
    const bool partyMember = isHero != 0 || isFollower != 0;
    for (const Game_Event& e : map.Events) {
        // Events never collide with themselves, and pass-through events never block.
        if (e.id == id || e.passThrough != 0) continue;
        const int32_t ey = WrapIndex(e.y, h);
        bool rows = ey == row;
        // A raised event also blocks when it stands one row below the target row, and, for a
        // two-unit step of a raised mover, one row above it.
        if (e.raisedHalf != 0) {
            rows = rows || ey == WrapIndex(ty + 1, h);
            if (stepUnit == 2 && raisedHalf != 0) rows = rows || ey == WrapIndex(ty - 1, h);
        }
        if (!rows || !ColumnsMatch(e.x, tx)) continue;
        // Hero and followers pass only through events without a graphic. Any other mover is
        // blocked by any matching event.
        if (!partyMember || ShowsGraphic(e)) return false;
    }

    // A non-hero mover is blocked by the hero only if the mover itself shows a graphic and the
    // hero is not pass-through. A raised hero also occupies the row above its y.
    if (isHero == 0 && this != &Player) {
        const Game_Player& hero = Player;
        const bool rows = WrapIndex(hero.y, h) == row ||
                          (hero.raisedHalf != 0 && WrapIndex(int64_t{hero.y} - 1, h) == row);
        if (rows && ColumnsMatch(hero.x, tx) && hero.passThrough == 0 && ShowsGraphic(*this)) return false;
    }
    return true;
}

bool Game_Character::CanMove(int32_t fromX, int32_t fromY, int32_t d) const {
    if (!CanMoveOnce(fromX, fromY, d)) return false;
    // A raised character with one-unit steps covers two rows, so the row above must pass as well.
    if (stepUnit == 1 && raisedHalf != 0) return CanMoveOnce(fromX, fromY - 1, d);
    return true;
}

// Only visible, non-pass-through events occupy cells. Each covers columns x − 1 and x of the
// tested cell, and a raised event also covers the row below its own.
bool IsCellFreeOfEvents(int32_t x, int32_t y) {
    const int64_t w = MapColumns();
    const int64_t h = MapRows();
    for (const Game_Event& e : CurrentMap.Events) {
        if (e.passThrough != 0 || !ShowsGraphic(e)) continue;
        const bool rows = WrapIndex(e.y, h) == WrapIndex(y, h) || (e.raisedHalf != 0 && int64_t{y} == int64_t{e.y} + 1);
        const int32_t ex = WrapIndex(e.x, w);
        const bool columns = ex == WrapIndex(int64_t{x} - 1, w) || ex == WrapIndex(x, w);
        if (rows && columns) return false;
    }
    return true;
}

// ---- Placement ----

void Game_Character::PlaceOnMap(int32_t px, int32_t py, int32_t halfTiles) {
    const int32_t w = CurrentMap.Width;
    const int32_t h = CurrentMap.Height;
    const int32_t unit = halfTiles != 0 ? 2 : 1;
    // The bound is checked in tiles, px / unit. For example, in half tiles with w = 20, px = 45
    // gives 22 ≥ 20, and the clamp then moves the character to 38.
    if (w > 0 && h > 0 && (px / unit >= w || py / unit >= h)) {
        ReportError(true,
                    FormatText(
                        TranslateText(u"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"), id,
                        px, py, CurrentMap.MapId),
                    FormatText(TranslateText(u"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"),
                                        w - 1, h - 1),
                    EventLocationText());
        // In half tiles the edge is 2w - 2: clamping to w - 1 there would put the character into
        // the middle of the map while the report says it is kept at the edge.
        px = std::min(px, halfTiles != 0 ? 2 * w - 2 : w - 1);
        py = std::min(py, halfTiles != 0 ? 2 * h - 2 : h - 1);
    }
    // Whole-tile coordinates are doubled into half tiles, and the modulo keeps them within 2w half
    // tiles.
    const int32_t scale = halfTiles != 0 ? 1 : 2;
    x = w > 0 ? (px % (2 * w)) * scale : px * scale;
    y = h > 0 ? (py % (2 * h)) * scale : py * scale;
    subX = subY = 0;
    directionBeforeStart = 0;
    // Fine coordinates are quarter pixels: a half tile is TileSize / 2 px, or 2 × TileSize fine
    // units.
    fineX = static_cast<int32_t>(int64_t{x} * TileSize * 2);
    fineY = static_cast<int32_t>(int64_t{y} * TileSize * 2);
}

// ---- Steps ----

void Game_Character::Face(int32_t d) {
    // A fixed direction ignores every turn. Each successful turn restarts the idle counter.
    if (directionFix != 0) return;
    direction = static_cast<int16_t>(d);
    idleTicks = 0;
}

void Game_Character::RecordHeroStep(int32_t d) {
    // Only the real hero records steps in the player's step log.
    if (isHero != 0 && this == &Player) Player.RecordStep(d);
}

bool Game_Character::StepStraight(int32_t d, bool turnFirst) {
    // Turning before the passability test lets a blocked step still turn the character.
    if (turnFirst && directionFix == 0) {
        direction = static_cast<int16_t>(d);
        idleTicks = 0;
    }
    if (!CanMove(x, y, d)) {
        // A blocked step left or up drops the sub-pixel offset on that axis, snapping the
        // character to its cell.
        if (d == 4) subX = 0;
        if (d == 8) subY = 0;
        return false;
    }
    Face(d);
    x += StepX(d) * stepUnit;
    y += StepY(d) * stepUnit;
    idleTicks = 0;
    RecordHeroStep(d);
    lastStepDirection = d;
    // After a step, a leftover offset into a blocked next row or column is dropped, so the
    // character cannot hang into it.
    if (d == 2 && subY > 0 && !CanMove(x, y, 2)) subY = 0;
    if (d == 6 && subX > 0 && !CanMove(x, y, 6)) subX = 0;
    return true;
}

void Game_Character::FaceDownLeft() {
    if (directionFix != 0) return;
    // Four-direction characters map diagonals onto an axis. For example, a down-left turn faces
    // left when facing right, and down otherwise.
    Face(eightDirections != 0 ? 1 : direction == 6 ? 4 : 2);
}

void Game_Character::FaceUpLeft() {
    if (directionFix != 0) return;
    Face(eightDirections != 0 ? 7 : direction == 6 ? 4 : 8);
}

void Game_Character::FaceUpRight() {
    if (directionFix != 0) return;
    Face(eightDirections != 0 ? 9 : direction == 4 ? 6 : 8);
}

void Game_Character::FaceDownRight() {
    if (directionFix != 0) return;
    Face(eightDirections != 0 ? 3 : direction == 4 ? 6 : 2);
}

namespace {

void FaceDiagonal(Game_Character& c, int32_t d) {
    switch (d) {
        case 1: c.FaceDownLeft(); break;
        case 3: c.FaceDownRight(); break;
        case 7: c.FaceUpLeft(); break;
        case 9: c.FaceUpRight(); break;
        default: c.Face(d); break;
    }
}

}  // namespace

bool Game_Character::StepDiagonal(int32_t d, bool turnFirst) {
    // v is the vertical component and u the horizontal component of the diagonal step.
    const int32_t v = StepY(d) > 0 ? 2 : 8;
    const int32_t u = StepX(d) > 0 ? 6 : 4;
    const int32_t moveX = StepX(d) * stepUnit;
    const int32_t moveY = StepY(d) * stepUnit;
    // Facing twice would turn a four-direction character again: facing right, an up-left step
    // would face left and then up. A diagonal step faces its direction once.
    const bool faced = turnFirst;
    if (turnFirst) FaceDiagonal(*this, d);
    bool moved = false;
    // The step needs both L-shaped paths to pass: vertical then horizontal, and horizontal then
    // vertical.
    if (CanMove(x, y, v) && CanMove(x, y + moveY, u) && CanMove(x, y, u) && CanMove(x + moveX, y, v)) {
        lastStepDirection = d;
        if (!faced) FaceDiagonal(*this, d);
        x += moveX;
        y += moveY;
        idleTicks = 0;
        RecordHeroStep(d);
        moved = true;
    } else if (diagonalSlide != 0 || slideOnce != 0) {
        // When the diagonal is blocked, sliding tries first the component not used last time, so
        // repeated slides alternate. For example, a last step of v tries u first.
        const int32_t first = lastStepDirection == v ? u : v;
        const int32_t second = first == v ? u : v;
        for (const int32_t part : {first, second}) {
            if (!CanMove(x, y, part)) continue;
            lastStepDirection = part;
            if (!faced) FaceDiagonal(*this, d);
            if (part == v) {
                y += moveY;
                subX = 0;
            } else {
                x += moveX;
                subY = 0;
            }
            idleTicks = 0;
            RecordHeroStep(part);
            moved = true;
            break;
        }
    }
    if (!moved) return false;
    // Sub-pixel offsets pointing into a blocked neighbour are dropped after the move, as for
    // straight steps.
    if ((d == 3 || d == 9) && subX > 0 && !CanMove(x, y, 6)) subX = 0;
    if (subY > 0 && !CanMove(x, y, 2)) subY = 0;
    return true;
}

bool Game_Character::StepDown(bool turnFirst) { return StepStraight(2, turnFirst); }
bool Game_Character::StepLeft(bool turnFirst) { return StepStraight(4, turnFirst); }
bool Game_Character::StepRight(bool turnFirst) { return StepStraight(6, turnFirst); }
bool Game_Character::StepUp(bool turnFirst) { return StepStraight(8, turnFirst); }
bool Game_Character::StepDownLeft(bool turnFirst) { return StepDiagonal(1, turnFirst); }
bool Game_Character::StepDownRight(bool turnFirst) { return StepDiagonal(3, turnFirst); }
bool Game_Character::StepUpLeft(bool turnFirst) { return StepDiagonal(7, turnFirst); }
bool Game_Character::StepUpRight(bool turnFirst) { return StepDiagonal(9, turnFirst); }

bool Game_Character::StepInDirection(int32_t d, bool turnFirst) {
    switch (d) {
        case 2: case 4: case 6: case 8: return StepStraight(d, turnFirst);
        case 1: case 3: case 7: case 9: return StepDiagonal(d, turnFirst);
        default: return false;
    }
}

// dx, dy: own position minus the target's. Toward the target (away false) or away from it.
bool Game_Character::StepAlongDeltas(int32_t dx, int32_t dy, bool away, StepFunction step) {
    // A supplied step function replaces the default step. Every step here turns first.
    const auto go = [&](int32_t d) { return step != nullptr ? step(*this, d, true) : StepInDirection(d, true); };
    // Eight-direction games use diagonals toward a target always, and away from it only from the
    // given data version.
    if (EightDirectionGame() && (!away || CurrentGameInfo.GameDataVersion() >= kAwayDiagonalsVersion)) {
        // The flag lets StepDiagonal slide along one axis when the diagonal is blocked. It is not
        // cleared here.
        slideOnce = 1;
        if (!away) {
            // The deltas are own position minus target, so dx ≤ 0 means the target is to the right
            // or level.
            if (dx == 0) return dy <= 0 ? go(2) : go(8);
            if (dy == 0) return dx <= 0 ? go(6) : go(4);
            if (dx <= 0 && dy <= 0) return go(3);
            if (dx <= 0) return go(9);
            if (dy <= 0) return go(1);
            return go(7);
        }
        if (dx == 0) return dy <= 0 ? go(8) : go(2);
        const int64_t ax = std::llabs(dx);
        const int64_t ay = std::llabs(dy);
        // Away moves are diagonal when neither |dx| nor |dy| exceeds three times the other. For
        // example, dx = -4 and dy = -2 satisfy 12 ≥ 2 and 6 ≥ 4, so the character goes up-left,
        // away from a target to its lower right.
        if (dy != 0 && 3 * ax >= ay && 3 * ay >= ax) {
            if (dx <= 0 && dy <= 0) return go(7);
            if (dx <= 0) return go(1);
            if (dy <= 0) return go(9);
            return go(3);
        }
        if (ay >= ax) return dy <= 0 ? go(8) : go(2);
        return dx <= 0 ? go(4) : go(6);
    }
    int64_t ax = std::llabs(dx);
    int64_t ay = std::llabs(dy);
    // On equal distances a random bit lengthens one axis, which breaks the tie.
    if (ax == ay) {
        if ((Random(kRandomStep) & 1) != 0) {
            ++ay;
        } else {
            ++ax;
        }
    }
    // Toward: dx > 0 means the target is left; away reverses each direction.
    const auto horizontal = [&] {
        const bool left = (dx > 0) != away;
        return left ? go(4) : go(6);
    };
    const auto vertical = [&] {
        const bool up = (dy > 0) != away;
        return up ? go(8) : go(2);
    };
    bool result;
    // The longer axis is tried first. If the character did not start moving, the other axis is
    // tried and its result replaces the first.
    if (ax > ay) {
        result = dx != 0 ? horizontal() : false;
        if (!IsMoving() && dy != 0) result = vertical();
    } else {
        result = dy != 0 ? vertical() : false;
        if (!IsMoving() && dx != 0) result = horizontal();
    }
    return result;
}

bool Game_Character::StepTowardHero() { return StepTowardHeroWith(nullptr); }

bool Game_Character::StepTowardHeroWith(StepFunction step) {
    if (x == Player.x && y == Player.y) return false;
    // Hero steps compare raw half-tile cells, without the sub-pixel correction used for other
    // targets.
    const int32_t dx = WrappedDelta(x - Player.x, MapColumns(), CurrentMap.LoopsHorizontally != 0);
    const int32_t dy = WrappedDelta(y - Player.y, MapRows(), CurrentMap.LoopsVertically != 0);
    return StepAlongDeltas(dx, dy, false, step);
}

// A target that does not exist (-1, an event id the map lacks, a follower beyond the fifth)
// fails the step instead of reading a character that is not there.
bool Game_Character::StepTowardTarget(bool byCharacter, int32_t target, int32_t targetY) {
    // Target codes are: 0 or more is an event id, -2 is the hero, and -3 down to -2 −
    // kFollowerCount are followers (-3 is follower 0). Without byCharacter, target and targetY are
    // tile coordinates doubled into half tiles. The result is true whenever a step was attempted,
    // even a blocked one.
    int64_t tx = 0;
    int64_t ty = 0;
    if (byCharacter) {
        const Game_Character* c = nullptr;
        if (target >= 0) {
            const int32_t index = CurrentMap.Data.FindEventIndex(target);
            if (index >= 0 && static_cast<size_t>(index) < CurrentMap.Events.size()) c = &CurrentMap.Events[index];
        } else if (target == -2) {
            c = &Player;
        } else if (target <= -3 && target >= -2 - Game_Player::kFollowerCount) {
            c = &Player.Followers[static_cast<size_t>(-3 - target)];
        }
        if (c == nullptr) return false;
        tx = SubCorrectedX(*c);
        ty = SubCorrectedY(*c);
    } else {
        tx = int64_t{target} * 2;
        ty = int64_t{targetY} * 2;
    }
    if (x == tx && y == ty) return false;
    // The int64 difference is clamped to int32 before wrapping.
    const auto clampDelta = [](int64_t d) { return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)); };
    const int32_t dx = WrappedDelta(clampDelta(x - tx), MapColumns(), CurrentMap.LoopsHorizontally != 0);
    const int32_t dy = WrappedDelta(clampDelta(y - ty), MapRows(), CurrentMap.LoopsVertically != 0);
    StepAlongDeltas(dx, dy, false);
    return true;
}

bool Game_Character::StepAwayFromHero() {
    if (x == Player.x && y == Player.y) return false;
    const int32_t dx = WrappedDelta(x - Player.x, MapColumns(), CurrentMap.LoopsHorizontally != 0);
    const int32_t dy = WrappedDelta(y - Player.y, MapRows(), CurrentMap.LoopsVertically != 0);
    return StepAlongDeltas(dx, dy, true);
}

void Game_Character::StepBackward() {
    // The direction is fixed only for this step, so the character backs away still facing forward.
    // The previous fix state is restored afterwards.
    const uint8_t fix = directionFix;
    directionFix = 1;
    StepInDirection(10 - direction, false);
    directionFix = fix;
}

bool Game_Character::Jump(int32_t dx, int32_t dy) {
    const int64_t jx = int64_t{dx} * stepUnit;
    const int64_t jy = int64_t{dy} * stepUnit;
    if (jx != 0 || jy != 0) {
        // The character faces the jump's longer axis, and vertically on ties. A zero jump keeps
        // its facing.
        if (std::llabs(jy) >= std::llabs(jx)) {
            Face(jy < 0 ? 8 : 2);
        } else {
            Face(jx < 0 ? 4 : 6);
        }
    }
    const int32_t targetX = static_cast<int32_t>(std::clamp<int64_t>(x + jx, INT32_MIN, INT32_MAX));
    const int32_t targetY = static_cast<int32_t>(std::clamp<int64_t>(y + jy, INT32_MIN, INT32_MAX));
    // Direction 0 adds no step, so the check tests the landing cell itself. A jump in place skips
    // the check.
    if ((targetX != x || targetY != y) && !CanMove(targetX, targetY, 0)) return false;
    if (walkAnimation != 0 || stepAnimation != 0) pattern = stopPattern;
    animCounter = 0.0;
    directionBeforeStart = 0;
    x = targetX;
    y = targetY;
    idleTicks = 0;
    const double fx = static_cast<double>(jx);
    const double fy = static_cast<double>(jy);
    // For example, dx = 3, dy = 4 with stepUnit 2 give (6, 8) and distance 10. With moveSpeed 3
    // that is (10 − 3 + 15) / 2 = 11, so jumpLeft is 22.
    const int64_t distance = static_cast<int64_t>(std::sqrt(fx * fx + fy * fy));
    const int64_t n = (distance - moveSpeed + 15) / 2;
    jumpHalf = static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN / 2, INT32_MAX / 2));
    jumpLeft = jumpHalf * 2;
    return true;
}

void Game_Character::MoveByPixels(int32_t dx, int32_t dy) {
    // The totals record the requested move, even where walls stop the actual one.
    pixelTotalX = static_cast<int32_t>(int64_t{pixelTotalX} + dx);
    pixelTotalY = static_cast<int32_t>(int64_t{pixelTotalY} + dy);
    const int32_t half = TileSize / 2;
    if (half <= 0) return;
    const int32_t savedUnit = stepUnit;
    // Passability is tested in single half-tile steps while pixels are walked. The unit is
    // restored at the end.
    stepUnit = 1;
    const int64_t startX = fineX;
    const int64_t startY = fineY;
    int64_t fx = fineX;
    int64_t fy = fineY;
    int64_t mx = BoundedByLaps(dx, MapColumns() * half, CurrentMap.LoopsHorizontally != 0);
    int64_t my = BoundedByLaps(dy, MapRows() * half, CurrentMap.LoopsVertically != 0);

    if (mx > 0) {
        for (;;) {
            // Moving right stops at a blocked column, or at the column whose lower row is blocked
            // while straddling two rows. The sub offset is then undone, snapping back to the cell
            // start.
            if (!CanMove(x, y, 6) || (!CanMove(x + 1, y, 2) && subY > 0)) {
                fx -= int64_t{4} * subX;
                subX = 0;
                break;
            }
            // For example, half 16, subX 10 and mx 4 stay in the half tile with subX 14. With mx
            // 20, one column is crossed first and 4 px remain.
            if (mx + subX < half) {
                subX = static_cast<int32_t>(subX + mx);
                fx += 4 * mx;
                break;
            }
            x += 1;
            pixelCrossed = 1;
            fx += int64_t{4} * half;
            mx -= half;
            if (mx == 0) break;
        }
    } else {
        while (mx != 0) {
            // A blocked left move still slides back to the cell start. For example, subX 6 and mx
            // -10 move only -6, leaving subX at 0.
            if (!CanMove(x, y, 4) || (!CanMove(x - 1, y, 2) && subY > 0)) {
                const int64_t m = std::max<int64_t>(mx, -int64_t{subX});
                fx += 4 * m;
                subX = static_cast<int32_t>(subX + m);
                break;
            }
            if (mx + subX >= 0) {
                subX = static_cast<int32_t>(subX + mx);
                fx += 4 * mx;
                break;
            }
            x -= 1;
            pixelCrossed = 1;
            fx -= int64_t{4} * half;
            mx += half;
        }
    }

    if (my > 0) {
        for (;;) {
            if (!CanMove(x, y, 2) || (!CanMove(x, y + 1, 6) && subX > 0)) {
                fy -= int64_t{4} * subY;
                subY = 0;
                break;
            }
            if (my + subY < half) {
                subY = static_cast<int32_t>(subY + my);
                fy += 4 * my;
                break;
            }
            y += 1;
            pixelCrossed = 1;
            fy += int64_t{4} * half;
            my -= half;
            if (my == 0) break;
        }
    } else {
        while (my != 0) {
            if (!CanMove(x, y, 8) || (!CanMove(x, y - 1, 6) && subX > 0)) {
                const int64_t m = std::max<int64_t>(my, -int64_t{subY});
                fy += 4 * m;
                subY = static_cast<int32_t>(subY + m);
                break;
            }
            if (my + subY >= 0) {
                subY = static_cast<int32_t>(subY + my);
                fy += 4 * my;
                break;
            }
            y -= 1;
            pixelCrossed = 1;
            fy -= int64_t{4} * half;
            my += half;
        }
    }

    // Fine positions are clamped to int32 range after the 64-bit walk.
    fineX = static_cast<int32_t>(std::clamp<int64_t>(fx, INT32_MIN, INT32_MAX));
    fineY = static_cast<int32_t>(std::clamp<int64_t>(fy, INT32_MIN, INT32_MAX));
    if (dx != 0 || dy != 0) pixelMoved = 1;
    // The per-frame pixel deltas add up the distance actually moved, converted from quarter
    // pixels.
    pixelDeltaX = static_cast<int32_t>(pixelDeltaX + (fineX - startX) / 4);
    pixelDeltaY = static_cast<int32_t>(pixelDeltaY + (fineY - startY) / 4);
    stepUnit = savedUnit;
    // The view follows the hero by the fine distance it actually moved.
    if (isHero != 0 && this == &Player) Player.FollowView(fineX - startX, fineY - startY);
}

// ---- Turns ----

void Game_Character::TurnRight() {
    if (directionFix != 0) return;
    // Eight-direction characters step 45° through 2, 1, 4, 7, 8, 9, 6, 3. Four-direction
    // characters cycle through 2, 4, 8, 6. Other directions stay unchanged.
    if (eightDirections != 0) {
        switch (direction) {
            case 2: FaceDownLeft(); break;
            case 1: Face(4); break;
            case 4: FaceUpLeft(); break;
            case 7: Face(8); break;
            case 8: FaceUpRight(); break;
            case 9: Face(6); break;
            case 6: FaceDownRight(); break;
            case 3: Face(2); break;
            default: break;
        }
        return;
    }
    switch (direction) {
        case 2: Face(4); break;
        case 4: Face(8); break;
        case 8: Face(6); break;
        case 6: Face(2); break;
        default: break;
    }
}

void Game_Character::TurnLeft() {
    if (directionFix != 0) return;
    // This is the reverse of TurnRight's cycle: 2, 3, 6, 9, 8, 7, 4, 1 in eight directions, and 2,
    // 6, 8, 4 in four.
    if (eightDirections != 0) {
        switch (direction) {
            case 2: FaceDownRight(); break;
            case 3: Face(6); break;
            case 6: FaceUpRight(); break;
            case 9: Face(8); break;
            case 8: FaceUpLeft(); break;
            case 7: Face(4); break;
            case 4: FaceDownLeft(); break;
            case 1: Face(2); break;
            default: break;
        }
        return;
    }
    switch (direction) {
        case 2: Face(6); break;
        case 6: Face(8); break;
        case 8: Face(4); break;
        case 4: Face(2); break;
        default: break;
    }
}

void Game_Character::TurnRandomly() {
    if ((Random(kRandomStep) & 1) != 0) {
        TurnLeft();
    } else {
        TurnRight();
    }
}

void Game_Character::FaceRandomly() {
    // A settings byte that is neither 8 nor 4 leaves the facing unchanged.
    const int directions = CurrentGameInfo.SettingByte(kMoveDirectionsByte);
    if (directions == 8) {
        switch (Random(kRandomStep) & 7) {
            case 0: Face(8); break;
            case 1: Face(6); break;
            case 2: Face(4); break;
            case 3: Face(2); break;
            case 4: FaceDownLeft(); break;
            case 5: FaceDownRight(); break;
            case 6: FaceUpLeft(); break;
            default: FaceUpRight(); break;
        }
    } else if (directions == 4) {
        switch (Random(kRandomStep) & 3) {
            case 0: Face(8); break;
            case 1: Face(6); break;
            case 2: Face(4); break;
            default: Face(2); break;
        }
    }
}

namespace {

// Own position minus the hero's, the hero counted at its sub-pixel-corrected cell; on a
// wrapping axis the nearest of the wrapped alternatives (those without the correction).
void DeltasToHero(const Game_Character& c, int32_t& dx, int32_t& dy) {
    const int64_t w = MapColumns();
    const int64_t h = MapRows();
    // On a wrapping axis, an uncorrected alternative replaces the delta only when it is strictly
    // shorter.
    dx = c.x - SubCorrectedX(Player);
    dy = c.y - SubCorrectedY(Player);
    if (CurrentMap.LoopsHorizontally != 0 && w > 0) {
        const int32_t plain = c.x - Player.x;
        for (const int64_t alt : {int64_t{plain} + w, int64_t{plain} - w}) {
            if (std::llabs(alt) < std::llabs(dx)) dx = static_cast<int32_t>(alt);
        }
    }
    if (CurrentMap.LoopsVertically != 0 && h > 0) {
        const int32_t plain = c.y - Player.y;
        for (const int64_t alt : {int64_t{plain} + h, int64_t{plain} - h}) {
            if (std::llabs(alt) < std::llabs(dy)) dy = static_cast<int32_t>(alt);
        }
    }
}

}  // namespace

void Game_Character::TurnTowardPlayer() {
    int32_t dx = 0, dy = 0;
    DeltasToHero(*this, dx, dy);
    if (dx == 0 && dy == 0) return;
    const int64_t ax = std::llabs(dx);
    const int64_t ay = std::llabs(dy);
    // The hero counts as diagonal when neither axis exceeds three times the other. dx > 0 and dy >
    // 0 put the hero up-left.
    if (dx != 0 && dy != 0 && 3 * ax >= ay && 3 * ay >= ax) {
        if (dx > 0 && dy > 0) {
            FaceUpLeft();
        } else if (dx > 0) {
            FaceDownLeft();
        } else if (dy > 0) {
            FaceUpRight();
        } else {
            FaceDownRight();
        }
        return;
    }
    if (ay >= ax) {
        Face(dy > 0 ? 8 : 2);
    } else {
        // Equal distances face vertically. dx ≤ 0 means the hero is to the right.
        Face(dx <= 0 ? 6 : 4);
    }
}

void Game_Character::TurnAwayFromPlayer() {
    int32_t dx = 0, dy = 0;
    DeltasToHero(*this, dx, dy);
    if (dx == 0 && dy == 0) return;
    const int64_t ax = std::llabs(dx);
    const int64_t ay = std::llabs(dy);
    // Away turns use diagonals only in eight-direction games from the given data version.
    // Otherwise they fall back to the nearer axis.
    if (EightDirectionGame() && CurrentGameInfo.GameDataVersion() >= kAwayDiagonalsVersion && dx != 0 && dy != 0 &&
        3 * ax >= ay && 3 * ay >= ax) {
        if (dx <= 0 && dy <= 0) {
            FaceUpLeft();
        } else if (dx <= 0) {
            FaceDownLeft();
        } else if (dy <= 0) {
            FaceUpRight();
        } else {
            FaceDownRight();
        }
        return;
    }
    if (ay >= ax) {
        Face(dy <= 0 ? 8 : 2);
    } else {
        Face(dx <= 0 ? 4 : 6);
    }
}

// (0, 0) has no direction: atan2 would answer 0 and turn the character up.
void Game_Character::FaceByVector(int32_t dx, int32_t dy) {
    if (directionFix != 0 || (dx == 0 && dy == 0)) return;
    const bool four = eightDirections == 0;
    if (four && CurrentGameInfo.GameDataVersion() < kFourDirectionVectorVersion) return;
    // The angle is 0 for up and grows clockwise.
    const double a = std::atan2(static_cast<double>(dx), -static_cast<double>(dy));
    // The angle is turned into tenths of a degree in 0..3599, plus 225 so that each 450-wide
    // sector is centred on its direction. For example, right is 900 + 225 = 1125, sector 2, and up
    // is 225, sector 0. Sector 8 covers the top of the range and faces up again.
    const int32_t v = WrapIndex(static_cast<int64_t>(a / 3.1415926535 * 1800 + 3600), 3600) + 225;
    const int32_t sector = v / 450;
    if (!four) {
        switch (sector) {
            case 1: FaceUpRight(); break;
            case 2: Face(6); break;
            case 3: FaceDownRight(); break;
            case 4: Face(2); break;
            case 5: FaceDownLeft(); break;
            case 6: Face(4); break;
            case 7: FaceUpLeft(); break;
            default: Face(8); break;
        }
        return;
    }
    // Four-direction characters face right for sector 2, down for sectors 3 to 5, left for sector
    // 6, and up otherwise.
    if (sector == 2) {
        Face(6);
    } else if (sector >= 3 && sector <= 5) {
        Face(2);
    } else if (sector == 6) {
        Face(4);
    } else {
        Face(8);
    }
}
