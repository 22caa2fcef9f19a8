#pragma once
// Paths of game files that event commands name: below the game folder, or below the game's
// "My Games" folder when they begin with "<<MYGAMES>>". The text is confined by the path
// resolver (no parent steps, no absolute paths, no way out through a symbolic link), so a
// script can never reach a file outside those two folders. Main thread only.
#include <optional>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "gamedata/game_info.h"
#include "platform/files/fs.h"
#include "platform/files/path_resolver.h"

struct ScriptFilePath {
    std::string base;      // the folder the path is below, absolute, ending in "/"
    std::string relative;  // the path below it, "/" separated
    std::string resolved;  // the absolute host path
    bool myGames = false;  // the path began with "<<MYGAMES>>"
};

// The path split into its base folder and the part below it, and resolved; nullopt when the
// resolver refuses it.
inline std::optional<ScriptFilePath> ResolveScriptFilePath(const std::string& path) {
    ScriptFilePath out;
    const std::string title = CurrentGameInfo.GameTitle();
    out.base = ExpandMyGamesPath(path, title, 1);
    out.relative = ReplaceAll(ExpandMyGamesPath(path, title, 2), "\\", "/");
    out.myGames = out.base != GetExeFolder();
    // The "My Games" folder already ends in "/": a separator right behind the marker adds none.
    if (out.myGames) {
        while (!out.relative.empty() && out.relative.front() == '/') out.relative.erase(0, 1);
    }
    std::optional<std::string> resolved = kit::ResolveScriptPath(out.relative, out.base);
    if (!resolved) return std::nullopt;
    out.resolved = std::move(*resolved);
    return out;
}

// Makes the folders of a resolved path that is about to be written (the "My Games" folder
// itself too) and resolves it again, since a folder made on the way could be a link's target;
// nullopt when the path no longer stays inside its base folder.
inline std::optional<std::string> MakeScriptFileFolders(const ScriptFilePath& path) {
    if (path.myGames) {
        for (size_t slash = path.base.find('/', 1); slash != std::string::npos; slash = path.base.find('/', slash + 1)) {
            kit::CreateFolder(path.base.substr(0, slash));
        }
    }
    CreateFolderPath(path.relative, path.base);
    return kit::ResolveScriptPath(path.relative, path.base);
}
