#pragma once
// `Game_Event`: a map event as a live character. It holds the map file's record of the event
// (shared and never written), the page in force and its command list, the start request that the
// idle main interpreter picks up, the own interpreter of a parallel page and the erase fade.
//
// The page in force is the last page whose conditions hold; `Refresh` selects it and applies its
// appearance and settings once. The command list of the page is a shared immutable list: an
// interpreter that runs it keeps it alive across a page change, a map load or a snapshot copy.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "gamedata/event_page.h"
#include "map/game_character.h"
#include "map/map_interpreters.h"

class Game_Event final : public Game_Character {
public:
    // An event of no map record: no pages, so no page in force (a save may add such events).
    Game_Event();
    // The live event of map record `event` on map `mapId`: placed on its cell (the first page's
    // option bits may shift it half a tile up or left), then its page selected.
    Game_Event(int32_t mapId, std::shared_ptr<const MapEvent> event);

    // Selects the last page whose conditions hold. keepPage 0 switches to it (trigger, commands,
    // own interpreter, start requests); both apply a page's appearance and settings once.
    void Refresh(int keepPage) override;
    // One frame: erase fade, motion, autonomous movement, wrap, touch tests and the own
    // interpreter. After the interpreter has run the event touches only its own fields.
    void UpdateFrame();
    // startRequest := 1 when the page has commands and no erase fade is pending.
    void RequestStart();
    // The hero may stand on this event's cell.
    bool IsEnterable() const;
    // The per-frame touch test with the hero (event touch) and the auto-start request.
    void CheckEventTouch();
    // The touch test of this event stepping onto (x, y): a solid event bumps into the hero.
    void CheckEventTouchAt(int32_t x, int32_t y);
    // The steps of page routes and autonomous moves: with an extra touch reach (or a blocked
    // step) the touch test of the target runs first.
    bool TouchStep2(bool turnFirst);
    bool TouchStep4(bool turnFirst);
    bool TouchStep6(bool turnFirst);
    bool TouchStep8(bool turnFirst);
    bool TouchStep1(bool turnFirst);
    bool TouchStep3(bool turnFirst);
    bool TouchStep7(bool turnFirst);
    bool TouchStep9(bool turnFirst);

    // ---- Autonomous movement (move_route.cpp) ----
    // Advances the page route (movement type 1) with the touch-checking steps.
    void RunPageMoveRoute();
    // Movement type 2: a random step, a step forward, or another wait.
    void MoveRandomly();
    // Movement type 3: toward the hero when it is near (under 20 half tiles), else at random.
    void MoveTowardHero();
    // The touch-checking variants of route codes 16, 17 and 19.
    bool TouchStepRandom();
    bool TouchStepTowardHero();
    bool TouchStepForward();
    // The touch-checking step in keypad direction d (0 and 5: none).
    bool TouchStepIn(int32_t d, bool turnFirst);

    // The page in force, null for none.
    const EventPage* PageInForce() const;

    int32_t mapId = 0;
    std::vector<InterpreterBox> interpreters;  // 0 or 1, while the page is parallel
    int32_t pageIndex = -1;                    // the page in force; -1 none
    int32_t appliedPage = -1;                  // the page last applied; -1 none
    int32_t trigger = 0;  // 0 confirm key, 1 auto start, 2 parallel, 3 hero touch, 4 event touch
    uint8_t startRequest = 0;
    std::shared_ptr<const MapEvent> mapEvent;  // null: no record, no pages
    std::shared_ptr<const std::vector<EventCommand>> pageCommands;  // null: none
    int32_t eraseLeft = -1;     // ticks left of the erase fade
    int32_t eraseLength = -1;   // ticks of the erase fade; -1 none pending
    int32_t eraseOpacity = 0;   // opacity when the fade began

private:
    bool TouchStep(int32_t d, bool turnFirst);
    // The touch test with the hero at (x, y) for this event's page reach.
    bool HeroTouches(int32_t ex, int32_t ey, bool ownRaisedHalf) const;
    void ClearAppearance();
    void ApplyPage(int32_t k, bool pageWasNone);
};
