#pragma once
// Placeholder: `Game_Player` is filled in by its own module later. Until then it is the hero's
// character with its five followers.
#include <array>

#include "common/frame_call_log.h"
#include "map/game_character.h"
#include "state/save_section_seam.h"

class Game_Player : public Game_Character {
public:
    static constexpr int kFollowerCount = 5;
    std::array<Game_Character, kFollowerCount> Followers;

    // The hero (id -2) and its followers (ids -3 .. -7).
    Game_Player() {
        isHero = 1;
        for (int i = 0; i < kFollowerCount; ++i) {
            Followers[static_cast<size_t>(i)].id = -3 - i;
            Followers[static_cast<size_t>(i)].isFollower = 1;
        }
    }

    // Notes a step the hero took (the followers' trail); filled by the hero's own module.
    void RecordStep(int32_t direction) { (void)direction; }

    // Stand-ins of the hero's operations that the frame and the map transfer call.
    // The input phase (steps from the keys, the confirm test) and the follow phase.
    void UpdateFrame(bool inputPhase, bool followPhase) {
        LogFrameCall(inputPhase && followPhase ? "Game_Player::UpdateFrame(input,follow)"
                     : inputPhase              ? "Game_Player::UpdateFrame(input)"
                                               : "Game_Player::UpdateFrame(follow)");
    }
    void GatherParty() { LogFrameCall("Game_Player::GatherParty"); }

    // The hero's and the followers' record in the save body (after the variable store).
    // Stand-in until the map module lands: the record goes through SaveSeam (empty without one).
    void WriteSave() const { SaveSeam.Write(*this); }
    bool ReadSave() { return SaveSeam.Read(*this); }
    static inline SaveSectionSeam<Game_Player> SaveSeam;
};

extern Game_Player Player;  // per run
