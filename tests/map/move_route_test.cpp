// Move routes: forced routes with their options and waits, the immediate mode, the argument
// mapping and its reports, page routes with touch-checking steps, and the random and
// approaching movements of map events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <memory>
#include <vector>

#include "catalog/catalog.h"
#include "interpreter/event_interpreter.h"
#include "map/map_fixture.h"
#include "common/random.h"
#include "state/variable_access.h"
#include "state/variable_store.h"
#include "support/error_recorder.h"

namespace {

using ruvo_test::ScopedErrorRecorder;

// Builds a move command from its code and optional arguments.
MoveCommand Cmd(uint8_t code, std::vector<int32_t> args = {}) {
    MoveCommand c;
    c.code = code;
    c.args = std::move(args);
    return c;
}

// The last setting is the option bits. The cases show that 0x02 passes over blocked steps instead
// of retrying them.
MoveRoute Route(std::vector<MoveCommand> commands, uint8_t options = 0) {
    MoveRoute r;
    r.settings = {1, 3, 3, 3, 3, options};
    r.commands = std::move(commands);
    return r;
}

class MoveRouteTest : public ruvo_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // The seed is restored in TearDown, so the seeded walks here do not shift the random
        // sequence seen by later tests.
        savedSeed_ = Random(kRandomGetSeed);
        // Makes sure variable set 0 exists and starts from ten zeros in every test.
        if (GameVariables.VariableSets.empty()) GameVariables.VariableSets.resize(1);
        GameVariables.VariableSets[0].assign(10, 0);
    }
    void TearDown() override {
        Random(kRandomSetSeed, savedSeed_);
        MapTest::TearDown();
    }
    // A map event standing on its cell (half tiles).
    static Game_Event Placed(int32_t id, int32_t x, int32_t y, bool graphic) {
        Game_Event e = MakeEvent(id, x, y, graphic);
        e.PlaceOnMap(x, y, 1);
        return e;
    }
    // The event at index i of the map.
    static Game_Event& Ev(size_t i) { return CurrentMap.Events[i]; }

    // The autonomous movement of a map event for a number of frames, as the map's update runs it.
    static std::vector<std::pair<int32_t, int32_t>> Walk(int16_t movementType, uint32_t seed, int frames) {
        // Seeding first makes the returned path a function of movementType, seed and frames alone.
        Random(kRandomSetSeed, seed);
        Game_Event& e = CurrentMap.Events[0];
        // Event 0 is replaced on each call, so every walk starts from cell 20, 15 with its idle
        // count reset.
        e = Placed(1, 20, 15, false);
        e.movementType = movementType;
        e.frequency = 1;
        std::vector<std::pair<int32_t, int32_t>> path;
        for (int frame = 0; frame < frames; ++frame) {
            e.UpdateMotion();
            // An autonomous step runs only once idleTicks passes the threshold for the frequency,
            // as in the map's update.
            if (e.idleTicks > AutonomousMoveTicks(e.frequency)) {
                if (movementType == 2) e.MoveRandomly();
                if (movementType == 3) e.MoveTowardHero();
            }
            path.emplace_back(e.x, e.y);
        }
        return path;
    }

private:
    uint32_t savedSeed_ = 0;
};

TEST_F(MoveRouteTest, ForcedRoutesWaitAtWallsOrSkipThemAndGiveBackThePageRoute) {
    struct Case { uint8_t options; std::vector<int32_t> indexByFrame; };
    const Case kCases[] = {
        {0, {0, 0, 0, 0}},         // blocked: command 0 again every frame
        {0x02, {1, 2, -1, -1}},    // skip: both passed over, then the page route is back
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(int(k.options));
        CurrentMap.Events.clear();
        CurrentMap.Data.events.clear();
        // The second event at 12, 10 blocks command 2 for the first event, so x stays 10 in every
        // frame.
        AddEvents({Placed(1, 10, 10, true), Placed(2, 12, 10, true)});
        Game_Event& e = Ev(0);
        const MoveRoute page = Route({Cmd(8), Cmd(9), Cmd(10)}, 0x01);
        e.route = page;
        // The page route is left at index 2. Forcing must bring back that index once the forced
        // route ends.
        e.routeIndex = 2;
        // Without 0x02 the blocked first step is retried forever. With it both steps are passed
        // over and the forced route ends on the third frame.
        e.ForceMoveRoute(Route({Cmd(2), Cmd(2)}, k.options));
        EXPECT_EQ(e.forcedRoute, 1);
        for (size_t frame = 0; frame < k.indexByFrame.size(); ++frame) {
            SCOPED_TRACE(frame);
            if (k.indexByFrame[frame] >= 0) {
                EXPECT_EQ(e.forcedRoute, 1);
                EXPECT_EQ(e.routeIndex, k.indexByFrame[frame]);
            } else {
                EXPECT_EQ(e.forcedRoute, 0);
                EXPECT_EQ(e.routeIndex, 2);  // where the page route was
                EXPECT_EQ(e.route.commands.size(), page.commands.size());
                EXPECT_TRUE(e.savedRoute.commands.empty());
            }
            EXPECT_EQ(e.x, 10);
            e.UpdateMotion();
        }
    }
}

TEST_F(MoveRouteTest, SettingsTakeEffectInTheForcingFrameAndTheWaitDelaysTheStep) {
    // Speed 5, frequency 2 and a 30-frame wait come before the step, so the step is delayed by the
    // wait.
    const MoveRoute r = Route({Cmd(29, {5}), Cmd(30, {2}), Cmd(47, {30}), Cmd(0)});
    // A map event steps in frame 31; the hero, whose forced route runs right after its own
    // motion, in frame 30.
    AddEvents({Placed(1, 10, 10, false)});
    struct Case { bool hero; int frame; };
    for (const Case k : {Case{false, 31}, Case{true, 30}}) {
        SCOPED_TRACE(k.hero);
        // The same route and expectations are used for a map event and for the hero.
        Game_Character& c = k.hero ? static_cast<Game_Character&>(Player) : Ev(0);
        c.PlaceOnMap(10, 10, 1);
        c.ForceMoveRoute(r);
        // The three settings apply inside ForceMoveRoute, before any frame runs.
        EXPECT_EQ(c.moveSpeed, 5);
        EXPECT_EQ(c.frequency, 2);
        EXPECT_EQ(c.routeWait, 30);
        int stepped = 0;
        for (int frame = 1; frame <= 40 && stepped == 0; ++frame) {
            if (k.hero) {
                Player.UpdateFrame(false, true);
            } else {
                c.UpdateMotion();
            }
            // The first frame whose y differs from 10 is recorded, which also ends the loop.
            if (c.y != 10) stepped = frame;
        }
        EXPECT_EQ(stepped, k.frame);
    }
}

TEST_F(MoveRouteTest, CommandsOfEveryKind) {
    CurrentSystemState.RouteImmediateMode = 0;
    // Variable 2000001 holds 3, so the jump by variables moves 3 half tiles right, to x 13.
    SetVariable(2000001, 3);
    struct Case {
        const char* what;
        std::vector<MoveCommand> commands;
        int32_t x, y;
        int16_t direction;
        int32_t index;  // after forcing and one more run
    };
    const Case kCases[] = {
        {"turns: one per call", {Cmd(10), Cmd(11), Cmd(12)}, 10, 10, 8, 2},
        {"settings all at once", {Cmd(32), Cmd(36), Cmd(38), Cmd(40), Cmd(31, {4})}, 10, 10, 2, 5},
        {"forward without turning", {Cmd(19)}, 10, 11, 2, 1},
        {"backward", {Cmd(20)}, 10, 9, 2, 1},
        {"jump by variables", {Cmd(21, {2000001, 0})}, 13, 10, 6, 1},
        {"toward a cell", {Cmd(54, {8, 5})}, 11, 10, 6, 1},
        {"toward itself advances", {Cmd(54, {5, 5}), Cmd(2)}, 11, 10, 6, 2},
        {"toward a missing event advances", {Cmd(53, {77}), Cmd(2)}, 11, 10, 6, 2},
        {"toward the hero standing here advances", {Cmd(53, {-2}), Cmd(2)}, 11, 10, 6, 2},
        {"stop pattern sets the pattern", {Cmd(57), Cmd(8)}, 10, 10, 2, 2},
    };
    AddEvents({Placed(1, 10, 10, false)});
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        Game_Event& e = Ev(0);
        e = Placed(1, 10, 10, false);
        Player.PlaceOnMap(10, 10, 1);  // for code 53 aimed at the hero
        // The hero stands on the event's cell only in cases whose text names the hero; otherwise
        // it is moved far away.
        if (std::string(k.what).find("hero") == std::string::npos) Player.PlaceOnMap(38, 28, 1);
        e.ForceMoveRoute(Route(k.commands));
        e.fineX = e.x * 64;  // let a step or jump end
        e.fineY = e.y * 64;
        e.jumpLeft = 0;
        e.RunMoveRoute();
        EXPECT_EQ(e.x, k.x);
        EXPECT_EQ(e.y, k.y);
        EXPECT_EQ(e.direction, k.direction);
        // Routes that finished clear forcedRoute, so the index is only meaningful while the route
        // is still forced.
        if (e.forcedRoute != 0) {
            EXPECT_EQ(e.routeIndex, k.index);
        }
    }
    Game_Event& e = Ev(0);
    e = Placed(1, 10, 10, false);
    // A route made only of settings and variable commands, none of which waits, so it runs to its
    // end in the forcing call.
    e.ForceMoveRoute(Route({Cmd(32), Cmd(36), Cmd(38), Cmd(40), Cmd(31, {4}), Cmd(45, {2000001}), Cmd(49), Cmd(58, {7}),
                            Cmd(57), Cmd(28, {2000002, 2000001}), Cmd(55, {2000002, 2000001})}));
    EXPECT_EQ(e.stepAnimation, 1);
    EXPECT_EQ(e.directionFix, 1);
    EXPECT_EQ(e.passThrough, 1);
    EXPECT_EQ(e.onTop, 1);
    EXPECT_EQ(e.animSpeed, 4);
    EXPECT_EQ(e.opacity, 3);
    EXPECT_EQ(e.stepUnit, 2);
    EXPECT_EQ(e.altitude, 7);
    EXPECT_EQ(e.stopPattern, 4);
    EXPECT_EQ(e.pattern, 4);
    EXPECT_EQ(GetVariable(2000002), 6);
    // The variable commands ask the map to refresh its events.
    EXPECT_EQ(CurrentMap.EventRefreshRequested, 1);
    EXPECT_EQ(e.forcedRoute, 0);  // the settings ran to the end in the forcing call
}

TEST_F(MoveRouteTest, ImmediateModeAdvancesWhileTheCharacterMoves) {
    AddEvents({Placed(1, 10, 10, false)});
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CurrentSystemState.RouteImmediateMode = mode;
        Game_Event& e = Ev(0);
        e.PlaceOnMap(10, 10, 1);
        e.ForceMoveRoute(Route({Cmd(2), Cmd(2), Cmd(2)}));
        e.RunMoveRoute();  // as the move-route command does in immediate mode
        // After forcing and one more run, mode 1 has taken two steps and mode 0 one, since the
        // first step is still moving.
        EXPECT_EQ(e.x, mode != 0 ? 12 : 11);
        // The page route ignores the mode.
        e.PlaceOnMap(10, 10, 1);
        e.forcedRoute = 0;
        e.route = Route({Cmd(2), Cmd(2)});
        e.routeIndex = 0;
        // Two page runs give a single step whatever the mode: the second run finds the event still
        // moving.
        e.RunPageMoveRoute();
        e.RunPageMoveRoute();
        EXPECT_EQ(e.x, 11);
    }
}

TEST_F(MoveRouteTest, SelfAndCommonSelfVariablesAreReportedAndReadAsZero) {
    // Variable 2000000 starts at 9, so a result of 0 shows that the copy took place.
    SetVariable(2000000, 9);
    {
        ScopedErrorRecorder errors;
        Player.PlaceOnMap(30, 20, 1);
        Player.ForceMoveRoute(Route({Cmd(28, {2000000, 1100001})}));
        ASSERT_EQ(errors.errors().size(), 1u);
        EXPECT_EQ(errors.errors()[0].line1,
                  TranslateText(u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。"));
        EXPECT_EQ(GetVariable(2000000), 0);  // variable 0 was read
    }
    {
        // A map event's own self variable 1 is its own.
        AddEvents({Placed(4, 10, 10, false)});
        // Sets event 4's own variable to 5, which the route below reads back.
        SetVariable(1000000 + 4 * 10 + 1, 5);
        ScopedErrorRecorder errors;
        Ev(0).ForceMoveRoute(Route({Cmd(28, {2000000, 1100001})}));
        EXPECT_TRUE(errors.errors().empty());
        EXPECT_EQ(GetVariable(2000000), 5);
    }
    {
        ScopedErrorRecorder errors;
        Game_Event& e = Ev(0);
        e.forcedRoute = 0;
        // Command 45 with a common self variable is reported and reads 0, so the opacity becomes
        // 0.
        e.route = Route({Cmd(45, {1600001})});
        e.routeIndex = 0;
        e.RunPageMoveRoute();
        ASSERT_EQ(errors.errors().size(), 1u);
        EXPECT_EQ(errors.errors()[0].line1, TranslateText(u"[動作指定]ではコモンセルフ変数を利用できません。"));
        EXPECT_EQ(e.opacity, 0);
    }
}

TEST_F(MoveRouteTest, TheFollowerSpeedNoticeShowsOnceInTestPlay) {
    // TestPlay is restored before the checks, so a failed assertion cannot leave it set.
    const int savedTestPlay = TestPlay;
    TestPlay = 1;
    CurrentSystemState.FollowersEnabled = 1;
    ScopedErrorRecorder errors;
    Game_Character& follower = Player.Followers[1];
    follower.PlaceOnMap(10, 10, 1);
    follower.ForceMoveRoute(Route({Cmd(29, {5})}));
    // Forcing twice on the follower still gives one notice, and the hero's forcing adds none.
    follower.ForceMoveRoute(Route({Cmd(29, {5})}));
    Player.ForceMoveRoute(Route({Cmd(29, {5})}));  // the hero is not a follower
    TestPlay = savedTestPlay;
    // Once per process: this is the only test that raises it.
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1,
              TranslateText(u"[動作指定]ﾃｽﾄ専用ｴﾗｰ(初回のみ): 隊列ON時に仲間に対して「移動速度の設定」はできません(主人公の速度が使われます)。"));
    EXPECT_EQ(follower.moveSpeed, 5);  // the notice changes nothing
}

TEST_F(MoveRouteTest, TheHerosOwnRouteRunsInItsFollowPhase) {
    Player.PlaceOnMap(10, 10, 1);
    Player.movementType = 1;
    Player.frequency = 1;
    // The hero's own page-style route steps once per run; movementType 1 and frequency 1 set the
    // idle threshold.
    Player.route = Route({Cmd(2)}, 0x01);
    Player.idleTicks = 0;
    int firstStep = 0;
    for (int frame = 1; frame <= 30 && firstStep == 0; ++frame) {
        Player.UpdateFrame(false, true);
        if (Player.x != 10) firstStep = frame;
    }
    EXPECT_EQ(firstStep, 21);  // once its idle time exceeds 20 x 1 x 1 ticks
    // While an event runs the own route waits, unless moves during events are on.
    Player.PlaceOnMap(10, 10, 1);
    Player.idleTicks = 100;
    Player.routeIndex = 0;
    // A non-empty command list on the main interpreter counts as an event running.
    MainInterpreter.commands = CommandListRef::Copy({EventCommand{}});
    Player.UpdateFrame(false, true);
    EXPECT_EQ(Player.x, 10);
    CurrentSystemState.MoveDuringEvents = 1;
    Player.UpdateFrame(false, true);
    EXPECT_EQ(Player.x, 11);
    // Clears the list so later tests do not see an event running.
    MainInterpreter.commands = {};
}

TEST_F(MoveRouteTest, PageRoutesBumpIntoTheHeroThroughTheTouchSteps) {
    Game_Event e = Placed(1, 10, 10, true);
    e.pageIndex = 0;
    // Trigger 4 with a one-command page lets a bump into the hero request a start.
    e.trigger = 4;
    e.pageCommands = std::make_shared<const std::vector<EventCommand>>(1);
    e.route = Route({Cmd(2)}, 0x01);
    AddEvents({e});
    // The hero two half tiles ahead blocks the first step.
    Player.PlaceOnMap(12, 10, 1);
    Ev(0).RunPageMoveRoute();
    EXPECT_EQ(Ev(0).x, 10);  // the hero is in the way
    EXPECT_EQ(Ev(0).startRequest, 1);
    // Beyond the reach nothing starts; an event running stops every touch start.
    Ev(0).startRequest = 0;
    // At 16 the step to 11 is free and the hero is out of reach, so no start is requested.
    Player.PlaceOnMap(16, 10, 1);
    Ev(0).RunPageMoveRoute();
    EXPECT_EQ(Ev(0).x, 11);
    EXPECT_EQ(Ev(0).startRequest, 0);
}

TEST_F(MoveRouteTest, RandomMovesAndApproachRepeatFromTheSameSeed) {
    AddEvents({Placed(1, 20, 15, false)});
    Player.PlaceOnMap(30, 20, 1);
    for (const int16_t type : {int16_t{2}, int16_t{3}}) {
        SCOPED_TRACE(type);
        const auto first = Walk(type, 4242, 600);
        EXPECT_EQ(Walk(type, 4242, 600), first);
        // A different seed must give a different path, and the walk must leave its start.
        EXPECT_NE(Walk(type, 777, 600), first);
        EXPECT_NE(first.back(), first.front());
    }
    // Near the hero (15 half tiles) the approach closes in.
    const auto near = Walk(3, 99, 600);
    EXPECT_LE(std::abs(near.back().first - 30) + std::abs(near.back().second - 20), 4);
}

TEST_F(MoveRouteTest, ApproachTurnsRandomBeyondTwentyHalfTiles) {
    AddEvents({Placed(1, 10, 10, false), Placed(2, 10, 10, false)});
    for (const int32_t heroX : {10 + 19, 10 + 20, 10 + 25}) {
        SCOPED_TRACE(heroX);
        Player.PlaceOnMap(heroX, 10, 1);
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            Ev(0).PlaceOnMap(10, 10, 1);
            Ev(1).PlaceOnMap(10, 10, 1);
            // Both events stand on one cell, so passThrough keeps them from blocking each other.
            Ev(1).passThrough = Ev(0).passThrough = 1;
            // The same seed before each call lets a random fallback in MoveTowardHero draw exactly
            // as TouchStepRandom does.
            Random(kRandomSetSeed, seed);
            Ev(0).MoveTowardHero();
            Random(kRandomSetSeed, seed);
            Ev(1).TouchStepRandom();
            // Distances of 20 and 25 must match the random step cell for cell. At 19 the approach
            // still aims at the hero and is not compared.
            if (heroX - 10 >= 20) {
                ASSERT_EQ(Ev(0).x, Ev(1).x) << seed;
                ASSERT_EQ(Ev(0).y, Ev(1).y) << seed;
            }
        }
    }
}

}  // namespace
