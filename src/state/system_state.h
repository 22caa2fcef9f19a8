#pragma once
// Placeholder: `SystemState` is filled in by its own module later. Until then it carries only
// the fields that the per-frame input and the key configuration read, with their defaults.
#include <array>
#include <cstdint>
#include <string>

#include "common/frame_call_log.h"

struct SystemState {
    int32_t KeyRepeatFirstWait = 16;  // sixtieths of a second before a held key first repeats
    int32_t KeyRepeatNextWait = 5;    // sixtieths of a second between later repeats
    int32_t KeyboardConfirmKey = 144;  // keyboard codes, 100 + the DirectInput key code (Z, X, C)
    int32_t KeyboardCancelKey = 145;
    int32_t KeyboardSubKey = 146;
    int32_t PadConfirmButton = 16;  // pad button bits (buttons 1, 2, 3)
    int32_t PadCancelButton = 32;
    int32_t PadSubButton = 64;
    uint8_t MouseCursorVisible = 1;
    uint8_t PovDirectionInput = 1;    // the pad's hat moves the hero
    uint8_t StickDirectionInput = 1;  // the pad's left stick moves the hero
    int32_t SystemValue146 = 1;       // PlayStation and Switch pads read by kind

    // The frame statistics and frame skip (frame_stats.h).
    float DrawRateFactor = 1.0f;  // the share of frames drawn by the frame-skip level
    int32_t FrameSkipLevel = 0;   // 0..2
    int32_t LoopRate = 0;         // main-loop passes in the last second
    int32_t PlayTimeSeconds = 0;
    int32_t PlayTimeMilliseconds = 0;  // the part of the play time below the counted seconds
    int32_t FrameCounter = 0;          // frames run, modulo 10,000,000

    // Stand-ins of the screen state that the frame reads, until the system state is built.
    uint8_t MapVisible = 1;  // the map is drawn, else the run state's plain background
    std::array<int32_t, 3> ScreenTone{};  // red, green, blue; -255..255, 0 neutral
    int32_t FlashLevel = 0;               // frames of flash left
    int32_t FlashFullLevel = 1;           // the flash's full level
    std::array<int32_t, 3> FlashColor{255, 255, 255};
    int32_t StringInputOwner = -1;  // the interpreter that owns the string-input box, -1 none
    int32_t TileMode = 0;           // how tile-set images are reloaded (system value 121)
    // The background music and sound that play: a system-database row, or -3 with the file
    // played by name; and their three parameters.
    int32_t CurrentBgmId = -1;
    int32_t CurrentBgsId = -1;
    std::string CurrentBgmFile;
    std::string CurrentBgsFile;
    std::array<int32_t, 3> CurrentBgmParams{};
    std::array<int32_t, 3> CurrentBgsParams{};
    int32_t BaseFontSize = 22;      // the default font size of the game's text (system value 8)
    int32_t SystemValue122 = 0;     // 1: the map and its characters are drawn smoothed

    // Stand-ins of the screen effects (subsystem 3, not built yet): they log their call.
    void UpdateScreenEffects() { LogFrameCall("SystemState::UpdateScreenEffects"); }
    void ApplyScreenEffects(int phase) {
        LogFrameCall(phase == 0 ? "SystemState::ApplyScreenEffects(0)"
                                : phase == 1 ? "SystemState::ApplyScreenEffects(1)" : "SystemState::ApplyScreenEffects(2)");
    }
    void DrawScreenTone(bool positive, bool, bool) {
        if (positive) LogFrameCall("SystemState::DrawScreenTone");
    }
    // True when a new map screenshot was taken.
    bool CaptureScreen(int kind) {
        (void)kind;
        LogFrameCall("SystemState::CaptureScreen");
        return false;
    }
};

extern SystemState CurrentSystemState;  // per run
