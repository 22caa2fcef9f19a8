#include "shell/game_ini.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/files/file_read.h"
#include "platform/files/fs.h"
#include "platform/system/message_box.h"

namespace {

// The value after the first "key=" anywhere in the text; nullopt-like empty flag when absent.
bool FindValue(std::string_view text, std::string_view key, std::string_view& value) {
    const std::string needle = std::string(key) + "=";
    const size_t at = text.find(needle);
    if (at == std::string_view::npos) return false;
    value = text.substr(at + needle.size());
    return true;
}

// The number read from exactly the first `width` characters ("10" in a one-character key is 1).
int ParseNarrow(std::string_view value, size_t width) { return LeadingInt32(value.substr(0, width), LeadingBlanks::kSpaceAndTab); }

// The rest of the line; a carriage return just before the line feed is dropped, nothing else.
std::string ParseString(std::string_view value) {
    const size_t lineFeed = value.find('\n');
    if (lineFeed == std::string_view::npos) return std::string(value);
    std::string_view line = value.substr(0, lineFeed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

void ReadNumber(std::string_view text, std::string_view key, int& out, int fallback) {
    std::string_view value;
    out = FindValue(text, key, value) ? LeadingInt32(value, LeadingBlanks::kSpaceAndTab) : fallback;
}

void ReadNarrow(std::string_view text, std::string_view key, size_t width, int& out, int fallback) {
    std::string_view value;
    out = FindValue(text, key, value) ? ParseNarrow(value, width) : fallback;
}

void ReadString(std::string_view text, std::string_view key, std::string& out) {
    std::string_view value;
    out = FindValue(text, key, value) ? ParseString(value) : std::string();
}

// Text-mode writing of the Windows design: every line feed becomes CR LF, also one that a CR
// already precedes (so "[DEFAULT]\r\n" is written "[DEFAULT]\r\r\n", as existing files have it).
std::string TextModeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 32);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The Game.ini whose failed write the user was told of ("" when none): a folder the user may
// not write fails at both writes of start-up and again at shutdown, and one box says it all.
std::string ToldUnwritablePath;

}  // namespace

std::string GameIniPath() { return GetExeFolder() + "Game.ini"; }

void ParseGameIniText(std::string_view text, int* start, int* softMode, int* windowMode, int* seAndBgm,
                      int* frameSkip) {
    if (start != nullptr) ReadNumber(text, "Start", *start, 0);
    if (softMode != nullptr) ReadNarrow(text, "SoftModeFlag", 1, *softMode, 0);
    if (windowMode != nullptr) {
        ReadNarrow(text, "WindowModeFlag", 2, *windowMode, 1);
        if (seAndBgm != nullptr) ReadNarrow(text, "SEandBGM", 1, *seAndBgm, 3);
    }
    if (frameSkip != nullptr) ReadNarrow(text, "FrameSkip", 1, *frameSkip, 0);
    ReadString(text, "Proxy", Proxy);
    ReadString(text, "ProxyPort", ProxyPort);
    ReadNarrow(text, "ScreenShotFlag", 1, ScreenShotFlag, 1);
    ReadNarrow(text, "F12_Reset", 1, F12_Reset, 1);
    ReadNarrow(text, "Display_Number", 1, Display_Number, 0);
    ReadNarrow(text, "Old_DirectX_Use", 1, Old_DirectX_Use, 0);
    ReadNarrow(text, "ClipBoard_Use", 1, ClipBoard_Use, 1);
    ReadNarrow(text, "MainText_to_ClipBoard", 1, MainText_to_ClipBoard, 0);
    ReadNarrow(text, "SelectedText_to_ClipBoard_F2", 1, SelectedText_to_ClipBoard_F2, 0);
    ReadNumber(text, "DebugWindow_Width", DebugWindow_Width, -1);
    ReadNumber(text, "DebugWindow_Height", DebugWindow_Height, -1);
    ReadNumber(text, "Start_Window_Scale[x0.1]", StartWindowScale, -1);
    ReadString(text, "NextBoot_BasicFolder", NextBoot_BasicFolder);
}

void ReadGameIni(int* start, int* softMode, int* windowMode, int* seAndBgm, int* frameSkip) {
    const std::string path = GameIniPath();
    std::string text = kit::FileRead_wholeString(path, kMaxGameIniBytes).value_or(std::string());
    if (text.empty()) {
        // Not a settings file the player wrote: read as none, and rewritten at start-up.
        if (const int64_t size = kit::FileRead_size(path); size > kMaxGameIniBytes) {
            std::fprintf(stderr, "Game.ini is not read: at %lld bytes it is too large to be a settings file.\n",
                         static_cast<long long>(size));
        }
    }
    ParseGameIniText(text, start, softMode, windowMode, seAndBgm, frameSkip);
}

std::string FormatGameIniText(int start, int frameSkip) {
    std::string text = FormatText(
        TranslateText(u"[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n"),
        start, SoftModeFlag, WindowModeFlag, SeAndBgmMode, frameSkip, Proxy, ProxyPort, ScreenShotFlag,
        F12_Reset, Display_Number, Old_DirectX_Use, ClipBoard_Use, MainText_to_ClipBoard,
        SelectedText_to_ClipBoard_F2);
    if (DebugWindow_Width != -1 && DebugWindow_Height != -1) {
        text += FormatText("DebugWindow_Width=%d\r\nDebugWindow_Height=%d\r\n", DebugWindow_Width,
                           DebugWindow_Height);
    }
    text += FormatText(TranslateText(u"Start_Window_Scale[x0.1%]=%d\n"), StartWindowScale);
    text += FormatText(TranslateText(u"NextBoot_BasicFolder=%s\n"), NextBoot_BasicFolder);
    return TextModeLineEnds(text);
}

bool WriteGameIni(int start, int frameSkip) {
    if (SoftModeFlag == -1) ReadGameIni(nullptr, &SoftModeFlag, nullptr, nullptr, nullptr);
    const std::string text = FormatGameIniText(start, frameSkip);
    const std::string path = GameIniPath();
    if (!kit::WriteWholeFile(path, text)) {
        if (path == ToldUnwritablePath) return false;
        ToldUnwritablePath = path;
        // Most often a game installed where the user may not write: the box says what that costs
        // and what helps.
        kit::ShowMessageBox(
            FormatText(TranslateText(u"ゲームフォルダ %s に Game.ini を書き込めませんでした。\r\nこのフォルダには設定・セーブデータ・スクリーンショットを保存できません。\r\nゲームを書き込みできるフォルダにコピーして、そこから起動してください。"),
                       GetExeFolder()),
            TranslateText(u"書き込みエラー"));
        return false;
    }
    ToldUnwritablePath.clear();  // a later failure is news again
    return true;
}

void RemoveGameIniTemporaries() {
    const std::string folder = GetExeFolder();
    const auto entries = kit::ListFolder(folder);
    if (!entries) return;
    constexpr std::string_view kPrefix = "Game.ini.tmp";
    for (const kit::FolderEntry& entry : *entries) {
        const std::string_view name = entry.name;
        if (entry.isFolder || !name.starts_with(kPrefix)) continue;
        const std::string_view rest = name.substr(kPrefix.size());
        // process number, "-", attempt number: nothing else is ours
        const size_t dash = rest.find('-');
        const auto allDigits = [](std::string_view part) {
            return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
        };
        if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) || !allDigits(rest.substr(dash + 1))) {
            continue;
        }
        kit::RemoveFile(folder + entry.name);
    }
}
