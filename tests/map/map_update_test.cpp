// The map's frame: the command count, the scroll command and scroll limits, the shake, the
// scroll-and-zoom transition, the events' frames and the map's music.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "map/map_fixture.h"
#include "sound/sound_manager.h"
#include "support/map_settings.h"

namespace {

class MapUpdateTest : public ruvo_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        SetByte(0, 32);  // the tile size that scales the shake
    }
    void TearDown() override {
        StopEventsThisFrame = 0;
        MapTest::TearDown();
    }
};

TEST_F(MapUpdateTest, AShakeSwingsThroughTheMiddleAndDiesOut) {
    CurrentMap.StartShake(2, 3, 1, 10);
    const std::vector<int32_t> expected = {3, 7, 10, 7, 3, 0, -3, -7, -10, -7, -3, 0, 0, 0};
    std::vector<int32_t> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        CurrentMap.Update();
        seen.push_back(CurrentMap.shakeOffsetX);
        EXPECT_EQ(CurrentMap.shakeOffsetY, 0);
    }
    EXPECT_EQ(seen, expected);

    // Axis 0 shakes vertically; other axes do nothing.
    CurrentMap.StartShake(2, 3, 0, 10);
    CurrentMap.StartShake(2, 3, 5, 10);
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.shakeOffsetY, 3);
    EXPECT_EQ(CurrentMap.shakeOffsetX, 0);
}

TEST_F(MapUpdateTest, AnEndlessShakeRunsUntilStoppedThenEndsInTheMiddle) {
    CurrentMap.StartShake(2, 3, 1, 100000);
    for (int i = 0; i < 500; ++i) CurrentMap.Update();
    EXPECT_EQ(CurrentMap.shakeFramesX, 100001);
    CurrentMap.shakeFramesX = CurrentMap.shakeFramesY = 0;  // the shake command's stop
    int frames = 0;
    while (CurrentMap.shakeValueX != 0 && frames < 100) {
        CurrentMap.Update();
        ++frames;
    }
    EXPECT_LT(frames, 10);
    EXPECT_EQ(CurrentMap.shakeOffsetX, 0);
}

TEST_F(MapUpdateTest, ScrollCommandSteps) {
    struct Case {
        int32_t dx, dy, speed;
        int32_t stepX, stepY;
    };
    const Case kCases[] = {
        {640, 0, 7, 64, 1},     // (speed + 1)^2 on a straight axis
        {640, 0, 9, 81, 1},     // speed^2 above 8
        {0, -640, 0, 1, 1},
        {100, 100, 3, 11, 11},  // 16 x 100 / 141.4 on both axes
        {-300, 0, 8, 19200, 1},  // speed 8: the whole distance at once
        {0, 0, 5, 1, 1},
    };
    for (const Case& c : kCases) {
        CurrentMap.StartScroll(c.dx, c.dy, c.speed);
        EXPECT_EQ(CurrentMap.scrollStepX, c.stepX) << c.dx << "," << c.dy << " at " << c.speed;
        EXPECT_EQ(CurrentMap.scrollStepY, c.stepY) << c.dx << "," << c.dy << " at " << c.speed;
        EXPECT_EQ(CurrentMap.scrollDirX, c.dx > 0 ? 6 : 4);
        EXPECT_EQ(CurrentMap.scrollDirY, c.dy > 0 ? 2 : 8);
    }
}

TEST_F(MapUpdateTest, TheScrollCommandMovesTheViewUntilItsDistanceIsSpent) {
    MakeMap(100, 100);
    CurrentMap.ScrollX = 1000;
    CurrentMap.StartScroll(-300, 200, 8);  // one frame
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.ScrollX, 700);
    EXPECT_EQ(CurrentMap.ScrollY, 200);
    EXPECT_EQ(CurrentMap.scrollLeftX, 0);
    EXPECT_EQ(CurrentMap.scrollLeftY, 0);

    CurrentMap.StartScroll(130, 0, 7);  // 64, 64, then the last 2
    for (int32_t expected : {764, 828, 830, 830}) {
        CurrentMap.Update();
        EXPECT_EQ(CurrentMap.ScrollX, expected);
    }
}

TEST_F(MapUpdateTest, ScrollLimitsAndWrapping) {
    struct Case {
        int32_t width;
        bool wraps;
        int32_t start;
        int32_t left, right;
        int32_t expected;
    };
    // 20 tiles of 32 pixels: W = 2560 quarter pixels; the screen is 640 pixels wide.
    const Case kCases[] = {
        {20, true, 0, 4, 0, 2560 - 4},
        {20, true, 2556, 0, 8, 2564},  // stored unreduced to the right
        {20, false, 0, 4, 0, 0},
        {15, false, 0, 0, 400, 0},        // narrower than the screen: stays 0
        {30, false, 0, 0, 99999, 1280},   // (30 x 32 - 640) x 4
        {30, false, 100, 40, 0, 60},
    };
    for (const Case& c : kCases) {
        MakeMap(c.width, 15);
        CurrentMap.LoopsHorizontally = c.wraps ? 1 : 0;
        CurrentMap.ScrollX = c.start;
        if (c.left != 0) CurrentMap.ScrollLeft(c.left);
        if (c.right != 0) CurrentMap.ScrollRight(c.right);
        EXPECT_EQ(CurrentMap.ScrollX, c.expected) << c.width << " " << c.wraps << " " << c.start;
    }
    MakeMap(20, 15);
    CurrentMap.LoopsVertically = 1;
    CurrentMap.ScrollUp(4);
    EXPECT_EQ(CurrentMap.ScrollY, 15 * 32 * 4 - 4);
}

TEST_F(MapUpdateTest, ScrollAndZoom) {
    // From an unzoomed view the position jumps; only the zoom moves.
    CurrentMap.StartScrollZoom(300, 200, 200, 4);
    EXPECT_EQ(CurrentMap.viewStartX, 300);
    EXPECT_EQ(CurrentMap.viewStartY, 200);
    const int32_t zooms[] = {125, 150, 175, 200, 200};
    for (int32_t z : zooms) {
        CurrentMap.Update();
        EXPECT_EQ(CurrentMap.zoom, z);
        EXPECT_EQ(CurrentMap.viewX, 300);
    }
    // From a zoomed view both move, starting where the view is now.
    CurrentMap.StartScrollZoom(100, 200, 100, 2);
    EXPECT_EQ(CurrentMap.viewStartX, 300);
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.viewX, 200);
    EXPECT_EQ(CurrentMap.zoom, 150);
    // Halfway through a new command starts from the shown values.
    CurrentMap.StartScrollZoom(0, 0, 300, 10);
    EXPECT_EQ(CurrentMap.zoomStart, 150);
    EXPECT_EQ(CurrentMap.viewStartX, 200);
    // A transition whose total is 0 (a damaged save) divides by 1.
    CurrentMap.viewFramesLeft = 3;
    CurrentMap.viewFramesTotal = 0;
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.viewFramesLeft, 2);
}

TEST_F(MapUpdateTest, TheFrameResetsTheCommandCountAndCountsFrames) {
    CurrentRun.CommandsThisFrame = 1234;
    CurrentMap.frameCounter = 2399999;
    CurrentMap.Update();
    EXPECT_EQ(CurrentRun.CommandsThisFrame, 0);
    EXPECT_EQ(CurrentMap.frameCounter, 0);
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.frameCounter, 1);
}

TEST_F(MapUpdateTest, StoppingEventsEndsTheFrameAfterTheEvent) {
    AddEvents({MakeEvent(1, 2, 2, false), MakeEvent(2, 4, 4, false)});
    CurrentMap.Events[1].pixelMoved = 1;
    StopEventsThisFrame = 1;
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.frameCounter, 0);
    EXPECT_EQ(CurrentMap.Events[1].pixelMoved, 1);  // the second event's frame did not run
    StopEventsThisFrame = 0;
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.frameCounter, 1);
    EXPECT_EQ(CurrentMap.Events[1].pixelMoved, 0);
}

TEST_F(MapUpdateTest, TheMapsMusicStartsOnEntryUnlessItsItemKeepsIt) {
    ruvo_test::MapFolder maps;
    struct Case {
        int32_t music, sound;
        int plays;
    };
    for (const Case& c : {Case{-2, -2, 0}, Case{-1, -2, 1}, Case{-1, -1, 2}, Case{-2, -5, 0}}) {
        maps.AddMap(1, {.file = "MapData/A.mps", .music = c.music, .sound = c.sound}, nullptr);
        std::vector<std::string> log;
        FrameCallLog = &log;
        CurrentMap.PlayMapSound();
        FrameCallLog = nullptr;
        EXPECT_EQ(std::count(log.begin(), log.end(), "SoundManager::Play"), c.plays) << c.music << " " << c.sound;
        EXPECT_EQ(SoundManager.Bgm.FadeLength, 1);
    }
}

}  // namespace
