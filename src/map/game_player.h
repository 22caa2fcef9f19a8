#pragma once
// `Game_Player`: the hero that the player steers, with the five followers that walk behind it.
// One instance, `Player`, replaced by a fresh object at every run start and by loading a save.
//
// The hero turns direction input into steps, raises the hero-side triggers of map events (the
// confirm key, its own cell, bumping into them), keeps the view on itself and records its steps
// and pixel moves so that the followers can replay them (`stepHistory` and the pixel pairs,
// newest first). The frame calls UpdateFrame with the follow phase right after the map update
// and with the input phase after the interpreters (old game data: one call with both).
//
// Main thread only.
#include <array>
#include <cstdint>

#include "common/frame_call_log.h"
#include "map/game_character.h"
#include "state/save_section_seam.h"

class Game_Player : public Game_Character {
public:
    static constexpr int kFollowerCount = 5;
    // The length of the step history after GatherParty: the followers stand until the hero has
    // made k x spacing steps.
    static constexpr int kGatheredHistory = 100;

    // The hero (id -2, diagonal slide, its shadow from system value 36) and its five followers
    // (ids -3 .. -7, pass-through).
    Game_Player();

    // The per-frame work: the input phase (steps from the direction keys, then the confirm
    // check) and the follow phase (motion, followers, view, wrap, own route, own cell). The
    // answer (whether the confirm check started an event) is not needed by the callers.
    bool UpdateFrame(bool inputPhase, bool followPhase);

    // The hero may step from (x, y) in direction d: the target lies on the map and CanMove holds.
    bool CanStep(int32_t fromX, int32_t fromY, int32_t d) const;
    // A straight step of the hero: bump-touches the target first unless it is plainly free.
    bool HeroStep(int32_t d, bool turnFirst);

    // The hero's trigger checks; mask bit n stands for trigger n (0 .. 4). Each starts the
    // events it matches and answers whether any matched; nothing runs while an event runs.
    bool CheckTouchHere(uint32_t mask);
    bool CheckTouchInFront(uint32_t mask);
    bool CheckTouchOnBump(int32_t tx, int32_t ty, int32_t d);

    // Called by every step the hero takes: the followers' trail.
    void RecordStep(int32_t d);
    // Called with the pixels the hero moved this frame.
    void RecordPixelMove(int32_t dx, int32_t dy);
    // The followers' frame: speed, shadow, the step and pixel move they replay, their motion.
    void UpdateFollowers();
    // Every follower onto the hero's cell; the step history becomes 100 zeros, the pixel pairs
    // empty. Run at every map transfer.
    void GatherParty();
    // The view follows a change of the hero's fine position (quarter pixels), unless locked.
    void FollowView(int64_t changeX, int64_t changeY);

    // The hero's section of the save body: the hero's and the five followers' character
    // records, the lockstep flag, the step flag, the step history and (body 138 on) the pixel
    // pairs. Reading is false, with SaveReadError set, when the section is cut short, holds a
    // follower count other than 5 or a count that the bytes left could not hold. A test may
    // install SaveSeam in place of the real section.
    void WriteSave() const;
    bool ReadSave();
    void WriteHeroSection() const;
    bool ReadHeroSection();
    static inline SaveSectionSeam<Game_Player> SaveSeam;

    uint8_t positionChanged = 0;    // x or y changed this frame before the follow phase
    uint8_t lockstep = 0;           // followers repeat each step at once; saved
    int32_t lockstepDirection = 0;  // the hero's latest step in lockstep mode
    std::array<Game_Character, kFollowerCount> Followers;

private:
    void InputPhase();
    bool ConfirmCheck();
    void FollowPhase(bool movingAtEntry, int32_t entryX, int32_t entryY);
    void WrapHero();
    // The confirm test of one facing cell; with counter the cell beyond a counter.
    bool TouchFacingCell(int64_t tx, int64_t ty, bool beyondCounter, uint32_t mask);
};

extern Game_Player Player;  // per run

// The hero may take input and trigger events: no event runs, no window shows, the screen is not
// held by a transition.
bool HeroInputAllowed();
