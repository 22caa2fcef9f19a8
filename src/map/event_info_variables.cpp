// The event-information variables over the characters of the current map and the party.
#include "state/event_info_variables.h"

#include "map/installed_services.h"

#include <algorithm>
#include <vector>

#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_ranges.h"

using namespace variable_ranges;

namespace {

// Data from this version on refreshes an event's page before its shadow or direction is set.
constexpr int kRefreshBeforeWriteVersion = 317;

// The character of a map event (9100000 range) or party member (9180000 range); null when
// there is none. partyBeyond is set for a member number beyond the followers.
Game_Character* InfoCharacter(int32_t id, bool& partyBeyond, Game_Event** event) {
    // Both outputs are cleared first, so the caller sees no event and no partyBeyond unless a
    // branch sets them.
    partyBeyond = false;
    *event = nullptr;
    // Each character owns ten ids, and the last digit picks the field. For example, kPartyInfoBase
    // + 23 is member 2, field 3.
    if (id >= kPartyInfoBase) {
        const int32_t member = (id - kPartyInfoBase) / 10;
        // Member 0 is the hero, and member n from 1 to kFollowerCount is Followers[n - 1].
        if (member == 0) return &Player;
        if (member > Game_Player::kFollowerCount) {
            partyBeyond = true;
            return nullptr;
        }
        return &Player.Followers[member - 1];
    }
    // *event is set only on this path, so a non-null event marks a map event rather than a party
    // member. WriteInfoField relies on this.
    const int32_t index = CurrentMap.Data.FindEventIndex((id - kEventInfoBase) / 10);
    if (index < 0 || static_cast<size_t>(index) >= CurrentMap.Events.size()) return nullptr;
    *event = &CurrentMap.Events[index];
    return *event;
}

// Fields 0 and 1 return the coordinates halved and fields 2 and 3 return them raw. Field 5 reads 0
// when there are no extra settings, and unknown digits read 0.
int32_t ReadInfoField(const Game_Character& c, int32_t field) {
    switch (field) {
        case 0: return c.x / 2;
        case 1: return c.y / 2;
        case 2: return c.x;
        case 3: return c.y;
        case 4: return c.altitude;
        case 5: return c.extraSettings.empty() ? 0 : c.extraSettings[0];
        case 6: return c.direction;
        case 7: return c.subX;
        case 8: return c.subY;
        default: return 0;
    }
}

void WriteInfoField(Game_Character& c, Game_Event* event, int32_t id, int32_t value) {
    const int32_t field = id % 10;
    // The refresh applies only to map events, and only for game data at or above the version.
    const bool refresh = event != nullptr && CurrentGameInfo.GameDataVersion() >= kRefreshBeforeWriteVersion;
    switch (field) {
        // Writing 5 stores 10, which is the inverse of the halving in field 0 of ReadInfoField.
        case 0: c.x = static_cast<int32_t>(int64_t{value} * 2); break;
        case 1: c.y = static_cast<int32_t>(int64_t{value} * 2); break;
        case 2: c.x = value; break;
        case 3: c.y = value; break;
        case 4: c.altitude = value; break;
        case 5: {
            // The page is refreshed before the write, so the new value lands after the refresh.
            if (refresh) event->Refresh(1);
            if (c.extraSettings.empty()) c.extraSettings.resize(1);
            // The character keeps only the low byte, while the system-state copies keep a wider
            // value.
            c.extraSettings[0] = static_cast<uint8_t>(value);
            if (&c == &Player) {
                CurrentSystemState.HeroShadowNumber = static_cast<int16_t>(value);
            } else if (event == nullptr) {
                // A follower's shadow goes to AllyShadowNumbers[member - 1], and the list grows
                // with -1. For example, member 3 on a list of size 1 resizes it to 3 and sets
                // index 2.
                const int32_t follower = (id - kPartyInfoBase) / 10;
                std::vector<int32_t>& shadows = CurrentSystemState.AllyShadowNumbers;
                if (shadows.size() < static_cast<size_t>(follower)) shadows.resize(follower, -1);
                shadows[follower - 1] = value;
            }
            break;
        }
        case 6: {
            if (refresh) event->Refresh(1);
            // After clamping to 1..9, eight-direction characters map only 5 to 2. Map events send
            // every odd direction to 2, and party members send 1, 3 and 5 to 2 and 7 and 9 to 8.
            // So 7 gives 2 for an event and 8 for a follower.
            int32_t d = std::clamp(value, 1, 9);
            if (c.eightDirections != 0) {
                if (d == 5) d = 2;
            } else if (event != nullptr) {
                if (d % 2 == 1) d = 2;
            } else if (d == 1 || d == 3 || d == 5) {
                d = 2;
            } else if (d == 7 || d == 9) {
                d = 8;
            }
            c.direction = static_cast<int16_t>(d);
            break;
        }
        // Sub-pixel fields are set by moving by the difference from the current offset, so the
        // move goes through MoveByPixels.
        case 7: c.MoveByPixels(static_cast<int32_t>(int64_t{value} - c.subX), 0); break;
        case 8: c.MoveByPixels(0, static_cast<int32_t>(int64_t{value} - c.subY)); break;
        default: break;
    }
}

int32_t ReadEventInfo(int32_t id) {
    bool beyond = false;
    Game_Event* event = nullptr;
    const Game_Character* c = InfoCharacter(id, beyond, &event);
    // A member past the followers reads -1, and an id with no character reads 0.
    if (beyond) return -1;
    return c != nullptr ? ReadInfoField(*c, id % 10) : 0;
}

void WriteEventInfo(int32_t id, int32_t value) {
    bool beyond = false;
    Game_Event* event = nullptr;
    if (Game_Character* c = InfoCharacter(id, beyond, &event)) WriteInfoField(*c, event, id, value);
}

const std::string* InfoGraphic(int32_t id) {
    bool beyond = false;
    Game_Event* event = nullptr;
    const Game_Character* c = InfoCharacter(id, beyond, &event);
    // The field digit is ignored here, and the pointer refers into the character itself.
    return c != nullptr ? &c->graphicName : nullptr;
}

void WriteInfoGraphic(int32_t id, std::string_view value) {
    bool beyond = false;
    Game_Event* event = nullptr;
    // Only digit 9 writes the graphic, and events are refreshed whatever the data version. The
    // reload request is set even when SetGraphic returned early for an erased event.
    if (Game_Character* c = InfoCharacter(id, beyond, &event); c != nullptr && id % 10 == 9) {
        if (event != nullptr) event->Refresh(1);
        c->SetGraphic(std::string(value));
        CurrentRun.ChipReloadRequest = 1;
    }
}

int32_t MapIdNow() { return CurrentMap.MapId; }

}  // namespace

EventInfoAccess MapEventInfoAccess() {
    // The functions must follow the member order of EventInfoAccess, because aggregate
    // initialisation assigns by position.
    return {&ReadEventInfo, &WriteEventInfo, &InfoGraphic, &WriteInfoGraphic, &MapIdNow};
}
