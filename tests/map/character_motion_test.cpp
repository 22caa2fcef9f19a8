// Motion: the glide toward the cell, jumps, pattern animation, the character shake and the
// screen position.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "map/map_fixture.h"

namespace {

class CharacterMotionTest : public ruvo_test::MapTest {};

// Frames and ticks of steps and jumps, TileSize 32, speed short 4, one tick per frame unless a
// row says otherwise.
TEST_F(CharacterMotionTest, StepAndJumpTimings) {
    struct Case {
        std::string what;
        std::function<void(Game_Character&)> start;
        int frames;
    };
    const std::vector<Case> kCases = {
        {"half-tile step", [](Game_Character& c) { c.StepRight(true); }, 16},
        {"whole-tile step", [](Game_Character& c) { c.stepUnit = 2; c.StepDown(true); }, 32},
        {"diagonal half tile at 100 percent", [](Game_Character& c) { c.StepDownRight(true); }, 16},
        {"diagonal half tile at 50 percent",
         [](Game_Character& c) {
             CurrentSystemState.EventDiagonalSpeedX = CurrentSystemState.EventDiagonalSpeedY = 50;
             c.StepDownRight(true);
         },
         32},
        {"diagonal at 1 percent still moves one quarter pixel",
         [](Game_Character& c) {
             CurrentSystemState.EventDiagonalSpeedX = CurrentSystemState.EventDiagonalSpeedY = 1;
             c.StepUpLeft(true);
         },
         64},
        {"two ticks per frame", [](Game_Character& c) { TicksPerFrame = 2; c.StepLeft(true); }, 8},
        {"hero table", [](Game_Character& c) { CurrentGameInfo.SettingShort(4) = 8; c.isHero = 1; c.StepUp(true); }, 8},
        {"speed index 9 reads entry 6",
         [](Game_Character& c) { CurrentGameInfo.SettingShort(14) = 16; c.moveSpeed = 9; c.StepUp(true); }, 4},
        {"speed index -3 reads entry 0",
         [](Game_Character& c) { CurrentGameInfo.SettingShort(8) = 2; c.moveSpeed = -3; c.StepUp(true); }, 32},
        {"jump in place at speed 3", [](Game_Character& c) { c.Jump(0, 0); }, 12},
        {"jump of two steps at speed 3", [](Game_Character& c) { c.Jump(2, 0); }, 14},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        CurrentSystemState = SystemState{};
        TicksPerFrame = 1;
        Game_Character c;
        c.PlaceOnMap(5, 5, 0);
        k.start(c);
        int frames = 0;
        while ((c.IsMoving() || c.jumpLeft > 0) && frames < 1000) {
            c.UpdateMotion();
            ++frames;
        }
        EXPECT_EQ(frames, k.frames);
        EXPECT_EQ(c.fineX, c.x * 64);
        EXPECT_EQ(c.fineY, c.y * 64);
    }
}

// A jump of 12 ticks lifts the character by 3 x 36 / (160 / TileSize) pixels at its middle.
TEST_F(CharacterMotionTest, JumpArcHeightByTileSize) {
    struct Case { int tileSize; int lift; };
    for (const Case k : {Case{16, 10}, Case{32, 21}, Case{40, 27}, Case{48, 36}}) {
        SCOPED_TRACE(k.tileSize);
        TileSize = k.tileSize;
        Game_Character c;
        c.PlaceOnMap(3, 3, 0);
        const int32_t ground = c.GetScreenY(false);
        ASSERT_TRUE(c.Jump(0, 0));
        EXPECT_EQ(c.jumpHalf, 6);
        EXPECT_EQ(c.jumpLeft, 12);
        int highest = 0;
        for (int tick = 0; tick < 12; ++tick) {
            c.UpdateMotion();
            highest = std::max(highest, ground - c.GetScreenY(false));
        }
        EXPECT_EQ(highest, k.lift);
        EXPECT_EQ(c.GetScreenY(false), ground);
        EXPECT_EQ(c.GetSortY(), ground);  // sorting never sees the arc
    }
}

TEST_F(CharacterMotionTest, PatternCycles) {
    struct Case { int patterns; int plain; std::vector<int16_t> cycle; };
    const Case kCases[] = {
        {3, 0, {2, 1, 0, 1, 2, 1}},
        {3, 1, {2, 0, 1, 2, 0, 1}},
        {5, 0, {3, 4, 3, 2, 1, 0, 1, 2}},
        {4, 0, {1, 1, 1}},  // other counts keep the pattern
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.patterns << " plain " << k.plain);
        SetByte(7, k.patterns);
        SetByte(34, k.plain);
        Game_Character c;
        c.alwaysAnimate = 1;
        c.animSpeed = 2;  // threshold 10 (5 with five patterns)
        std::vector<int16_t> seen;
        for (int frame = 0; frame < 200 && seen.size() < k.cycle.size(); ++frame) {
            const double before = c.animCounter;
            c.UpdateMotion();
            if (c.animCounter < before) {  // a pattern step happened
                seen.push_back(c.pattern);
            }
        }
        EXPECT_EQ(seen, k.cycle);
    }
}

TEST_F(CharacterMotionTest, AnimationRatesAndTheStopPattern) {
    // Threshold 10 at animation speed 2: the pattern changes on the 11th frame.
    Game_Character walker;
    walker.alwaysAnimate = 1;
    for (int frame = 0; frame < 10; ++frame) walker.UpdateMotion();
    EXPECT_EQ(walker.pattern, 1);
    walker.UpdateMotion();
    EXPECT_EQ(walker.pattern, 2);

    // Stepping in place runs at three quarters of the rate: the 14th frame (14 x 0.75 > 10).
    Game_Character stepper;
    stepper.stepAnimation = 1;
    for (int frame = 0; frame < 13; ++frame) stepper.UpdateMotion();
    EXPECT_EQ(stepper.pattern, 1);
    stepper.UpdateMotion();
    EXPECT_EQ(stepper.pattern, 2);

    // A character that stood long enough goes back to its stop pattern at the animation rate.
    Game_Character stopper;
    stopper.pattern = 0;
    stopper.idleTicks = 50;
    for (int frame = 0; frame < 11; ++frame) stopper.UpdateMotion();
    EXPECT_EQ(stopper.pattern, stopper.stopPattern);

    // Speed index 40 reads the slowest entry, 84.
    Game_Character slow;
    slow.alwaysAnimate = 1;
    slow.animSpeed = 40;
    for (int frame = 0; frame < 84; ++frame) slow.UpdateMotion();
    EXPECT_EQ(slow.pattern, 1);
    slow.UpdateMotion();
    EXPECT_EQ(slow.pattern, 2);
}

TEST_F(CharacterMotionTest, ShakeSwingsFromSideToSide) {
    Game_Character c;
    c.shakeAmplitudeX = 10;
    c.shakeAmplitudeY = 4;
    c.shakePeriod = 5;
    c.shakePhase = 10;
    c.shakeSwings = 4;
    std::vector<int32_t> offsets;
    for (int frame = 0; frame < 45; ++frame) {
        c.UpdateMotion();
        offsets.push_back(c.shakeOffsetX);
    }
    EXPECT_EQ(*std::max_element(offsets.begin(), offsets.end()), 10);
    EXPECT_EQ(*std::min_element(offsets.begin(), offsets.end()), -10);
    // Swings of ten frames each, alternating sides, then still.
    const std::vector<int32_t> firstSwing = {0, -2, -4, -6, -8, -10, -8, -6, -4, -2};
    EXPECT_EQ(std::vector<int32_t>(offsets.begin(), offsets.begin() + 10), firstSwing);
    for (int frame = 10; frame < 39; ++frame) {
        const int32_t sign = (frame / 10) % 2 == 0 ? -1 : 1;
        EXPECT_EQ(offsets[static_cast<size_t>(frame)], -sign * firstSwing[static_cast<size_t>(frame % 10)]) << frame;
    }
    // The frame that ends the last swing already shows the rest position.
    EXPECT_EQ(offsets[39], 0);
    EXPECT_EQ(offsets.back(), 0);
    EXPECT_EQ(c.shakeSwings, 0);
    EXPECT_EQ(c.shakeOffsetY, 0);

    // 100000 swings or more never run out.
    Game_Character endless;
    endless.shakeAmplitudeX = 3;
    endless.shakePeriod = 1;
    endless.shakePhase = 2;
    endless.shakeSwings = 100000;
    for (int frame = 0; frame < 1000; ++frame) endless.UpdateMotion();
    EXPECT_GE(endless.shakeSwings, 100000 - 1);
}

TEST_F(CharacterMotionTest, ScreenPositionScrollsAndWraps) {
    Game_Character c;
    c.PlaceOnMap(2, 3, 0);  // pixel (64, 96)
    c.altitude = 5;
    c.shakeOffsetX = 1;
    CurrentMap.ScrollX = 4 * 40;
    CurrentMap.ScrollY = 4 * 10;
    EXPECT_EQ(c.GetScreenX(true), 64 - 40 + 16 + 1);
    EXPECT_EQ(c.GetScreenY(true), 96 - 10 - 5 + 32);
    EXPECT_EQ(c.GetSortY(), 96 - 10 + 32);
    c.fineX += 1;  // quarter pixels round up
    EXPECT_EQ(c.GetScreenX(true), 64 - 40 + 16 + 2);

    // A character left of the view on a map that wraps horizontally is drawn one map width on.
    CurrentMap.LoopsHorizontally = 1;
    c.PlaceOnMap(0, 3, 0);
    c.shakeOffsetX = 0;
    CurrentMap.ScrollX = 4 * 100;
    EXPECT_EQ(c.GetScreenX(false), -100 + 16);
    EXPECT_EQ(c.GetScreenX(true), -100 + 16 + 640);
}

}  // namespace

namespace {

// A map event moves on its own once its idle time exceeds 20 x f x f ticks; stored frequencies
// are unchecked, so the product is taken in 64 bits.
TEST(AutonomousMoveTicks, ProductInSixtyFourBits) {
    struct Case { int16_t frequency; int64_t ticks; };
    for (const Case k : {Case{6, 720}, Case{1, 20}, Case{0, 0}, Case{-3, 180}, Case{32767, 21473525780}}) {
        SCOPED_TRACE(k.frequency);
        EXPECT_EQ(AutonomousMoveTicks(k.frequency), k.ticks);
    }
}

}  // namespace
