#pragma once
// Placeholder: `Game_Character` is filled in by its own module later. Until then it carries the
// fields that the shell's scene reads to sort the characters into its draw list.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_call_log.h"

class Game_Character {
public:
    virtual ~Game_Character() = default;

    // Screen y in pixels used for sorting, with the vertical wrap of looping maps and the
    // shake offset applied (stand-in: the stored value).
    int32_t GetSortY() const { return SortY; }

    // Stand-ins of the character operations that the run loop and the map transfer call.
    void ApplyGameSettings() { LogFrameCall("Game_Character::ApplyGameSettings"); }
    void SetGraphic(const std::string& file) { Graphic = file; }
    // Puts the character on a cell (half tiles when inHalfTiles, else tiles).
    void PlaceOnMap(int32_t x, int32_t y, bool inHalfTiles) {
        X = inHalfTiles ? x : x * 2;
        Y = inHalfTiles ? y : y * 2;
        LogFrameCall("Game_Character::PlaceOnMap");
    }

    // Moves the character freely by pixels (stand-in: the offsets take the move).
    void MoveByPixels(int32_t dx, int32_t dy) {
        PixelOffsetX += dx;
        PixelOffsetY += dy;
        LogFrameCall("Game_Character::MoveByPixels");
    }
    // Whether the character is between cells (stand-in: never).
    bool IsMoving() const { return false; }

    std::string Graphic;  // the graphic file name
    int32_t X = 0;        // half tiles
    int32_t Y = 0;
    int16_t Pattern = 0;
    int16_t RestPattern = 0;
    std::array<uint8_t, 2> MoveRouteFlags{};  // the first two move-route flag bytes
    int32_t MoveCounter = 0;
    double MoveRemainder = 0.0;  // fractional movement
    int16_t PendingDirection = -1;
    uint8_t PassThrough = 0;  // set by move routes; chooses the draw layer
    uint8_t DrawnAbove = 0;   // drawn above the other characters
    uint8_t SpriteRefresh = 0;
    int32_t SortY = 0;
    int32_t Altitude = 0;  // pixels
    std::vector<uint8_t> ShadowBytes = std::vector<uint8_t>(1);  // the first is the shadow number
    int16_t Direction = 2;       // keypad number 1-9
    uint8_t EightDirections = 0;  // the chip has eight directions
    int32_t PixelOffsetX = 0, PixelOffsetY = 0;  // 0 .. TileSize / 2 - 1
};

// A map event's character.
class Game_Event : public Game_Character {
public:
    // Picks the event's page anew (stand-in: logs its call).
    void Refresh(int flag) {
        (void)flag;
        LogFrameCall("Game_Event::Refresh");
    }
};
