/*
 * Turns the function-key presses of the last input poll into window, display, reload, reset and
 * screenshot actions. `HandleHotKeys` checks each key in a fixed order. Most keys are gated by a
 * non-zero byte of the game's settings (`Allowed`), by `TestPlay` or by a Game.ini variable.
 * Reset, reload and some overlay changes only set `CurrentRun` fields such as `RunMode`,
 * `ReloadRequest` and `InfoDisplayMode`, which the frame loop acts on later. The screenshot path
 * writes the picture, shows a notice and then waits modally; F11 or F12 held during that wait
 * calls `HandleHotKeys(true)` again.
 */
#include "shell/hot_keys.h"

#include <cstdio>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "display/picture_list.h"
#include "display/picture_queries.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "platform/files/fs.h"
#include "platform/files/path_resolver.h"
#include "platform/font/font.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/system/event_pump.h"
#include "shell/debug_window.h"
#include "shell/frame_stats.h"
#include "shell/game_ini.h"
#include "state/input_state.h"
#include "shell/start_up.h"
#include "shell/test_play_overlays.h"
#include "state/download_job.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

// Game.dat's settings bytes that allow a key when not 0.
constexpr int kF4Byte = 22;
constexpr int kF5Byte = 23;
constexpr int kF8Byte = 24;
constexpr int kF11Byte = 25;
constexpr int kF12Byte = 26;
constexpr int kPrintScreenByte = 27;

constexpr int kWindowIconId = 100;
constexpr int kFramelessStyle = 2;
constexpr int kFramedStyle = 7;
constexpr int kPollWaitMs = 16;
constexpr int kResetCauseF12 = 1;  // system value 120

bool Allowed(int settingByte) { return CurrentGameInfo.SettingByte(settingByte) != 0; }

// Only the top edge is corrected, and only when the position query returns 0; x is kept.
void MoveWindowTopOnScreen() {
    int x = 0;
    int y = 0;
    if (kit::GetWindowPosition(&x, &y) == 0 && y < 0) kit::SetWindowPosition(x, 0);
}

// Sets the window's rate twice, through a rate just above it, so that the size is applied
// even when the rate does not change.
void ApplyWindowRate(double rate) {
    kit::SetWindowStyleMode(kFramedStyle);
    kit::SetWindowSizeExtendRate(rate + 0.001);
    kit::SetWindowStyleMode(kFramedStyle);
    kit::SetWindowSizeExtendRate(rate);
}

// `SwitchScreenMode` uses a frameless maximised window in place of a true full screen.
void MaximizeWithoutFrame() {
    kit::SetWindowStyleMode(kFramelessStyle);
    kit::SendWindowMessage(kit::WindowMessage::kMaximize);
}

// Each F4 press steps the window size. Outside window mode it only resets the rate to 1. A
// maximised window is restored at 1.0, or at 0.5 when the usable desktop is no larger than the
// screen in either direction. Otherwise it grows to the next whole scale that fits, and maximises
// without a frame once none fits.
void StepWindowSize() {
    const kit::ScreenSize usable = kit::GetUsableDesktopSize();
    if (WindowModeFlag != 1) {
        kit::SetWindowSizeExtendRate(1.0);
        MoveWindowTopOnScreen();
    } else if (WindowMaximized == 1) {
        kit::SendWindowMessage(kit::WindowMessage::kRestore);
        kit::SetWindowStyleMode(kFramedStyle);
        // As in `ApplyWindowRate`, a rate just above the target comes first so that the final rate
        // is applied even when unchanged.
        kit::SetWindowSizeExtendRate(1.001);
        kit::SetWindowStyleMode(kFramedStyle);
        kit::SetWindowSizeExtendRate(usable.width > ScreenWidth || usable.height > ScreenHeight ? 1.0 : 0.5);
        kit::SetWindowIconID(kWindowIconId);
        MoveWindowTopOnScreen();
    } else if (const std::optional<int> scale =
                   NextWindowScale(kit::GetWindowSizeExtendRate(), usable, ScreenWidth, ScreenHeight)) {
        kit::SendWindowMessage(kit::WindowMessage::kRestore);
        ApplyWindowRate(*scale);
        kit::SetWindowIconID(kWindowIconId);
        MoveWindowTopOnScreen();
    } else {
        MaximizeWithoutFrame();
    }
    if (WindowModeFlag == 1) kit::SetMouseDispFlag(CurrentSystemState.MouseCursorVisible);
    CurrentRun.ClipMouse(-1);
}

// F11 moves between a framed window at rate 1 and a frameless maximised window. Coming from a real
// full screen (`WindowModeFlag` <= 0), the kit's window mode is set and the graphics are reloaded.
// Every branch leaves `WindowModeFlag` at 1.
void SwitchScreenMode() {
    if (WindowModeFlag <= 0 || WindowMaximized == 1) {
        if (WindowModeFlag <= 0) {
            kit::ChangeWindowMode(1);
            kit::SetDrawScreen(kit::kScreenBack);
            ReloadGraphics();
            kit::SetMouseDispFlag(CurrentSystemState.MouseCursorVisible);
        } else {
            kit::SendWindowMessage(kit::WindowMessage::kRestore);
        }
        ApplyWindowRate(1.0);
        WindowModeFlag = 1;
        kit::SetWindowIconID(kWindowIconId);
        return;
    }
    // A frameless maximised window stands for full screen.
    MaximizeWithoutFrame();
    WindowModeFlag = 1;
}

// Flips a dimmed notice onto the screen before the reload runs. The reload itself is a hook that
// may be null. The run loop is then asked to reload and clear the screen. The font size is
// restored last because the notice set it to 10.
void ReloadEditedData() {
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 180);
    kit::SetFontSize(10);
    kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, kit::GetColor(0, 0, 0), 1);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    const uint32_t colour = kit::GetColor(200, 200, 255);
    static constexpr struct {
        int y;
        const char16_t* text;
    } kLines[] = {
        {150, u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）"},
        {168, u"・マップファイル"},
        {186, u"・タイルセット設定"},
        {204, u"・ユーザデータベース・システムデータベース"},
        {222, u"・コモンイベント"},
        {249, u"以上のファイルを最新版に更新しています。"},
        {294, u"※可変データベースは更新されませんのでご注意下さい。"},
    };
    for (const auto& line : kLines) kit::DrawString(50, line.y, TranslateText(line.text), colour);
    kit::ScreenFlip();
    if (ReloadTestPlayData != nullptr) ReloadTestPlayData();
    CurrentRun.ReloadRequest = 1;
    CurrentRun.ClearScreenRequest = 1;
    kit::SetFontSize(CurrentSystemState.BaseFontSize);
}

// Blanks the screen, drops the cached images, fonts and pictures, and sets `RunMode` to 0, which
// makes `MainLoopPass` return false.
void ResetToTitle() {
    ResetHistory = kResetCauseF12;
    kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, kit::GetColor(0, 0, 0), 1);
    kit::ScreenFlip();
    AbortDownload();
    ClearImageCache();
    ClearFontHandleCache();
    Pictures.Clear(1);
    Fonts.LoadIconImages();
    CurrentRun.RunMode = 0;
    CurrentRun.ReloadRequest = 1;
}

// Uses up the interpreter's command allowance for this frame, and `RunMode` -1 ends the loop.
void StopTheGame() {
    CurrentRun.CommandsThisFrame = EventInterpreter::kCommandCap;
    CurrentRun.RunMode = -1;
}

// Both pumps run, but only the second one's result decides; non-zero makes the caller stop the
// game.
bool PumpTwice() {
    kit::ProcessMessage();
    return kit::ProcessMessage() == 0;
}

// s is at least 1, and h is the height before scaling. For 480 rows at s = 1, the green band runs
// from 192 to 288, the headline sits at 228 and the name at 252. With 16-pixel tiles, the text is
// raised 10 pixels per scale step, for s of 1 or 2 only.
void DrawScreenShotNotice(const std::string& headline, const std::string& name) {
    const int font = kit::CreateFontToHandle("", 12, -1);
    const int s = std::max(1, ScreenScale);
    const int h = ScreenHeight / s;
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 180);
    kit::DrawBox(0, static_cast<int>(h * 0.4 * s), ScreenWidth / s * s, static_cast<int>(h * 0.6 * s),
                 kit::GetColor(0, 90, 0), 1);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    int offset = 0;
    if (TileSize == 16 && s == 1) offset = -10;
    if (TileSize == 16 && s == 2) offset = -20;
    const uint32_t white = kit::GetColor(255, 255, 255);
    const int centre = ScreenWidth / s / 2 * s;
    kit::DrawStringToHandle(centre - kit::GetDrawStringWidthToHandle(headline, font) / 2,
                            offset + static_cast<int>(h / 2.1) * s, headline, white, font);
    kit::DrawStringToHandle(centre - kit::GetDrawStringWidthToHandle(name, font) / 2,
                            offset + static_cast<int>(h / 1.9) * s, name, white, font);
    kit::DeleteFontToHandle(font);
    kit::ScreenFlip();
}

// Waits until the notice is dismissed; F11 or F12 held runs the keys once more.
void WaitForNoticeDismissal() {
    if (!PumpTwice()) {
        StopTheGame();
        return;
    }
    for (;;) {
        CurrentInput.UpdateInput();
        const InputState& input = CurrentInput;
        // Held F11 or F12 leaves the wait through a modal `HandleHotKeys`, which skips polling the
        // debug window.
        if (input.F12 != 0 || input.F11 != 0) {
            HandleHotKeys(true);
            return;
        }
        if (input.ConfirmPressed != 0 || input.EscapePressed != 0 || input.MouseLeftPressed != 0 ||
            input.MouseRightPressed != 0) {
            CurrentRun.InfoDisplayMode = TestPlay != 0 ? -11 : -10;
            return;
        }
        // Polls roughly every 16 ms until a dismissing input arrives or the window is gone.
        kit::WaitTimer(kPollWaitMs);
        if (!PumpTwice()) {
            StopTheGame();
            return;
        }
    }
}

void TakeScreenShot() {
    kit::SetMainWindowText(TranslateText(u"スクリーンショット撮影中です、しばらくお待ち下さい"));
    // A set `ScreenShotClock` hook supplies the time; otherwise the kit's calendar time is used.
    const kit::CalendarTime now = ScreenShotClock != nullptr ? ScreenShotClock() : kit::GetCalendarTime(0, false);
    const std::optional<std::string> saved = SaveScreenShot(now);
    // A shot that could not be written is not announced as taken.
    if (saved) {
        DrawScreenShotNotice(TranslateText(u"スクリーンショットを撮影しました"), *saved);
    } else {
        // On failure, the notice still shows the name the shot would have had.
        DrawScreenShotNotice(TranslateText(u"スクリーンショットを保存できませんでした"), ScreenShotFileName(now));
    }
    WaitForNoticeDismissal();
}

}  // namespace

// The +0.01 makes a rate just under a whole number count as that number. The next scale needs 1%
// to spare in both directions. For a 640x480 screen at rate 1 on a 1920x1040 desktop, 2.02x480 =
// 969.6 fits, so the result is 2. At rate 2, 3.03x480 = 1454.4 does not fit, so the result is
// nullopt.
std::optional<int> NextWindowScale(double currentWidthRate, kit::ScreenSize usable, int width, int height) {
    const int k = static_cast<int>(currentWidthRate + 0.01);
    if (usable.width >= (k + 1.01) * width && usable.height >= (k + 1.01) * height) return k + 1;
    return std::nullopt;
}

std::string ScreenShotFileName(const kit::CalendarTime& time) {
    char name[96];
    std::snprintf(name, sizeof name, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return name;
}

std::optional<std::string> SaveScreenShot(const kit::CalendarTime& time) {
    const std::string name = ScreenShotFileName(time);
    // The stem drops the four characters of ".png".
    const std::string stem = name.substr(0, name.size() - 4);
    const std::optional<std::string> folder = kit::ResolveDataPath(GameFolder);
    if (!folder) return std::nullopt;
    const std::string base = folder->empty() || folder->back() == '/' ? *folder : *folder + "/";
    // The picture is written whole under a name of its own, then renamed to a free name.
    const std::string writing = base + stem + ".png.part";
    // A non-zero result counts as failure, and any partial file is removed.
    if (kit::SaveDrawScreenToPNG(0, 0, ScreenWidth, ScreenHeight, writing) != 0) {
        kit::RemoveFile(writing);
        return std::nullopt;
    }
    // Tries the plain name, then `_2` up to `_99`, without overwriting an existing file. A failed
    // rename onto a name that does not exist stops the search. The name is returned without the
    // folder.
    for (int n = 1; n <= 99; ++n) {
        const std::string candidate = n == 1 ? name : stem + "_" + std::to_string(n) + ".png";
        if (kit::RenameNoReplace(writing, base + candidate)) return candidate;
        if (!kit::PathExists(base + candidate)) break;  // failed for another reason than a taken name
    }
    kit::RemoveFile(writing);
    return std::nullopt;
}

// Always returns -1. F9 can both toggle the cursor lock and draw the event overlay in the same
// call. In test play, F11 with Shift switches the screen mode and F11 without Shift reloads the
// edited data.
int HandleHotKeys(bool modal) {
    // The debug window's close box, button and size, taken by the last message pump. Not from
    // a tool's own wait loop: the button's notice is such a loop itself.
    if (!modal) PollDebugWindow();
    const InputState& input = CurrentInput;

    if (SelectedText_to_ClipBoard_F2 == 1 && input.F2Pressed != 0) CopyTopTextPictureToClipboard();
    // The window asked for on the command line is the user's to close and open again, in test
    // play or not.
    if ((TestPlay != 0 || UseDebugWindow == 1) && input.F3Pressed != 0) {
        if (DebugWindowOpen != 0) {
            DestroyDebugWindow();
        } else {
            CreateDebugWindow();
        }
    }
    if (Allowed(kF4Byte) && input.F4Pressed != 0) StepWindowSize();
    if (Allowed(kF5Byte) && input.F5Pressed != 0) SetFrameSkip((CurrentSystemState.FrameSkipLevel + 1) % 3);
    // The remainder keeps the dividend's sign: 0 -> 1, 1 -> 0, -10 -> -1.
    if (Allowed(kF8Byte) && input.F8Pressed != 0) CurrentRun.InfoDisplayMode = (CurrentRun.InfoDisplayMode + 1) % 2;
    if (TestPlay != 0 && input.F7Pressed != 0) DrawPictureInfoOverlay();
    if (input.F9Pressed != 0 && CurrentRun.CursorLockAllowed != 0) {
        // 1 - `CursorLockOn` flips a 0/1 lock state.
        CurrentRun.ClipMouse(1 - CurrentRun.CursorLockOn);
        CurrentRun.InfoDisplayMode = -10;
    }
    if (TestPlay != 0 && input.F9Pressed != 0) DrawEventInfoOverlay();

    const bool switchMode = TestPlay == 0 ? input.F11Pressed != 0 && Allowed(kF11Byte)
                                          : input.F11Pressed != 0 && input.Shift != 0;
    if (switchMode) SwitchScreenMode();
    if (TestPlay != 0 && input.F11Pressed != 0 && input.Shift == 0) ReloadEditedData();

    if (Allowed(kF12Byte) && input.F12Pressed != 0 && F12_Reset != 0) ResetToTitle();

    // A full screen that the Super key left keeps its pictures here (the renderer never loses
    // them), so nothing is rebuilt when the window comes back.
    if (kit::GetActiveFlag() != 0 && ScreenShotFlag != 0 && Allowed(kPrintScreenByte) && input.PrintKey != 0) {
        TakeScreenShot();
    }
    return -1;
}

// Restores both hooks to the values used outside tests.
void ResetHotKeysForTest() {
    ScreenShotClock = nullptr;
    ReloadTestPlayData = &ReloadGameDataForTestPlay;
}
