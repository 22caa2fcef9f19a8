// Transfer (130): the hero to a map and position (the frame loop changes the map through the
// pending transfer), or a follower or map event to a position on the current map at once, with
// an optional screen transition. While an earlier hero transfer or a transition is pending the
// command waits (runs again next frame).
#include <climits>
#include <cstdint>

#include "gamedata/database.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/run_state.h"

namespace {

// Element 1: who moves.
constexpr int32_t kWhoHero = -1;
constexpr int32_t kWhoThisEvent = -2;
constexpr int32_t kWhoRegisteredPosition = -10001;
// A value of element 1's operand: the hero on the current map; this and below: nothing.
constexpr int32_t kValueHero = -2;
constexpr int32_t kValueNobody = -1000;
// Element 4: the current map.
constexpr int32_t kCurrentMap = -1;
// Element 5: positions in half tiles; bits 4-7 the transition kind.
constexpr int32_t kHalfTileBit = 0x1;
constexpr int32_t kTransitionWithTransfer = 1;
constexpr int32_t kTransitionOfTransfer = 2;
// System database type of the registered positions: items 0 map, 1 x, 2 y (tiles).
constexpr int32_t kPositionType = 7;

// A cell number in half tiles: the product is kept inside 32 bits.
int32_t HalfTiles(int32_t value, int32_t unit) {
    const int64_t product = int64_t{value} * unit;
    if (product > INT32_MAX) return INT32_MAX;
    if (product < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(product);
}

}  // namespace

bool EventInterpreter::CmdTransfer() {
    const int32_t who = Arg(1);
    const int32_t options = currentCommand != nullptr && currentCommand->intArgs.size() > 5 ? Arg(5) : 0;
    const bool halfTiles = (options & kHalfTileBit) != 0;

    // The location that a report of a position off the map names.
    CurrentRun.TransferValues = {CurrentEventId, CurrentCommonId, CurrentLine};

    bool heroTransfer = who == kWhoHero || who == kWhoRegisteredPosition;
    bool heroThroughVariable = false;
    Game_Character* character = nullptr;
    if (who == kWhoThisEvent) {
        character = ResolveCharacter(-1);
    } else if (!heroTransfer) {
        const int32_t value = GetNumber(who);
        if (value == kValueHero) {
            heroTransfer = true;
            heroThroughVariable = true;
        } else if (value <= kValueNobody) {
            return true;
        } else if (value <= 999999) {
            // The value itself: a variable's content is not read as an operand again.
            character = ResolveCharacter(value);
        }
    }

    if (!heroTransfer) {
        if (character == nullptr) return true;
        character->PlaceOnMap(GetNumber(Arg(2)), GetNumber(Arg(3)), halfTiles ? 1 : 0);
    } else {
        RunState& run = CurrentRun;
        if (run.TransferPending != 0 || run.TransitionRunning != 0) return false;
        run.TransferPending = 1;
        if (who == kWhoRegisteredPosition) {
            const int32_t row = GetNumber(Arg(2));
            run.TransferMapId = GetNumber(SystemDatabase.GetNumber(kPositionType, row, 0));
            run.TransferX = HalfTiles(GetNumber(SystemDatabase.GetNumber(kPositionType, row, 1)), 2);
            run.TransferY = HalfTiles(GetNumber(SystemDatabase.GetNumber(kPositionType, row, 2)), 2);
        } else {
            const int32_t unit = halfTiles ? 1 : 2;
            run.TransferMapId = Arg(4) == kCurrentMap || heroThroughVariable ? CurrentMap.MapId : GetNumber(Arg(4));
            run.TransferX = HalfTiles(GetNumber(Arg(2)), unit);
            run.TransferY = HalfTiles(GetNumber(Arg(3)), unit);
        }
        run.TransferExtra = Player.direction;
        waitTicks = 1;
    }

    const int32_t transition = (options >> 4) & 0xF;
    if (transition == kTransitionOfTransfer) CurrentRun.TransferTransitionFlag = 1;
    if ((transition == kTransitionWithTransfer || transition == kTransitionOfTransfer) && CurrentRun.WindowShown == 0 &&
        CurrentRun.TransitionRunning == 0) {
        CurrentRun.TransitionCaptured = 0;  // the screen as it is now
        CmdExecuteTransition();
    }
    return true;
}
