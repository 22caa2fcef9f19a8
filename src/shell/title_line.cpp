/*
 * Keeps the window title and the per-second count of drawn frames, and builds the call-stack text
 * for error reports. UpdateTitleAndFps runs once per drawn frame. It counts frames in the
 * file-local Counters and turns the run state's InfoDisplayMode into a plain, FPS or detail title,
 * remembering the last mode and shown values so that the title text is set only on a change. In
 * test play it also draws the F8 debug page. CallStackText walks parent links outward and first
 * children inward. ResetTitleLineForTest clears the shared counters.
 */
#include "shell/title_line.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "catalog/ui_language.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/text.h"
#include "display/image_cache.h"
#include "display/picture_images.h"
#include "display/picture_list.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "platform/font/font.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/system/clock.h"
#include "shell/error_reporter.h"
#include "shell/frame_stats.h"
#include "shell/game_ini.h"
#include "state/input_state.h"
#include "state/replay_record.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// Game.dat strings of the title.
constexpr int kTitlePlusString = 8;
constexpr int kTitleTemplateString = 12;
// A nonzero setting byte here adds the F5 hint to the FPS line.
constexpr int kF5Byte = 23;
// The replay clock counts 3600 frames a minute and 216000 an hour.
constexpr int kFramesPerSecond = 60;

// State shared by UpdateTitleAndFps and SetDetailTitle across frames; ResetTitleLineForTest
// replaces it with a fresh value.
struct Counters {
    bool started = false;
    int32_t secondStartMs = 0;
    int32_t framesThisSecond = 0;
    int32_t framesLastSecond = 0;
    // The mode as it stood at the end of the last frame, so a change into 0 sets the plain title
    // once.
    int32_t previousMode = 0;
    // The values the FPS line last showed; -1: none yet.
    int32_t shownMode = -1000, shownDrawRate = -1, shownLoopRate = -1, shownSkip = -1;
    // Command counts of the last five SetDetailTitle calls, written round-robin at commandIndex.
    std::array<int32_t, 5> commandRing{};
    size_t commandIndex = 0;
    // The last four frame times in milliseconds, newest at index 0.
    std::array<int32_t, 4> frameStampsMs{};
};
Counters C;

// The interpreter's running called child; none when it calls nothing.
const EventInterpreter* FirstChild(const EventInterpreter& interpreter) {
    // The front child is the one the interpreter waits on.
    return interpreter.children.empty() ? nullptr : interpreter.children.front().get();
}

// hasChild: the interpreter waits for a called child, so its running command is the one before
// its command index.
std::string CallLine(const EventInterpreter& p, bool hasChild) {
    std::string line;
    if (p.eventId != -1) line += std::string("Ev") + IntToText(p.eventId) + " ";
    if (p.commonId != -1) line += std::string("Common") + IntToText(p.commonId);
    // Example: eventId 3, commonId -1, commandIndex 7 with a child gives "Ev3  line6", with two
    // spaces because the common part is empty.
    return line + " line" + IntToText(hasChild ? p.commandIndex - 1 : p.commandIndex);
}

// Extend rates of the window for the overlays of wide screens: 1 up to 1280 pixels wide.
void OverlayScales(int divisor, double& kx, double& ky) {
    kx = ky = 1.0;
    if (ScreenWidth <= 1280) return;
    double rx = 1.0;
    double ry = 1.0;
    kit::GetWindowSizeExtendRate(&rx, &ry);
    const double most = ScreenWidth / divisor;
    kx = std::min(std::max(1.0, 1.0 / rx), most);
    ky = std::min(std::max(1.0, 1.0 / ry), most);
}

// Only the position is scaled; the text size comes from SetUpErrorFont(kx).
void DrawAt(double kx, double ky, int x, int y, const std::string& text, uint32_t colour) {
    kit::DrawString(static_cast<int>(x * kx), static_cast<int>(y * ky), text, colour);
}

std::string EventLevelText(const EventInterpreter& level) {
    const bool hasEvent = level.eventId != -1;
    const bool hasCommon = level.commonId != -1;
    // The same rule as CallLine: a level with a running child shows the command before its index.
    const int32_t index = FirstChild(level) != nullptr ? level.commandIndex - 1 : level.commandIndex;
    return FormatText(TranslateText(u"<%s%s%s%s %d行>"), hasEvent ? "Ev" : "",
                      hasEvent ? std::string(IntToText(level.eventId)) : std::string(),
                      hasCommon ? TranslateText(u" ｺﾓﾝ") : "",
                      hasCommon ? std::string(IntToText(level.commonId)) : std::string(), index);
}

// The page of debug data over the frame while F8 is held in test play.
void DrawDebugData() {
    // A black box at alpha 180 darkens the whole frame, then the blend is reset so the text draws
    // opaque.
    kit::SetDrawBright(255, 255, 255);
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 180);
    kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, kit::GetColor(0, 0, 0), 1);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    double kx = 1.0;
    double ky = 1.0;
    OverlayScales(640, kx, ky);
    SetUpErrorFont(kx);
    const uint32_t white = kit::GetColor(255, 255, 255);
    const uint32_t label = kit::GetColor(255, 120, 120);

    // Counts the loaded sounds of all three kinds, skipping handle 0, and reads each name from
    // system-database type kind + 1.
    int sounds = 0;
    std::vector<std::string> soundNames;
    for (int kind = 0; kind < 3; ++kind) {
        for (const auto& [row, handle] : SoundManager.RowHandles[kind]) {
            if (handle == 0) continue;
            ++sounds;
            std::string name;
            SystemDatabase.GetString(name, kind + 1, row, 0);
            soundNames.push_back(name);
        }
    }
    const int pictureImages = static_cast<int>(PictureImages.Size());
    DrawAt(kx, ky, 0, 0,
           FormatText(TranslateText(u"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]/ 現在マップ %d"),
                      static_cast<int>(Pictures.Items.size()), pictureImages, kit::GetGraphNum(), sounds,
                      CurrentMap.MapId),
           white);

    DrawAt(kx, ky, 0, 22, TranslateText(u"[実行中並列コモン]"), label);
    // Parallel commons are drawn in cells 60 wide after the label, which is wider for a nonzero
    // UiLanguage. A new row starts when x passes ScreenWidth - 50, compared before scaling.
    int x = UiLanguage == 0 ? 120 : 160;
    int y = 22;
    for (const ParallelCommonSlot& slot : CurrentMap.ParallelCommonSlots) {
        if (slot.interpreters.empty() || slot.interpreters.front()->IsIdle()) continue;
        if (x > ScreenWidth - 50) {
            x = 0;
            y += 12;
        }
        DrawAt(kx, ky, x, y,
               FormatText("%d(%d),", slot.commonIndex, slot.interpreters.front()->commandIndex), white);
        x += 60;
    }

    y += 15;
    DrawAt(kx, ky, 0, y, TranslateText(u"[実行中イベント]"), label);
    // Walks from the main interpreter through each running child, four levels to a row. The first
    // row starts at 120 after the label, later rows at 10.
    if (!MainInterpreter.IsIdle()) {
        std::string row;
        int onRow = 0;
        int rowX = 120;
        for (const EventInterpreter* level = &MainInterpreter; level != nullptr; level = FirstChild(*level)) {
            if (onRow == 4) {
                DrawAt(kx, ky, rowX, y, row, white);
                row.clear();
                onRow = 0;
                rowX = 10;
                y += 12;
            }
            if (onRow > 0) row += " -> ";
            row += EventLevelText(*level);
            ++onRow;
        }
        DrawAt(kx, ky, rowX, y, row, white);
    }

    y += 22;
    DrawAt(kx, ky, 0, y, TranslateText(u"[読込ピクチャ]"), label);
    for (const std::string& name : PictureImages.Names) {
        y += 12;
        DrawAt(kx, ky, 0, y, name, white);
    }
    y += 12;
    DrawAt(kx, ky, 0, y, TranslateText(u"[読込サウンド]"), label);
    for (const std::string& name : soundNames) {
        y += 12;
        DrawAt(kx, ky, 0, y, name, white);
    }
    // The sprite column has its own y, starting at 76 at x 320, independent of the left column.
    DrawAt(kx, ky, 320, 62, TranslateText(u"[読込スプライト]"), label);
    y = 76;
    for (const std::string& name : CachedImageNames()) {
        DrawAt(kx, ky, 320, y, name, white);
        y += 12;
    }

    // The lower part, from logical y 300, is darkened again for the picture numbers.
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 120);
    kit::DrawBox(0, static_cast<int>(300 * ky), ScreenWidth, ScreenHeight, kit::GetColor(0, 0, 0), 1);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    x = 0;
    y = 322;
    for (size_t i = 0; i < Pictures.Items.size(); ++i) {
        DrawAt(kx, ky, x, y, FormatText("%d,", Pictures.Items[i].Number), white);
        x += 60;
        // The check comes after the step, so the first row takes indices 0 to 10 (11 numbers) and
        // later rows take 10 each.
        if (i > 0 && i % 10 == 0) {
            x = 0;
            y += 12;
        }
    }
}

std::string FrameTimeBar() {
    // UpdateTimes must not be empty, since the result of max_element is dereferenced.
    const int64_t most = *std::max_element(CurrentRun.UpdateTimes.begin(), CurrentRun.UpdateTimes.end());
    const int64_t t = most / 1000;
    std::string bar;
    int marks = 0;
    // One mark per unit below 10, then one every third unit up to 25, then one every fifth, with
    // at most 21 marks. Example: most 40000 gives t 40, so 10 bars, squares at 12, 15, 18, 21 and
    // 24, and stars at 30 and 35, 17 marks in all.
    for (int64_t u = 0; u < t && marks < 21; ++u) {
        if (u < 10) {
            bar += "|";
            ++marks;
        } else if (u < 26 && u % 3 == 0) {
            bar += TranslateText(u"■");
            ++marks;
        } else if (u >= 26 && u % 5 == 0) {
            bar += TranslateText(u"★");
            ++marks;
        }
    }
    return bar;
}

void SetDetailTitle() {
    // Called only every fifth frame, so the ring holds the counts of the last five calls, not of
    // the last five frames.
    C.commandRing[C.commandIndex] = CurrentRun.CommandsThisFrame;
    C.commandIndex = (C.commandIndex + 1) % C.commandRing.size();
    // Shown in thousands with one decimal: q 12345 prints "12.3k". DrawTime d 16789 likewise
    // prints "16.7ms".
    const int32_t q = std::max(0, *std::max_element(C.commandRing.begin(), C.commandRing.end()));
    static constexpr const char* kSkipNames[] = {"NoSkip", "Skipx2", "Skipx3"};
    const int skip = std::clamp(CurrentSystemState.FrameSkipLevel, 0, 2);
    UpdateFrameStats(false);
    // Mouse coordinates are divided back by the screen scale, which is at least 1.
    const int scale = std::max(1, ScreenScale);
    const int64_t d = CurrentRun.DrawTime;
    kit::SetMainWindowText(FormatText(
        TranslateText(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
        C.framesLastSecond, d / 1000, (d % 1000) / 100, kSkipNames[skip], CurrentSystemState.LoopRate,
        CurrentInput.MouseX / scale, CurrentInput.MouseY / scale, kit::GetGraphNum(), q / 1000, (q % 1000) / 100,
        FrameTimeBar()));
}

}  // namespace

std::string PlainTitleText() {
    if (!CurrentSystemState.TitleBarText.empty()) return CurrentSystemState.TitleBarText;
    std::string title = CurrentGameInfo.SettingString(kTitleTemplateString);
    if (title.empty()) title = TranslateText(u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
    title = ReplaceAll(title, "<TITLE>", CurrentGameInfo.SettingString(GameInfo::kGameTitle));
    title = ReplaceAll(title, "<TITLE_PLUS>", CurrentGameInfo.SettingString(kTitlePlusString));
    return ReplaceAll(title, "<SOFT>", SoftModeFlag >= 1 ? TranslateText(u"【ソフトウェアモード】") : "");
}

std::string FpsTitleText(int drawRate, int loopRate, int frameSkipLevel) {
    static constexpr const char16_t* kLevelNames[] = {u"高スペック用/なめらか", u"中スペック用/ノーマル",
                                                      u"低スペック用/ガクガク"};
    // Levels outside 0 to 2 are clamped before indexing the names.
    const std::string level = TranslateText(kLevelNames[std::clamp(frameSkipLevel, 0, 2)]);
    const std::string hint = CurrentGameInfo.SettingByte(kF5Byte) != 0 ? TranslateText(u"(F5で変更)") : "";
    // The cursor-lock part and its ON/OFF state appear only while locking is allowed.
    if (CurrentRun.CursorLockAllowed != 0) {
        return FormatText(TranslateText(u"[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更 / F9:カーソルロック[%s]"), drawRate,
                          loopRate, level, hint, CurrentRun.CursorLockOn != 0 ? "ON" : "OFF");
    }
    return FormatText(TranslateText(u"[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更"), drawRate, loopRate, level, hint);
}

std::string ReplayClockText(int32_t frames) {
    const int32_t f = std::max(0, frames);
    // Example: 223500 frames gives 1 hour, 7500 / 3600 = 2 minutes and 300 / 60 = 5 seconds, so
    // "01:02:05". %.2i is a minimum width, so 100 hours or more print more digits.
    return FormatText("%.2i:%.2i:%.2i", f / 216000, (f % 216000) / 3600, (f % 3600) / kFramesPerSecond);
}

void UpdateTitleAndFps(float drawFactor) {
    (void)drawFactor;
    LogFrameCall("UpdateTitleAndFps");
    const int32_t now = kit::GetNowCount();
    if (!C.started) {
        C.started = true;
        C.secondStartMs = now;
    }
    ++C.framesThisSecond;
    // The subtraction is done unsigned, so it stays correct when the millisecond counter wraps.
    // framesLastSecond is updated once at least 1000 ms have passed.
    if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(C.secondStartMs)) >= 1000) {
        C.framesLastSecond = C.framesThisSecond;
        C.framesThisSecond = 0;
        C.secondStartMs = now;
    }

    if (ReplayPlayback != 0) {
        kit::DrawString(530, 460, ReplayClockText(CurrentReplay.FramesPlayed), kit::GetColor(235, 235, 255));
    }

    int32_t& mode = CurrentRun.InfoDisplayMode;
    // The plain title is set on a request (-10) or when the mode has just become 0, not every
    // frame.
    if (mode == -10 || (mode == 0 && C.previousMode != 0)) {
        kit::SetMainWindowText(PlainTitleText());
        mode = 0;
    }
    if (mode == 1 || mode == -11) {
        if (TestPlay == 0) {
            UpdateFrameStats(false);
            const int32_t loopRate = CurrentSystemState.LoopRate;
            const int32_t skip = CurrentSystemState.FrameSkipLevel;
            // shownDrawRate starts at -1, so the first pass always writes the line.
            if (mode != C.shownMode || C.framesLastSecond != C.shownDrawRate || loopRate != C.shownLoopRate ||
                skip != C.shownSkip) {
                kit::SetMainWindowText(FpsTitleText(C.framesLastSecond, loopRate, skip));
                C.shownMode = mode;
                C.shownDrawRate = C.framesLastSecond;
                C.shownLoopRate = loopRate;
                C.shownSkip = skip;
            }
        } else {
            // In test play, -11 becomes 1, and the detail title is refreshed on every fifth frame
            // of the current second.
            mode = 1;
            if (C.framesThisSecond % 5 == 0) SetDetailTitle();
        }
    }
    if (TestPlay != 0 && CurrentInput.F8 != 0) DrawDebugData();

    CurrentSystemState.DrawRate = C.framesLastSecond;
    // Shifts the stamps one place older, dropping the oldest, before storing now at index 0.
    std::copy_backward(C.frameStampsMs.begin(), C.frameStampsMs.end() - 1, C.frameStampsMs.end());
    C.frameStampsMs[0] = now;
    // Stored after the mode changes above, so a -10 request is saved as 0 and does not set the
    // title again next frame.
    C.previousMode = mode;
}

std::string CallStackText(const EventInterpreter* interpreter, bool innerFirst) {
    if (interpreter == nullptr) return std::string();
    // The callers, from the interpreter outward: each of them waits for the one before it. A
    // chain is never longer than the interpreters alive; the bound only guards a damaged link.
    constexpr size_t kMostLevels = 100000;
    std::vector<const EventInterpreter*> callers;
    for (const EventInterpreter* p = interpreter; p != nullptr && callers.size() < kMostLevels; p = p->parent) {
        callers.push_back(p);
    }
    std::string text;
    const auto add = [&text](const EventInterpreter& p, bool hasChild, const char* joint) {
        if (!text.empty()) text += joint;
        text += CallLine(p, hasChild);
    };
    // Only the first entry uses its own child state; every caller further out waits on the one
    // before it, so it always counts as having a child.
    if (innerFirst) {
        for (size_t i = 0; i < callers.size(); ++i) {
            add(*callers[i], i > 0 || FirstChild(*callers[i]) != nullptr, " <- \r\n");
        }
        return text;
    }
    // Outermost caller first, down to but excluding interpreter. The loop below then continues
    // from interpreter through first children, with levels counting both parts against the bound.
    // Example: A calls B, B calls C, interpreter B: lines for A, B, C.
    for (size_t i = callers.size(); i-- > 1;) add(*callers[i], true, " -> \r\n");
    size_t levels = callers.size();
    for (const EventInterpreter* p = interpreter; p != nullptr && levels <= kMostLevels; ++levels) {
        const EventInterpreter* child = FirstChild(*p);
        add(*p, child != nullptr, " -> \r\n");
        p = child;
    }
    return text;
}

// Also clears started, so the next frame starts timing a new second.
void ResetTitleLineForTest() { C = Counters{}; }
