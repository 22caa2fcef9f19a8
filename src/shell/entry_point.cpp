#include "shell/entry_point.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "platform/fs.h"
#include "platform/game_folder.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"

namespace {

// Japanese when the user's locale is Japanese, else English.
int InterfaceLanguageFromLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return std::strncmp(value, "ja", 2) == 0 ? 0 : 1;
    }
    return 1;
}

// The options of the Windows player's command line; the first other argument is the game folder.
std::optional<std::string> ReadCommandLine(int argc, char** argv) {
    std::optional<std::string> gameFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string_view token = argv[i];
        if (token == "Test_Of_Main" || token == "Use_Debug_Window") continue;
        if (token == "-f" || token == "-basic" || token == "-basic2") {
            if (i + 1 < argc) {
                if (token == "-f") DataFolderName = std::string(argv[i + 1]) + "/";
                ++i;
            }
            continue;
        }
        if (!gameFolder && !token.empty()) gameFolder = std::string(token);
    }
    return gameFolder;
}

bool Exists(const std::string& path) {
    const std::optional<std::string> host = kit::ResolveDataPath(path);
    return host && kit::PathExists(*host);
}

}  // namespace

int PlayerMain(int argc, char** argv) {
    UiLanguage = InterfaceLanguageFromLocale();
    const std::optional<std::string> folderArgument = ReadCommandLine(argc, argv);
    const std::string current = kit::CurrentFolder();
    const std::optional<std::string> executable = kit::ExecutablePath();
    kit::SetGameFolder(kit::FindGameFolder(executable.value_or(current + "/"), folderArgument, current));
    GameFolder = kit::GameFolder();
    DataFolderPath = GameFolder + DataFolderName;

    const std::string archive = GameFolder + DataFolderName.substr(0, DataFolderName.size() - 1) + ArchiveExtension;
    if (!Exists(archive) && !Exists(DataFolderPath)) {
        kit::ShowMessageBox(
            FormatText(TranslateText(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s"),
                       DataFolderPath),
            "Error!");
        return 1;
    }
    const std::string gameDat = DataFolderName + BasicDataFolderName + "Game.dat";
    if (!Exists(gameDat)) {
        kit::ShowMessageBox(
            FormatText(TranslateText(u"基本情報データ %s の読み込みに失敗しました。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが存在しない。\r\n・実行ファイルのバージョンが古い。"),
                       gameDat),
            TranslateText(u"読み込みエラー"));
        return 1;
    }
    // Loading and running the game come with the next steps of the player.
    std::fprintf(stderr, "ruvo-player: %s holds game data; this build cannot run games yet\n", GameFolder.c_str());
    return 1;
}
