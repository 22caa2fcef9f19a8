#pragma once
// The game folder: where the game's data, Game.ini, the logs, Save/ and screenshots lie.
// It is fixed once at start-up and every relative path of the player is resolved against it;
// the player never changes the current folder.
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Sets the game folder. A relative folder is taken against the current folder; the stored
// form is absolute and lexically normalised (see NormaliseDataPath) and ends in "/".
void SetGameFolder(std::string_view folder);

// The game folder, absolute, ending in "/". Until SetGameFolder is called, the current folder.
// Thread-safe.
std::string GameFolder();

// Whether a folder holds game data: a data folder "Data" holding "BasicData/Game.dat" (each
// name in any letter case), or a data archive ("*.ruvo", any case) beside it.
bool HoldsGameData(std::string_view folder);

// Chooses the game folder at start-up: `commandLineFolder` when given and not empty; else the
// folder of `executablePath` when it holds game data; else `currentFolder`. Relative folders
// are taken against currentFolder (absolute). The result is absolute and ends in "/".
std::string FindGameFolder(std::string_view executablePath,
                           std::optional<std::string_view> commandLineFolder,
                           std::string_view currentFolder);

}  // namespace kit
