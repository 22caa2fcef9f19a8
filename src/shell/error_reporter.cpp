/*
 * Shows a script error report in a box over the game screen while a run is going, or holds it
 * while none is, and writes it to the error log. ShowErrorReport chooses between the two paths.
 * Held reports stay in HeldReports until ShowHeldErrorReports shows and logs them, or
 * DropHeldErrorReports forgets them. ReportRefusedStart, the failure notice, empties the error log
 * once per start, appends each echoed message box and then shows the held reports. Paths reaching
 * the log are shortened by StripGameFolder for reports and by WithoutGameFolder for echoed boxes.
 */
#include "shell/error_reporter.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "common/text_markers.h"
#include "display/mask_state.h"
#include "interpreter/event_interpreter.h"
#include "platform/font/font.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/mask.h"
#include "platform/render/window.h"
#include "platform/system/clock.h"
#include "platform/system/event_pump.h"
#include "platform/system/message_box.h"
#include "state/input_state.h"
#include "shell/save_cache.h"
#include "shell/test_play_tools.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// Ends each report or echoed box in the error log, so that entries stay apart.
constexpr std::string_view kLogSeparator = "--------------------";
// Screens wider than this scale the box's text by the window's extend rate.
constexpr int kScaledScreenWidth = 1280;
// The scale is capped at ScreenWidth / 480 in integer division: 1920 gives 4, 1600 gives 3.
constexpr int kScaleStepWidth = 480;
// A line drawn wider than the screen is cut after this many half-width columns.
constexpr int kSplitColumns = 100;
// Polls with confirm or the left button held that dismiss the box.
constexpr int kHeldPollLimit = 10;
// The sleep between two polls of the dismissal wait; confirm held for 11 polls in a row, about 180
// ms, dismisses the box.
constexpr int kPollWaitMs = 16;

// Only a to z change, so UTF-8 bytes pass through and folder matching ignores case for ASCII
// letters only.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return AsciiUpper(c); });
    return upper;
}

// The closing exit of the box: the game stops at once.
void StopTheGame() {
    // RunMode -1 makes MainLoopPass return false right after RunFrame, which ends the loop.
    CurrentRun.CommandsThisFrame = EventInterpreter::kCommandCap;
    CurrentRun.RunMode = -1;
}

// Two message pumps; false (the window is closing) when the second reports so.
bool PumpTwice() {
    // The first pump's result is not looked at.
    kit::ProcessMessage();
    return kit::ProcessMessage() == 0;
}

// One line of the box at x: one row at y when it fits the screen, else its first 100 columns
// at y and the rest at ySecond.
void DrawBoxLine(const std::string& line, int x, int y, int ySecond, uint32_t colour) {
    // Only one split is made: everything after the first 100 columns goes on the second row,
    // whatever its width.
    if (kit::GetDrawStringWidth(line) < ScreenWidth) {
        kit::DrawString(x, y, line, colour, 0);
        return;
    }
    const std::string first = WrapTextToWidth(line, 0, kSplitColumns, false);
    kit::DrawString(x, y, first, colour, 0);
    kit::DrawString(x, ySecond, line.substr(first.size()), colour, 0);
}

void AppendDebugLogLine(const std::string& utf8) {
    // DebugLogText holds wide text, so each UTF-8 line is converted and ended with CRLF.
    DebugLogText += Utf8ToWide(utf8.c_str());
    DebugLogText += u"\r\n";
}

// Waits for confirm or a click; false when the window closed meanwhile.
bool WaitForDismissal() {
    if (!PumpTwice()) return false;
    int heldPolls = 0;
    for (;;) {
        CurrentInput.UpdateInput();
        const InputState& input = CurrentInput;
        // F11 or F12 hands control to the hot keys and also counts as a dismissal.
        if (input.F12 != 0 || input.F11 != 0) {
            HandleHotKeys(true);
            return true;
        }
        if (input.ConfirmPressed != 0 || input.MouseLeftPressed != 0) return true;
        // Each poll with the key held and no new press raises the count; the 11th held poll in a
        // row dismisses the box, and a poll with neither held starts the count over.
        if (input.Confirm != 0 || input.MouseLeft != 0) {
            if (++heldPolls > kHeldPollLimit) return true;
        } else {
            heldPolls = 0;
        }
        kit::WaitTimer(kPollWaitMs);
        if (!PumpTwice()) return false;
    }
}

// Reports made between runs, for a refused start.
struct HeldReport {
    std::string lines[3];
};
// Filled only by HoldReport and emptied by ShowHeldErrorReports and DropHeldErrorReports.
std::vector<HeldReport> HeldReports;

// The three lines, without the game folder, and the separator into the error log.
void LogReport(const std::string& line1, const std::string& line2, const std::string& line3) {
    for (const std::string* line : {&line1, &line2, &line3}) {
        AppendErrorLog(StripGameFolder(*line, GameFolder).c_str());
    }
    AppendErrorLog(std::string(kLogSeparator).c_str());
}

void HoldReport(const std::string& line1, const std::string& line2, const std::string& line3) {
    // Kept as they came; the game folder is stripped only when LogReport writes them.
    HeldReports.push_back(HeldReport{{line1, line2, line3}});
    std::fprintf(stderr, "%s\n%s\n%s\n", line1.c_str(), line2.c_str(), line3.c_str());
}

}  // namespace

std::string WithoutGameFolder(const std::string& line, const std::string& gameFolder) {
    if (gameFolder.empty()) return line;
    // A character that may stand inside a path: the folder found after one is not its start.
    const auto inPath = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80 ||
               std::string_view("/._-~").find(c) != std::string_view::npos;
    };
    const std::string upperLine = AsciiUpper(line);
    const std::string upperFolder = AsciiUpper(gameFolder);
    std::string out;
    size_t from = 0;
    // Every match is tried, each search starting one past the last match. A match overlapping one
    // already removed (at < from), or following a path character, stays as text.
    for (size_t at = upperLine.find(upperFolder); at != std::string::npos; at = upperLine.find(upperFolder, at + 1)) {
        // With folder "C:/G/", "No c:/g/a.png" gives "No a.png", while "x/C:/G/a" stays whole
        // because of the "/" before the match.
        if (at < from || (at > 0 && inPath(line[at - 1]))) continue;
        // A box's indented path line loses its indent too.
        const bool startsTheLine = from == 0 && line.find_first_not_of(' ') == at;
        if (!startsTheLine) out.append(line, from, at - from);
        from = at + gameFolder.size();
    }
    out.append(line, from);
    return out;
}

std::string StripGameFolder(const std::string& line, const std::string& gameFolder) {
    if (gameFolder.empty()) return line;
    // Unlike WithoutGameFolder, this also drops the text before the folder: "Bad C:/G/a.png" with
    // folder "C:/G/" gives "a.png".
    const size_t at = AsciiUpper(line).find(AsciiUpper(gameFolder));
    if (at == std::string::npos) return line;
    return line.substr(at + gameFolder.size());
}

void SetUpErrorFont(double k) {
    kit::ChangeFont(TranslateText(u"Meiryo"), kit::kCharSetDefault);
    // The size is cut toward zero, so k 1.5 gives 16.
    kit::SetFontSize(static_cast<int>(11 * k));
    kit::ChangeFontType(kit::kFontTypeAntialiasing);
    kit::SetFontThickness(k == 1.0 ? 5 : 8);
}

void ShowErrorReport(bool flushSaveSlots, const std::string& line1In, const std::string& line2In,
                     const std::string& line3In) {
    // While a reload is pending the report is held too, and nothing is logged or drawn.
    if (CurrentRun.ReloadRequest != 0 || CurrentRun.RunMode <= 0) {
        HoldReport(line1In, line2In, line3In);
        return;
    }
    if (Masks.MaskScreenInUse == 1) kit::SetUseMaskScreenFlag(0);
    if (flushSaveSlots) FlushSaveSlotWrites();

    const std::string line1 = StripGameFolder(line1In, GameFolder);
    const std::string line2 = StripGameFolder(line2In, GameFolder);
    const std::string line3 = StripGameFolder(line3In, GameFolder);
    // The log takes the lines as they came, because LogReport strips them itself. Logging comes
    // before the close check, so a closing window still leaves the report in the log.
    LogReport(line1In, line2In, line3In);

    if (kit::GetWindowCloseFlag() != 0 || CurrentRun.RunMode == -1) {
        StopTheGame();
        return;
    }

    double kx = 1.0;
    double ky = 1.0;
    // With width 1920, an extend rate of 0.5 gives 2 and a rate of 0.2 gives 5, which is capped at
    // 4. A rate of 1 or more keeps 1.
    if (ScreenWidth > kScaledScreenWidth) {
        double ex = 1.0;
        double ey = 1.0;
        kit::GetWindowSizeExtendRate(&ex, &ey);
        const double most = ScreenWidth / kScaleStepWidth;
        kx = std::min(std::max(1.0, 1.0 / ex), most);
        ky = std::min(std::max(1.0, 1.0 / ey), most);
    }
    SetUpErrorFont(kx);

    // A ScreenScale of 0 or below counts as 1. The width is rounded down to a multiple of the
    // scale, so 1921 at scale 2 gives 1920.
    const int scale = std::max(1, ScreenScale);
    const int boxWidth = ScreenWidth / scale * scale;
    // Draws a dark green band from y 192 to 288 times ky, blended at 240 of 255. Blend and
    // brightness are reset afterwards so that the text is drawn opaque.
    kit::SetDrawBlendMode(kit::kBlendModeAlpha, 240);
    kit::DrawBox(0, static_cast<int>(ky * 192), static_cast<int>(boxWidth * kx), static_cast<int>(ky * 288),
                 kit::GetColor(0, 50, 0), 1);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    kit::SetDrawBright(255, 255, 255);

    const uint32_t white = kit::GetColor(255, 255, 255);
    const int x = static_cast<int>(kx * 10);
    DrawBoxLine(line1, x, static_cast<int>(ky * 200), static_cast<int>(ky * 210), white);
    DrawBoxLine(line2, x, static_cast<int>(ky * 234), static_cast<int>(ky * 244), white);
    // The third line is never split.
    kit::DrawString(x, static_cast<int>(ky * 260), line3, white, 0);
    // The screen is flipped at once, since the wait below draws nothing more.
    kit::ScreenFlip();

    for (const std::string* line : {&line1, &line2, &line3}) AppendDebugLogLine(RestoreBackslashes(*line));
    CurrentRun.LastErrorText = line1 + "\n" + line2 + "\n" + line3;

    // Taken from the current event globals, not from the running interpreter. Event 3 with common
    // -1 gives " -->[MapEv 3/" followed by the translated line part.
    std::string location = " -->[";
    if (CurrentEventId != -1) location += FormatText("MapEv %d/", CurrentEventId);
    if (CurrentCommonId != -1) location += FormatText(TranslateText(u"ｺﾓﾝ%d/"), CurrentCommonId);
    location += FormatText(TranslateText(u"%d行]"), CurrentLine);
    AppendDebugLogLine(location);
    RefreshDebugWindow();

    // A window closed during the wait stops the game; the font size is put back only after a
    // dismissal.
    if (!WaitForDismissal()) {
        StopTheGame();
        return;
    }
    kit::SetFontSize(CurrentSystemState.BaseFontSize);
}

void InstallErrorReporter() { SetErrorReporter(&ShowErrorReport); }

void ShowHeldErrorReports() {
    if (HeldReports.empty()) return;
    std::string text;
    for (const HeldReport& report : HeldReports) {
        LogReport(report.lines[0], report.lines[1], report.lines[2]);
        // A blank line separates two reports, and empty lines are left out. Reports (a, b, "") and
        // (c, "", "") give a, b, a blank line, then c.
        if (!text.empty()) text += "\r\n";
        for (const std::string& line : report.lines) {
            if (!line.empty()) text += line + "\r\n";
        }
    }
    // Cleared before the box opens, so the list is empty while the box is up.
    HeldReports.clear();
    kit::ShowMessageBox(text, TranslateText(u"エラー"));
}

void DropHeldErrorReports() {
    HeldReports.clear();
    kit::EchoMessageBoxes(false);
}

bool ErrorLogRenewed = false;

void ReportRefusedStart() {
    // The log is deleted only when no earlier step of this start has set the flag; later notices
    // append to it.
    if (!ErrorLogRenewed) {
        DeleteErrorLog();
        ErrorLogRenewed = true;
    }
    for (const kit::EchoedMessageBox& box : kit::TakeEchoedMessageBoxes()) {
        size_t start = 0;
        // With start <= size, a closing newline leaves a last, empty piece and empty text leaves
        // one empty piece. Both are skipped, but each box still gets its separator.
        while (start <= box.text.size()) {
            size_t end = box.text.find('\n', start);
            if (end == std::string::npos) end = box.text.size();
            const std::string line = box.text.substr(start, end - start);
            // The blank lines that space the box's paragraphs are left out of the log.
            if (!line.empty()) AppendErrorLog(WithoutGameFolder(line, GameFolder).c_str());
            start = end + 1;
        }
        AppendErrorLog(std::string(kLogSeparator).c_str());
    }
    // Echo stops before ShowHeldErrorReports opens its box, so that box is not echoed.
    kit::EchoMessageBoxes(false);
    ShowHeldErrorReports();
}
