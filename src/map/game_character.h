#pragma once
// `Game_Character`: one character standing on the current map: the hero, one of the hero's five
// followers, or a map event. Positions are in half tiles (`x`, `y`; a character covers columns
// x and x + 1) and in quarter pixels (`fineX`, `fineY`, which glide toward the cell);
// directions are keypad numbers (2 down, 4 left, 6 right, 8 up, 1/3/7/9 the diagonals).
// Movement, animation, wait and jump counters count 60-Hz ticks and move by `TicksPerFrame` per
// frame; the effect counters (flash, shake, pulse, opacity offset) count frames.
//
// Characters are held by value (the hero in `Player`, the followers in the hero, events in
// `CurrentMap.Events`) and copied member-wise into save-slot snapshots, so a character holds no
// pointer to anything: the map scene finds a character's sprite by the character.
//
// The operations are spread over four sources by topic: the record, its settings and its save
// record (game_character.cpp), motion and screen position (character_motion.cpp), steps, turns
// and passability (character_steps.cpp). Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "gamedata/event_command.h"

class Game_Character {
public:
    // All fields at their defaults, an empty graphic, one extra-settings byte (0), then
    // ApplyGameSettings.
    Game_Character();
    // Characters are copied member-wise; the class is polymorphic only for Refresh.
    Game_Character(const Game_Character&) = default;
    Game_Character& operator=(const Game_Character&) = default;

    // ---- Record, settings and save (game_character.cpp) ----

    // Re-reads the game-wide character settings of Game.dat: `raisedHalf` (byte 9 = 1),
    // `stepUnit` (2 when byte 8 = 1, else 1), and for 3 or 5 animation patterns (byte 7)
    // `animBase` and `stopPattern` (1 or 2).
    void ApplyGameSettings();
    // True while the character moves or moved in one of the two frames before, or while a pixel
    // move's grace lasts.
    bool IsBusy() const;
    // The page selection of a map event; nothing for the hero and the followers.
    virtual void Refresh(int keepPage) { (void)keepPage; }

    // The graphic file (relative to the data folder; empty = none) and its layout kind from the
    // name's marks. Ignored for an erased map event; raises `CurrentRun.ChipReloadRequest`.
    void SetGraphic(const std::string& file);
    // Overlay chip `slot` (clamped to 1 .. 5) := file; the list never ends with an empty name.
    // Ignored for an erased map event.
    void SetOverlayChip(int32_t slot, const std::string& file);

    // Appends the character record to `SaveBuffer` (both passes). Always true.
    bool WriteSave() const;
    // Reads one character record written by a body of `SaveBodyVersion`; fields the version
    // lacks keep their values. False, with `SaveReadError` set, when the record is cut short or
    // a stored count is more than the bytes left could hold; the fields read before stay.
    bool ReadSave();

    // ---- Motion and screen position (character_motion.cpp) ----

    // True when the drawn position differs from the cell (sub-pixel offsets included); the
    // answer is also kept in `moving`.
    bool IsMoving();
    // One frame of jump, glide, effects, pattern animation, route wait and busy history.
    void UpdateMotion();
    void UpdateMove();
    void UpdateIdle();
    // The anchor on the screen in pixels (centre of the footprint, its lower edge), shake
    // included; wrapFix brings a character on a wrapping map onto the screen side.
    int32_t GetScreenX(bool wrapFix) const;
    int32_t GetScreenY(bool wrapFix) const;
    // The screen y used to sort the characters for drawing: no jump arc, no altitude.
    int32_t GetSortY() const;
    // The move speed in quarter pixels per tick (the hero's table for the hero and followers, the
    // events' table for all others); an index outside 0 .. 6 reads the nearest entry.
    int32_t MoveSpeedPerTick() const;

    // ---- Move routes (move_route.cpp) ----

    // Advances the active route: forced routes of every character, the hero's own route. One
    // turn or one move per call; a run of setting commands takes effect at once.
    void RunMoveRoute();
    // Starts a forced route: the page route is put aside (unless a forced route already put it
    // aside), the route is checked and its first command runs at once.
    void ForceMoveRoute(MoveRoute forced);

    // ---- Steps, turns and passability (character_steps.cpp) ----

    // May the character step from (x, y) in direction d (0: stand at (x, y) itself).
    bool CanMove(int32_t x, int32_t y, int32_t d) const;
    // Puts the character on a cell, in tiles (halfTiles 0) or half tiles (1); a position past
    // the map is reported and kept at its edge.
    void PlaceOnMap(int32_t x, int32_t y, int32_t halfTiles);
    bool StepDown(bool turnFirst);
    bool StepLeft(bool turnFirst);
    bool StepRight(bool turnFirst);
    bool StepUp(bool turnFirst);
    bool StepDownLeft(bool turnFirst);
    bool StepDownRight(bool turnFirst);
    bool StepUpLeft(bool turnFirst);
    bool StepUpRight(bool turnFirst);
    // One step in keypad direction d (straight or diagonal); false for other values.
    bool StepInDirection(int32_t d, bool turnFirst);
    bool StepTowardHero();
    // A step function: the plain steps, or a map event's touch-checking steps.
    using StepFunction = bool (*)(Game_Character& c, int32_t d, bool turnFirst);
    // StepTowardHero taking its steps through `step`.
    bool StepTowardHeroWith(StepFunction step);
    // byCharacter: target >= 0 a map event id, -2 the hero, -3 .. -7 a follower; else the tile
    // (target, y). False when already there or when the target does not exist.
    bool StepTowardTarget(bool byCharacter, int32_t target, int32_t y);
    bool StepAwayFromHero();
    void StepBackward();
    // A jump by (dx, dy) steps; false when the landing cell is not free.
    bool Jump(int32_t dx, int32_t dy);
    // Free movement by pixels with passability; `subX`, `subY` keep the offset in the half tile.
    void MoveByPixels(int32_t dx, int32_t dy);

    void FaceDownLeft();
    void FaceUpLeft();
    void FaceUpRight();
    void FaceDownRight();
    void TurnRight();
    void TurnLeft();
    void TurnRandomly();
    void FaceRandomly();
    void TurnTowardPlayer();
    void TurnAwayFromPlayer();
    // Faces along a pixel vector; (0, 0) leaves the direction.
    void FaceByVector(int32_t dx, int32_t dy);
    // Unless `directionFix`: `direction` := d, `idleTicks` := 0.
    void Face(int32_t d);

    // ---- Fields, in the order of the record ----
    std::string graphicName;  // set only through SetGraphic
    int32_t id = -2;          // -2 hero, -3 .. -7 followers 1 .. 5, 0 and above the map event id
    int32_t x = 0, y = 0;     // half tiles
    int32_t fineX = 0, fineY = 0;  // quarter pixels
    int32_t tileGraphic = -1;      // tile drawn instead of a file; -1: graphicName
    int16_t opacity = 255;
    int16_t blend = 0;             // 0 normal, 1 additive, 2 subtractive, 3 multiplicative
    int16_t direction = 2;
    int16_t pattern = 1;           // 2 with five patterns (ApplyGameSettings)
    int16_t stopPattern = 1;
    int16_t pageDirection = 2;
    int16_t graphicKind = 0;       // 0 plain, 1 two extra columns, 2 double width, -1 one picture
    uint8_t forcedRoute = 0;
    uint8_t passThrough = 0;
    uint8_t isHero = 0;
    uint8_t eightDirections = 0;   // Game.dat settings byte 1 = 8
    int16_t movementType = 0;
    int16_t moveSpeed = 3;         // index into the speed tables (0 .. 6)
    int16_t animSpeed = 2;         // index into the animation thresholds (0 .. 6)
    int16_t frequency = 6;
    int16_t animStep = 0;
    int16_t animBase = 1;
    int32_t idleTicks = 0;
    int32_t jumpLeft = 0;
    int32_t jumpHalf = 0;
    int32_t routeWait = 0;
    int32_t directionBeforeStart = 0;
    MoveRoute route = DefaultRoute();
    MoveRoute savedRoute = DefaultRoute();
    int16_t routeIndex = 0;
    int16_t savedRouteIndex = 0;
    uint8_t walkAnimation = 1;
    uint8_t stepAnimation = 0;
    uint8_t directionFix = 0;
    uint8_t onTop = 0;
    uint8_t turnedToHero = 0;
    int32_t stepUnit = 1;          // half tiles per step: 1 or 2
    uint8_t raisedHalf = 0;
    uint8_t diagonalSlide = 0;
    uint8_t slideOnce = 0;
    int16_t loadedShadow = -1;
    uint8_t erased = 0;
    uint8_t isFollower = 0;
    uint8_t stepRecorded = 0;
    uint8_t moving = 0;
    uint8_t wasMoving = 0;
    int32_t altitude = 0;          // pixels
    std::vector<int32_t> savedInts;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t flashColour = 0;
    int32_t flashLength = 1;
    int32_t flashLeft = 0;
    int32_t shakeAmplitudeX = 0, shakeAmplitudeY = 0;
    int32_t shakeSwings = 0;       // 100000 and more: endless
    int32_t shakePeriod = 1;
    int32_t shakePhase = 0;
    int32_t shakeOffsetX = 0, shakeOffsetY = 0;
    int32_t pulseColour = 0;
    int32_t pulsePeriod = 0;
    int32_t pulsePhase = 0;
    int32_t pulseMode = 0;
    int32_t lastStepDirection = 0;
    uint8_t movedTwoFramesAgo = 0;
    int32_t busyGrace = 0;
    std::vector<uint8_t> extraSettings = std::vector<uint8_t>(1);  // [0] the shadow number
    std::vector<int32_t> stepHistory;
    int32_t opacityOffsetTarget = 0;
    int32_t opacityOffsetStart = 0;
    int32_t opacityOffsetLeft = 0;
    int32_t opacityOffsetLength = 0;
    std::vector<std::string> overlayNames;  // at most five; the last never empty
    int32_t fixedCell = 0;
    int32_t alwaysAnimate = 0;
    int32_t overlaysChanged = 0;
    uint8_t masked = 0;
    int32_t subX = 0, subY = 0;    // pixels inside the half tile, 0 .. TileSize / 2 - 1
    int32_t pixelMoved = 0;
    int32_t pixelCrossed = 0;
    int32_t pixelTotalX = 0, pixelTotalY = 0;
    int32_t pixelDeltaX = 0, pixelDeltaY = 0;
    int32_t pixelDeltaX1 = 0, pixelDeltaX2 = 0;
    int32_t pixelDeltaY1 = 0, pixelDeltaY2 = 0;
    std::vector<int32_t> pixelPairsX, pixelPairsY;
    uint8_t pixelPairRecorded = 0;
    double animCounter = 0.0;      // ticks since the last pattern change

    // The most overlay chips a character carries.
    static constexpr int32_t kMaxOverlays = 5;

private:
    static MoveRoute DefaultRoute();
    // CanMove without the second test of a raised half-tile character.
    bool CanMoveOnce(int32_t x, int32_t y, int32_t d) const;
    bool StepStraight(int32_t d, bool turnFirst);
    bool StepDiagonal(int32_t d, bool turnFirst);
    // The four-direction and eight-direction step toward (dx, dy < 0: target right / below).
    bool StepAlongDeltas(int32_t dx, int32_t dy, bool away, StepFunction step = nullptr);
    void RecordHeroStep(int32_t d);
};

class Game_Event;  // map/game_event.h

// Checks the arguments of a character's active route and reports what a route may not use
// (self variables on the hero and followers, common self variables); changes nothing.
void ValidateMoveRoute(const Game_Character& character);

// No solid map event that shows a graphic overlaps a footprint at (x, y) (half tiles).
bool IsCellFreeOfEvents(int32_t x, int32_t y);

// The number of ticks a map event waits between autonomous moves at move frequency f: 20 x f x f,
// in 64 bits so that any stored frequency gives a value.
inline int64_t AutonomousMoveTicks(int16_t frequency) { return int64_t{20} * frequency * frequency; }

// Non-negative remainder of value by size (0 when size is 0 or below): wraps positions onto a
// map, also from the left of or above it.
inline int32_t WrapIndex(int64_t value, int64_t size) {
    if (size <= 0) return 0;
    const int64_t r = value % size;
    return static_cast<int32_t>(r < 0 ? r + size : r);
}
