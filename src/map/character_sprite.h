#pragma once
// Placeholder: `CharacterSprite` is filled in by its own module later. Until then a sprite only
// remembers its character and logs its drawing call (common/frame_call_log.h), naming the
// character by its address.
#include <cstdint>
#include <string>

#include "common/frame_call_log.h"
#include "map/game_character.h"

class CharacterSprite {
public:
    CharacterSprite() = default;
    explicit CharacterSprite(Game_Character* character) : character_(character) {}

    Game_Character* Character() const { return character_; }

    void LoadChip() { LogFrameCall("CharacterSprite::LoadChip"); }
    void UpdateAndDraw() {
        if (FrameCallLog == nullptr) return;
        const std::string entry = "CharacterSprite::UpdateAndDraw " + std::to_string(reinterpret_cast<uintptr_t>(character_));
        LogFrameCall(entry.c_str());
    }

private:
    Game_Character* character_ = nullptr;
};
