// The string command (code 122): a source text, one operation, a target variable; text files,
// folder lists, Base64, the special queries and the string-input box. The box itself is the
// kit's (platform/input/key_input.h); the runner ends it and stores the typed text.
//
// Every file name a script gives is checked by the path resolver (inside the game folder, or
// the game's "My Games" folder for "<<MYGAMES>>" names, symbolic links followed) before it is
// opened, written or listed; reads and tests then go through the kit's file functions, so the
// game's archives serve them as well.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "common/text_limit.h"
#include "common/text_markers.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "display/text_expand.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/string_operations.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/audio/sound.h"
#include "platform/files/file_read.h"
#include "platform/files/fs.h"
#include "platform/files/name_fold.h"
#include "platform/files/path_resolver.h"
#include "platform/font/font.h"
#include "platform/input/key_input.h"
#include "platform/render/draw.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

// The marker that sends a file name below the game's "My Games" folder instead of the game folder.
constexpr std::string_view kMyGames = "<<MYGAMES>>";
// The UTF-8 byte-order mark; a read that starts with it is never converted and drops it, and a
// write with element 4 equal to 1 puts it first.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// What each file read, file write or Base64 operation adds to the frame's command count.
constexpr int32_t kFileCommandWeight = 50;

// A text shorter than the prefix yields the whole shorter text from substr, which then differs
// from the prefix.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A colon, or ".." anywhere in the text (also inside a name such as "a..b"), refuses a read or
// write before the resolver sees it.
bool HoldsColonOrParent(std::string_view path) {
    return path.find(':') != std::string_view::npos || path.find("..") != std::string_view::npos;
}

// A file name that a script gives, checked and made absolute: below the game folder, or below
// the game's "My Games" folder when it begins with the marker. nullopt when refused.
std::optional<std::string> ResolveGameFile(const std::string& path) {
    // Marker names are split into the base folder (part 1) and the path below it (part 2); other
    // names go to the one-argument resolver.
    if (StartsWith(path, kMyGames)) {
        const std::string base = ExpandMyGamesPath(path, CurrentGameInfo.GameTitle(), 1);
        const std::string below = ExpandMyGamesPath(path, CurrentGameInfo.GameTitle(), 2);
        // An empty base refuses the name rather than resolving against nothing.
        if (base.empty()) return std::nullopt;
        return kit::ResolveScriptPath(below, base);
    }
    return kit::ResolveScriptPath(path);
}

// When the game's data is not UTF-8, reads and writes convert through the legacy locale.
bool GameDataIsUtf8() { return CurrentGameInfo.Utf8Data != 0; }

// The locale name at CodePageIndex, or the static empty name when the index is outside
// LocaleNames; the static keeps the returned reference valid.
const std::string& LegacyLocale() {
    static const std::string kNone;
    return CodePageIndex >= 0 && static_cast<size_t>(CodePageIndex) < LocaleNames.size()
               ? LocaleNames[static_cast<size_t>(CodePageIndex)]
               : kNone;
}

void ReportOutsideGameFolder() {
    // Only test play reports this refusal; a normal run refuses silently.
    if (TestPlay == 0) return;
    ReportError(true, TranslateText(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                EventLocationText());
}

// The name the picture with number n was shown with (for a text picture its text);
// "<<NotFound>>" when no picture has that number.
std::string PictureNameForQuery(int32_t n) {
    int32_t index = 0;
    // FindPictureIndex writes the index; the checks that follow catch an index outside the list
    // and a slot holding a different picture number.
    FindPictureIndex(n, index);
    if (index < 0 || static_cast<size_t>(index) >= Pictures.Items.size()) return "<<NotFound>>";
    const PictureSlot& slot = Pictures.Items[static_cast<size_t>(index)];
    if (slot.Number != n) return "<<NotFound>>";
    // Text pictures answer their source text, image pictures their image name.
    return slot.IsText != 0 ? slot.Text.SourceText : slot.ImageName;
}

// The character of a "<<GET_MAPEV_FILENAME>>" id: -2 the hero, -3 .. -7 the followers, 0 or
// more a map event; null for every other id and for a missing event.
const Game_Character* CharacterForQuery(int32_t id) {
    // Followers map in order: -3 is follower 0, -7 is follower 4.
    if (id == -2) return &Player;
    if (id >= -7 && id <= -3) return &Player.Followers[static_cast<size_t>(-id - 3)];
    // Other negative ids, such as -1 or -8, find no character.
    if (id < 0) return nullptr;
    const int32_t index = CurrentMap.Data.FindEventIndex(id);
    if (index < 0 || static_cast<size_t>(index) >= CurrentMap.Events.size()) return nullptr;
    return &CurrentMap.Events[static_cast<size_t>(index)];
}

std::string CharacterFileNames(int32_t id) {
    const Game_Character* character = CharacterForQuery(id);
    if (character == nullptr) return "<<NotFound>>";
    // Only a map event drawn from a tile answers "<TILE>" with the tile number plus 32, e.g. tile
    // 5 gives "<TILE>37"; the hero and followers answer file names.
    if (id >= 0 && character->tileGraphic >= 0) return "<TILE>" + std::to_string(character->tileGraphic + 32);
    std::string names = character->graphicName;
    // Each overlay name follows the main graphic name on its own line.
    for (const std::string& overlay : character->overlayNames) names += "\n" + overlay;
    return names;
}

// Total play time in milliseconds of a sound file, -1 when it cannot be loaded.
std::string SoundTime(const std::string& name) {
    const std::string path = MarkersToEscapeText(name);
    // A refused name answers "-1" without loading anything.
    if (!ResolveGameFile(path)) return "-1";
    int handle = -1;
    // Marker files are read whole and loaded from memory; other names are loaded by their script
    // path through LoadBGM.
    if (StartsWith(path, kMyGames)) {
        const std::optional<std::string> bytes = kit::FileRead_wholeString(*ResolveGameFile(path));
        if (bytes) handle = kit::LoadSoundMemByMemImage(bytes->data(), bytes->size());
    } else {
        handle = kit::LoadBGM(path);
    }
    if (handle == -1) return "-1";
    const int64_t total = kit::GetSoundTotalTime(handle);
    kit::DeleteSoundMem(handle);
    // A negative total from the kit also answers "-1".
    return std::to_string(total < 0 ? -1 : total);
}

// "1" when the kit's file search finds the path (as a folder when wantFolder), else "0".
std::string PathFound(std::string path, bool wantFolder) {
    path = MarkersToEscapeText(path);
    // A folder test drops one trailing separator so the search names the folder itself, e.g.
    // "Data/" is searched as "Data".
    if (wantFolder && !path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    const std::optional<std::string> resolved = ResolveGameFile(path);
    if (!resolved) return "0";
    kit::FileFindInfo info;
    const int search = kit::FileRead_findFirst(*resolved, &info);
    if (search == -1) return "0";
    kit::FileRead_findClose(search);
    // The file test accepts any match, so an existing folder also answers "1" there; the folder
    // test also needs the match to be a folder.
    return !wantFolder || info.isFolder ? "1" : "0";
}

std::string DisplayWidthText(const std::string& text, const EventInterpreter& self) {
    // Each backslash and each three-byte sequence is measured as one "X", so they count as a
    // character instead of starting a code in the expansion.
    std::string t = ReplaceAll(ReplaceAll(text, "\\", "X"), std::string_view("\x01\x02\x01", 3), "X");
    t = StripControlCodes(ExpandTextCodes(t, self.eventId, self.commonId, self.mapId));
    // Line breaks are removed, so the width is that of all the text on one line.
    t = ReplaceAll(ReplaceAll(t, "\r\n", ""), "\n", "");
    return IntToText(Utf8DisplayWidth(t.c_str()));
}

std::string CutToWidth(const std::string& s, const EventInterpreter& self) {
    constexpr std::string_view kName = "<<CUT_STRING_WIDTH_COUNT=";
    // The search for ">>" starts after the name; without a closing ">>" the text is returned
    // unchanged.
    const size_t close = s.find(">>", kName.size());
    if (close == std::string::npos) return s;
    // The width is the number right after "=", e.g. "<<CUT_STRING_WIDTH_COUNT=120>>abc" wraps
    // "abc" to width 120.
    const int32_t width = LeadingInt32(std::string_view(s).substr(kName.size()));
    std::string t = s.substr(close + 2);
    // Backslashes and the three-byte sequence both become byte 4 for the expansion and stripping,
    // and byte 4 turns back into a backslash after, so each reaches the wrap as one backslash.
    t = ReplaceAll(ReplaceAll(t, "\\", "\x04"), std::string_view("\x01\x02\x01", 3), "\x04");
    t = StripControlCodes(ExpandTextCodes(t, self.eventId, self.commonId, self.mapId));
    t = ReplaceAll(t, "\x04", "\\");
    return WrapTextToWidth(t, 0, width, false);
}

// One of the special queries; nullopt when S names none (it is then a file name).
std::optional<std::string> RunQuery(const std::string& s, const EventInterpreter& self) {
    // rest is the text after a query's name; number is the integer that text begins with.
    const auto rest = [&](std::string_view name) { return s.substr(name.size()); };
    const auto number = [&](std::string_view name) { return LeadingInt32(rest(name)); };
    if (StartsWith(s, "<<GET_SOUNDTIME>>")) return SoundTime(rest("<<GET_SOUNDTIME>>"));
    if (StartsWith(s, "<<GET_FILE_EXIST>>")) return PathFound(rest("<<GET_FILE_EXIST>>"), false);
    if (StartsWith(s, "<<GET_DIRECTORY_EXIST>>")) return PathFound(rest("<<GET_DIRECTORY_EXIST>>"), true);
    if (StartsWith(s, "<<GET_MAPEVENT_ID_FROM_NAME>>")) {
        // The whole rest is the name, so trailing spaces or line breaks are part of it; an unknown
        // name answers "-1".
        const auto it = CurrentMap.eventIdByName.find(rest("<<GET_MAPEVENT_ID_FROM_NAME>>"));
        return std::string(IntToText(it == CurrentMap.eventIdByName.end() ? -1 : it->second));
    }
    if (StartsWith(s, "<<GET_MAPEVENT_NAME_FROM_ID>>")) {
        const int32_t index = CurrentMap.Data.FindEventIndex(number("<<GET_MAPEVENT_NAME_FROM_ID>>"));
        if (index < 0 || static_cast<size_t>(index) >= CurrentMap.Data.events.size()) return "<<NotFound>>";
        return CurrentMap.Data.events[static_cast<size_t>(index)].name;
    }
    if (StartsWith(s, "<<GET_COMMONEVENT_ID_FROM_NAME>>")) {
        const auto it = CommonEventNameIndex.find(rest("<<GET_COMMONEVENT_ID_FROM_NAME>>"));
        return std::string(IntToText(it == CommonEventNameIndex.end() ? -1 : it->second));
    }
    if (StartsWith(s, "<<GET_FILENAME_FROM_PICTURE>>")) return PictureNameForQuery(number("<<GET_FILENAME_FROM_PICTURE>>"));
    if (StartsWith(s, "<<GET_TILE_FILENAME>>")) {
        const int32_t n = number("<<GET_TILE_FILENAME>>");
        // Tile image numbers run 0 to 31 and must also exist in the tile set's file list.
        if (n < 0 || n > 31 || static_cast<size_t>(n) >= CurrentMap.tileSet.ImageFiles.size()) return "<<NotFound>>";
        return CurrentMap.tileSet.ImageFiles[static_cast<size_t>(n)];
    }
    if (StartsWith(s, "<<GET_MAPEV_FILENAME>>")) return CharacterFileNames(number("<<GET_MAPEV_FILENAME>>"));
    if (StartsWith(s, "<<GET_STRING_WIDTH_COUNT>>")) return DisplayWidthText(rest("<<GET_STRING_WIDTH_COUNT>>"), self);
    if (StartsWith(s, "<<CUT_STRING_WIDTH_COUNT=")) return CutToWidth(s, self);
    // No query name matched, so the caller reads s as a file name.
    return std::nullopt;
}

// Where a file a command names is read from; nullopt, reported, when the name is refused.
std::optional<std::string> ResolveFileToRead(const std::string& s) {
    const std::string path = MarkersToEscapeText(s);
    // Colon or ".." names are refused before the resolver; the refusal is reported only in test
    // play.
    const std::optional<std::string> resolved = HoldsColonOrParent(path) ? std::nullopt : ResolveGameFile(path);
    if (!resolved) {
        ReportOutsideGameFolder();
        return std::nullopt;
    }
    // The length report gets the expanded script path (part 0), not the resolved host path.
    ReportPathTooLong(ExpandMyGamesPath(path, CurrentGameInfo.GameTitle(), 0).c_str());
    return resolved;
}

// Whether the text made of the file at a resolved path (its bytes, or with base64 their Base64
// text) stays within the size limit of texts; reported when it does not. A file that cannot be
// opened passes (it reads as "<NoFile>").
bool FileTextFitsLimit(const std::string& resolved, bool base64) {
    const int64_t size = kit::FileRead_size(resolved);
    // A size of 0, or a negative size from a failed query, passes; the read then decides.
    if (size <= 0) return true;
    // Base64 turns every started 3 bytes into 4 characters: 10 bytes give (10 + 2) / 3 * 4 = 16.
    const uint64_t bytes = base64 ? (static_cast<uint64_t>(size) + 2) / 3 * 4 : static_cast<uint64_t>(size);
    if (bytes <= kMaxScriptTextBytes) return true;
    ReportTextTooLong(bytes);
    return false;
}

// Reads a text file: nullopt (nothing stored) when the name is refused or the file is larger
// than the size limit of texts (reported).
std::optional<std::string> ReadTextFile(const std::string& s, const EventCommand& command) {
    const std::optional<std::string> resolved = ResolveFileToRead(s);
    if (!resolved) return std::nullopt;
    if (!FileTextFitsLimit(*resolved, false)) return std::nullopt;
    // The read itself is capped at the limit as well.
    std::optional<std::string> bytes = kit::FileRead_wholeString(*resolved, static_cast<int64_t>(kMaxScriptTextBytes));
    // A failed read stores "<NoFile>" instead of leaving the target alone.
    if (!bytes) return std::string("<NoFile>");
    std::string text = std::move(*bytes);
    // The text ends at its first NUL byte; when there is none, find gives npos and min keeps the
    // whole size.
    text.resize(std::min(text.size(), text.find('\0')));

    bool convert = false;
    // Element 4 chooses: 2 forces conversion, any other non-zero value turns it off, and 0 or a
    // missing element converts only text that is not valid UTF-8.
    if (command.intArgs.size() >= 5 && command.intArgs[4] != 0) {
        convert = command.intArgs[4] == 2;
    } else {
        convert = !IsValidUtf8(text.c_str());
    }
    if (StartsWith(text, kUtf8Bom)) convert = false;
    // Games whose data is not UTF-8 convert every read, whatever element 4 says.
    if (convert || !GameDataIsUtf8()) text = LocaleToUtf8(text.c_str(), nullptr, LegacyLocale());
    // A BOM that survives the conversion is removed, so stored texts never begin with it.
    if (StartsWith(text, kUtf8Bom)) text.erase(0, kUtf8Bom.size());
    return text;
}

// Writes the target's text into the file named s, whole or not at all.
void WriteTextFile(const std::string& s, const std::string& t, const EventCommand& command) {
    // An empty file name writes nothing; only test play reports it.
    if (s.empty()) {
        if (TestPlay != 0) {
            ReportError(true, TranslateText(u"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"),
                        EventLocationText(), "");
        }
        return;
    }
    if (HoldsColonOrParent(s)) {
        ReportOutsideGameFolder();
        return;
    }
    const std::string path = MarkersToEscapeText(s);
    // IsSafePath and then the resolver; either refusal gives the same reported error with the name
    // as the script gave it.
    const std::optional<std::string> resolved = IsSafePath(path, 1) ? ResolveGameFile(path) : std::nullopt;
    if (!resolved) {
        ReportError(true, TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), s,
                    EventLocationText());
        return;
    }
    const std::string base = ExpandMyGamesPath(path, CurrentGameInfo.GameTitle(), 1);
    const std::string below = ExpandMyGamesPath(path, CurrentGameInfo.GameTitle(), 2);
    std::string upper = below;
    // Upper-casing the part below the base makes the protected-folder test ignore letter case.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The tests are on substrings: a BasicData folder anywhere with ".DAT" or ".PROJECT" anywhere
    // refuses the write, e.g. "MyBasicData/a.data" too.
    if ((upper.find("BASICDATA\\") != std::string::npos || upper.find("BASICDATA/") != std::string::npos) &&
        (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos)) {
        ReportError(true,
                    TranslateText(u"【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"),
                    below, EventLocationText());
        return;
    }
    // The "My Games" folder of the game may not exist yet.
    if (StartsWith(path, kMyGames)) {
        // The search starts at 1 so the leading "/" makes no empty folder; each folder up to a
        // slash is made in turn.
        for (size_t slash = base.find('/', 1); slash != std::string::npos; slash = base.find('/', slash + 1)) {
            kit::CreateFolder(base.substr(0, slash));
        }
    }
    // The folders below the base are made before the write.
    CreateFolderPath(below, base);

    std::string text = MarkersToEscapeText(t);
    // Non-UTF-8 games get their text written in the legacy locale's encoding, converted through
    // wide characters.
    if (!GameDataIsUtf8()) text = WideToLocale(Utf8ToWide(text.c_str()), LegacyLocale());
    // The BOM is added after the conversion, and only when the text does not already begin with
    // one.
    if (command.intArgs.size() >= 5 && command.intArgs[4] == 1 && !StartsWith(text, kUtf8Bom)) {
        text.insert(0, kUtf8Bom);
    }
    // Line ends become text-mode ones before the whole file is written; a failure is reported with
    // the path below the base.
    if (!kit::WriteWholeFile(*resolved, string_ops::ToTextModeLineEnds(text))) {
        ReportError(true, TranslateText(u"【テキスト出力】 ファイルを出力できませんでした。"),
                    TranslateText(u"フォルダが存在しないか、アクセス制限されている可能性があります"), below);
    }
}

// The names in a folder, one per line; "<<ERROR>>" when refused or missing.
std::string ListFolderText(const std::string& s) {
    const std::string path = MarkersToEscapeText(s);
    // A name that IsSafePath refuses gets the same answer as one the resolver refuses.
    std::optional<std::string> resolved = IsSafePath(path, 1) ? ResolveGameFile(path) : std::nullopt;
    if (!resolved) {
        if (TestPlay != 0) {
            ReportError(true, TranslateText(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), path,
                        EventLocationText());
        }
        return "<<ERROR>>";
    }
    // An empty name skips the existence test; a missing folder answers "<<ERROR>>", reported only
    // in test play.
    if (!path.empty() && !kit::PathExists(*resolved)) {
        if (TestPlay != 0) {
            ReportError(true,
                        TranslateText(u"[文字列操作]ﾃｽﾄ専用ｴﾗｰ:指定されたフォルダが存在しないか、暗号化データ内のファイルリストは読み込めません。"),
                        path, EventLocationText());
        }
        return "<<ERROR>>";
    }
    // A path that exists but is a file answers "<<ERROR>>" without a report.
    const std::optional<std::vector<kit::FolderEntry>> entries =
        kit::IsFolder(*resolved) ? kit::ListFolder(*resolved) : std::nullopt;
    if (!entries) return "<<ERROR>>";
    // The host lists folders in no order; the Windows player got them sorted by name.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(entries->size());
    // Each entry is keyed by its folded name with the real name second, so names equal when folded
    // are ordered by their real names.
    for (const kit::FolderEntry& entry : *entries) keyed.emplace_back(kit::FoldName(entry.name), entry.name);
    std::sort(keyed.begin(), keyed.end());
    std::string list;
    // Names are joined by "\n" with no trailing break; an empty folder gives an empty text.
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0) list += '\n';
        list += keyed[i].second;
    }
    return list;
}

// The Base64 text of a file, "<NoFile>" when it cannot be read, nullopt when the name is refused
// or the result would pass the limit.
std::optional<std::string> Base64OfFile(const std::string& s) {
    const std::optional<std::string> resolved = ResolveFileToRead(s);
    if (!resolved || !FileTextFitsLimit(*resolved, true)) return std::nullopt;
    // The read is capped at three quarters of the limit, the most bytes whose Base64 text stays
    // within it.
    const std::optional<std::string> bytes =
        kit::FileRead_wholeString(*resolved, static_cast<int64_t>(kMaxScriptTextBytes / 4 * 3));
    if (!bytes) return std::string("<NoFile>");
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
}

// The text with its codes expanded as the interpreter's; nullopt when that passed the size limit
// of texts (reported by the expansion).
std::optional<std::string> ExpandWithinLimit(std::string text, const EventInterpreter& self) {
    bool tooLong = false;
    TextExpandOptions options;
    options.tooLong = &tooLong;
    // The expansion sets tooLong through the options pointer.
    std::string expanded = ExpandTextCodes(self.eventId, self.commonId, self.mapId, options, std::move(text));
    if (tooLong) return std::nullopt;
    return expanded;
}

// Operations built from the target's current text: appends (0x100, 0xF00), the file write (0x600)
// and the edits of the target (0x800 to 0xB00).
bool ReadsTarget(int32_t op) {
    switch (op) {
        case 0x100: case 0x600: case 0x800: case 0x900: case 0xA00: case 0xB00: case 0xF00: return true;
        default: return false;
    }
}

}  // namespace

bool EventInterpreter::CmdStringOperation() {
    const int32_t flags = Arg(2);
    // Bits 0-3 give the source kind, bit 4 an indirect target; the operation is bits 8-11 together
    // with bit 18.
    const int32_t sourceKind = flags & 0xF;
    const int32_t op = flags & 0x40F00;
    // While a string-input box is open, another input command returns false without acting.
    if (sourceKind == 3 && CurrentRun.StringInputOpen != 0) return false;

    // With bit 4, Arg(1) holds the number of the variable that names the target.
    const int32_t target = (flags & 0x10) != 0 ? GetNumber(Arg(1)) : Arg(1);
    // For other operations t stays empty, so the result replaces the target instead of being
    // appended to it.
    std::string t = ReadsTarget(op) ? GetString(target) : std::string();

    // The source, and for kinds 1 and 2 the variable it came from (the cutting operations give
    // it the rest).
    std::string s;
    int32_t sourceVariable = 0;
    switch (sourceKind) {
        case 0: {
            // Kind 0 uses the command's own text expanded; an over-long expansion ends the command
            // with nothing stored.
            std::optional<std::string> expanded = ExpandWithinLimit(StringArg(0), *this);
            if (!expanded) return true;
            s = std::move(*expanded);
            break;
        }
        case 1: sourceVariable = Arg(3); break;
        case 2:
            // Kind 2 reads its variable number from Arg(3) when that names an integer variable;
            // otherwise Arg(3) is used as it stands.
            sourceVariable = IsIntegerVariable(AbsoluteNumber(Arg(3), true)) ? GetNumber(Arg(3)) : Arg(3);
            break;
        case 3:
            // Kind 3 opens the input box; t is cleared so the old text is not put in front of the
            // result.
            OpenStringInput(target, t);
            t.clear();
            break;
        default: break;
    }
    const bool fromVariable = sourceKind == 1 || sourceKind == 2;
    if (fromVariable) s = GetString(sourceVariable);

    std::string r;
    bool store = true;
    // Only a variable source receives the rest; a literal source is left as it was.
    const auto giveSourceTheRest = [&](std::string rest) {
        if (fromVariable) StoreString(sourceVariable, rest);
    };
    switch (op) {
        case 0x100:
        case 0xF00: r = s; break;
        case 0x200:
        case 0x300: {
            // Carriage returns go first, so "a\r\nb" gives the line "a" and the rest "b".
            s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
            const int p = FindInCodedText(s, "\n", 0);
            r = p < 0 ? s : s.substr(0, static_cast<size_t>(p));
            // 0x300 also cuts the line from the source; a text with no line break leaves the
            // source empty.
            if (op == 0x300) giveSourceTheRest(p < 0 ? std::string() : s.substr(static_cast<size_t>(p) + 1));
            break;
        }
        case 0x400: {
            // A negative length marks text that is not valid UTF-8; it is reported and one byte is
            // taken instead.
            int n = string_ops::FirstCharacterLength(s);
            if (n < 0) {
                ReportError(true,
                            TranslateText(u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"),
                            s, EventLocationText());
                n = 1;
            }
            r = s.substr(0, static_cast<size_t>(n));
            giveSourceTheRest(s.substr(static_cast<size_t>(n)));
            break;
        }
        case 0x40100: {
            // 0x40100 cuts the last character, leaving everything before it in the source.
            const size_t last = string_ops::LastCharacterStart(s);
            r = s.substr(last);
            giveSourceTheRest(s.substr(0, last));
            break;
        }
        case 0x500: {
            CurrentRun.CommandsThisFrame += kFileCommandWeight;
            std::optional<std::string> answer;
            // Texts beginning with "<<", other than the marker, are tried as queries; one that
            // names no query is read as a file.
            if (StartsWith(s, "<<") && !StartsWith(s, kMyGames)) answer = RunQuery(s, *this);
            if (!answer) answer = ReadTextFile(s, *currentCommand);
            // A refused or over-long file ends the command with the target unchanged.
            if (!answer) return true;
            r = std::move(*answer);
            break;
        }
        case 0x600:
            CurrentRun.CommandsThisFrame += kFileCommandWeight;
            WriteTextFile(s, t, *currentCommand);
            // The write stores nothing in the target.
            store = false;
            break;
        case 0x700: r = ListFolderText(s); break;
        case 0x800:
        case 0x900:
        case 0xA00:
        case 0xB00: {
            // The marked length is checked before the conversion, so an over-long text is reported
            // without being built.
            const uint64_t marked = string_ops::BackslashesToMarkersLength(t);
            if (marked > kMaxScriptTextBytes) {
                ReportTextTooLong(marked);
                return true;
            }
            t = string_ops::BackslashesToMarkers(t);
            if (op == 0x800) {
                // 0x800 removes every occurrence of s from the target.
                t = string_ops::RemoveAll(t, s);
            } else if (op == 0x900) {
                // 0x900 replaces with the command's second text, expanded; the replacement is
                // capped at the limit and reports the length it reached when over.
                std::optional<std::string> x = ExpandWithinLimit(StringArg(1), *this);
                if (!x) return true;
                uint64_t length = 0;
                std::optional<std::string> replaced = string_ops::ReplaceEvery(t, s, *x, kMaxScriptTextBytes, &length);
                if (!replaced) {
                    ReportTextTooLong(length);
                    return true;
                }
                t = std::move(*replaced);
            } else {
                s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
                // 0xA00 keeps what comes before the first s and 0xB00 what follows it: t
                // "key=value" with s "=" gives "key" or "value".
                const int p = FindInCodedText(t, s, 0);
                if (p < 0) {
                    // When s is absent, both store "<<NotFound>>".
                    t = "<<NotFound>>";
                } else if (op == 0xA00) {
                    t.resize(static_cast<size_t>(p));
                } else {
                    t.erase(0, static_cast<size_t>(p) + s.size());
                }
            }
            break;
        }
        case 0xE00: {
            CurrentRun.CommandsThisFrame += kFileCommandWeight;
            std::optional<std::string> encoded = Base64OfFile(s);
            if (!encoded) return true;
            r = std::move(*encoded);
            break;
        }
        // 0x40000 stores the source with its control codes removed.
        case 0x40000: r = StripControlCodes(s); break;
        default: r = s; break;  // set, and every value the table does not name
    }
    if (!store) return true;

    // The target keeps what it held when the result would pass the size limit of texts.
    std::optional<std::string> expanded = ExpandWithinLimit(std::move(r), *this);
    // The result is expanded once more before it is stored; if that passes the limit, nothing is
    // stored.
    if (!expanded) return true;
    std::string text = std::move(*expanded);
    // The old target text and the result together must fit, otherwise the target keeps what it
    // held.
    if (!FitsScriptText(t.size(), text.size())) {
        ReportTextTooLong(uint64_t{t.size()} + text.size());
        return true;
    }
    // For the edit operations r is empty, so the edited t is stored alone; for appends t comes
    // before the result.
    if (!t.empty()) text.insert(0, t);
    // An integer target takes the integer the text begins with, e.g. "12abc" stores 12.
    if (IsIntegerVariable(AbsoluteNumber(target, true))) {
        StoreNumber(target, LeadingInt32(text));
    } else {
        StoreString(target, text);
    }
    return true;
}

void EventInterpreter::OpenStringInput(int32_t target, const std::string& startText) {
    // The open flags make later input commands wait and mark the keyboard entry as active.
    CurrentRun.StringInputOpen = 1;
    CurrentRun.StringInputResult = 1;
    CurrentSystemState.KeyboardEntryState = 1;

    // The font size is system value 8 times the screen scale.
    kit::SetFontSize(ScreenScale * GameVariables.GetSystemValue(8));
    const std::string& face = CurrentGameInfo.SettingString(3);
    // An empty font setting 3 falls back to the fixed default face.
    kit::ChangeFont(face.empty() ? std::string_view("ＭＳ ゴシック") : std::string_view(face));
    kit::SetFontThickness(CurrentSystemState.FontThickness);
    // A setting byte 14 of 0 selects font type 2, any other value type 0.
    kit::ChangeFontType(CurrentGameInfo.SettingByte(14) == 0 ? 2 : 0);

    int64_t maxLength = GetNumber(Arg(3));
    // Game data older than version 230, or not UTF-8, gets 1.5 times the length (10 becomes 15)
    // before the clamp to 4 through 5000.
    if (CurrentGameInfo.GameDataVersion() < 230 || !GameDataIsUtf8()) maxLength = maxLength * 3 / 2;
    maxLength = std::clamp<int64_t>(maxLength, 4, 5000);
    inputMaxLength = static_cast<int32_t>(maxLength);

    // Bit 0x1000 of element 2 allows cancelling; inputCancelDisabled holds the inverse.
    const bool cancelAllowed = (Arg(2) & 0x1000) != 0;
    inputHandle = kit::MakeKeyInput(inputMaxLength, cancelAllowed);
    inputCancelDisabled = cancelAllowed ? 0 : 1;
    kit::SetActiveKeyInput(inputHandle);
    // With bit 0x2000 the box starts with the target's current text, its backslash markers turned
    // back into text.
    if ((Arg(2) & 0x2000) != 0) kit::SetKeyInputString(string_ops::BackslashMarkersToText(GetString(target)), inputHandle);
    inputTarget = target;
    // The target's old text (empty unless ReadsTarget read it) is kept with the box.
    inputText = startText;
}

void EventInterpreter::DrawStringInput() {
    LogFrameCall("EventInterpreter::DrawStringInput");
    // The box belongs to the deepest interpreter, reached by first children, and only that one's
    // handle is drawn.
    const EventInterpreter* deepest = this;
    while (!deepest->children.empty()) deepest = deepest->children.front().get();
    // A handle of 0 means no box is open.
    if (deepest->inputHandle == 0) return;

    const auto colour = [](int32_t data) {
        int32_t channel[3];
        // Entries 10 to 12 of system database type 12 give text, back and line colours, items 0 to
        // 2 as red, green and blue, negatives raised to 0.
        for (int32_t item = 0; item < 3; ++item) channel[item] = std::max(SystemDatabase.GetNumber(12, data, item), 0);
        return std::array<int32_t, 3>{channel[0], channel[1], channel[2]};
    };
    const auto pack = [](const std::array<int32_t, 3>& c) { return kit::GetColor(c[0], c[1], c[2]); };
    const std::array<int32_t, 3> text = colour(10);
    const std::array<int32_t, 3> back = colour(11);
    const std::array<int32_t, 3> line = colour(12);
    // Dark text gets a lighter edge than black.
    uint32_t edge = 0x000000;
    // The weights give the brightness: text (40, 40, 40) scores 40, which is at most 70, so the
    // edge becomes (110, 110, 110).
    if (0.299 * text[0] + 0.587 * text[1] + 0.114 * text[2] <= 70.0) {
        edge = kit::GetColor(text[0] + 70, text[1] + 70, text[2] + 70);
    }
    kit::KeyInputColours colours;
    colours.normalText = pack(text);
    colours.normalCursor = pack(text);
    colours.imeTextBack = pack(back);
    colours.imeCursor = pack(text);
    colours.imeUnderline = pack(line);
    colours.imeSelectedText = kit::GetColor(255, 255, 255);
    colours.imeModeText = pack(line);
    colours.normalTextEdge = edge;
    kit::SetKeyInputStringColor(colours);

    // System value 42 picks the font type; other values keep the current one.
    switch (GameVariables.GetSystemValue(42)) {
        case 0: kit::ChangeFontType(kit::kFontTypeNormal); break;
        case 1: kit::ChangeFontType(kit::kFontTypeAntialiasing8x8); break;
        case 2: kit::ChangeFontType(kit::kFontTypeEdge); break;
        case 3: kit::ChangeFontType(kit::kFontTypeAntialiasingEdge8x8); break;
        default: break;
    }
    // System values 40 and 41, times the screen scale, place the box.
    kit::DrawKeyInputString(GameVariables.GetSystemValue(40) * ScreenScale, GameVariables.GetSystemValue(41) * ScreenScale,
                            deepest->inputHandle);
}
