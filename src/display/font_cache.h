#pragma once
// Placeholder: `FontCache` is filled in by its own module later. The calls that the run loop
// makes log their name (common/frame_call_log.h).
#include <string>

#include "common/frame_call_log.h"

struct FontCache {
    // The run's fonts from Game.dat.
    void SetUpFonts() { LogFrameCall("FontCache::SetUpFonts"); }
    // Reloads the icon images from IconFolder.
    void LoadIconImages() { LogFrameCall("FontCache::LoadIconImages"); }
};

extern FontCache Fonts;

// Deletes every font handle of the font cache and empties its tables.
inline void ClearFontHandleCache() { LogFrameCall("ClearFontHandleCache"); }
// Sets font slot 0-4 of the game to a face name when the kit has it, else to the Game.dat
// name or the default face; records the outcome in the system state's FontSlotFlags.
inline void SetFontSlotName(int slot, const std::string& faceName) {
    (void)slot;
    (void)faceName;
    LogFrameCall("SetFontSlotName");
}
