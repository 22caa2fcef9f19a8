#pragma once
// Placeholder: `TilemapRenderer` is filled in by its own module later. Until then it logs its
// calls (common/frame_call_log.h).
#include <string>

#include "common/frame_call_log.h"

class TilemapRenderer {
public:
    // mode 0: the tiles below the characters; 1: the priority-1 tiles of tile row `row`;
    // 2: the tiles above the characters.
    void DrawLayers(int mode, int row) {
        if (FrameCallLog == nullptr) return;
        const std::string entry = "TilemapRenderer::DrawLayers(" + std::to_string(mode) + "," + std::to_string(row) + ")";
        LogFrameCall(entry.c_str());
    }
    void LoadTileSetImages() { LogFrameCall("TilemapRenderer::LoadTileSetImages"); }
    void UpdateChipPriorities() { LogFrameCall("TilemapRenderer::UpdateChipPriorities"); }
};
