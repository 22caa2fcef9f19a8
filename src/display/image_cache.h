#pragma once
// Placeholder: `ImageCache` is filled in by its own module later. The calls that the run loop
// and the frame make log their name (common/frame_call_log.h).
#include <string_view>

#include "common/frame_call_log.h"

struct ImageCache {};

extern ImageCache Images;

// Deletes every cached image handle and empties the cache.
inline void ClearImageCache() { LogFrameCall("ClearImageCache"); }
// Releases a cached or loaded picture image by its file name.
inline void ReleaseImageByName(std::string_view name) {
    (void)name;
    LogFrameCall("ReleaseImageByName");
}
// Reloads every graphic with new handles (after the screen mode changed).
inline void ReloadGraphics() { LogFrameCall("ReloadGraphics"); }
