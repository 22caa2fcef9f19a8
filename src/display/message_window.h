#pragma once
// Placeholders: `MessageWindow` and `ChoiceWindow` are filled in by their own module later.
// Until then they log their calls (common/frame_call_log.h).
#include "common/frame_call_log.h"

class MessageWindow {
public:
    void LoadImages() { LogFrameCall("MessageWindow::LoadImages"); }
    void Update() { LogFrameCall("MessageWindow::Update"); }
    void Draw() { LogFrameCall("MessageWindow::Draw"); }
    void Close() { LogFrameCall("MessageWindow::Close"); }
};

class ChoiceWindow {
public:
    void LoadImages() { LogFrameCall("ChoiceWindow::LoadImages"); }
    void Update() { LogFrameCall("ChoiceWindow::Update"); }
    void Draw() { LogFrameCall("ChoiceWindow::Draw"); }
    void Close() { LogFrameCall("ChoiceWindow::Close"); }
};

// The scene's windows, for the code that reaches them without the scene.
extern MessageWindow* ActiveMessageWindow;
extern ChoiceWindow* ActiveChoiceWindow;
