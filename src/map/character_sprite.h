#pragma once
// `CharacterSprite`: turns one character into pixels. It loads the character's chip image
// through the image cache divided into cells (the layout follows the graphic's kind), picks
// the cell from direction and pattern, places it at the character's screen position, and
// draws it with blend mode, opacity, bush cut, zoom, shadow, colour effects (flash and pulse)
// and up to five overlay chips.
//
// A sprite names its character by kind and index (the hero, follower k, map event k) and finds
// it at every call, so it never holds an address into the event list, which loads and
// snapshots rebuild; a character that no longer exists draws nothing.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "map/game_character.h"

class CharacterSprite {
public:
    enum class Target : uint8_t { None, Hero, Follower, Event };

    CharacterSprite() = default;
    // A sprite of the hero, of follower `index` or of map event `index`; loads its chip.
    CharacterSprite(Target target, int32_t index);

    // The character drawn, or null when it does not exist (now).
    Game_Character* Character() const;
    Target TargetKind() const { return target_; }
    int32_t TargetIndex() const { return index_; }

    // (Re)loads chip, shadow and overlays where the character's graphic changed.
    void LoadChip();
    // One frame's draw of the character into the current draw screen.
    void UpdateAndDraw();

    // Facts of the last load and draw (for tests and the commands that read sprites).
    int32_t Frame() const { return frame_; }
    int32_t ShadowFrame() const { return shadowFrame_; }
    int32_t Columns() const { return columns_; }
    int32_t ScreenX() const { return screenX_; }
    int32_t ScreenY() const { return screenY_; }
    int32_t SortY() const { return sortY_; }
    int32_t Opacity() const { return opacity_; }
    bool Failed() const { return failed_ != 0; }

private:
    void Load();
    void LoadOverlays(Game_Character& c, bool reloadAll);
    int32_t ChipCellCount() const;
    void DrawCell(int handle, int cellW, int cellH, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool inBush,
                  int32_t cutPixels, int bushMode, int bushParam, int mode, int param) const;

    Target target_ = Target::None;
    int32_t index_ = -1;

    int32_t imageIndex_ = -1;
    int32_t frame_ = 1;
    int32_t shadowFrame_ = 1;
    int32_t shadowIndex_ = -1;
    int32_t screenX_ = 0, screenY_ = 0;
    int32_t priority_ = 0;
    int32_t sortY_ = 0;
    int32_t opacity_ = 255, blend_ = 0;
    int32_t loadedTile_ = -1;
    int32_t halfWidth_ = 0, height_ = 0;
    int32_t shadowHalfWidth_ = 0, shadowHeight_ = 0;
    std::string loadedName_;
    uint8_t visible_ = 1;
    uint8_t failed_ = 0;
    int32_t cellWidth_ = 0, cellHeight_ = 0;
    int32_t kind_ = 0;
    int32_t columns_ = 6;
    int32_t shadowColumns_ = 0;
    std::vector<int32_t> overlayIndexes_;
    std::vector<std::string> overlayNames_;
    std::vector<int32_t> overlayHalfWidths_, overlayHeights_, overlayWidths_, overlayCellHeights_;
};
