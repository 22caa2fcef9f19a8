// The hero: the view that centres on and follows it, steps from the direction keys, the trigger
// checks, the followers and the hero's save section.
#include "map/game_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interpreter/event_interpreter.h"
#include "map/map_fixture.h"
#include "map/passability.h"
#include "platform/input/input_source.h"
#include "platform/input/keyboard.h"
#include "platform/system/clock.h"
#include "state/input_state.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"

namespace {

class GamePlayerTest : public ruvo_test::MapTest {
protected:

    // One frame of the hero in the new order: the follow phase, then the input phase.
    static void HeroFrame() {
        Player.UpdateFrame(false, true);
        Player.UpdateFrame(true, false);
    }

    // A map event with a trigger and one command, so that a start request sticks.
    static Game_Event TriggerEvent(int32_t id, int32_t x, int32_t y, int32_t trigger, bool graphic) {
        Game_Event e = MakeEvent(id, x, y, graphic);
        e.pageIndex = 0;
        e.trigger = trigger;
        e.pageCommands = std::make_shared<const std::vector<EventCommand>>(1);
        return e;
    }
};

TEST_F(GamePlayerTest, CenterMapOnPutsTheHeroMidScreenWithItsOffsetsAndClampsOnSmallMaps) {
    struct Case { int32_t width, height, offsetX, offsetY, x, y, screenX, screenY, scrollX, scrollY; };
    const Case kCases[] = {
        // A wide map: the anchor lands at 320; the view is 2 x 640 - 64 quarter pixels behind.
        {60, 40, 0, 0, 40, 30, 320, 240 + 16, 40 * 64 + 64 - 1280, 30 * 64 + 64 - 960},
        {60, 40, 16, -8, 40, 30, 336, 232 + 16, 40 * 64 + 64 - 1280 - 64, 30 * 64 + 64 - 960 + 32},
        // Near the top-left corner the view stays at 0.
        {60, 40, 0, 0, 2, 2, 2 * 16 + 16, 2 * 16 + 32, 0, 0},
        // A map smaller than the screen: the view stays at 0 on both axes.
        {10, 8, 0, 0, 16, 12, 16 * 16 + 16, 12 * 16 + 32, 0, 0},
        // Near the far edge the view stops at the last screen of the map.
        {60, 40, 0, 0, 118, 78, 640 - 32 + 16, 480 - 32 + 32, (60 * 32 - 640) * 4, (40 * 32 - 480) * 4},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " at " << k.x << "," << k.y);
        MakeMap(k.width, k.height);
        CurrentSystemState.HeroCenterOffsetX = k.offsetX;
        CurrentSystemState.HeroCenterOffsetY = k.offsetY;
        Player.PlaceOnMap(k.x, k.y, 1);
        CenterMapOn(k.x, k.y);
        EXPECT_EQ(CurrentMap.ScrollX, k.scrollX);
        EXPECT_EQ(CurrentMap.ScrollY, k.scrollY);
        EXPECT_EQ(Player.GetScreenX(true), k.screenX);
        EXPECT_EQ(Player.GetScreenY(true), k.screenY);
    }
}

// Driven by the arrow key through the input state.
class HeroKeysTest : public GamePlayerTest {
protected:
    void SetUp() override {
        GamePlayerTest::SetUp();
        input_.ReleaseAll();
        CurrentInput.UpdateInput();
        CurrentInput.UpdateInput();
    }
    // One frame: the input state reads the keys, then the hero's two phases.
    void Frame() {
        CurrentInput.UpdateInput();
        HeroFrame();
    }

    FakeInput input_;
    kit::ScopedInputSource scopedInput_{input_};
    FakeClock clock_{1'000'000'000};
    kit::ScopedClock scopedClock_{clock_};
};

TEST_F(HeroKeysTest, HoldingRightScrollsOnePixelAFrameWhileTheHeroStaysMidScreen) {
    MakeMap(100, 20);
    Player.PlaceOnMap(40, 10, 1);
    CenterMapOn(40, 10);
    const int32_t scroll = CurrentMap.ScrollX;
    input_.Hold(kit::kKeyRight);
    Frame();  // the first step starts
    EXPECT_EQ(Player.x, 41);
    for (int frame = 1; frame <= 64; ++frame) {
        Frame();
        ASSERT_EQ(CurrentMap.ScrollX, scroll + 4 * frame) << "frame " << frame;
        ASSERT_EQ(Player.GetScreenX(true), 320) << "frame " << frame;
    }
    EXPECT_EQ(Player.x, 41 + 4);  // one half tile every 16 frames
    EXPECT_EQ(Player.direction, 6);

    // With the view locked the hero walks off the centre.
    CurrentSystemState.ScreenScrollLocked = 1;
    const int32_t locked = CurrentMap.ScrollX;
    for (int frame = 0; frame < 16; ++frame) Frame();
    EXPECT_EQ(CurrentMap.ScrollX, locked);
    EXPECT_EQ(Player.GetScreenX(true), 320 + 16);
}

TEST_F(HeroKeysTest, TheViewKeepsTheHeroAcrossTheWrapEdgeOfALoopingMap) {
    MakeMap(20, 15);
    CurrentMap.LoopsHorizontally = 1;
    Player.PlaceOnMap(37, 10, 1);
    CenterMapOn(37, 10);
    input_.Hold(kit::kKeyRight);
    bool wrapped = false;
    for (int frame = 0; frame < 6 * 16; ++frame) {
        Frame();
        if (frame > 0) {
            ASSERT_EQ(Player.GetScreenX(true), 320) << "frame " << frame;
        }
        ASSERT_GE(Player.x, 0);
        ASSERT_LE(Player.x, 40);
        if (Player.x < 10) wrapped = true;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(Player.fineX - CurrentMap.ScrollX, 2 * 640 - 64);
}

TEST_F(GamePlayerTest, EightDirectionInputFollowsTheHeroUseFlags) {
    SetByte(2, 8);
    struct Case { int32_t dir; uint8_t up, down, left, right; int32_t x, y; };
    const Case kCases[] = {
        {1, 1, 1, 1, 1, 9, 11},  // all enabled: the diagonal
        {1, 1, 1, 0, 1, 10, 11}, // only down of the pair: a plain step down
        {1, 1, 0, 1, 1, 9, 10},  // only left: left
        {1, 1, 0, 0, 1, 10, 10}, // neither: nothing
        {9, 1, 1, 1, 0, 10, 9},  // only up of up-right
        {3, 1, 1, 1, 1, 11, 11},
        {6, 1, 1, 1, 0, 10, 10}, // a straight direction that is not enabled
        {8, 1, 1, 1, 1, 10, 9},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << "dir " << k.dir << " u" << int(k.up) << " d" << int(k.down) << " l"
                                        << int(k.left) << " r" << int(k.right));
        Player.PlaceOnMap(10, 10, 1);
        CurrentInput.Dir8 = k.dir;
        CurrentInput.UpUsable = k.up;
        CurrentInput.DownUsable = k.down;
        CurrentInput.LeftUsable = k.left;
        CurrentInput.RightUsable = k.right;
        Player.UpdateFrame(true, false);
        EXPECT_EQ(Player.x, k.x);
        EXPECT_EQ(Player.y, k.y);
    }
}

TEST_F(GamePlayerTest, ABlockedDiagonalSlidesAndTheNextOneTriesTheOtherAxisFirst) {
    SetByte(2, 8);
    // A solid event whose footprint blocks only the down-left cell of the hero at (10, 10).
    AddEvents({MakeEvent(1, 8, 11, true)});
    CurrentInput.Dir8 = 1;
    Player.PlaceOnMap(10, 10, 1);
    Player.UpdateFrame(true, false);
    EXPECT_EQ(Player.x, 10);  // slid down: the vertical part first
    EXPECT_EQ(Player.y, 11);
    EXPECT_EQ(Player.lastStepDirection, 2);
    Player.PlaceOnMap(10, 10, 1);
    Player.UpdateFrame(true, false);
    EXPECT_EQ(Player.x, 9);  // after a vertical slide the horizontal part comes first
    EXPECT_EQ(Player.y, 10);
    EXPECT_EQ(Player.lastStepDirection, 4);
    // No input while the hero moves, an event runs, a window shows or a forced route runs.
    const struct { const char* what; void (*set)(); } kHolds[] = {
        {"moving", [] { Player.fineX += 4; }},
        {"event", [] { MainInterpreter.commands = CommandListRef::Copy({EventCommand{}}); }},
        {"window", [] { CurrentRun.WindowShown = 1; }},
        {"forced", [] { Player.forcedRoute = 1; }},
        {"transition", [] { CurrentRun.TransitionRunning = 1; CurrentRun.TransitionOption = 1; }},
    };
    for (const auto& hold : kHolds) {
        SCOPED_TRACE(hold.what);
        Player.PlaceOnMap(20, 20, 1);
        CurrentInput.Dir8 = 2;
        hold.set();
        Player.UpdateFrame(true, false);
        EXPECT_EQ(Player.y, 20);
        MainInterpreter.commands = {};
        CurrentRun = RunState{};
        Player.forcedRoute = 0;
    }
}

TEST_F(GamePlayerTest, FollowersTrailBySpacingOrRepeatEachStepInLockstep) {
    MakeMap(150, 15);
    CurrentSystemState.FollowersEnabled = 1;
    struct Case { int16_t spacing; uint8_t lockstep; int steps; std::vector<int> firstMove; };
    const Case kCases[] = {
        {1, 0, 10, {2, 3, 4, 5, 6}},       // follower k moves on the hero's step k + 1
        {2, 0, 14, {3, 5, 7, 9, 11}},
        {0, 0, 10, {2, 3, 4, 5, 6}},       // spacing below 1 counts as 1
        // Follower 5 reads entry 100 of the 101 the history holds right after a step: the last
        // of the gathered zeros until the hero has made 100 steps.
        {20, 0, 101, {21, 41, 61, 81, 101}},
        {21, 0, 120, {22, 43, 64, 85, 0}},  // beyond the history: never
        {3, 1, 5, {1, 1, 1, 1, 1}},        // lockstep: every step at once
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << "spacing " << k.spacing << " lockstep " << int(k.lockstep));
        CurrentSystemState.PartySeparation = k.spacing;
        Player = Game_Player{};
        Player.lockstep = k.lockstep;
        Player.PlaceOnMap(2, 10, 1);
        Player.GatherParty();
        ASSERT_EQ(Player.stepHistory, std::vector<int32_t>(100, 0));
        std::vector<int> firstMove(5, 0);
        for (int step = 1; step <= k.steps; ++step) {
            ASSERT_TRUE(Player.StepRight(true));
            Player.UpdateFollowers();
            for (int f = 0; f < 5; ++f) {
                if (firstMove[f] == 0 && Player.Followers[f].x != 2) firstMove[f] = step;
            }
            ASSERT_EQ(Player.stepHistory.size(), 100u);
            ASSERT_EQ(Player.stepRecorded, 0);
        }
        EXPECT_EQ(firstMove, k.firstMove);
        if (k.lockstep != 0) {
            EXPECT_EQ(Player.stepHistory, std::vector<int32_t>(100, 0));
        }
    }
}

TEST_F(GamePlayerTest, FollowersWalkBehindTheHeroThroughItsFrames) {
    CurrentSystemState.FollowersEnabled = 1;
    CurrentSystemState.PartySeparation = 1;
    CurrentSystemState.AllyShadowNumbers = {-1, -2, 7, -1, -1};
    CurrentSystemState.HeroShadowNumber = 3;
    Player.moveSpeed = 5;
    Player.PlaceOnMap(4, 4, 1);
    Player.GatherParty();
    CurrentInput.Dir4 = 6;
    for (int frame = 0; frame < 200; ++frame) HeroFrame();
    // Half-tile steps at 4 quarter pixels a tick take 16 frames; follower k trails k steps.
    const int32_t hero = Player.x;
    EXPECT_GT(hero, 10);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(Player.Followers[k - 1].x, hero - k) << "follower " << k;
    EXPECT_EQ(Player.Followers[0].moveSpeed, 5);
    EXPECT_EQ(Player.extraSettings[0], 3);
    EXPECT_EQ(Player.Followers[0].extraSettings[0], 3);
    EXPECT_EQ(Player.Followers[1].extraSettings[0], 255);
    EXPECT_EQ(Player.Followers[2].extraSettings[0], 7);

    // GatherParty brings everyone back onto the hero's cell.
    Player.pixelPairsX = {1, 2};
    Player.pixelPairsY = {3, 4};
    Player.GatherParty();
    for (const Game_Character& f : Player.Followers) {
        EXPECT_EQ(f.x, Player.x);
        EXPECT_EQ(f.fineX, Player.fineX);
    }
    EXPECT_EQ(Player.stepHistory, std::vector<int32_t>(100, 0));
    EXPECT_TRUE(Player.pixelPairsX.empty());
}

TEST_F(GamePlayerTest, FollowersReplayPixelMovesThreeFramesApartAndPixelMovesBump) {
    CurrentSystemState.FollowersEnabled = 1;
    CurrentSystemState.PartySeparation = 1;
    Player.PlaceOnMap(4, 10, 1);
    Player.GatherParty();
    const int32_t start = Player.fineX;
    for (int frame = 0; frame < 40; ++frame) {
        Player.MoveByPixels(2, 0);
        Player.UpdateFrame(false, true);
        ASSERT_LE(Player.pixelPairsX.size(), 18u);
    }
    EXPECT_EQ(Player.fineX - start, 4 * 80);
    EXPECT_EQ(Player.direction, 6);
    // Follower k replays the pair of 3 x k frames before.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(Player.Followers[k - 1].fineX - start, 4 * 2 * (40 - 3 * k)) << k;

    // Pushing against a solid hero-touch event by pixels starts it.
    AddEvents({TriggerEvent(1, 24, 10, 3, true)});
    Player.PlaceOnMap(22, 10, 1);
    for (int frame = 0; frame < 3 && CurrentMap.Events[0].startRequest == 0; ++frame) {
        Player.MoveByPixels(8, 0);
        Player.UpdateFrame(false, true);
    }
    EXPECT_EQ(CurrentMap.Events[0].startRequest, 1);
    EXPECT_LT(Player.x, 24);
}

TEST_F(GamePlayerTest, PixelPairIndexesFromAnySpacingStayInsideTheList) {
    CurrentSystemState.FollowersEnabled = 1;
    for (const int16_t spacing : {int16_t{-32768}, int16_t{-1}, int16_t{32767}}) {
        SCOPED_TRACE(spacing);
        CurrentSystemState.PartySeparation = spacing;
        Player = Game_Player{};
        Player.PlaceOnMap(10, 10, 1);
        Player.GatherParty();
        Player.pixelPairsX = {5, 6, 7};
        Player.pixelPairsY = {1, 1, 1};
        Player.pixelPairRecorded = 1;
        Player.stepRecorded = 1;
        Player.UpdateFollowers();
        for (const Game_Character& f : Player.Followers) EXPECT_LE(f.x, 12);
    }
}

TEST_F(GamePlayerTest, TriggerChecksOfTheConfirmKeyStepsAndBumps) {
    // A counter tile on the half tiles right of the hero at (10, 10).
    CurrentMap.ChipFlags[32 + 2] = kChipCounter;
    struct Case {
        const char* what;
        int32_t ex, ey, trigger;
        bool graphic, counter, confirm;
        int32_t facing;
        bool started;
    };
    const Case kCases[] = {
        {"beyond the counter", 14, 10, 0, true, true, true, 6, true},
        {"two tiles off without a counter", 14, 10, 0, true, false, true, 6, false},
        {"the facing cell", 12, 10, 0, true, false, true, 6, true},
        {"facing away", 12, 10, 0, true, false, true, 4, false},
        {"an enterable event in front", 12, 10, 0, false, false, true, 6, false},
        {"an enterable event on the own cell", 10, 10, 0, false, false, true, 6, true},
        {"no confirm", 12, 10, 0, true, false, false, 6, false},
        {"hero touch is not the confirm key", 12, 10, 3, true, false, true, 6, false},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        CurrentMap.Events.clear();
        CurrentMap.Data.events.clear();
        SetTile(0, 6, 5, k.counter ? 2 : MapData::kNoTile);
        AddEvents({TriggerEvent(1, k.ex, k.ey, k.trigger, k.graphic)});
        Player.PlaceOnMap(10, 10, 1);
        Player.direction = static_cast<int16_t>(k.facing);
        CurrentInput.ConfirmPressed = k.confirm ? 1 : 0;
        Player.UpdateFrame(true, false);
        EXPECT_EQ(CurrentMap.Events[0].startRequest, k.started ? 1 : 0);

        // Nothing starts while an event runs, nor without the confirm key's hero-use flag.
        CurrentMap.Events[0].startRequest = 0;
        MainInterpreter.commands = CommandListRef::Copy({EventCommand{}});
        Player.UpdateFrame(true, false);
        MainInterpreter.commands = {};
        CurrentInput.ConfirmUsable = 0;
        Player.UpdateFrame(true, false);
        CurrentInput.ConfirmUsable = 1;
        EXPECT_EQ(CurrentMap.Events[0].startRequest, 0);
    }
}

TEST_F(GamePlayerTest, HeroTouchStartsWhenTheStepEndsOnTheEventNotWhileStandingThere) {
    AddEvents({TriggerEvent(1, 11, 10, 3, false)});
    Game_Event& e = CurrentMap.Events[0];
    Player.PlaceOnMap(10, 10, 1);
    CurrentInput.Dir4 = 6;
    HeroFrame();
    EXPECT_EQ(Player.x, 11);
    CurrentInput.Dir4 = 0;
    int startedAt = 0;
    for (int frame = 1; frame <= 30; ++frame) {
        HeroFrame();
        if (e.startRequest != 0 && startedAt == 0) startedAt = frame;
        e.startRequest = 0;
    }
    EXPECT_EQ(startedAt, 16);  // the frame the glide arrives; never again while it stands there

    // Bumping: a solid hero-touch event in the way starts; an enterable one does not.
    for (const bool graphic : {true, false}) {
        SCOPED_TRACE(graphic);
        CurrentMap.Events.clear();
        CurrentMap.Data.events.clear();
        AddEvents({TriggerEvent(1, 22, 10, 3, graphic)});
        Player.PlaceOnMap(20, 10, 1);
        CurrentMap.Events[0].passThrough = graphic ? 0 : 1;
        CurrentInput.Dir4 = 6;
        HeroFrame();
        EXPECT_EQ(CurrentMap.Events[0].startRequest, graphic ? 1 : 0);
    }
}

TEST_F(GamePlayerTest, TheHeroSectionRoundTripsAndRefusesDamage) {
    Player.PlaceOnMap(12, 8, 1);
    Player.GatherParty();
    Player.lockstep = 1;
    Player.stepRecorded = 1;
    Player.stepHistory = {6, 6, 2};
    Player.pixelPairsX = {3, -4};
    Player.pixelPairsY = {0, 5};
    Player.Followers[2].x = 30;
    Player.Followers[4].direction = 8;
    const auto write = [] {
        SaveBuffer::StartSizePass();
        Player.WriteSave();
        const int32_t size = SaveBuffer::position;
        SaveBuffer::StartWritePass(static_cast<size_t>(size));
        Player.WriteSave();
        return std::vector<uint8_t>(SaveBuffer::data.begin(), SaveBuffer::data.begin() + size);
    };
    const std::vector<uint8_t> bytes = write();
    const Game_Player saved = Player;

    const auto read = [](std::vector<uint8_t> b, int16_t version) {
        Player = Game_Player{};
        Player.pixelPairsX = {9};
        Player.pixelPairsY = {9};
        SaveBodyVersion = version;
        SaveReadError = 0;
        SaveBuffer::AssignForReading(std::move(b));
        return Player.ReadSave();
    };
    ASSERT_TRUE(read(bytes, 145));
    EXPECT_EQ(SaveReadError, 0);
    EXPECT_EQ(SaveBuffer::position, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(Player.x, 12);
    EXPECT_EQ(Player.lockstep, 1);
    EXPECT_EQ(Player.stepRecorded, 1);
    EXPECT_EQ(Player.stepHistory, saved.stepHistory);
    EXPECT_EQ(Player.pixelPairsX, saved.pixelPairsX);
    EXPECT_EQ(Player.pixelPairsY, saved.pixelPairsY);
    EXPECT_EQ(Player.Followers[2].x, 30);
    EXPECT_EQ(Player.Followers[4].direction, 8);
    EXPECT_EQ(Player.Followers[4].id, -7);
    EXPECT_EQ(write(), bytes);

    // A body-137 section: records without the fields of 138 on (23 bytes without overlays) and
    // no pairs; it reads the history and leaves the pairs empty.
    const auto record137 = [](const Game_Character& c) {
        SaveBuffer::StartSizePass();
        c.WriteSave();
        const int32_t size = SaveBuffer::position;
        SaveBuffer::StartWritePass(static_cast<size_t>(size));
        c.WriteSave();
        return std::vector<uint8_t>(SaveBuffer::data.begin(), SaveBuffer::data.begin() + size - 23);
    };
    const auto i32 = [](std::vector<uint8_t>& b, int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    std::vector<uint8_t> old = record137(saved);
    i32(old, 5);
    for (const Game_Character& f : saved.Followers) {
        const std::vector<uint8_t> r = record137(f);
        old.insert(old.end(), r.begin(), r.end());
    }
    old.push_back(1);
    old.push_back(1);
    i32(old, 3);
    for (const int32_t d : saved.stepHistory) i32(old, d);
    ASSERT_TRUE(read(old, 137));
    EXPECT_EQ(SaveBuffer::position, static_cast<int32_t>(old.size()));
    EXPECT_EQ(Player.Followers[2].x, 30);
    EXPECT_EQ(Player.stepHistory, saved.stepHistory);
    EXPECT_TRUE(Player.pixelPairsX.empty());
    EXPECT_TRUE(Player.pixelPairsY.empty());

    // Damage: another follower count, counts past the bytes left, a cut anywhere.
    Player = saved;
    SaveBuffer::StartSizePass();
    Player.Game_Character::WriteSave();
    const size_t heroBytes = static_cast<size_t>(SaveBuffer::position);
    const auto patchI32 = [&bytes](size_t at, int32_t v) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return b;
    };
    const size_t pairCountAt = bytes.size() - 4 - 2 * 8;
    const size_t historyCountAt = pairCountAt - 4 - 3 * 4;
    struct Case { const char* what; std::vector<uint8_t> b; };
    const Case kCases[] = {
        {"four followers", patchI32(heroBytes, 4)},
        {"six followers", patchI32(heroBytes, 6)},
        {"history count past the end", patchI32(historyCountAt, 1 << 28)},
        {"negative history count", patchI32(historyCountAt, -1)},
        {"pair count past the end", patchI32(pairCountAt, 3)},
        {"cut in the pairs", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"cut in a follower", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(heroBytes) + 10)},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(read(k.b, 145));
        EXPECT_EQ(SaveReadError, 1);
    }
}

}  // namespace
