// The event side of the touch triggers that the hero's checks and the routes use: whether the
// hero may stand on an event, the bump test of an event stepping onto a cell and the
// touch-checking steps.
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"

namespace {

constexpr int kWholeTileStepByte = 8;

int32_t StepX(int32_t d) { return (d == 3 || d == 6 || d == 9) ? 1 : (d == 1 || d == 4 || d == 7) ? -1 : 0; }
int32_t StepY(int32_t d) { return (d == 1 || d == 2 || d == 3) ? 1 : (d == 7 || d == 8 || d == 9) ? -1 : 0; }

}  // namespace

bool Game_Event::IsEnterable() const {
    const bool graphic = tileGraphic != -1 || !graphicName.empty();
    if (graphic && passThrough == 0) return false;
    const int32_t unit = CurrentGameInfo.SettingByte(kWholeTileStepByte) == 1 ? 2 : 1;
    return CurrentMap.IsPassableInDirection(x, y, 0, 0, unit, false);
}

void Game_Event::CheckEventTouchAt(int32_t tx, int32_t ty) {
    if (!MainInterpreter.IsIdle() || CurrentMap.Data.FindEventIndex(id) < 0) return;
    const Game_Player& hero = Player;
    const int64_t rx = ReachX();
    const int64_t ry = ReachY();
    const int64_t h = hero.raisedHalf != 0 ? 1 : 0;
    const bool rows = hero.y >= ty - ry - h && ty + ry >= hero.y - h;
    const bool columns = hero.x >= tx - rx - 1 && tx + rx + 1 >= hero.x;
    if (rows && trigger == 4 && columns && jumpLeft <= 0 && !IsEnterable()) RequestStart();
}

bool Game_Event::TouchStep(int32_t d, bool turnFirst) {
    const bool reach = ReachX() != 0 || ReachY() != 0;
    if (!CanMove(x, y, d) || reach) {
        CheckEventTouchAt(static_cast<int32_t>(x + int64_t{StepX(d)} * stepUnit),
                          static_cast<int32_t>(y + int64_t{StepY(d)} * stepUnit));
    }
    return StepInDirection(d, turnFirst);
}
