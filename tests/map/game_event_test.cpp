// Map events: the page in force, what a page change applies, start requests, the own parallel
// interpreter, the erase fade, the appearance kept by a reload and wrapping.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interpreter/event_interpreter.h"
#include "map/game_event.h"
#include "map/map_fixture.h"
#include "state/variable_store.h"

namespace {

// Page writes this value into conditionVars[0] and SetSwitch writes VariableSets[0][0], so the two
// must keep naming the same variable for the page tests to switch pages.
constexpr int32_t kSwitch = 2000000;  // normal variable 0 decides the pages below

// Each test builds one event from a page list with Build, then changes variable 0 with SetSwitch
// and calls Refresh to move the event between pages.
class GameEventTest : public ruvo_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // A 10 x 10 table of zeros keeps SetSwitch's write in range, and it makes every Page(0)
        // hold at the start.
        GameVariables.VariableSets.assign(10, std::vector<int32_t>(10, 0));
        // Leaves the main interpreter idle, which the touch tests need because a running event
        // blocks touch checks.
        MainInterpreter.Reset(true);
    }

    // A page in force while variable 0 equals `when` (any value when when < 0).
    static EventPage Page(int32_t when, uint8_t trigger = 0) {
        EventPage page;
        // Page(-1) sets no condition, so that page holds whatever variable 0 is.
        if (when >= 0) {
            page.conditionOps[0] = 0x21;  // in use, equal
            page.conditionVars[0] = kSwitch;
            page.conditionValues[0] = when;
        }
        // The trigger goes into conditionFlags; per the test comments, 0 is the confirm key, 1 is
        // auto start, 2 is parallel, 3 is hero touch and 4 is event touch.
        page.conditionFlags = trigger;
        // A single command that holds only the end marker keeps the list non-empty, so a page can
        // request a start; a test clears it to get an empty list.
        page.commands.assign(1, EventCommand{});
        page.commands[0].intArgs = {kEndMarker};
        return page;
    }
    // The record is shared with the event, which is why tests compare pageCommands with addresses
    // inside mapEvent's pages. Tile coordinates (3, 4) put the event at half tiles (6, 8).
    static Game_Event Build(std::vector<EventPage> pages, int32_t x = 3, int32_t y = 4) {
        auto record = std::make_shared<MapEvent>();
        record->id = 1;
        record->x = x;
        record->y = y;
        record->pages = std::move(pages);
        MapEvent listed;
        listed.id = 1;
        // This replaces the map's listed events, so each Build call leaves exactly one listed
        // event, with id 1.
        CurrentMap.Data.events = {listed};
        return Game_Event(1, record);
    }
    static void SetSwitch(int32_t v) { GameVariables.VariableSets[0][0] = v; }
};

TEST_F(GameEventTest, TheLastPageWhoseConditionsHoldIsInForce) {
    struct Case {
        std::vector<int32_t> pagesWhen;
        int32_t expected;
    };
    const Case kCases[] = {
        {{-1, -1, 5}, 1},  // the later of two true pages; the third does not hold
        {{-1, 5, 5}, 0},
        {{5, 5}, -1},  // none holds: no page, pass-through, no trigger, no commands
        {{}, -1},
    };
    for (const Case& c : kCases) {
        std::vector<EventPage> pages;
        // Every page gets trigger 3, so the trigger tells a page in force (3) from no page (0). In
        // case {-1, -1, 5}, pages 0 and 1 hold and page 2 needs 5 while the variable is 0, so page
        // 1 wins.
        for (int32_t when : c.pagesWhen) pages.push_back(Page(when, 3));
        const Game_Event e = Build(pages);
        EXPECT_EQ(e.pageIndex, c.expected);
        EXPECT_EQ(e.appliedPage, c.expected);
        if (c.expected < 0) {
            EXPECT_EQ(e.passThrough, 1);
            EXPECT_EQ(e.trigger, 0);
            EXPECT_EQ(e.pageCommands, nullptr);
        } else {
            EXPECT_EQ(e.trigger, 3);
            ASSERT_NE(e.pageCommands, nullptr);
            // pageCommands points into the record's own page list, not into a copy.
            EXPECT_EQ(e.pageCommands.get(), &e.mapEvent->pages[static_cast<size_t>(c.expected)].commands);
        }
    }
}

TEST_F(GameEventTest, APageThatKeepsTheTurnKeepsItOnlyWhenAPageWasInForce) {
    std::vector<EventPage> pages = {Page(0), Page(1)};
    pages[0].direction = 2;
    pages[1].direction = 8;
    pages[1].pattern = 0;
    pages[1].pageExtras = {0, 0, 0, 1};

    Game_Event e = Build(pages);
    ASSERT_EQ(e.pageIndex, 0);
    // Page 0 has already set direction 2, so a kept turn shows as 6 instead of 2 or 8.
    e.direction = 6;
    SetSwitch(1);
    e.Refresh(0);
    EXPECT_EQ(e.pageIndex, 1);
    EXPECT_EQ(e.direction, 6);
    EXPECT_EQ(e.pageDirection, 6);

    // From no page the page's own direction and pattern apply.
    const Game_Event fresh = Build(pages);
    EXPECT_EQ(fresh.pageIndex, 1);
    EXPECT_EQ(fresh.direction, 8);
    EXPECT_EQ(fresh.pattern, 0);
    EXPECT_EQ(fresh.stopPattern, 0);
}

TEST_F(GameEventTest, StartRequestsNeedCommandsAndNoEraseFade) {
    struct Case {
        uint8_t trigger;
        bool commands;
        bool erasing;
        bool expected;
    };
    const Case kCases[] = {
        {1, true, false, true},   // auto start requests when the page comes into force
        {1, false, false, false}, // an empty list never requests
        {1, true, true, true},    // a fading event stops requesting
        {0, true, false, false},  // the confirm key waits for the hero
    };
    for (const Case& c : kCases) {
        EventPage page = Page(-1, c.trigger);
        if (!c.commands) page.commands.clear();
        Game_Event e = Build({page});
        EXPECT_EQ(e.startRequest != 0, c.expected);
        // Cleared so that the next check sees only what CheckEventTouch requests.
        e.startRequest = 0;
        // Equal eraseLength and eraseLeft of 100 mean a fade is under way. The third case requests
        // at construction but not afterwards.
        if (c.erasing) e.eraseLength = e.eraseLeft = 100;
        e.CheckEventTouch();
        EXPECT_EQ(e.startRequest != 0, c.expected && !c.erasing) << int{c.trigger} << c.commands << c.erasing;
    }
}

TEST_F(GameEventTest, AnEnterableEventTouchEventStartsWhenTheHeroOverlapsIt) {
    Game_Event e = Build({Page(-1, 4)}, 3, 4);  // at half tiles (6, 8), no graphic: enterable
    EXPECT_EQ(e.startRequest, 0);               // the hero is far away
    // The hero now stands on the event's half-tile cell (6, 8).
    Player.x = 6;
    Player.y = 8;
    e.CheckEventTouch();
    EXPECT_EQ(e.startRequest, 1);
    // While an event runs no touch test holds.
    e.startRequest = 0;
    // Starting a one-command list makes an event run.
    MainInterpreter.Start(CommandListRef::Copy({EventCommand{}}), -1, -1);
    e.CheckEventTouch();
    EXPECT_EQ(e.startRequest, 0);
}

TEST_F(GameEventTest, ASolidEventTouchEventStartsByBumpingIntoTheHero) {
    // The hero stands at half tiles (38, 28); the event two half tiles to its left.
    struct Case {
        bool graphic;
        uint8_t trigger;
        bool expected;
    };
    // Only a page with a graphic (solid) and trigger 4 requests. A page without a graphic is
    // enterable, and trigger 3 is hero touch.
    for (const Case& c : {Case{true, 4, true}, Case{false, 4, false}, Case{true, 3, false}}) {
        EventPage page = Page(-1, c.trigger);
        if (c.graphic) page.graphicFile = "chara.png";
        // Tile (18, 14) is half tiles (36, 28), two to the left of the hero.
        Game_Event e = Build({page}, 18, 14);
        ASSERT_EQ(e.startRequest, 0);
        e.TouchStep6(false);
        EXPECT_EQ(e.startRequest != 0, c.expected) << c.graphic << int{c.trigger};
    }
}

TEST_F(GameEventTest, AParallelPageHasExactlyOneInterpreterUntilThePageChanges) {
    Game_Event e = Build({Page(0, 2), Page(1, 0)});
    ASSERT_EQ(e.interpreters.size(), 1u);
    const EventInterpreter* own = e.interpreters.front().get();
    EXPECT_EQ(own->isParallel, 1);
    EXPECT_EQ(own->isMain, 0);
    // The interpreter's address is compared, so it must be the same object each frame, not one
    // that is rebuilt while the page stays.
    for (int frame = 0; frame < 3; ++frame) {
        e.UpdateFrame();
        e.Refresh(0);
        ASSERT_EQ(e.interpreters.size(), 1u);
        EXPECT_EQ(e.interpreters.front().get(), own);
    }
    EXPECT_EQ(e.startRequest, 0);  // a parallel page never requests
    // Page 1 has trigger 0, so leaving the parallel page drops its interpreter.
    SetSwitch(1);
    e.Refresh(0);
    EXPECT_EQ(e.pageIndex, 1);
    EXPECT_TRUE(e.interpreters.empty());
}

TEST_F(GameEventTest, AnEraseFadeLowersTheOpacityLinearlyAndThenErases) {
    EventPage page = Page(-1, 0);
    page.graphicFile = "chara.png";
    Game_Event e = Build({page});
    e.eraseLeft = e.eraseLength = 30;
    e.eraseOpacity = 255;
    for (int frame = 1; frame <= 30; ++frame) {
        e.UpdateFrame();
        // Opacity falls by integer division. For example, frame 15 gives 15 * 255 / 30 = 127, and
        // frame 30 gives 0 while erased is still 0; erasing happens one frame later.
        EXPECT_EQ(e.opacity, (30 - frame) * 255 / 30) << frame;
        EXPECT_EQ(e.erased, 0) << frame;
    }
    e.UpdateFrame();
    EXPECT_EQ(e.erased, 1);
    EXPECT_EQ(e.opacity, 0);
    EXPECT_TRUE(e.graphicName.empty());
    // An erased event ignores start requests.
    e.RequestStart();
    EXPECT_EQ(e.startRequest, 0);
}

TEST_F(GameEventTest, AReloadKeepsTheAppearanceButSwitchesTriggerAndCommands) {
    std::vector<EventPage> pages = {Page(0, 0), Page(1, 1)};
    pages[0].graphicFile = "a.png";
    pages[0].opacity = 200;
    pages[0].blend = 1;
    // Entries 1 to 3 show up as animSpeed, moveSpeed and frequency, and entry 4 set to 0x03 sets
    // both walk and step animation. So the reload keeps 1, 5, 2 and both flags, while a plain
    // change takes page 1's 4, 2, 6 and none.
    pages[0].moveRoute.settings = {0, 1, 5, 2, 0x03, 0};
    pages[1].graphicFile = "b.png";
    pages[1].opacity = 100;
    pages[1].blend = 2;
    pages[1].moveRoute.settings = {0, 4, 2, 6, 0x00, 0};
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload);
        SetSwitch(0);
        Game_Event e = Build(pages);
        SetSwitch(1);
        CurrentMap.MapReloadFlag = reload ? 1 : 0;
        e.Refresh(0);
        // Cleared at once so that later refreshes see no reload.
        CurrentMap.MapReloadFlag = 0;
        EXPECT_EQ(e.pageIndex, 1);
        EXPECT_EQ(e.trigger, 1);
        EXPECT_EQ(e.startRequest, 1);
        EXPECT_EQ(e.pageCommands.get(), &e.mapEvent->pages[1].commands);
        EXPECT_EQ(e.graphicName, reload ? "a.png" : "b.png");
        EXPECT_EQ(e.opacity, reload ? 200 : 100);
        EXPECT_EQ(e.blend, reload ? 1 : 2);
        EXPECT_EQ(e.walkAnimation, reload ? 1 : 0);
        EXPECT_EQ(e.stepAnimation, reload ? 1 : 0);
        EXPECT_EQ(e.animSpeed, reload ? 1 : 4);
        EXPECT_EQ(e.moveSpeed, reload ? 5 : 2);
        EXPECT_EQ(e.frequency, reload ? 2 : 6);
    }
}

TEST_F(GameEventTest, TheFirstPageShiftsTheStartHalfATile) {
    struct Case {
        uint8_t bits;
        int32_t x, y;
    };
    for (const Case& c : {Case{0x00, 6, 8}, Case{0x40, 6, 7}, Case{0x80, 5, 8}, Case{0xC0, 5, 7}}) {
        // Page(5) does not hold because variable 0 is 0, so page 1 is in force, yet the first
        // page's bits still shift the start.
        std::vector<EventPage> pages = {Page(5), Page(-1)};  // the first page decides, holding or not
        // Starting from half tiles (6, 8), bit 0x40 moves y up one half tile and bit 0x80 moves x
        // left one half tile; 0xC0 does both, giving (5, 7).
        pages[0].moveRoute.settings[4] = c.bits;
        const Game_Event e = Build(pages, 3, 4);
        EXPECT_EQ(e.x, c.x) << int{c.bits};
        EXPECT_EQ(e.y, c.y) << int{c.bits};
        EXPECT_EQ(e.fineX, c.x * 64);
        EXPECT_EQ(e.fineY, c.y * 64);
    }
}

TEST_F(GameEventTest, AnEventPastTheWrapEdgeComesBackOnTheOtherSide) {
    CurrentMap.LoopsHorizontally = 1;
    CurrentMap.LoopsVertically = 1;
    struct Case {
        int32_t x, y, fineX, fineY;
        int32_t endX, endY, endFineX, endFineY;
    };
    // The expected values put the wrap at 40 half tiles across (2560 fine units) and 30 down. For
    // example, x -1 with fineX -64 becomes 39 with fineX 2496, and y 31 becomes 1.
    const Case kCases[] = {
        {-1, 4, -64, 256, 39, 4, -64 + 80 * 32, 256},  // caught up: moved by 80 x T
        {-1, 4, -100, 256, -1, 4, -100, 256},          // still gliding toward the cell
        {40, 31, 2560, 31 * 64, 0, 1, 0, 64},          // past the right and the lower edge
    };
    for (const Case& c : kCases) {
        Game_Event e;
        e.x = c.x;
        e.y = c.y;
        e.fineX = c.fineX;
        e.fineY = c.fineY;
        e.moveSpeed = 0;
        e.UpdateFrame();
        // An endX of -1 marks the gliding case, where only x is checked.
        if (c.endX == -1) {
            EXPECT_EQ(e.x, -1);
            continue;
        }
        EXPECT_EQ(e.x, c.endX);
        EXPECT_EQ(e.y, c.endY);
        EXPECT_EQ(e.fineX, c.endFineX);
        EXPECT_EQ(e.fineY, c.endFineY);
    }
}

}  // namespace
