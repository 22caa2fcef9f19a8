/*
 * Deletes the temporary files that interrupted save writes leave behind, in the game folder's Save
 * folder and in the game's My Games folder. IsWriterTemporary decides by the name alone.
 * RemoveTemporariesIn deletes only plain files that match and skips folders and links.
 */
#include "shell/save_leftovers.h"

#include <string>
#include <string_view>

#include "common/paths.h"
#include "gamedata/game_info.h"
#include "platform/files/fs.h"

namespace {

constexpr std::string_view kSaveFolder = "Save/";

bool AllDigits(std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<name>.tmp<process>-<attempt>" with a name of its own.
bool IsWriterTemporary(std::string_view name) {
    // The last ".tmp" counts, and it must not start the name. For example,
    // "SaveData01.sav.tmp4021-3" splits into "4021" and "3" and is removed. "a.tmp12" has no dash
    // and "a.tmp1-" has an empty attempt, so both stay.
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string_view::npos || tmp == 0) return false;
    const std::string_view rest = name.substr(tmp + 4);
    const size_t dash = rest.find('-');
    return dash != std::string_view::npos && AllDigits(rest.substr(0, dash)) && AllDigits(rest.substr(dash + 1));
}

void RemoveTemporariesIn(const std::string& folder) {
    const auto entries = kit::ListFolder(folder);
    // A folder that cannot be listed is skipped without an error.
    if (!entries) return;
    for (const kit::FolderEntry& entry : *entries) {
        if (!entry.isFolder && !entry.isLink && IsWriterTemporary(entry.name)) kit::RemoveFile(folder + entry.name);
    }
}

}  // namespace

void RemoveSaveTemporaries() {
    const std::string gameFolder = GetExeFolder();
    RemoveTemporariesIn(gameFolder + std::string(kSaveFolder));
    // Without a documents folder the marker names the game folder, whose "Save" folder is done.
    std::string myGames = ExpandMyGamesPath("<<MYGAMES>>", CurrentGameInfo.GameTitle(), 1);
    // An empty expansion is skipped too. The slash is added so that folder + name joins.
    if (myGames.empty() || myGames == gameFolder) return;
    if (myGames.back() != '/') myGames += '/';
    RemoveTemporariesIn(myGames);
}
