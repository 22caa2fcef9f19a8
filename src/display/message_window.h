#pragma once
// The message window and the choice window: the two windows through which event scripts show
// a message (command 101) and let the player pick one of a few lines (command 102). The map
// scene owns one of each, updates them once per frame after the interpreters (the choices
// first) and draws them after picture layer 0 (the message first).
//
// The interpreter hands a message or choices over through the run state (`CurrentRun`): the
// text in `PendingMessageText` / `PendingChoiceText` (already expanded into markers), the
// waiting interpreter in `PendingMessageOwner` / `PendingChoiceOwner`, and the choice's count,
// cancel index, option bits and branch-state slot. A window opens on the next update, and its
// close reports to the owner in the cells the hand-over record names (state/run_state.h): the
// wait flag cleared and, for choices, the result + 2 in the branch state of the choice's indent;
// the interpreter reads them when it runs next. An owner destroyed meanwhile (a map change, a
// parallel event switched off, a load) is not written: its handle no longer answers.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "display/text_object.h"

class MessageWindow : public TextObject {
public:
    MessageWindow() = default;
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    ~MessageWindow();

    // (Re)loads the next-page cursor: system database type 10, data 0 (item 0 the file, item 1
    // the animation cells stacked in it). Also closes the window's own state.
    void LoadImages();
    // Once per frame: opens a pending message, types it on, honours its waits and closes it.
    void Update();
    // Once per frame: the next-page cursor and the typed text.
    void Draw();
    // The window's position from the system values "Message Box X" / "Message Box Y".
    void Layout();
    // Closes the message and releases the interpreter that waits for it.
    void Close();

    uint8_t Open = 0;
    uint8_t CursorVisible = 0;
    int32_t CursorImage = -1;
    int32_t LaidOut = 0;
    int32_t OpenDelay = 0;
    int32_t CursorCounter = 0;
    int32_t CursorRows = 1;
    int32_t CursorWidth = 0;
    int32_t CursorHeight = 0;
    uint8_t CursorLoaded = 0;
};

class ChoiceWindow : public TextObject {
public:
    ChoiceWindow() = default;
    ChoiceWindow(const ChoiceWindow&) = delete;
    ChoiceWindow& operator=(const ChoiceWindow&) = delete;
    ~ChoiceWindow();

    // (Re)loads the frame (system database type 10, data 1) and the cursor (data 2: the file and
    // its animation frames stacked in it), each cut into 3 x 3 cells.
    void LoadImages();
    void FreeImages();
    // Lays out the pending choices and places the cursor (called by Update when they open).
    void OpenChoices();
    void Update();
    void Draw();
    // Closes the choices and hands the result to the interpreter that waits for them.
    void Close();

    int32_t BoxVisible = 1;
    uint8_t Open = 0;
    std::vector<int32_t> FrameCells;   // the whole frame image, then its nine cells
    std::vector<int32_t> CursorCells;  // the whole cursor image, then nine cells per frame
    int32_t FrameCellW = 0, CursorCellW = 0, FrameCellH = 0, CursorCellH = 0;
    int32_t CursorFrames = 1;
    int32_t CursorCounter = 0;
    int32_t CursorImage = -1;
    int32_t FadeAlpha = 0;
    int32_t PulsePhase = 0;
    int32_t PulseAlpha = 255;
    int32_t Cursor = 0;  // the selected line, or 98, 99, 100 just before closing
    int32_t Shown = 0;
    int32_t BoxX = 0, BoxY = 0, BoxW = 0, BoxH = 0;  // logical pixels
    int32_t LoadFrames = 1;
    int32_t OpenDelay = 0;
    uint8_t FrameLoaded = 0, CursorLoaded = 0;

private:
    // Line i's top and height for moving, the mouse and the cursor; 0 and 0 past the tables.
    int32_t LineTop(int32_t line) const;
    int32_t LineHeight(int32_t line) const;
    // The cursor moved one line up (-1) or down (+1), past lines of height 0.
    void MoveCursor(int32_t step, int32_t count);
    // The nine cells starting at `first` stretched over the rectangle (logical pixels).
    void DrawNineCells(const std::vector<int32_t>& cells, size_t first, int32_t cellW, int32_t cellH, int32_t x1,
                       int32_t y1, int32_t x2, int32_t y2) const;
    // The rectangle the cursor is drawn in around `line` for data older than version 230.
    void OldCursorRect(int32_t line, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) const;
};

// The scene's windows, for the code that reaches them without the scene.
extern MessageWindow* ActiveMessageWindow;
extern ChoiceWindow* ActiveChoiceWindow;

// Closes both active windows: an aborted event that waits for a window.
void CloseActiveWindows();
