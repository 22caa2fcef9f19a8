#pragma once
// Placeholder: `FontCache` is filled in by its own module later. The calls that the run loop
// makes log their name (common/frame_call_log.h).
#include "common/frame_call_log.h"

struct FontCache {
    // The run's fonts from Game.dat.
    void SetUpFonts() { LogFrameCall("FontCache::SetUpFonts"); }
    // Reloads the icon images from IconFolder.
    void LoadIconImages() { LogFrameCall("FontCache::LoadIconImages"); }
};

extern FontCache Fonts;
