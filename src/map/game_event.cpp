// Map events: construction, the page selection and what a page change applies, the touch
// tests of the event-touch trigger and the per-frame update with the own parallel interpreter.
#include "map/game_event.h"

#include <algorithm>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// Game.dat settings byte read by WholeTileStepUnit: when it is 1, events step a whole tile (two
// half tiles) instead of one half tile.
constexpr int kWholeTileStepByte = 8;
// Data from this version on keeps the page in force while an erase fade runs.
constexpr int kEraseKeepsPageVersion = 323;
// Data above this version keeps the direction of a page change when it already agrees.
constexpr int kPageDirectionVersion = 316;

// Option bits of a page: setting byte 4 of its route.
constexpr uint8_t kStepAnimationBit = 0x01;
constexpr uint8_t kWalkAnimationBit = 0x02;
constexpr uint8_t kDirectionFixBit = 0x04;
constexpr uint8_t kPassThroughBit = 0x08;
constexpr uint8_t kOnTopBit = 0x10;
constexpr uint8_t kRaisedHalfBit = 0x20;
// The two start bits are read only from the first page, in the constructor; the other bits are
// applied by ApplyPage from whichever page is in force.
constexpr uint8_t kStartHalfUpBit = 0x40;
constexpr uint8_t kStartHalfLeftBit = 0x80;

// Compared by equality with the page's whole conditionFlags value, so any other value requests no
// start from this file.
constexpr int32_t kTriggerAutoStart = 1;
constexpr int32_t kTriggerParallel = 2;
constexpr int32_t kTriggerEventTouch = 4;

// Gives 2 when the byte is 1, else 1; used both as an event's step unit and as the unit of the
// passability test in IsEnterable.
int32_t WholeTileStepUnit() { return CurrentGameInfo.SettingByte(kWholeTileStepByte) == 1 ? 2 : 1; }

// Touch and auto-start requests need an idle main interpreter; autonomous movement also runs while
// it is busy if MoveDuringEvents is set.
bool NoEventRuns() { return MainInterpreterIdle(); }

// Keypad direction to its x and y signs: d = 3 gives (1, 1), d = 8 gives (0, -1); 0, 5 and any
// other value give (0, 0).
int32_t StepSignX(int32_t d) { return (d == 3 || d == 6 || d == 9) ? 1 : (d == 1 || d == 4 || d == 7) ? -1 : 0; }
int32_t StepSignY(int32_t d) { return (d == 1 || d == 2 || d == 3) ? 1 : (d == 7 || d == 8 || d == 9) ? -1 : 0; }

// The extra touch reach of a page in half tiles (x, y); only a page of three or more extra bytes
// has one.
void PageReach(const EventPage* page, int64_t& rx, int64_t& ry) {
    // Extra byte 0 is not read here; bytes 1 and 2 widen the touch test in HeroTouches and
    // CheckEventTouchAt.
    rx = ry = 0;
    if (page == nullptr || page->pageExtras.size() < 3) return;
    rx = page->pageExtras[1];
    ry = page->pageExtras[2];
}

}  // namespace

Game_Event::Game_Event() = default;

// Indices start at -1, so the Refresh(0) at the end returns early when no page holds, and
// otherwise switches to the chosen page; without a record the id is -1.
Game_Event::Game_Event(int32_t mapIdIn, std::shared_ptr<const MapEvent> event) {
    mapId = mapIdIn;
    mapEvent = std::move(event);
    id = mapEvent ? mapEvent->id : -1;
    erased = 0;
    startRequest = 0;
    passThrough = 1;
    pageIndex = appliedPage = -1;
    trigger = 0;
    eraseLeft = eraseLength = -1;
    if (mapEvent) {
        // After the tile position is placed, a start bit moves the event one half tile up or left,
        // and the fine position is set to that cell (half tiles × TileSize × 2 quarter pixels), so
        // no glide is shown.
        PlaceOnMap(mapEvent->x, mapEvent->y, 0);
        // The first page decides the starting half-tile shifts, whatever its conditions.
        if (!mapEvent->pages.empty()) {
            const uint8_t bits = mapEvent->pages.front().moveRoute.settings[4];
            if ((bits & kStartHalfUpBit) != 0) {
                y -= 1;
                fineY = static_cast<int32_t>(int64_t{y} * TileSize * 2);
            }
            if ((bits & kStartHalfLeftBit) != 0) {
                x -= 1;
                fineX = static_cast<int32_t>(int64_t{x} * TileSize * 2);
            }
        }
    }
    Refresh(0);
}

// Null when there is no record or the index is outside the pages (including -1).
const EventPage* Game_Event::PageInForce() const {
    if (!mapEvent || pageIndex < 0 || static_cast<size_t>(pageIndex) >= mapEvent->pages.size()) return nullptr;
    return &mapEvent->pages[static_cast<size_t>(pageIndex)];
}

// passThrough 1 and movementType 0 let a pageless event neither block nor move by itself.
void Game_Event::ClearAppearance() {
    tileGraphic = -1;
    SetGraphic("");
    overlayNames.clear();
    SetOverlayChip(1, "");
    passThrough = 1;
    movementType = 0;
}

// Pages are scanned from last to first, so the highest page whose conditions hold wins; an erased
// event gets -1. With keepPage nonzero the page in force, its trigger and its commands stay, but
// the appearance of page k is still applied.
void Game_Event::Refresh(int keepPage) {
    int32_t k = -1;
    const int32_t pageCount = mapEvent ? static_cast<int32_t>(mapEvent->pages.size()) : 0;
    if (erased == 0) {
        for (int32_t i = pageCount - 1; i >= 0; --i) {
            if (mapEvent->pages[static_cast<size_t>(i)].CheckConditions(id)) {
                k = i;
                break;
            }
        }
    }
    // From version 323, while an erase fade runs (eraseLeft >= 0) the page in force is kept and
    // only its appearance may be reapplied.
    if (CurrentGameInfo.GameDataVersion() >= kEraseKeepsPageVersion && eraseLeft >= 0) {
        k = pageIndex;
        if (k == appliedPage) return;
    } else if (k == pageIndex && k == appliedPage) {
        return;
    }

    // Passed to ApplyPage so that a page's keep-turn byte counts only when some page was in force
    // before.
    const bool pageWasNone = pageIndex == -1;
    bool switched = false;
    if (keepPage == 0 && k != pageIndex) {
        // No page holds: start request, trigger, commands and interpreters are all dropped.
        if (k == -1) {
            pageIndex = -1;
            startRequest = 0;
            appliedPage = -1;
            ClearAppearance();
            trigger = 0;
            pageCommands.reset();
            interpreters.clear();
            return;
        }
        // A start requested by the old page is cancelled, so it cannot run the new page's
        // commands.
        startRequest = 0;
        pageIndex = k;
        switched = true;
    }

    // An index outside the pages clears the appearance instead of applying one.
    if (k != appliedPage) {
        appliedPage = k;
        if (k == -1 || k >= pageCount) {
            ClearAppearance();
        } else {
            ApplyPage(k, pageWasNone);
        }
    }

    if (!switched) return;
    const EventPage& page = mapEvent->pages[static_cast<size_t>(pageIndex)];
    trigger = page.conditionFlags;
    // The page's list, shared with the record it lives in: nothing copies it, and an interpreter
    // running it keeps it alive after a page change or a load.
    pageCommands = std::shared_ptr<const std::vector<EventCommand>>(mapEvent, &page.commands);
    // Any interpreter of the old page is dropped; a parallel page gets one fresh interpreter.
    interpreters.clear();
    if (trigger == kTriggerParallel) {
        interpreters.emplace_back();
        InterpreterOps.makeParallel(*interpreters.back());
    }
    // An event-touch page starts at once when the hero already stands in reach on the page change;
    // an auto-start page always requests a start.
    if (trigger == kTriggerEventTouch && NoEventRuns() && HeroTouches(x, y, raisedHalf != 0) && jumpLeft < 1 &&
        IsEnterable()) {
        RequestStart();
    }
    if (trigger == kTriggerAutoStart) RequestStart();
}

// Route settings bytes: 0 movement type, 1 animation speed, 2 move speed, 3 frequency, 4 option
// bits. While CurrentMap.MapReloadFlag is set, only tileGraphic of the appearance fields is
// replaced.
void Game_Event::ApplyPage(int32_t k, bool pageWasNone) {
    const EventPage& p = mapEvent->pages[static_cast<size_t>(k)];
    const uint8_t bits = p.moveRoute.settings[4];
    tileGraphic = p.tileGraphic;
    if (CurrentMap.MapReloadFlag == 0) {
        SetGraphic(p.graphicFile);
        walkAnimation = (bits & kWalkAnimationBit) != 0 ? 1 : 0;
        stepAnimation = (bits & kStepAnimationBit) != 0 ? 1 : 0;
        opacity = p.opacity;
        blend = p.blend;
        movementType = p.moveRoute.settings[0];
        moveSpeed = p.moveRoute.settings[2];
        frequency = p.moveRoute.settings[3];
        animSpeed = p.moveRoute.settings[1];
    }
    // Extra byte 3 nonzero keeps the current direction, but not on the first page after none.
    const bool keepTurn = p.pageExtras.size() >= 4 && !pageWasNone && p.pageExtras[3] != 0;
    // After version 316 the current direction is compared: facing 4 with a page of direction 4
    // keeps it; a page of 8 turns to 8. Up to 316 the previous page direction is compared instead,
    // so a turned event only turns back when the page direction differs from the previous page's.
    if (CurrentGameInfo.GameDataVersion() > kPageDirectionVersion) {
        if (keepTurn || direction == p.direction) {
            pageDirection = direction;
            if (!keepTurn) pattern = p.pattern;
        } else {
            direction = p.direction;
            directionBeforeStart = 0;
            pageDirection = p.direction;
            pattern = p.pattern;
        }
        stopPattern = pattern;
    } else if (!keepTurn) {
        if (pageDirection != p.direction) {
            direction = pageDirection = p.direction;
            directionBeforeStart = 0;
        }
        if (stopPattern != p.pattern) pattern = stopPattern = p.pattern;
    }

    // During a forced route the page route goes to the put-aside slot and takes over when the
    // forced route ends; otherwise it replaces the active route from its start.
    if (forcedRoute != 0) {
        savedRoute = p.moveRoute;
        savedRouteIndex = 0;
    } else {
        route = p.moveRoute;
        routeIndex = 0;
        forcedRoute = 0;
        // Route errors name this map event.
        const int32_t savedEvent = CurrentEventId, savedCommon = CurrentCommonId, savedLine = CurrentLine;
        EventInterpreter* const savedRunning = CurrentRun.RunningInterpreter;
        CurrentEventId = id;
        CurrentCommonId = -1;
        CurrentLine = -1;
        // The caller's event, common event, line and running interpreter are set aside and
        // restored right after validation, so the reports name this event and the caller's context
        // survives.
        CurrentRun.RunningInterpreter = nullptr;
        ValidateMoveRoute(*this);
        CurrentEventId = savedEvent;
        CurrentCommonId = savedCommon;
        CurrentLine = savedLine;
        CurrentRun.RunningInterpreter = savedRunning;
    }
    // A page change cancels any erase fade.
    eraseLeft = eraseLength = -1;
    raisedHalf = (bits & kRaisedHalfBit) != 0 ? 1 : 0;
    directionFix = (bits & kDirectionFixBit) != 0 ? 1 : 0;
    passThrough = (bits & kPassThroughBit) != 0 ? 1 : 0;
    onTop = (bits & kOnTopBit) != 0 ? 1 : 0;
    extraSettings = p.pageExtras;
    stepUnit = WholeTileStepUnit();
}

// No start for a page without commands or while an erase fade runs (eraseLength is -1 only without
// one).
void Game_Event::RequestStart() {
    if (pageCommands && !pageCommands->empty() && eraseLength == -1) startRequest = 1;
}

// A solid event that shows a graphic (file or tile) is never enterable; otherwise the map's
// passability at its own cell (direction 0) decides.
bool Game_Event::IsEnterable() const {
    const bool showsGraphic = tileGraphic != -1 || !graphicName.empty();
    if (showsGraphic && passThrough == 0) return false;
    return CurrentMap.IsPassableInDirection(x, y, 0, 0, WholeTileStepUnit(), false);
}

// With no reach and a hero not raised: an event at x = 10 touches a hero at x 9 .. 11 (footprints
// of two columns overlap) and only in its own row. A raised hero (h = 1) at event row 8 touches
// from rows 7 .. 9, or 7 .. 8 when the event is raised too.
bool Game_Event::HeroTouches(int32_t ex, int32_t ey, bool ownRaisedHalf) const {
    int64_t rx = 0, ry = 0;
    PageReach(PageInForce(), rx, ry);
    const int64_t h = Player.raisedHalf != 0 ? 1 : 0;
    const int64_t hx = Player.x, hy = Player.y;
    const bool rows = hy >= ey - ry - h && ey + ry >= hy - (ownRaisedHalf ? 0 : h);
    const bool columns = hx >= ex - rx - 1 && ex + rx + 1 >= hx;
    return rows && columns;
}

// The per-frame form of the touch and auto-start tests made on a page switch.
void Game_Event::CheckEventTouch() {
    if (trigger == kTriggerEventTouch && NoEventRuns() && HeroTouches(x, y, raisedHalf != 0) && jumpLeft <= 0 &&
        IsEnterable()) {
        RequestStart();
    }
    if (trigger == kTriggerAutoStart) RequestStart();
}

// Tests the cell the event tried to step onto; only for an event still in the map data, and only
// when it is not enterable. The raised-hero margin applies on both sides here.
void Game_Event::CheckEventTouchAt(int32_t tx, int32_t ty) {
    if (!NoEventRuns() || CurrentMap.Data.FindEventIndex(id) < 0) return;
    int64_t rx = 0, ry = 0;
    PageReach(PageInForce(), rx, ry);
    const int64_t h = Player.raisedHalf != 0 ? 1 : 0;
    const int64_t hx = Player.x, hy = Player.y;
    if (hy >= ty - ry - h && ty + ry >= hy - h && trigger == kTriggerEventTouch && hx >= tx - rx - 1 &&
        tx + rx + 1 >= hx && jumpLeft <= 0 && !IsEnterable()) {
        RequestStart();
    }
}

// The tested cell is one step ahead: x = 6, stepUnit 2, d = 6 gives column 8. It is tested when
// the step is blocked or the page has a reach; the step is then tried anyway.
bool Game_Event::TouchStep(int32_t d, bool turnFirst) {
    int64_t rx = 0, ry = 0;
    PageReach(PageInForce(), rx, ry);
    if (!CanMove(x, y, d) || rx != 0 || ry != 0) {
        CheckEventTouchAt(static_cast<int32_t>(int64_t{x} + int64_t{StepSignX(d)} * stepUnit),
                          static_cast<int32_t>(int64_t{y} + int64_t{StepSignY(d)} * stepUnit));
    }
    return StepInDirection(d, turnFirst);
}

bool Game_Event::TouchStep2(bool turnFirst) { return TouchStep(2, turnFirst); }
bool Game_Event::TouchStep4(bool turnFirst) { return TouchStep(4, turnFirst); }
bool Game_Event::TouchStep6(bool turnFirst) { return TouchStep(6, turnFirst); }
bool Game_Event::TouchStep8(bool turnFirst) { return TouchStep(8, turnFirst); }
bool Game_Event::TouchStep1(bool turnFirst) { return TouchStep(1, turnFirst); }
bool Game_Event::TouchStep3(bool turnFirst) { return TouchStep(3, turnFirst); }
bool Game_Event::TouchStep7(bool turnFirst) { return TouchStep(7, turnFirst); }
bool Game_Event::TouchStep9(bool turnFirst) { return TouchStep(9, turnFirst); }

// The erase fade runs before motion, and touch tests come after wrapping so they see the final
// cell.
void Game_Event::UpdateFrame() {
    // 1. The erase fade; the event is erased once the fade has run out.
    if (eraseLength != -1 && erased == 0) {
        // Once the fade has run out, the graphics are cleared, the event is marked erased and the
        // page is chosen again.
        if (eraseLeft < 1) {
            SetGraphic("");
            overlayNames.clear();
            SetOverlayChip(1, "");
            erased = 1;
            Refresh(0);
        }
        eraseLeft -= TicksPerFrame;
        // A zero length counts as 1. With eraseOpacity 255, length 60 and 30 ticks left, opacity
        // is 127.
        const int64_t length = eraseLength == 0 ? 1 : eraseLength;
        // Past the end of the fade the opacity stays 0 (the product turns negative there).
        opacity = static_cast<int16_t>(std::clamp<int64_t>(int64_t{eraseLeft} * eraseOpacity / length, 0, 255));
    }

    // 2. Motion.
    UpdateMotion();

    // 3. Autonomous movement.
    if ((CurrentSystemState.MoveDuringEvents != 0 || NoEventRuns()) && int64_t{idleTicks} > AutonomousMoveTicks(frequency)) {
        // Movement waits until idleTicks exceeds 20 × f × f: at frequency 6 that is 720 ticks; 1
        // follows the page route, 2 moves randomly, 3 moves toward the hero.
        if (movementType == 1) RunPageMoveRoute();
        if (movementType == 2) MoveRandomly();
        if (movementType == 3) MoveTowardHero();
    }

    // 4. A diagonal pixel move touches the diagonal neighbour.
    if (pixelTotalX != 0 && pixelTotalY != 0) {
        // Moving right and down from (6, 8) tests (7, 9); moving left tests x - 1, or x itself
        // when subX >= 1.
        const int32_t column = pixelTotalX > 0 ? x + 1 : x - 1 + (subX >= 1 ? 1 : 0);
        const int32_t row = pixelTotalY > 0 ? y + 1 : y - 1 + (subY >= 1 ? 1 : 0);
        CheckEventTouchAt(column, row);
    }

    // 5. Wrapping: a character whose glide has crossed the edge moves to the other side.
    const int64_t unit = int64_t{TileSize} * 2;
    // A width of 20 gives 40 half tiles. x = -1 wraps to 39 only once fineX has reached -unit, so
    // the glide finishes off the map first; fineX shifts by the same 40 cells, and the loop
    // repeats until x is in range.
    if (CurrentMap.LoopsHorizontally != 0 && CurrentMap.Width > 0) {
        const int64_t cells = int64_t{CurrentMap.Width} * 2;
        int64_t cx = x, fx = fineX;
        while ((cx < 0 && fx >= cx * unit) || (cx >= cells && fx <= cx * unit)) {
            const int64_t sign = cx < 0 ? 1 : -1;
            cx += sign * cells;
            fx += sign * cells * unit;
        }
        x = static_cast<int32_t>(cx);
        fineX = static_cast<int32_t>(std::clamp<int64_t>(fx, INT32_MIN, INT32_MAX));
    }
    // The same wrapping along y with the map height.
    if (CurrentMap.LoopsVertically != 0 && CurrentMap.Height > 0) {
        const int64_t cells = int64_t{CurrentMap.Height} * 2;
        int64_t cy = y, fy = fineY;
        while ((cy < 0 && fy >= cy * unit) || (cy >= cells && fy <= cy * unit)) {
            const int64_t sign = cy < 0 ? 1 : -1;
            cy += sign * cells;
            fy += sign * cells * unit;
        }
        y = static_cast<int32_t>(cy);
        fineY = static_cast<int32_t>(std::clamp<int64_t>(fy, INT32_MIN, INT32_MAX));
    }

    // 6. Touch tests.
    CheckEventTouch();

    // 7. The own interpreter of a parallel page. It is held here while it runs: a command may
    // change the page (and so drop the event's interpreter) or replace the map's events.
    if (!interpreters.empty() && interpreters.front().get() != nullptr && eraseLength == -1) {
        // Moved out while it runs; the generation check tells whether this event object was
        // replaced meanwhile.
        InterpreterBox running = std::move(interpreters.front());
        const uint64_t generation = CurrentMap.EventsGeneration;
        InterpreterOps.runPage(*running, pageCommands, id);
        // The map's events were replaced: this event no longer exists.
        if (CurrentMap.EventsGeneration != generation) return;
        // Put back only into an empty slot; if a page change installed a new interpreter, the old
        // one is dropped here.
        if (!interpreters.empty() && interpreters.front().get() == nullptr) interpreters.front() = std::move(running);
    }

    // 8. The frame's pixel-move bookkeeping.
    pixelMoved = pixelCrossed = 0;
    pixelTotalX = pixelTotalY = 0;
    pixelDeltaX = pixelDeltaY = 0;
}
