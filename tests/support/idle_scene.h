#pragma once
// A scene that draws and loads nothing: the frame and run loops run on it headless. It counts
// the frames (through the background update, which every frame makes once) and lets a test act
// from inside a frame.
#include <functional>

#include "shell/frame_scene.h"

namespace ruvo_test {

class IdleScene : public FrameScene {
public:
    void RebuildSprites() override {}
    void ResetWindows() override {}
    void DrawMap() override {}
    void UpdateBackground() override {
        ++frames;
        if (onFrame) onFrame(frames);
    }
    void UpdateFog() override {}
    void ReloadEventChips() override {}
    void UpdateChipPriorities() override {}
    void LoadTileSetImages() override {}
    void UpdateMessageWindow() override {}
    void UpdateChoiceWindow() override {}
    void CloseMessageWindow() override {}
    void CloseChoiceWindow() override {}
    void DrawMessageWindow() override {}
    void DrawChoiceWindow() override {}
    void LoadMessageWindowImages() override {}
    void LoadChoiceWindowImages() override {}

    std::function<void(int)> onFrame;  // called with the frame's number, from 1
    int frames = 0;
};

}  // namespace ruvo_test
