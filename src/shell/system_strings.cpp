// The system strings: variable numbers 9900000 + i.
#include <string>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/text.h"
#include "display/font_cache.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_player.h"
#include "platform/files/path_resolver.h"
#include "platform/input/joypad.h"
#include "platform/system/clipboard.h"
#include "platform/system/message_box.h"
#include "shell/game_ini.h"
#include "shell/installed_services.h"
#include "state/key_config.h"
#include "shell/test_play_tools.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

// Game.dat's settings string that "<TITLE_PLUS>" stands for.
constexpr int kTitlePlusString = 8;
// The literal-backslash marker that the text-code expansion leaves for a backslash.
constexpr std::string_view kBackslashMarker = "\x01\x02\x01";

// Whether the player has still to be asked before the game reads the clipboard, and whether
// the player refused; both last for the program run.
bool ClipboardAskPending = true;
// Set only by a No answer to the clipboard question; while it holds, every clipboard read gives
// "<<AccessDenied>>". ResetClipboardConsentForTest clears it.
bool ClipboardDenied = false;

// Replaces `from` by `to` until none is left (a replacement may form a new `from`).
std::string ReplaceRepeatedly(std::string text, std::string_view from, std::string_view to) {
    while (text.find(from) != std::string::npos) text = ReplaceAll(std::move(text), from, to);
    return text;
}

// A character graphic path with single slashes.
std::string NormaliseGraphic(std::string_view value) {
    // Backslash markers become slashes first, so a marker next to a slash also collapses. Then
    // double slashes shrink to one until none are left, e.g. "a///b" gives "a/b".
    return ReplaceRepeatedly(ReplaceRepeatedly(std::string(value), kBackslashMarker, "/"), "//", "/");
}

// A value that goes into Game.ini: one line of "key=value", so no line break and no "=".
bool FitsGameIni(std::string_view value) { return value.find_first_of("\r\n=") == std::string_view::npos; }

// Takes only the numbers 10 to 15: 10 is the player, and 11 to 15 are Followers[0] to
// Followers[4].
Game_Character* PartyMember(int32_t i) {
    if (i == 10) return &Player;
    return &Player.Followers[i - 11];
}

// A slot flagged -1 reads as "<<NotFound>>". A slot past the end of either vector reads as empty.
std::string FontSlotText(const SystemState& s, size_t slot) {
    if (slot < s.FontSlotFlags.size() && s.FontSlotFlags[slot] == -1) return "<<NotFound>>";
    return slot < s.FontNames.size() ? s.FontNames[slot] : std::string();
}

std::string PadKindText() {
    if (kit::GetJoypadNum() <= 0) return std::string();
    static const char* const kKinds[] = {"UNKNOWN", "XBOX_360", "XBOX_ONE", "PS_DUAL_SHOCK_3", "PS_DUAL_SHOCK_4",
                                         "PS_DUAL_SENSE", "SWITCH_JOY_CON_L", "SWITCH_JOY_CON_R", "SWITCH_PRO_CON",
                                         "SWITCH_HORI_PAD"};
    const int kind = kit::GetJoypadType(kit::kInputPad1);
    return kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kKinds[kind] : "?????";
}

// With ClipBoard_Use at 0 or below, the game sees only the text it wrote itself through string 57,
// never the system clipboard.
std::string ReadClipboard() {
    if (ClipBoard_Use <= 0) return GameClipboardText;
    // The flag is cleared before the box opens, so the question comes at most once per run
    // whatever the answer. In test play nobody is asked.
    if (TestPlay == 0 && ClipboardAskPending) {
        ClipboardAskPending = false;
        const kit::MessageBoxAnswer answer = kit::ShowMessageBox(
            WideToUtf8(TranslateTextW(
                u"ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボード情報を送信しても問題ありませんか？\r\n「いいえ」にするとこのプレイ中はクリップボード情報を渡しません。")),
            TranslateText(u"確認"), kit::MessageBoxButtons::kYesNo, kit::MessageBoxAnswer::kNo);
        if (answer == kit::MessageBoxAnswer::kNo) ClipboardDenied = true;
    }
    if (ClipboardDenied) return "<<AccessDenied>>";
    std::string text = kit::GetClipboardText();
    // The clipboard's content from start-up is hidden behind a marker until the game has written
    // text of its own. Any other read clears the remembered start text.
    if (text == StartClipboardText && GameClipboardText.empty()) return "<<StartClipBoard>>";
    StartClipboardText.clear();
    return text;
}

}  // namespace

// Brings back the start-of-run state, so the next read asks again.
void ResetClipboardConsentForTest() {
    ClipboardAskPending = true;
    ClipboardDenied = false;
}

// Every number not listed reads as an empty string. Numbers 1 to 3 and 4 to 6 give the same key
// slots 0 to 2, with the flag true for the first group and false for the second.
std::string ReadSystemString(int32_t i) {
    const SystemState& s = CurrentSystemState;
    switch (i) {
        case 1: case 2: case 3: return KeyConfigName(i - 1, true);
        case 4: case 5: case 6: return KeyConfigName(i - 4, false);
        case 10: case 11: case 12: case 13: case 14: case 15: return PartyMember(i)->graphicName;
        case 20: return Proxy;
        case 21: return ProxyPort;
        case 25: return CurrentRun.LastMessageText;
        case 26: return s.MessageAddStart;
        case 27: return s.MessageAddEnd;
        case 30: return s.BackgroundGraphic;
        case 31: return s.FogGraphic;
        case 33: return s.CurrentBgmFile;
        case 34: return s.CurrentBgsFile;
        case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
            return CurrentRun.ChoiceLineTexts[i - 40];
        case 51: return FreeSystemText;
        case 52: return DataFolderName;
        case 54: return CurrentRun.LastErrorText;
        case 55: return CallStackText(CurrentRun.RunningInterpreter, false);
        case 57: return ReadClipboard();
        case 60: return s.TitleBarText;
        // 62 to 65 are font slots 0 to 3, and 67 is slot 4.
        case 62: case 63: case 64: case 65: return FontSlotText(s, static_cast<size_t>(i - 62));
        case 67: return FontSlotText(s, 4);
        case 70: {
            std::string name;
            if (kit::GetJoypadNum() > 0) kit::GetJoypadName(kit::kInputPad1, &name, nullptr);
            return name;
        }
        case 71: return PadKindText();
        case 73:
            // Drops the folder name's closing slash, so "Basic/" reads "Basic".
            return BasicDataFolderName.empty() ? std::string() : BasicDataFolderName.substr(0, BasicDataFolderName.size() - 1);
        case 74: return NextBoot_BasicFolder;
        case 75: return CommandLine;
        case 76: return SystemLanguageName;
        default: return std::string();
    }
}

// Always returns an empty string. Writes to numbers not listed here, such as 25 or 75, are
// dropped.
std::string WriteSystemString(int32_t i, std::string_view value) {
    SystemState& s = CurrentSystemState;
    switch (i) {
        case 10: case 11: case 12: case 13: case 14: case 15: PartyMember(i)->SetGraphic(NormaliseGraphic(value)); break;
        // Written into Game.ini and read back at the next start.
        case 20:
            // A value holding a line break or "=" is dropped, and the old proxy stays.
            if (FitsGameIni(value)) Proxy = value;
            break;
        case 21:
            if (FitsGameIni(value)) ProxyPort = value;
            break;
        case 26: s.MessageAddStart = value; break;
        case 27: s.MessageAddEnd = value; break;
        case 30:
            s.BackgroundGraphic = value;
            // The new name alone is not enough, so the request flag tells the run state to load
            // the graphic again. String 31 does the same for the fog.
            CurrentRun.BackgroundReloadRequest = 1;
            break;
        case 31:
            s.FogGraphic = value;
            CurrentRun.FogReloadRequest = 1;
            break;
        case 51: FreeSystemText = value; break;
        case 57:
            GameClipboardText = value;
            // The game's own copy always changes. The system clipboard changes only when
            // ClipBoard_Use is 1 or more, matching ReadClipboard.
            if (ClipBoard_Use >= 1) kit::SetClipboardText(value);
            break;
        case 60: {
            // Tags are replaced in order. With the title "Quest", the value "<TITLE> <SOFT>"
            // becomes "Quest " outside software mode.
            std::string title = ReplaceAll(std::string(value), "<TITLE>", CurrentGameInfo.GameTitle());
            title = ReplaceAll(std::move(title), "<TITLE_PLUS>", CurrentGameInfo.SettingString(kTitlePlusString));
            title = ReplaceAll(std::move(title), "<SOFT>", SoftModeFlag >= 1 ? TranslateText(u"【ソフトウェアモード】") : "");
            s.TitleBarText = std::move(title);
            CurrentRun.InfoDisplayMode = -10;
            break;
        }
        case 62: case 63: case 64: case 65: SetFontSlotName(i - 62, std::string(value)); break;
        case 67: SetFontSlotName(4, std::string(value)); break;
        // The folder is tried first at the next start: it must pass the script-path rules.
        case 74:
            // Both checks must pass, else the earlier next-start folder stays.
            if (FitsGameIni(value) && kit::IsAllowedScriptPath(value)) NextBoot_BasicFolder = value;
            break;
        default: break;
    }
    return std::string();
}
