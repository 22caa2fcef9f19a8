#include "shell/start_up.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "archive/archive_detection.h"
#include "archive/archive_layer.h"
#include "archive/archive_protected.h"
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/runtime_version.h"
#include "common/process_exit.h"
#include "common/text.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "platform/audio/midi_synth.h"
#include "platform/system/clock.h"
#include "platform/files/file_read.h"
#include "platform/font/font.h"
#include "platform/files/fs.h"
#include "platform/render/graph.h"
#include "platform/render/surface.h"
#include "platform/image/image_codec.h"
#include "platform/system/message_box.h"
#include "platform/system/stop_signal.h"
#include "platform/files/path_resolver.h"
#include "platform/render/window.h"
#include "platform/system/system_info.h"
#include "shell/debug_window.h"
#include "shell/error_reporter.h"
#include "shell/game_ini.h"
#include "shell/save_leftovers.h"
#include "shell/loading_screen.h"
#include "platform/audio/sound.h"
#include "sound/midi_player.h"
#include "state/system_state.h"

int UseDebugWindow = 0;
int MainWindowHandle = 0;
bool GameFolderHoldsNoGame = false;
ArchiveSetUp StartUpArchives;

namespace {

constexpr const char* kRefusedCaption = "Error!";  // untranslated, as the player has it

// The archive kinds of SniffArchiveVersion that are archives of one known format.
bool IsArchiveKind(int kind) { return kind >= 10 && kind <= 2005; }

std::string WithoutTrailingSlash(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(text[text.size() - suffix.size() + i]);
        const unsigned char b = static_cast<unsigned char>(suffix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

void ShowRefusal(const std::string& text) { kit::ShowMessageBox(text, kRefusedCaption); }

// Why no game data was found in the game folder, as one line for the refusal.
std::string MissingGameCause() {
    const std::string folder = WithoutTrailingSlash(GameFolder);
    switch (kit::CheckFolder(folder)) {
        case kit::FolderState::kMissing:
            return FormatText(TranslateText(u"フォルダ %s は存在しません。"), folder);
        case kit::FolderState::kNotFolder:
            return FormatText(TranslateText(u"%s はフォルダではなくファイルです。"), folder);
        case kit::FolderState::kDenied:
            return FormatText(TranslateText(u"フォルダ %s を読み込めません(アクセス権がありません)。"), folder);
        case kit::FolderState::kReadable: break;
    }
    if (kit::CheckFolder(GameFolder + DataFolderName) == kit::FolderState::kDenied) {
        return FormatText(TranslateText(u"フォルダ %s を読み込めません(アクセス権がありません)。"),
                          WithoutTrailingSlash(GameFolder + DataFolderName));
    }
    return FormatText(TranslateText(u"フォルダ %s には %s フォルダもデータアーカイブ %s もありません。"), folder,
                      DataFolderName, WithoutTrailingSlash(DataFolderName) + ArchiveExtension);
}

// A stop signal during start-up: start-up ends at its next step. (A window closed meanwhile
// ends the game at the run loop's first look, as the run start's own steps do.)
bool StopAsked() { return kit::StopRequested(); }

// The folder scan of a data folder without a data archive: the kind that its archives share
// (0 when there are none), or nullopt after a refusal. `scanKey` receives the key string of the
// key file read for the scan, when there is one.
std::optional<int> ScanDataFolderArchives(std::optional<std::string>& scanKey, std::string& firstArchive) {
    std::string scanExtension = ArchiveExtension;
    // The key file is read once more here; its key string stands in for kind 10's own.
    const ArchiveKeyFileResult scanRead = ReadArchiveKeyFile(0, "", scanExtension, nullptr);
    const std::optional<std::string> host = kit::ResolveDataPath(DataFolderPath);
    const auto entries = host ? kit::ListFolder(*host) : std::nullopt;
    std::vector<std::string> names;
    if (entries) {
        for (const kit::FolderEntry& entry : *entries) {
            if (!entry.isFolder && EndsWithNoCase(entry.name, ArchiveExtension)) names.push_back(entry.name);
        }
    }
    std::sort(names.begin(), names.end());  // the listing's order is the file system's; fix one
    int kind = 0;
    std::string first;
    for (const std::string& name : names) {
        const int fileKind = SniffArchiveVersion(DataFolderPath + name);
        if (IsArchiveKind(fileKind)) {
            if (kind == 0) {
                kind = fileKind;
                first = name;
            } else if (fileKind != kind) {
                ShowRefusal(FormatText(
                    TranslateText(u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s"),
                    first, name));
                return std::nullopt;
            }
        } else if (fileKind == archive::kSniffUnknownFormat) {
            ShowRefusal(FormatText(
                TranslateText(u"以下の暗号化データは、現在の Game.exe では\r\n動作させられない未知のバージョンのため読み込めません。\r\n起動を中断します。\r\n\r\n %s"),
                name));
            return std::nullopt;
        } else if (fileKind == archive::kSniffOldHeader) {
            ShowRefusal(FormatText(
                TranslateText(u"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s"),
                name));
            return std::nullopt;
        }
    }
    if (scanRead.status == ArchiveKeyFileStatus::kKeyString) scanKey = scanRead.keyString;
    if (kind != 0) firstArchive = DataFolderPath + first;
    return kind;
}

// Steps 15 to 18: the key string, the kind of the game data, the format and the archive layer's
// settings. False after a refusal.
bool SetUpArchiveLayer() {
    ArchiveSetUp& set = StartUpArchives;
    set = ArchiveSetUp{};
    const ArchiveKeyFileResult key = ReadArchiveKeyFile(-1, "", ArchiveExtension, &set.keyMaterial);
    const std::string archivePath =
        GameFolder + WithoutTrailingSlash(DataFolderName) + ArchiveExtension;
    const std::string failedText = FormatText(
        TranslateText(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s"), archivePath);
    // Data whose unpublished values this player does not have: the user learns that it is
    // protected, and which file, rather than that loading failed.
    const auto refuseProtected = [](const std::string& path) {
        ShowRefusal(FormatText(
            TranslateText(u"以下のデータは、このプレイヤーでは読み込めない形式で保護されています。起動を中止します。\r\n\r\n %s"),
            path));
    };
    if (key.status == ArchiveKeyFileStatus::kProtected) {
        refuseProtected(GameFolder + key.path);
        return false;
    }
    set.keyString = key.keyString;

    int kind = SniffArchiveVersion(archivePath);
    if (kind == archive::kSniffMissing) {
        GameFolderHoldsNoGame = true;
        ShowRefusal(FormatText(
                        TranslateText(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s"),
                        GameFolder + DataFolderName) +
                    "\r\n\r\n" + MissingGameCause());
        // Most often a folder given wrongly on the command line: the way to give one follows.
        std::fputs(std::string(UsageLine()).c_str(), stderr);
        return false;
    }
    if (kind == archive::kSniffUnknownFormat) {
        ShowRefusal(failedText);
        return false;
    }
    std::optional<std::string> scanKey;
    std::string kindArchive = archivePath;  // the archive whose kind is the game's
    if (kind == archive::kSniffDataFolder) {
        const std::optional<int> scanned = ScanDataFolderArchives(scanKey, kindArchive);
        if (!scanned) return false;
        kind = *scanned;
    }

    if (kind >= archive::kSniffFormat0 && kind <= archive::kSniffFormat331) {
        set.formatNumber = ArchiveFormatForKind(kind);
        const std::optional<std::string> built = ArchiveKindKeyString(kind);
        if (kind == archive::kSniffFormat0 && scanKey) {
            set.keyString = *scanKey;
        } else if (built) {
            set.keyString = *built;
        } else if (kind != archive::kSniffFormat0) {
            // The key string of these formats is one of the unpublished values.
            refuseProtected(kindArchive);
            return false;
        }
        if (kind == archive::kSniffFormat331) ArchiveMode = 2;
    } else if (kind == archive::kSniffFormat1000 || kind == archive::kSniffFormat1010) {
        set.formatNumber = kind;
        SetArchiveFormatVersion(kind, &set.keyMaterial);
        if (kind == archive::kSniffFormat1010) ArchiveMode = 2;
        if (set.keyString.empty()) {
            set.keyString = ReadArchiveKeyFile(-1, "", ArchiveExtension, &set.keyMaterial).keyString;
        }
    } else if (kind == archive::kSniffNotArchive || kind == archive::kSniffOldHeader) {
        ShowRefusal(FormatText(
            TranslateText(u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s"),
            archivePath));
        return false;
    }
    const std::string extension = ArchiveExtension.empty() || ArchiveExtension[0] != '.'
                                      ? ArchiveExtension
                                      : ArchiveExtension.substr(1);
    SetDXArchiveExtension(extension);
    // An empty key string is none: the archives then use the default one.
    SetDXArchiveKeyString(set.keyString.empty() ? std::nullopt : std::optional<std::string_view>(set.keyString));
    SetDXArchivePriority(0);
    return true;
}

// Step 20: a BasicData candidate given on the command line or in Game.ini may not leave the
// data folder.
bool CandidatesAreSafe() {
    for (size_t i = 0; i + 1 < BasicFolderCandidates.size(); ++i) {
        const std::string candidate = WideToUtf8(BasicFolderCandidates[i].c_str());
        if (candidate.find(':') == std::string::npos && candidate.find("..") == std::string::npos) continue;
        ShowRefusal(FormatText(
            TranslateText(u"引数 %s に「..」や「:」の文字は使用できません。\r\n起動を中断します。\r\n\r\n[ %s ]"),
            "-basic / -basic2", WithoutTrailingSlash(candidate)));
        return false;
    }
    return true;
}

// Step 22: the first candidate (but the last) whose Game.dat the kit's files can find.
void ChooseBasicDataFolder() {
    for (size_t i = 0; i + 1 < BasicFolderCandidates.size(); ++i) {
        const std::string candidate = WideToUtf8(BasicFolderCandidates[i].c_str());
        const std::string path = ReplaceAll(DataFolderPath + candidate + "Game.dat", "\\", "/");
        const int search = kit::FileRead_findFirst(path, nullptr);
        if (search == -1) continue;
        kit::FileRead_findClose(search);
        BasicDataFolderName = candidate;
        BasicDataFolderNameW = BasicFolderCandidates[i];
        return;
    }
}

// Step 21 of the window half: the game's own font files, from the game folder and the data
// folder, registered for this player alone.
void RegisterPrivateFonts() {
    FontFiles.clear();
    struct Place {
        std::string folder;
        std::string recordedPrefix;
        std::vector<std::string_view> extensions;
    };
    const Place places[] = {
        {GameFolder, "", {".ttf", ".ttc", ".otf", ".fnt"}},
        {DataFolderPath, DataFolderName, {".ttf", ".ttc"}},
    };
    for (const Place& place : places) {
        const std::optional<std::string> host = kit::ResolveDataPath(place.folder);
        const auto entries = host ? kit::ListFolder(*host) : std::nullopt;
        if (!entries) continue;
        std::vector<std::string> names;
        for (const kit::FolderEntry& entry : *entries) {
            if (!entry.isFolder) names.push_back(entry.name);
        }
        std::sort(names.begin(), names.end());
        for (std::string_view extension : place.extensions) {
            for (const std::string& name : names) {
                if (!EndsWithNoCase(name, extension)) continue;
                // Recorded and registered under the same game-folder path, so that shutdown
                // removes exactly what was added.
                const std::string recorded = place.recordedPrefix + name;
                FontFiles.push_back(Utf8ToWide(recorded.c_str()));
                kit::AddFontResourceEx(recorded);  // a failure leaves the font out
            }
        }
    }
}

// Step 25: MIDI, when Game.dat asks for it. A missing library only switches MIDI off.
void StartMidi() {
    if (CurrentGameInfo.SettingByte(3) != 1) return;
    MidiPlayer& midi = MidiPlayer::Instance();
    if (midi.Load() != 0) {
        // The box names the soundfont files looked for, as the user can place one there.
        std::string looked;
        for (const std::string& path : kit::MidiSoundFontSearchPaths()) looked += " " + path + "\r\n";
        kit::ShowMessageBox(
            FormatText(TranslateText(u"General MIDI のサウンドフォントが見つかりませんでした。\r\nMIDI再生なしで起動します。\r\n\r\n探した場所:\r\n%s"),
                       looked),
            TranslateText(u"初期化失敗"), kit::MessageBoxButtons::kOkCancel, kit::MessageBoxAnswer::kOk);
        MidiEnabled = 0;
        return;
    }
    midi.OpenDevice(CurrentGameInfo.SettingByte(6) == 0 ? -1 : -1100);
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    std::vector<std::string> kept;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& token = arguments[i];
        if (token.empty()) continue;
        if (token == "Test_Of_Main") {
            options.testPlay = 1;
        } else if (token == "Use_Debug_Window") {
            options.useDebugWindow = 1;
        } else if (token == "-f" || token == "-basic" || token == "-basic2") {
            if (i + 1 >= arguments.size()) continue;  // an option without its value is ignored
            const std::string value = arguments[++i] + "/";
            if (token == "-f") options.dataFolder = value;
            if (token == "-basic") options.basic = value;
            if (token == "-basic2") options.basic2 = value;
            kept.push_back(token);
            kept.push_back(arguments[i]);
            continue;
        } else if (token == "--help" || token == "-h") {
            options.help = true;
            continue;
        } else if (token == "--version") {
            options.version = true;
            continue;
        } else if (!options.gameFolder && token[0] != '-') {
            // A token that looks like an option is never the game folder.
            options.gameFolder = token;
            continue;
        }
        kept.push_back(token);
    }
    for (const std::string& token : kept) {
        if (!options.commandLine.empty()) options.commandLine += ' ';
        options.commandLine += token.find(' ') == std::string::npos ? token : "\"" + token + "\"";
    }
    return options;
}

std::string_view UsageLine() {
    return "Usage: ruvo-player [GAME_FOLDER] [-f NAME] [-basic NAME] [-basic2 NAME] [Test_Of_Main] "
           "[Use_Debug_Window]\n       ruvo-player -h | --help | --version\n";
}

std::string UsageText() {
    std::string text(UsageLine());
    text +=
        "\n"
        "Plays the game in GAME_FOLDER: the folder of a released game, holding its data folder\n"
        "Data/ (with BasicData/Game.dat) or the archive Data.ruvo. Without a folder: the player's\n"
        "own folder when it holds a game, else the current folder. Game.ini, the error log\n"
        "Game_ErrorLog.txt and the saves are written there.\n"
        "\n"
        "Options:\n"
        "  -f NAME           the data folder's name (default: Data)\n"
        "  -basic NAME       a basic-data folder inside the data folder, tried before BasicData\n"
        "  -basic2 NAME      a second one, tried next\n"
        "  Test_Of_Main      test play: the author's tools and error reports\n"
        "  Use_Debug_Window  the debug window at start, when windowed; F3 closes and opens it\n"
        "  -h, --help        this text\n"
        "  --version         the player's version\n"
        "Other arguments are left to the game's scripts.\n"
        "\n"
        "Environment:\n"
        "  SDL_VIDEODRIVER      the video driver (x11, wayland; offscreen or dummy: no window,\n"
        "                       message boxes go to standard error)\n"
        "  SDL_AUDIODRIVER      the audio driver (pipewire, pulseaudio, alsa; dummy: no sound)\n"
        "  XDG_DOCUMENTS_DIR    the documents folder, for the saves a game keeps in My Games\n"
        "  LC_ALL, LC_MESSAGES, LANG\n"
        "                       the interface language (the first of them set): the game's own\n"
        "                       setting, switched to English when the locale's language is neither\n"
        "                       Japanese nor empty, so that a C or POSIX locale keeps the game's\n"
        "                       language; the messages before the game's data is read are\n"
        "                       Japanese for ja, else English\n";
    return text;
}

std::string NoDisplayText() {
    return "ruvo-player: no display found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
           "Start the player on a desktop, or set SDL_VIDEODRIVER=offscreen (or dummy) to run it\n"
           "without a window.\n";
}

std::string VersionText() {
    const int minor = RuntimeVersion % 100;
    const std::string version =
        std::to_string(RuntimeVersion / 100) + (minor < 10 ? ".0" : ".") + std::to_string(minor);
    return "ruvo-player " + version + " (plays game data up to editor version " + version + ")\n";
}

int UiLanguageFromLocale() { return kit::LocaleLanguage().starts_with("ja") ? 0 : 1; }

std::string SystemLanguageFromLocale() {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"ja", "Japanese"}, {"en", "English"}, {"de", "German"},   {"fr", "French"},
        {"es", "Spanish"},  {"it", "Italian"}, {"ko", "Korean"},   {"zh", "Chinese"},
        {"ru", "Russian"},  {"pt", "Portuguese"}, {"nl", "Dutch"}, {"pl", "Polish"},
    };
    const std::string language = kit::LocaleLanguage();
    if (language.empty() || language == "C" || language == "POSIX") return std::string();
    for (const auto& [code, name] : kNames) {
        if (language == code) return std::string(name);
    }
    return language;
}

void ApplyLocaleLanguage() {
    if (!SystemLanguageName.empty() && SystemLanguageName != "Japanese") UiLanguage = 1;
}

ScreenSettings ScreenSettingsFromGameInfo() {
    ScreenSettings screen;
    const int tileByte = CurrentGameInfo.SettingByte(GameInfo::kTileSizeByte);
    if (tileByte == 48 || tileByte == 40 || tileByte == 32 || tileByte == 16) screen.tileSize = tileByte;
    int gameWidth = CurrentGameInfo.GameScreenWidth();
    int gameHeight = CurrentGameInfo.GameScreenHeight();
    // A screen the loader did not bound (its size from a tile byte out of range) is replaced.
    if (gameWidth < 1 || gameHeight < 1 || gameWidth > kit::kMaxImageSide || gameHeight > kit::kMaxImageSide) {
        gameWidth = 640;
        gameHeight = 480;
    }
    if (CurrentGameInfo.SettingByte(GameInfo::kCustomScreenSizeByte) == 1 && gameWidth == 320 && gameHeight == 240) {
        screen.scale = 2;
    } else {
        screen.scale = CurrentGameInfo.SettingByte(32);
    }
    if (screen.scale < 1) screen.scale = 1;
    // The drawing screen and the buffers made at its size are surfaces: each side stays within
    // the kit's bounds, and the pixels in all within twice a 3840 x 2160 screen, since about
    // nine buffers are made at this size (one Game.dat byte must not ask for gigabytes).
    constexpr int64_t kMaxScreenPixels = int64_t{3840} * 2160 * 2;
    static_assert(kMaxScreenPixels <= kit::kMaxSurfacePixels);
    const auto fits = [&](int64_t scale) {
        const int64_t width = gameWidth * scale;
        const int64_t height = gameHeight * scale;
        return width <= kit::kMaxImageSide && height <= kit::kMaxImageSide &&
               width * height <= kMaxScreenPixels;
    };
    while (screen.scale > 1 && !fits(screen.scale)) --screen.scale;
    screen.width = gameWidth * screen.scale;
    screen.height = gameHeight * screen.scale;
    int rate = CurrentGameInfo.SettingByte(4);
    if (rate < 1) rate = 1;
    screen.ticksPerFrame = std::max(1, 60 / rate);  // a rate above 60 would give 0
    return screen;
}

double StartWindowExtendRate(int usableWidth, int usableHeight) {
    int thousandths = StartWindowScale;
    if (thousandths <= 0) thousandths = CurrentGameInfo.SettingShort(22);
    if (thousandths == 0) thousandths = 1000;
    float rate = static_cast<float>(thousandths) * 0.001f;
    if (ScreenWidth > 0 && ScreenHeight > 0) {
        const float fit = std::min(static_cast<float>(usableWidth) / static_cast<float>(ScreenWidth),
                                   static_cast<float>(usableHeight) / static_cast<float>(ScreenHeight));
        if (rate > fit) rate = fit;
    }
    return rate;
}

int StartUpGameData(const CommandLineOptions& options) {
    CommandLine = options.commandLine;
    TestPlay = options.testPlay;
    UseDebugWindow = options.useDebugWindow;
    if (options.dataFolder) DataFolderName = *options.dataFolder;
    UiLanguage = UiLanguageFromLocale();

    GameFolder = GetExeFolder();
    ErrorLogRenewed = false;
    if (std::u16string(Utf8ToWide(GameFolder.c_str())).size() >= kMaxGameFolderUnits) {
        kit::ShowMessageBox(
            FormatText(TranslateText(u"起動されたフォルダのパスが長すぎて起動できませんでした。\r\n起動を中断します。\r\n\r\n%s\r\n\r\n上のフォルダにゲームデータファイルを移動させて起動し直してみてください。"),
                       GameFolder),
            TranslateText(u"エラー"));
        EndProcess(1);
        return kStartUpEnded;
    }
    kit::SetWindowIconID(100);
    kit::SetUseHardwareRendering(1);
    DataFolderPath = GameFolder + DataFolderName;
    if (TestPlay == 1) {
        const std::optional<std::string> marker = kit::ResolveDataPath(GameFolder + "Game_PosErrorStop.txt");
        if (marker && kit::FileExists(*marker)) TestOptionBits |= 1;
    }

    GameFolderHoldsNoGame = false;
    SetUseDXArchiveFlag(true);
    DeleteDownloadFolder();
    SetArchiveFormatVersion(0, nullptr);
    if (!SetUpArchiveLayer()) return -1;
    if (StopAsked()) return kStartUpStopped;

    BasicFolderCandidates.clear();
    RemoveGameIniTemporaries();
    ReadGameIni(nullptr, nullptr, nullptr, nullptr, nullptr);
    if (options.basic) BasicFolderCandidates.push_back(Utf8ToWide(options.basic->c_str()));
    if (options.basic2) BasicFolderCandidates.push_back(Utf8ToWide(options.basic2->c_str()));
    if (!NextBoot_BasicFolder.empty()) {
        BasicFolderCandidates.push_back(Utf8ToWide((NextBoot_BasicFolder + "/").c_str()));
    }
    BasicFolderCandidates.push_back(u"BasicData/");
    if (!CandidatesAreSafe()) return -1;

    const ArchiveSetUp& set = StartUpArchives;
    RegisterArchives(-1, 0, set.keyMaterial, "", ArchiveExtension);
    RegisterArchives(0, set.formatNumber, set.keyMaterial, set.keyString, ArchiveExtension);
    ChooseBasicDataFolder();
    IconFolder = BasicDataFolderName;

    if (CurrentGameInfo.Load(DataFolderName + BasicDataFolderName + "Game.dat", true) == 0) {
        // The run start falls back on a Game.dat in the game folder; without one nothing can run.
        const std::optional<std::string> fallback = kit::ResolveDataPath(GameFolder + "Game.dat");
        if (!fallback || !kit::FileExists(*fallback)) return -1;
    }
    RemoveSaveTemporaries();  // the title names the game's "My Games" folder
    if (CurrentGameInfo.SettingStrings.size() >= 14 && !CurrentGameInfo.SettingString(13).empty()) {
        IconFolder = CurrentGameInfo.SettingString(13) + "/";
    }
    kit::SetGraphCreateDefaultB();
    SystemLanguageName = SystemLanguageFromLocale();
    ApplyLocaleLanguage();  // the boxes start-up shows from here on speak the locale's language
    kit::SetAlwaysRunFlag(1);
    MidiEnabled = 1;
    for (int index : {15, 16}) {
        if (CurrentGameInfo.SettingByte(index) < 4) CurrentGameInfo.SettingByte(index) = 4;
    }
    return StopAsked() ? kStartUpStopped : 0;
}

int StartUpWindow() {
    const int desktopDepth = kit::GetDesktopColorBitDepth();
    const int depth = desktopDepth == 16 ? 16 : 32;
    const ScreenSettings screen = ScreenSettingsFromGameInfo();
    ScreenScale = screen.scale;
    TileSize = screen.tileSize;
    ScreenWidth = screen.width;
    ScreenHeight = screen.height;
    CurrentSystemState.ResetDisplayDefaults();
    kit::SetGraphMode(ScreenWidth, ScreenHeight, depth, 60);
    kit::SetWindowSizeChangeEnableFlag(1, 0);
    kit::SetFullScreenScalingMode(CurrentGameInfo.SettingByte(18) == 1 ? kit::kFullScreenScalingBilinear
                                                                       : kit::kFullScreenScalingNearest);
    TicksPerFrame = screen.ticksPerFrame;

    int start = 0;
    ReadGameIni(&start, &SoftModeFlag, &WindowModeFlag, &SeAndBgmMode, &FrameSkip);
    // The kit reports a 24-bit X11 visual as 32 bits, so this rule does not force full screen.
    if (desktopDepth == 24 && WindowModeFlag == 1) {
        WindowModeFlag = 0;
        kit::ShowMessageBox(TranslateText(u"24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。"),
                            TranslateText(u"画面モード調整"));
    }
    NextBoot_BasicFolder.clear();

    kit::GetDisplayNum();
    kit::SetUseDisplayIndex(Display_Number > 0 ? Display_Number - 1 : -1);
    if (WindowModeFlag == -1) kit::SetFullScreenResolutionMode2();
    if (WindowModeFlag == 0) kit::SetWindowStyleMode(2);
    kit::ChangeWindowMode(WindowModeFlag == 1 ? 1 : 0);
    if (Old_DirectX_Use == 1) kit::SelectDirect3D9();
    if (start == 1) {
        WindowModeFlag = 1;
        kit::ChangeWindowMode(1);
        kit::ShowMessageBox(
            TranslateText(u"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試しください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。"),
            TranslateText(u"起動中です、初期化処理を行っています"));
    }
    if (StopAsked()) return kStartUpStopped;  // before the kit starts, and before Start=1
    if (SoftModeFlag == 1) {
        kit::SetUseHardwareRendering(0);
        kit::SetUseDirectDrawFlag(0);
        kit::SetGraphCreateDefaultA();
    }
    WriteGameIni(1, 0);
    kit::SetWindowStyleMode(7);
    UpdateWindowTitle(-1);
    kit::SetWindowSizeExtendRate(1.0, -1.0);
    const kit::ScreenSize usable = kit::GetUsableDesktopSize();
    kit::SetWindowSizeExtendRate(StartWindowExtendRate(usable.width, usable.height), -1.0);

    if (kit::DxLib_Init() == -1) {
        kit::ShowMessageBox(
            TranslateText(u"起動に失敗しました。\r\nすでにGame.exeが実行されている可能性があります。\r\n\r\n※タスクバー上にもGameを確認できない場合は、\r\n　Ctrl+Alt+Delの「タスクマネージャ」からGameプロセスを切ってください。"),
            TranslateText(u"エラー"));
        WriteGameIni(0, 0);
        return -1;
    }
    WriteGameIni(0, 0);
    kit::OpenSoundDevice();
    // The game runs on silently; a user at the terminal learns why there is no sound.
    if (!kit::SoundDeviceOpened()) std::fputs("no audio device: sound is off\n", stderr);
    UpdateWindowTitle(0);

    ShowLoadingScreen(-1000);
    for (int step = -100; step <= 0; step += 10) {
        if (StopAsked()) return kStartUpStopped;
        ShowLoadingScreen(step);
        kit::WaitTimer(16);
    }
    if (StopAsked()) return kStartUpStopped;
    RegisterPrivateFonts();
    RegisterArchives(1, StartUpArchives.formatNumber, StartUpArchives.keyMaterial, StartUpArchives.keyString,
                     ArchiveExtension);
    ArchivesReady = 1;

    ShowLoadingScreen(7);
    MainWindowHandle = kit::GetMainWindowHandle();
    kit::SetHookWinProc(&MainWindowHook);
    DeleteErrorLog();
    ErrorLogRenewed = true;
    kit::SetUseHookWinProcReturnValue(0);
    UpdateWindowTitle(1);
    if (UseDebugWindow == 1 && WindowModeFlag != 0) CreateDebugWindow();  // in the language settled above
    StartMidi();
    if (StopAsked()) return kStartUpStopped;
    // Data of version 210 and lower was made for the old volume curve.
    kit::SetUseOldVolumeCalcFlag(CurrentGameInfo.GameDataVersion() <= 210 ? 1 : 0);

    StartClipboardText = WideToUtf8(GetClipboardText().c_str());
    ShowLoadingScreen(12);
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    ShowLoadingScreen(17);
    return StopAsked() ? kStartUpStopped : 0;
}
