// Move routes: the runner of forced routes and of the hero's own route, the page-route runner of
// map events with its touch-checking steps, forced routes, the argument check, and the random
// and approaching movements of map events.
#include <algorithm>
#include <cstdlib>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/random.h"
#include "common/report_error.h"
#include "common/saturate.h"
#include "state/variable_access.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "sound/sound_manager.h"
#include "state/system_state.h"
#include "state/variable_access.h"

namespace {

// Settings byte 2 holds the number of directions that random steps use: 8, 4, or anything else for
// none.
constexpr int kMoveDirectionsByte = 2;
// From this version the stop-pattern codes also set the pattern shown.
constexpr int16_t kStopPatternSetsPatternVersion = 306;
// The system database type whose string item 0 names the graphic of code 44.
constexpr int32_t kGraphicType = 8;
// Route option bits (setting byte 5).
constexpr uint8_t kRepeat = 0x01;
// With kSkip set, a move command advances even when its step fails.
constexpr uint8_t kSkip = 0x02;
// Approach turns to random steps at this distance in half tiles.
constexpr int64_t kApproachReach = 20;

// Variable ranges a route argument is mapped from.
constexpr int32_t kSelfFirst = 1100000, kSelfLast = 1199999;
// Information numbers, which MapArgument maps to the character's own.
constexpr int32_t kInfoFirst = 9190000, kInfoLast = 9199999;
constexpr int32_t kCommonSelfFirst = 1600000, kCommonSelfLast = 1699999;

const char16_t* const kHeroSelfText = u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。";
const char16_t* const kCommonSelfText = u"[動作指定]ではコモンセルフ変数を利用できません。";
const char16_t* const kFollowerSpeedText =
    u"[動作指定]ﾃｽﾄ専用ｴﾗｰ(初回のみ): 隊列ON時に仲間に対して「移動速度の設定」はできません(主人公の速度が使われます)。";

// The follower speed notice is shown once per process.
bool followerSpeedNoticeShown = false;

// Settings run back to back within one call. A turn ends the call, and a move ends it and may
// advance.
enum class Kind { kMove, kTurn, kSetting };

// Codes outside both lists, negative ones included, count as settings, and DoSetting ignores any
// it does not list.
Kind KindOf(int32_t code) {
    if ((code >= 0 && code <= 7) || (code >= 16 && code <= 21) || code == 53 || code == 54) return Kind::kMove;
    if ((code >= 8 && code <= 15) || (code >= 22 && code <= 27)) return Kind::kTurn;
    return Kind::kSetting;
}

bool PartyMember(const Game_Character& c) { return c.isHero != 0 || c.isFollower != 0; }


// Reported with the translated text and the current event location.
void ReportLine(const char16_t* text) { ReportError(true, TranslateText(text), "", EventLocationText()); }

// The argument as the route uses it: this character's self variables and information numbers
// become the character's own, common self variables 0 (reported by the page runner).
int32_t MapArgument(const Game_Character& c, int32_t a, bool pageRoute) {
    if (a >= kSelfFirst && a <= kSelfLast) {
        if (!pageRoute && PartyMember(c)) return 0;
        return Clamp32(1000000 + int64_t{c.id} * 10 + a % 10);
    }
    if (a >= kInfoFirst && a <= kInfoLast) return Clamp32(9100000 + int64_t{c.id} * 10 + a % 10);
    if (a >= kCommonSelfFirst && a <= kCommonSelfLast) {
        if (pageRoute) ReportLine(kCommonSelfText);
        return 0;
    }
    return a;
}

// The random direction of code 16: eight directions with settings byte 2 = 8, four with 4,
// else none (0).
int32_t RandomStepDirection() {
    // The first four entries are 2, 4, 6 and 8, so masking with 3 keeps to those.
    static constexpr int32_t kEight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    const int directions = CurrentGameInfo.SettingByte(kMoveDirectionsByte);
    if (directions == 8) return kEight[Random(kRandomStep) & 7];
    if (directions == 4) return kEight[Random(kRandomStep) & 3];
    return 0;
}

// Both match Game_Character::StepFunction. TouchStepOf casts to Game_Event and is chosen only for
// a page route, whose character is that event.
bool PlainStep(Game_Character& c, int32_t d, bool turnFirst) { return c.StepInDirection(d, turnFirst); }
bool TouchStepOf(Game_Character& c, int32_t d, bool turnFirst) {
    return static_cast<Game_Event&>(c).TouchStepIn(d, turnFirst);
}

// Only turn codes reach here, so the default case is code 27.
void DoTurn(Game_Character& c, int32_t code) {
    switch (code) {
        case 8: c.Face(2); break;
        case 9: c.Face(4); break;
        case 10: c.Face(6); break;
        case 11: c.Face(8); break;
        case 12: c.FaceDownLeft(); break;
        case 13: c.FaceDownRight(); break;
        case 14: c.FaceUpLeft(); break;
        case 15: c.FaceUpRight(); break;
        case 22: c.TurnRight(); break;
        case 23: c.TurnLeft(); break;
        case 24: c.TurnRandomly(); break;
        case 25: c.FaceRandomly(); break;
        case 26: c.TurnTowardPlayer(); break;
        default: c.TurnAwayFromPlayer(); break;
    }
}

void DoSetting(Game_Character& c, int32_t code, int32_t a, int32_t b) {
    switch (code) {
        case 28:
            // Code 28 copies variable b's value into a, and code 55 adds b to a with saturation.
            // Both request a page refresh, which the next Game_Map::Update performs.
            SetVariable(a, GetVariable(b));
            CurrentMap.EventRefreshRequested = 1;
            break;
        case 29: c.moveSpeed = static_cast<int16_t>(a); break;
        case 30: c.frequency = static_cast<int16_t>(a); break;
        case 31: c.animSpeed = static_cast<int16_t>(a); break;
        case 32: c.stepAnimation = 1; break;
        case 33: c.stepAnimation = 0; break;
        case 34: c.walkAnimation = 1; break;
        case 35: c.walkAnimation = 0; break;
        case 36: c.directionFix = 1; break;
        case 37: c.directionFix = 0; break;
        case 38: c.passThrough = 1; break;
        case 39: c.passThrough = 0; break;
        case 40: c.onTop = 1; break;
        case 41: c.onTop = 0; break;
        case 44: {
            std::string file;
            SystemDatabase.GetString(file, kGraphicType, GetVariable(a), 0);
            c.SetGraphic(file);
            break;
        }
        // Opacity is the variable's value clamped to 0..255.
        case 45: c.opacity = static_cast<int16_t>(std::clamp(GetVariable(a), 0, 255)); break;
        case 46: SoundManager.Play(2, GetVariable(a), 1, 0, -1); break;
        // A positive wait ends the settings chain and keeps AdvanceRoute from running while it
        // stays above 0.
        case 47: c.routeWait = GetVariable(a); break;
        case 48: c.stepUnit = 1; break;
        case 49: c.stepUnit = 2; break;
        case 50: case 51: case 52: case 56: case 57: {
            // Codes 50..52 give stop patterns 0..2, and codes 56 and 57 give 3 and 4.
            const int16_t stop = static_cast<int16_t>(code <= 52 ? code - 50 : code - 53);
            c.stopPattern = stop;
            // From game data version 306 on, the pattern shown is set too.
            if (CurrentGameInfo.GameDataVersion() >= kStopPatternSetsPatternVersion) c.pattern = stop;
            break;
        }
        case 55:
            SetVariable(a, Clamp32(int64_t{GetVariable(a)} + GetVariable(b)));
            CurrentMap.EventRefreshRequested = 1;
            break;
        case 58: c.altitude = GetVariable(a); break;
        default: break;  // 42, 43 and 59 on do nothing
    }
}

// One move command; true when the route may advance whatever the step did (codes 53, 54 without
// a target or on it).
bool DoMove(Game_Character& c, int32_t code, int32_t a, int32_t b, Game_Event* page) {
    // A page route uses the touch-checking step functions. Codes 18, 20 and 21 step the plain way
    // in both runners.
    const Game_Character::StepFunction step = page != nullptr ? &TouchStepOf : &PlainStep;
    static constexpr int32_t kStraight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
    // Codes 0..7 step in 2, 4, 6, 8, 1, 3, 7, 9, and they are the only codes that turn first.
    if (code >= 0 && code <= 7) {
        step(c, kStraight[code], true);
        return false;
    }
    switch (code) {
        case 16:
            if (page != nullptr) {
                page->TouchStepRandom();
            } else if (const int32_t d = RandomStepDirection(); d != 0) {
                c.StepInDirection(d, false);
            }
            return false;
        case 17:
            if (page != nullptr) {
                page->TouchStepTowardHero();
            } else {
                c.StepTowardHero();
            }
            return false;
        case 18: c.StepAwayFromHero(); return false;
        case 19:
            if (page != nullptr) {
                page->TouchStepForward();
            } else if (c.direction != 0 && c.direction != 5) {
                c.StepInDirection(c.direction, false);
            }
            return false;
        case 20: c.StepBackward(); return false;
        case 21: c.Jump(GetVariable(a), GetVariable(b)); return false;
        // When StepTowardTarget returns false, the route advances whatever the step did.
        case 53: return !c.StepTowardTarget(true, GetVariable(a), 0);
        default: return !c.StepTowardTarget(false, GetVariable(a), GetVariable(b));  // 54
    }
}

// The runner of both kinds of route; page is the map event whose page route runs (touch-
// checking steps, no immediate mode, common self variables reported), null for the plain runner.
void AdvanceRoute(Game_Character& c, Game_Event* page) {
    // The page runner always waits for a move or jump to finish. The plain runner waits only while
    // SystemValue50 is 0.
    if (page != nullptr || CurrentSystemState.SystemValue50 == 0) {
        if (c.jumpLeft > 0 || c.IsMoving()) return;
    }
    // A negative index, an index more than one past the end, or a pending wait leaves the route
    // untouched.
    if (c.routeIndex < 0 || c.routeIndex > static_cast<int64_t>(c.route.commands.size()) || c.routeWait > 0) return;
    for (;;) {
        const int64_t count = static_cast<int64_t>(c.route.commands.size());
        if (c.routeIndex < 0) return;  // a route longer than the index can count stops there
        if (c.routeIndex >= count) {
            // A repeating route goes back to 0 and runs its first command on the next call.
            if ((c.route.settings[5] & kRepeat) != 0) {
                c.routeIndex = 0;
                return;
            }
            // A finished forced route gets back the saved route and index. Clearing savedRoute
            // lets the next ForceMoveRoute save again.
            if (c.forcedRoute != 0) {
                c.forcedRoute = 0;
                c.route = c.savedRoute;
                c.routeIndex = c.savedRouteIndex;
                c.savedRoute.commands.clear();
            }
            c.idleTicks = 0;
            return;
        }
        const MoveCommand& command = c.route.commands[static_cast<size_t>(c.routeIndex)];
        const int32_t code = command.code;
        // Missing arguments read as 0.
        const int32_t a = command.args.size() > 0 ? MapArgument(c, command.args[0], page != nullptr) : 0;
        const int32_t b = command.args.size() > 1 ? MapArgument(c, command.args[1], page != nullptr) : 0;
        // Arguments beyond the second are not read, but a common self variable there is still
        // reported by the page runner.
        for (size_t i = 2; page != nullptr && i < command.args.size(); ++i) MapArgument(c, command.args[i], true);
        const bool skip = (c.route.settings[5] & kSkip) != 0;
        switch (KindOf(code)) {
            case Kind::kSetting:
                DoSetting(c, code, a, b);
                c.routeIndex = static_cast<int16_t>(c.routeIndex + 1);
                // Settings chain within one call. A route holding only settings leaves through the
                // end handling, so a repeating one still returns.
                if (c.routeIndex <= static_cast<int64_t>(c.route.commands.size()) && c.routeWait <= 0) continue;
                return;
            case Kind::kTurn:
                DoTurn(c, code);
                c.routeIndex = static_cast<int16_t>(c.routeIndex + 1);
                return;
            case Kind::kMove: {
                const bool passed = DoMove(c, code, a, b, page);
                // A failed step without kSkip keeps the index, so the same command is retried on
                // the next call. A step that starts a move or jump advances.
                if (passed || skip || c.IsMoving() || c.jumpLeft > 0) c.routeIndex = static_cast<int16_t>(c.routeIndex + 1);
                return;
            }
        }
    }
}

}  // namespace

void Game_Character::RunMoveRoute() { AdvanceRoute(*this, nullptr); }

void Game_Event::RunPageMoveRoute() { AdvanceRoute(*this, this); }

// A route is saved only when none is saved yet, so a route forced during another forced route
// keeps the original to restore. The new route is checked and its first step runs at once.
void Game_Character::ForceMoveRoute(MoveRoute forced) {
    if (savedRoute.commands.empty()) {
        savedRoute = route;
        savedRouteIndex = routeIndex;
    }
    route = std::move(forced);
    forcedRoute = 1;
    routeIndex = 0;
    routeWait = 0;
    directionBeforeStart = 0;
    ValidateMoveRoute(*this);
    RunMoveRoute();
}

// Each offending argument is reported once per match. The follower speed notice fires only in test
// play with followers enabled, and once per process.
void ValidateMoveRoute(const Game_Character& character) {
    for (const MoveCommand& command : character.route.commands) {
        for (const int32_t a : command.args) {
            if (a >= kSelfFirst && a <= kSelfLast && PartyMember(character)) ReportLine(kHeroSelfText);
            if (a >= kCommonSelfFirst && a <= kCommonSelfLast) ReportLine(kCommonSelfText);
        }
        if (TestPlay >= 1 && character.isFollower != 0 && command.code == 29 &&
            CurrentSystemState.FollowersEnabled != 0 && !followerSpeedNoticeShown) {
            followerSpeedNoticeShown = true;
            ReportLine(kFollowerSpeedText);
        }
    }
}

// ---- Autonomous movement of map events ----

void Game_Event::MoveRandomly() {
    // Outcome 4 steps forward, 5 only resets idleTicks, and every other outcome takes a random
    // touch step.
    switch (Random(kRandomStep) % 6) {
        case 4: TouchStepForward(); break;
        case 5: idleTicks = 0; break;
        default: TouchStepRandom(); break;
    }
}

void Game_Event::MoveTowardHero() {
    // The map size in half tiles, the unit that x, y and kApproachReach are measured in.
    const int64_t w = int64_t{CurrentMap.Width} * 2;
    const int64_t h = int64_t{CurrentMap.Height} * 2;
    // On a looping axis this picks the shortest of d, d + size and d − size, so size 40 and d 35
    // give −5.
    const auto nearest = [](int64_t d, int64_t size, bool wraps) {
        if (!wraps || size <= 0) return d;
        int64_t best = d;
        for (const int64_t alt : {d + size, d - size}) {
            if (std::llabs(alt) < std::llabs(best)) best = alt;
        }
        return best;
    };
    const int64_t dx = nearest(int64_t{x} - Player.x, w, CurrentMap.LoopsHorizontally != 0);
    const int64_t dy = nearest(int64_t{y} - Player.y, h, CurrentMap.LoopsVertically != 0);
    // At a combined distance of 20 half tiles or more, the event only wanders.
    if (std::llabs(dx) + std::llabs(dy) >= kApproachReach) {
        TouchStepRandom();
        return;
    }
    // Within reach, outcome 4 steps randomly, 5 steps forward, and any other outcome steps toward
    // the hero.
    switch (Random(kRandomStep) % 6) {
        case 4: TouchStepRandom(); break;
        case 5: TouchStepForward(); break;
        default: TouchStepTowardHero(); break;
    }
}

// Directions other than the eight return false without stepping.
bool Game_Event::TouchStepIn(int32_t d, bool turnFirst) {
    switch (d) {
        case 2: return TouchStep2(turnFirst);
        case 4: return TouchStep4(turnFirst);
        case 6: return TouchStep6(turnFirst);
        case 8: return TouchStep8(turnFirst);
        case 1: return TouchStep1(turnFirst);
        case 3: return TouchStep3(turnFirst);
        case 7: return TouchStep7(turnFirst);
        case 9: return TouchStep9(turnFirst);
        default: return false;
    }
}

bool Game_Event::TouchStepRandom() {
    const int32_t d = RandomStepDirection();
    return d != 0 && TouchStepIn(d, false);
}

bool Game_Event::TouchStepTowardHero() { return StepTowardHeroWith(&TouchStepOf); }

// Direction 0 or 5 falls to TouchStepIn's default and returns false.
bool Game_Event::TouchStepForward() {
    return TouchStepIn(direction, false);
}
