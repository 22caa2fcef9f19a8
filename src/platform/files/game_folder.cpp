/*
 * Keeps the process-wide game folder behind a mutex and chooses it at start-up. SetGameFolder
 * stores an absolute form that ends in "/"; GameFolder returns that, or the current folder with a
 * trailing "/" while nothing is stored. HoldsGameData first looks for Data/BasicData/Game.dat
 * through the case-insensitive resolver, then for a non-folder entry whose folded name ends in
 * ".ruvo". FindGameFolder prefers the command-line folder, then the executable's folder when it
 * holds game data, then the current folder.
 */
#include "platform/files/game_folder.h"

#include <mutex>

#include "platform/files/fs.h"
#include "platform/files/name_fold.h"
#include "platform/files/path_resolver.h"

namespace kit {
namespace {

struct GameFolderState {
    std::mutex mutex;
    std::string folder;  // empty until set
};

GameFolderState& State() {
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static GameFolderState state;
    return state;
}

std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool IsAbsolute(std::string_view path) {
    return !path.empty() && (path.front() == '/' || path.front() == '\\');
}

}  // namespace

void SetGameFolder(std::string_view folder) {
    std::string absolute = WithTrailingSlash(AbsolutePath(folder, CurrentFolder()));
    GameFolderState& state = State();
    std::lock_guard lock(state.mutex);
    state.folder = std::move(absolute);
}

std::string GameFolder() {
    GameFolderState& state = State();
    {
        std::lock_guard lock(state.mutex);
        // An empty string means "not set". SetGameFolder can never store one, since
        // WithTrailingSlash always leaves at least "/".
        if (!state.folder.empty()) return state.folder;
    }
    return WithTrailingSlash(CurrentFolder());
}

bool HoldsGameData(std::string_view folder) {
    // A relative folder is refused before any disk access.
    if (!IsAbsolute(folder)) return false;
    if (const std::optional<std::string> gameDat =
            ResolvePathUnder(folder, "Data/BasicData/Game.dat")) {
        if (FileExists(*gameDat)) return true;
    }
    const std::optional<std::vector<FolderEntry>> entries = ListFolder(folder);
    if (!entries) return false;
    const std::string base = WithTrailingSlash(std::string(folder));
    for (const FolderEntry& e : *entries) {
        if (!e.isFolder && FoldName(e.name).ends_with(".ruvo") && FileExists(base + e.name)) {
            return true;
        }
    }
    return false;
}

std::string FindGameFolder(std::string_view executablePath,
                           std::optional<std::string_view> commandLineFolder,
                           std::string_view currentFolder) {
    // Taken against the root, a relative "work" becomes "/work".
    const std::string current = AbsolutePath(currentFolder, "/");
    if (commandLineFolder && !commandLineFolder->empty()) {
        return WithTrailingSlash(AbsolutePath(*commandLineFolder, current));
    }
    if (!executablePath.empty()) {
        const std::string exe = AbsolutePath(executablePath, current);
        // Taking ".." against the executable's own path drops its last part: "/opt/game/Game.exe"
        // gives "/opt/game".
        const std::string exeFolder = AbsolutePath("..", exe);
        if (HoldsGameData(exeFolder)) return WithTrailingSlash(exeFolder);
    }
    return WithTrailingSlash(current);
}

}  // namespace kit
