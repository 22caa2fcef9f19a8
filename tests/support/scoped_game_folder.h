#pragma once
// Puts the game folder back as it was when the scope began: the kit's and the copies that
// start-up keeps (GameFolder, DataFolderPath). Tests that point the player at a scratch folder
// hold one, declared before anything that uses the folder.
#include <string>

#include "common/globals.h"
#include "platform/files/game_folder.h"

namespace ruvo_test {

class ScopedGameFolder {
public:
    ScopedGameFolder() : kitFolder_(kit::GameFolder()), gameFolder_(GameFolder), dataFolderPath_(DataFolderPath) {}
    ~ScopedGameFolder() {
        kit::SetGameFolder(kitFolder_);
        GameFolder = gameFolder_;
        DataFolderPath = dataFolderPath_;
    }
    ScopedGameFolder(const ScopedGameFolder&) = delete;
    ScopedGameFolder& operator=(const ScopedGameFolder&) = delete;

private:
    std::string kitFolder_;
    std::string gameFolder_;
    std::string dataFolderPath_;
};

}  // namespace ruvo_test
