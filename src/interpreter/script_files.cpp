/*
 * Shared helpers for the file commands: value-code expansion of their texts, confinement of a
 * script's path to the game folder or the game's "My Games" folder, saving the drawn screen, and a
 * replaceable restart hook. ResolveScriptFile checks the text, picks the base folder, resolves
 * once before any folder is made, optionally makes the folders, then resolves again for the final
 * host path. The restart is a single function pointer that the shell installs and RestartPlayer
 * calls.
 */
#include "interpreter/script_files.h"

#include <string>

#include "common/globals.h"
#include "common/paths.h"
#include "common/text.h"
#include "display/text_expand.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/files/path_resolver.h"
#include "platform/render/graph.h"

namespace {

constexpr std::string_view kMyGamesMarker = "<<MYGAMES>>";

std::string WithTrailingSlash(std::string folder) {
    // An empty folder becomes "/" too.
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

// The game's "My Games" folder may not exist yet: its folders are made one by one.
void MakeBaseFolder(const std::string& base) {
    // The search starts at 1 so the leading "/" of an absolute path makes no empty folder; each
    // prefix up to a slash is made in turn, which needs the trailing slash for the last folder.
    for (size_t slash = base.find('/', 1); slash != std::string::npos; slash = base.find('/', slash + 1)) {
        kit::CreateFolder(base.substr(0, slash));
    }
}

}  // namespace

std::string ExpandFileText(const EventInterpreter& interpreter, const std::string& text) {
    return ExpandValueCodes(text, interpreter.eventId, interpreter.commonId, interpreter.mapId);
}

std::optional<ScriptPath> ResolveScriptFile(const std::string& path, bool makeFolders) {
    // IsSafePath refuses the text before any base folder is chosen.
    if (!IsSafePath(path, 1)) return std::nullopt;
    ScriptPath result;
    result.base = WithTrailingSlash(kit::GameFolder());
    result.below = path;
    if (path.starts_with(kMyGamesMarker)) {
        const std::string title = CurrentGameInfo.GameTitle();
        result.base = WithTrailingSlash(ExpandMyGamesPath(path, title, 1));
        result.below = ExpandMyGamesPath(path, title, 2);
    }
    // This first resolve checks the path before any folder is made.
    if (result.below.empty() || !kit::ResolveScriptPath(result.below, result.base)) return std::nullopt;
    if (makeFolders) {
        // The game folder itself is never made, only a "My Games" base.
        if (result.base != WithTrailingSlash(kit::GameFolder())) MakeBaseFolder(result.base);
        CreateFolderPath(result.below, result.base);
    }
    // Again after the folders were made: an existing folder of another letter case is used.
    std::optional<std::string> host = kit::ResolveScriptPath(result.below, result.base);
    if (!host) return std::nullopt;
    result.host = std::move(*host);
    return result;
}

bool SaveDrawnScreen(const std::string& hostPath, int quality) {
    // Any positive quality selects JPEG; 0 and negative values take the PNG branch.
    if (quality > 0) {
        return kit::SaveDrawScreenToJPEG(0, 0, ScreenWidth, ScreenHeight, hostPath, quality) == 0;
    }
    const int screen = kit::MakeScreen(ScreenWidth, ScreenHeight);
    kit::GetDrawScreenGraph(0, 0, ScreenWidth, ScreenHeight, screen);
    const bool saved = kit::SaveDrawScreenToPNG(0, 0, ScreenWidth, ScreenHeight, hostPath) == 0;
    kit::DeleteDxHandle(screen);
    return saved;
}

namespace {

// Null until the shell installs a restart.
PlayerRestart gRestart = nullptr;

}  // namespace

PlayerRestart InstallPlayerRestart(PlayerRestart restart) {
    const PlayerRestart previous = gRestart;
    gRestart = restart;
    return previous;
}

void RestartPlayer(RestartKind kind, const std::string& commandLine) {
    // Does nothing while no restart is installed.
    if (gRestart != nullptr) gRestart(kind, commandLine);
}
