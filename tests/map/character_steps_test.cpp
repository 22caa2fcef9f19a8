// Steps, turns, placement, pixel moves and the collisions of characters.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "map/map_fixture.h"
#include "common/random.h"
#include "support/error_recorder.h"

namespace {

using ruvo_test::ScopedErrorRecorder;

class CharacterStepsTest : public ruvo_test::MapTest {
protected:
    static Game_Event At(int32_t x, int32_t y) {
        Game_Event c;
        c.id = 99;
        c.PlaceOnMap(x, y, 1);
        return c;
    }
};

TEST_F(CharacterStepsTest, PlaceOnMapReportsAndClampsPositionsPastTheMap) {
    struct Case { int32_t x, y, halfTiles; bool reported; int32_t hx, hy; };
    const Case kCases[] = {
        {25, 3, 0, true, 38, 6},   // tiles: kept at column 19
        {4, 3, 0, false, 8, 6},
        {45, 3, 1, true, 38, 3},   // half tiles: kept at the edge, 2w - 2, not w - 1
        {10, 31, 1, true, 10, 28},
        {39, 29, 1, false, 39, 29},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " half " << k.halfTiles);
        ScopedErrorRecorder errors;
        Game_Event c;
        c.id = 3;
        c.subX = 5;
        c.directionBeforeStart = 4;
        c.PlaceOnMap(k.x, k.y, k.halfTiles);
        EXPECT_EQ(c.x, k.hx);
        EXPECT_EQ(c.y, k.hy);
        EXPECT_EQ(c.subX, 0);
        EXPECT_EQ(c.directionBeforeStart, 0);
        EXPECT_EQ(c.fineX, k.hx * 64);
        EXPECT_EQ(c.fineY, k.hy * 64);
        ASSERT_EQ(errors.errors().size(), k.reported ? 1u : 0u);
        if (k.reported) {
            EXPECT_NE(errors.errors()[0].line1.find("[X" + std::to_string(k.x) + " Y" + std::to_string(k.y) + "](Map1)"),
                      std::string::npos);
            EXPECT_NE(errors.errors()[0].line2.find("[19,14]"), std::string::npos);
        }
    }
}

TEST_F(CharacterStepsTest, MoveByPixelsCrossesHalfTilesAndStopsAtWalls) {
    Game_Character c;
    c.PlaceOnMap(4, 4, 1);
    const int32_t fineX = c.fineX;
    c.MoveByPixels(40, 0);
    EXPECT_EQ(c.x, 6);
    EXPECT_EQ(c.subX, 8);
    EXPECT_EQ(c.fineX, fineX + 160);
    EXPECT_EQ(c.stepUnit, 1);
    EXPECT_EQ(c.pixelMoved, 1);
    EXPECT_EQ(c.pixelCrossed, 1);
    EXPECT_EQ(c.pixelDeltaX, 40);
    EXPECT_FALSE(c.IsMoving());

    c.MoveByPixels(-12, 0);  // back across one half tile: 6 and 8 - 12 -> 5 and 12
    EXPECT_EQ(c.x, 5);
    EXPECT_EQ(c.subX, 12);
    EXPECT_EQ(c.fineX, fineX + 112);

    // A wall on the right (tile 4 blocked on its left edge): the offset is dropped.
    CurrentMap.ChipFlags[32 + 1] = 0x2;
    SetTile(0, 4, 2, 1);
    Game_Character w;
    w.PlaceOnMap(5, 4, 1);
    w.MoveByPixels(20, 0);  // one half tile, then the wall
    EXPECT_EQ(w.x, 6);
    EXPECT_EQ(w.subX, 0);
    EXPECT_EQ(w.fineX, 6 * 64);
    EXPECT_EQ(w.pixelDeltaX, 16);
    w.MoveByPixels(5, 0);
    EXPECT_EQ(w.x, 6);
    EXPECT_EQ(w.subX, 0);
}

// On a looping map a huge pixel move ends on the cells that the whole move reaches, but is
// taken in at most a few laps of the map (40 x 30 half tiles of 16 pixels here): the position
// stays within two laps of the start instead of running through every half tile.
TEST_F(CharacterStepsTest, HugePixelMovesOnALoopingMapEndWithinTwoLaps) {
    CurrentMap.LoopsHorizontally = 1;
    CurrentMap.LoopsVertically = 1;
    const int64_t half = TileSize / 2;
    struct Case { int32_t dx, dy; };
    const Case kCases[] = {{INT32_MAX, 0}, {-2000000000, 0}, {0, INT32_MAX}, {0, INT32_MIN + 1}, {1283, -961}};
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.dx << "," << k.dy);
        Game_Character c;
        c.PlaceOnMap(4, 4, 1);
        c.MoveByPixels(3, 5);
        const int64_t totalX = int64_t{c.x} * half + c.subX + k.dx;
        const int64_t totalY = int64_t{c.y} * half + c.subY + k.dy;
        c.MoveByPixels(k.dx, k.dy);
        const auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        EXPECT_EQ(WrapIndex(c.x, 40), WrapIndex(floorDiv(totalX, half), 40));
        EXPECT_EQ(WrapIndex(c.y, 30), WrapIndex(floorDiv(totalY, half), 30));
        EXPECT_EQ(c.subX, totalX - floorDiv(totalX, half) * half);
        EXPECT_EQ(c.subY, totalY - floorDiv(totalY, half) * half);
        EXPECT_LE(std::abs(c.x - 4), 2 * 40 + 1);
        EXPECT_LE(std::abs(c.y - 4), 2 * 30 + 1);
        EXPECT_EQ(c.fineX, 4 * (int64_t{c.x} * half + c.subX));
        EXPECT_EQ(c.fineY, 4 * (int64_t{c.y} * half + c.subY));
    }
    // A wall on the way still stops the move where a short one stops.
    CurrentMap.ChipFlags[32 + 1] = 0x2;
    SetTile(0, 4, 2, 1);
    Game_Character w;
    w.PlaceOnMap(5, 4, 1);
    w.MoveByPixels(INT32_MAX, 0);
    EXPECT_EQ(w.x, 6);
    EXPECT_EQ(w.subX, 0);
}

TEST_F(CharacterStepsTest, DiagonalFacingOfFourDirectionCharacters) {
    struct Case { uint8_t eight; int16_t facing; int32_t diagonal; int16_t result; };
    const Case kCases[] = {
        {0, 6, 7, 4}, {0, 2, 7, 8}, {0, 4, 9, 6}, {0, 8, 9, 8}, {0, 6, 1, 4}, {0, 8, 1, 2}, {0, 4, 3, 6},
        {1, 6, 7, 7}, {1, 2, 3, 3},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << int(k.eight) << " " << k.facing << " -> " << k.diagonal);
        Game_Event c = At(10, 10);
        c.eightDirections = k.eight;
        c.direction = k.facing;
        EXPECT_TRUE(c.StepInDirection(k.diagonal, true));
        EXPECT_EQ(c.direction, k.result);
    }
    Game_Event fixed = At(10, 10);
    fixed.directionFix = 1;
    fixed.direction = 4;
    fixed.StepUpRight(true);
    fixed.TurnRight();
    EXPECT_EQ(fixed.direction, 4);
}

TEST_F(CharacterStepsTest, TurnsTowardAndAwayFromTheHero) {
    struct Case { int32_t dx, dy; uint8_t eight; int16_t toward; int16_t away; };
    const Case kCases[] = {
        {4, 2, 1, 7, 3}, {4, 1, 1, 4, 6}, {-4, -2, 1, 3, 7}, {0, 5, 1, 8, 2}, {-1, 0, 1, 6, 4},
        {4, 2, 0, 8, 2}, {4, 1, 0, 4, 6},
    };
    SetByte(2, 8);
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.dx << "," << k.dy << " eight " << int(k.eight));
        Player.PlaceOnMap(10, 10, 1);
        Game_Event c = At(10 + k.dx, 10 + k.dy);
        c.eightDirections = k.eight;
        c.direction = 2;
        c.TurnTowardPlayer();
        EXPECT_EQ(c.direction, k.toward);
        c.TurnAwayFromPlayer();
        EXPECT_EQ(c.direction, k.away);
    }
    // On the hero's cell nothing turns.
    Game_Event same = At(10, 10);
    same.direction = 6;
    same.TurnTowardPlayer();
    EXPECT_EQ(same.direction, 6);

    // The hero a quarter tile into its half tile counts one further right.
    Player.subX = 8;
    Game_Event right = At(11, 10);
    right.TurnTowardPlayer();
    EXPECT_EQ(right.direction, 2);  // dx 0, dy 0 after the correction: nothing
}

TEST_F(CharacterStepsTest, TurningCircles) {
    Game_Character c;
    c.eightDirections = 1;
    std::vector<int16_t> right;
    for (int i = 0; i < 8; ++i) {
        c.TurnRight();
        right.push_back(c.direction);
    }
    EXPECT_EQ(right, (std::vector<int16_t>{1, 4, 7, 8, 9, 6, 3, 2}));
    c.eightDirections = 0;
    std::vector<int16_t> left;
    for (int i = 0; i < 4; ++i) {
        c.TurnLeft();
        left.push_back(c.direction);
    }
    EXPECT_EQ(left, (std::vector<int16_t>{6, 8, 4, 2}));

    struct Case { int32_t dx, dy; uint8_t eight; int16_t version; int16_t result; };
    const Case kCases[] = {
        {0, -5, 1, 350, 8}, {5, -5, 1, 350, 9}, {5, 0, 1, 350, 6}, {5, 5, 1, 350, 3}, {0, 5, 1, 350, 2},
        {-5, 5, 1, 350, 1}, {-5, 0, 1, 350, 4}, {-5, -5, 1, 350, 7}, {0, 0, 1, 350, 4},
        {5, 5, 0, 350, 2}, {5, 0, 0, 350, 6}, {5, 0, 0, 330, 4}, {0, 0, 0, 350, 4},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.dx << "," << k.dy << " eight " << int(k.eight) << " v" << k.version);
        CurrentGameInfo.GameDataVersion() = k.version;
        Game_Character v;
        v.eightDirections = k.eight;
        v.direction = 4;
        v.FaceByVector(k.dx, k.dy);
        EXPECT_EQ(v.direction, k.result);
    }
}

TEST_F(CharacterStepsTest, CollisionsBetweenEventsAndTheHero) {
    AddEvents({MakeEvent(1, 12, 10, false), MakeEvent(2, 12, 20, true)});
    // A map event without a graphic walks through the hero.
    Player.PlaceOnMap(12, 14, 1);
    Game_Event& plain = CurrentMap.Events[0];
    plain.y = 12;
    EXPECT_TRUE(plain.StepDown(true));
    EXPECT_TRUE(plain.CanMove(plain.x, plain.y, 2));
    // With a graphic it bumps into the hero.
    plain.SetGraphic("a.png");
    EXPECT_FALSE(plain.CanMove(plain.x, plain.y, 2));
    Player.passThrough = 1;
    EXPECT_TRUE(plain.CanMove(plain.x, plain.y, 2));
    Player.passThrough = 0;

    // The hero is stopped only by events that show a graphic (event 2 at (12, 20)).
    struct Case { int32_t x; bool free; };
    for (const Case k : {Case{12, false}, Case{13, false}, Case{11, false}, Case{14, true}, Case{10, true}}) {
        SCOPED_TRACE(k.x);
        Player.PlaceOnMap(k.x, 19, 1);
        EXPECT_EQ(Player.CanMove(Player.x, Player.y, 2), k.free);
    }
    CurrentMap.Events[1].graphicName.clear();
    Player.PlaceOnMap(12, 19, 1);
    EXPECT_TRUE(Player.CanMove(Player.x, Player.y, 2));
    EXPECT_TRUE(Player.StepDown(true));
    CurrentMap.Events[1].tileGraphic = 5;  // a tile graphic shows too
    Player.PlaceOnMap(12, 19, 1);
    EXPECT_FALSE(Player.CanMove(Player.x, Player.y, 2));
    CurrentMap.Events[1].tileGraphic = -1;
    // Any other event is stopped by a graphic-less one.
    Game_Event mover = At(12, 19);
    EXPECT_FALSE(mover.CanMove(mover.x, mover.y, 2));
    mover.passThrough = 1;
    EXPECT_TRUE(mover.CanMove(mover.x, mover.y, 2));
}

TEST_F(CharacterStepsTest, CollisionsAcrossTheWrapEdge) {
    CurrentMap.LoopsHorizontally = 1;
    CurrentMap.LoopsVertically = 1;
    struct Case { int32_t fromX, fromY, d, stepUnit, eventX, eventY; bool blocked; };
    const Case kCases[] = {
        {38, 10, 6, 2, 0, 10, true},   // right off the edge onto an event at 0
        {38, 10, 6, 2, 1, 10, true},
        {0, 10, 4, 2, 38, 10, true},   // left off the edge onto an event at 38
        {0, 10, 4, 1, 39, 10, true},
        {0, 10, 4, 1, 37, 10, false},
        {10, 0, 8, 2, 10, 28, true},   // up off the top edge
        {10, 28, 2, 2, 10, 0, true},
        {10, 28, 2, 2, 10, 2, false},
        {0, 10, 4, 2, -2, 10, true},   // an event placed left of the map
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.fromX << "," << k.fromY << " d" << k.d);
        CurrentMap.Events.clear();
        CurrentMap.Data.events.clear();
        AddEvents({MakeEvent(1, k.eventX, k.eventY, true)});
        Game_Event c = At(k.fromX, k.fromY);
        c.stepUnit = k.stepUnit;
        EXPECT_EQ(!c.CanMove(c.x, c.y, k.d), k.blocked);
    }
    // Without wrap the edge itself refuses the step.
    CurrentMap.LoopsHorizontally = 0;
    CurrentMap.Events.clear();
    Game_Event edge = At(38, 10);
    EXPECT_FALSE(edge.StepRight(true));
    EXPECT_EQ(edge.direction, 6);
    EXPECT_EQ(edge.x, 38);
}

TEST_F(CharacterStepsTest, BlockedDiagonalsSlideAlongOneAxis) {
    // A wall left of the hero: tile (4, 5) cannot be entered.
    CurrentMap.ChipFlags[32 + 1] = 0xF;
    SetTile(0, 4, 5, 1);
    Player.PlaceOnMap(10, 10, 1);
    Player.diagonalSlide = 1;
    Player.eightDirections = 1;
    EXPECT_TRUE(Player.StepDownLeft(true));
    EXPECT_EQ(Player.x, 10);
    EXPECT_EQ(Player.y, 11);
    EXPECT_EQ(Player.lastStepDirection, 2);
    EXPECT_EQ(Player.direction, 1);

    // Without slide permission the blocked diagonal fails.
    Game_Event e = At(10, 10);
    EXPECT_FALSE(e.StepDownLeft(true));
    EXPECT_EQ(e.y, 10);
    e.slideOnce = 1;
    EXPECT_TRUE(e.StepDownLeft(true));
    EXPECT_EQ(e.y, 11);

    // Only the corner is blocked, so both parts pass: the vertical part goes first, unless the
    // last step was vertical.
    SetTile(0, 9, 11, 1);  // half tiles (18 .. 19, 22 .. 23)
    struct Case { int32_t last; int32_t x, y; int32_t taken; };
    for (const Case k : {Case{0, 20, 21, 2}, Case{4, 20, 21, 2}, Case{2, 19, 20, 4}}) {
        SCOPED_TRACE(k.last);
        Game_Event s = At(20, 20);
        s.slideOnce = 1;
        s.lastStepDirection = k.last;
        EXPECT_TRUE(s.StepDownLeft(true));
        EXPECT_EQ(s.x, k.x);
        EXPECT_EQ(s.y, k.y);
        EXPECT_EQ(s.lastStepDirection, k.taken);
    }
}

TEST_F(CharacterStepsTest, StepsTowardTargetsAndBack) {
    AddEvents({MakeEvent(5, 30, 10, false)});
    // A target the map lacks, -1 and a sixth follower fail without moving.
    for (int32_t target : {-1, 77, -8}) {
        SCOPED_TRACE(target);
        Game_Event c = At(10, 10);
        EXPECT_FALSE(c.StepTowardTarget(true, target, 0));
        EXPECT_EQ(c.x, 10);
        EXPECT_EQ(c.y, 10);
    }
    Game_Event c = At(10, 10);
    EXPECT_TRUE(c.StepTowardTarget(true, 5, 0));
    EXPECT_EQ(c.x, 11);
    EXPECT_TRUE(c.StepTowardTarget(false, 5, 2));  // tile (5, 2) = half tiles (10, 4): up
    EXPECT_EQ(c.y, 9);
    Game_Event there = At(10, 4);
    EXPECT_FALSE(there.StepTowardTarget(false, 5, 2));

    // Toward the hero in an eight-direction game takes the diagonal.
    SetByte(2, 8);
    Player.PlaceOnMap(20, 20, 1);
    Game_Event h = At(10, 10);
    EXPECT_TRUE(h.StepTowardHero());
    EXPECT_EQ(h.x, 11);
    EXPECT_EQ(h.y, 11);
    EXPECT_TRUE(h.StepAwayFromHero());
    EXPECT_EQ(h.x, 10);
    EXPECT_EQ(h.y, 10);

    // Backward keeps the facing.
    Game_Event b = At(10, 10);
    b.direction = 6;
    b.StepBackward();
    EXPECT_EQ(b.x, 9);
    EXPECT_EQ(b.direction, 6);
    EXPECT_EQ(b.directionFix, 0);
}

TEST_F(CharacterStepsTest, JumpsLandOnlyOnFreeCells) {
    AddEvents({MakeEvent(1, 14, 10, true)});
    Game_Event c = At(10, 10);
    c.pattern = 0;
    EXPECT_FALSE(c.Jump(4, 0));  // onto the event
    EXPECT_EQ(c.x, 10);
    EXPECT_EQ(c.direction, 6);
    EXPECT_TRUE(c.Jump(0, -3));
    EXPECT_EQ(c.y, 7);
    EXPECT_EQ(c.direction, 8);
    EXPECT_EQ(c.pattern, c.stopPattern);
    EXPECT_EQ(c.jumpHalf, 7);  // (3 - 3 + 15) / 2
}

TEST_F(CharacterStepsTest, RaisedCharactersTestTheUpperHalfToo) {
    CurrentMap.ChipFlags[32 + 1] = 0xF;
    SetTile(0, 5, 5, 1);  // half-tile rows 10 and 11 of columns 10 and 11
    Game_Event c = At(10, 12);
    EXPECT_TRUE(c.CanMove(10, 12, 8));  // the target y 11 is tested at its lower row, 12
    c.raisedHalf = 1;
    EXPECT_FALSE(c.CanMove(10, 12, 8));  // the upper half, y 10, is tested at row 11
    Game_Event top = At(20, 0);
    top.raisedHalf = 1;
    EXPECT_TRUE(CurrentMap.IsValidPosition(20, -1, true));
    EXPECT_FALSE(CurrentMap.IsValidPosition(20, -1, false));
}

}  // namespace

namespace {

class RandomTurnsTest : public CharacterStepsTest {
protected:
    void SetUp() override {
        CharacterStepsTest::SetUp();
        savedSeed_ = Random(kRandomGetSeed);
    }
    void TearDown() override {
        Random(kRandomSetSeed, savedSeed_);
        CharacterStepsTest::TearDown();
    }
    uint32_t savedSeed_ = 1;
};

// The seeds' next values: 1 -> 16807 (odd, & 7 = 7), 282475249 -> 1622650073 (odd, & 7 = 1),
// 1622650073 -> 984943658 (even, & 7 = 2).
TEST_F(RandomTurnsTest, RandomTurnsAndTiesFollowTheGenerator) {
    struct Case { uint32_t seed; int moveDirections; uint8_t eight; int16_t turned; int16_t faced; };
    const Case kCases[] = {
        {1, 4, 0, 6, 2}, {1, 8, 1, 3, 9}, {282475249, 8, 1, 3, 6}, {282475249, 4, 0, 6, 6},
        {1622650073, 8, 0, 4, 4}, {1622650073, 4, 0, 4, 4}, {1, 0, 0, 6, 2},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.seed << " byte 2 = " << k.moveDirections);
        SetByte(2, k.moveDirections);
        Game_Character c;
        c.eightDirections = k.eight;
        Random(kRandomSetSeed, k.seed);
        c.TurnRandomly();
        EXPECT_EQ(c.direction, k.turned);
        c.direction = 2;
        Random(kRandomSetSeed, k.seed);
        c.FaceRandomly();
        EXPECT_EQ(c.direction, k.moveDirections == 0 ? 2 : k.faced);
    }

    // A four-direction approach at equal distances: odd takes the vertical axis, even the
    // horizontal one.
    Player.PlaceOnMap(10, 10, 1);
    Random(kRandomSetSeed, 1);
    Game_Event odd = At(12, 12);
    EXPECT_TRUE(odd.StepTowardHero());
    EXPECT_EQ(odd.y, 11);
    EXPECT_EQ(odd.x, 12);
    Random(kRandomSetSeed, 1622650073);
    Game_Event even = At(12, 12);
    EXPECT_TRUE(even.StepTowardHero());
    EXPECT_EQ(even.x, 11);
    EXPECT_EQ(even.y, 12);
    // Blocked on the longer axis, the other one is tried.
    CurrentMap.ChipFlags[33] = 0xF;
    SetTile(0, 6, 6, 1);  // half tiles (12 .. 13, 12 .. 13): the row the step up tests
    Game_Event around = At(12, 13);
    EXPECT_TRUE(around.StepTowardHero());
    EXPECT_EQ(around.y, 13);
    EXPECT_EQ(around.x, 11);
}

TEST_F(CharacterStepsTest, CellFreeOfEventsLooksAtSolidEventsWithAGraphic) {
    AddEvents({MakeEvent(1, 10, 10, true), MakeEvent(2, 20, 10, false)});
    struct Case { int32_t x, y; bool free; };
    const Case kCases[] = {{10, 10, false}, {11, 10, false}, {12, 10, true}, {9, 10, true},
                           {10, 11, true},  {20, 10, true},  {10, 40, false}};
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        EXPECT_EQ(IsCellFreeOfEvents(k.x, k.y), k.free);
    }
    CurrentMap.Events[0].raisedHalf = 1;
    EXPECT_FALSE(IsCellFreeOfEvents(10, 11));
    CurrentMap.Events[0].passThrough = 1;
    EXPECT_TRUE(IsCellFreeOfEvents(10, 10));
}

TEST_F(CharacterStepsTest, ScreenYWrapsOnVerticallyLoopingMaps) {
    CurrentMap.LoopsVertically = 1;  // 15 tiles: 480 pixels
    CurrentSystemState.SystemValue139 = 0;  // the top limit is the screen's top
    Game_Event c = At(4, 0);
    CurrentMap.ScrollY = 4 * 200;
    EXPECT_EQ(c.GetScreenY(false), -200 + 32 + 480);  // at or above the top limit: one map lower
    EXPECT_EQ(c.GetSortY(), -200 + 32 + 480);
    CurrentMap.ScrollY = 0;
    EXPECT_EQ(c.GetScreenY(true), 32);
}

}  // namespace
