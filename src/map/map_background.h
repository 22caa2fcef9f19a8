#pragma once
// Placeholders: `MapBackground` (the distant view behind the map) and `MapFog` are filled in by
// their own module later. Until then they log their calls (common/frame_call_log.h).
#include <cstdint>

#include "common/frame_call_log.h"

class MapBackground {
public:
    void LoadImage() { LogFrameCall("MapBackground::LoadImage"); }
    void Update() { LogFrameCall("MapBackground::Update"); }
    void Draw() { LogFrameCall("MapBackground::Draw"); }

    int32_t ImageNumber = -1;
    int32_t LoadedNumber = -1;
};

class MapFog {
public:
    void LoadImage() { LogFrameCall("MapFog::LoadImage"); }
    void Update() { LogFrameCall("MapFog::Update"); }
    void Draw() { LogFrameCall("MapFog::Draw"); }

    int32_t ImageNumber = -1;
    int32_t LoadedNumber = -1;
};
