#pragma once
// What the run loop, the frame loop and the frame need of the map scene: the pacing fields of
// the frame loop, and the scene's own drawing objects (sprites, renderer, background, fog,
// message and choice windows) reached through a few operations. The map scene derives from it
// and implements them over its members; tests derive a recording scene.
//
// Main thread only.
#include <array>
#include <cstdint>

// The pacing fields of `MainLoop`, in milliseconds unless named otherwise.
struct FramePacing {
    uint8_t DrawDue = 0;        // this frame is to be drawn
    float DrawCredit = 0.0f;    // grows by the draw factor each frame; 0 whenever a frame is drawn
    int32_t FrameStartMs = 0;   // GetNowCount at the start of the previous frame
    int64_t FrameStartMicros = 0;  // GetNowHiPerformanceCount at the start of the previous frame
    int32_t FrameBudgetMs = 0;     // budget of the current frame
    int32_t DefaultBudgetMs = 0;   // TicksPerFrame x 16.6, rounded
    int32_t ThreeFrameBudgetMs = 0;  // TicksPerFrame x 16.6 x 3, rounded
    std::array<int32_t, 3> LastFrameMs{};  // lengths of the last three frames, newest first
    uint8_t FlipPending = 0;    // a picture was drawn and waits for ScreenFlip
    uint8_t WaitWhenEarly = 0;  // set by the first drawn frame; enables the frame-skip waits
    // The loop's own lateness, kept here so that a test can step the loop one pass at a time.
    int32_t LateMs = 0;      // milliseconds behind schedule
    int32_t LateFrames = 0;  // consecutive late frames
};

class FrameScene {
public:
    virtual ~FrameScene() = default;

    // Re-creates every sprite and the tile renderer from the current hero and map.
    virtual void RebuildSprites() = 0;
    // Reloads the window images and the mask screen (every run start).
    virtual void ResetWindows() = 0;
    // Draws the map view: background, tiles, characters, fog.
    virtual void DrawMap() = 0;
    // Per-frame scroll of the background and of the fog.
    virtual void UpdateBackground() = 0;
    virtual void UpdateFog() = 0;
    // CharacterSprite::LoadChip for the sprite of every map event.
    virtual void ReloadEventChips() = 0;
    // The tile renderer: TilemapRenderer::UpdateChipPriorities and ::LoadTileSetImages.
    virtual void UpdateChipPriorities() = 0;
    virtual void LoadTileSetImages() = 0;

    virtual void UpdateMessageWindow() = 0;
    virtual void UpdateChoiceWindow() = 0;
    virtual void CloseMessageWindow() = 0;
    virtual void CloseChoiceWindow() = 0;
    virtual void DrawMessageWindow() = 0;
    virtual void DrawChoiceWindow() = 0;
    virtual void LoadMessageWindowImages() = 0;
    virtual void LoadChoiceWindowImages() = 0;

    // Entry 1 of the mode table: runs MainLoop (frame_loop.h).
    void PlayMode();
    // Performs the pending map transfer (run_frame.cpp).
    void EnterMap();

    FramePacing Pacing;
    int32_t ScrollPixelsX = 0;  // the map's scroll position in pixels, set every frame
    int32_t ScrollPixelsY = 0;
};
