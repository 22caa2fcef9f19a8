// Feeds bytes to the save reader as a whole save file: the envelope (header, scrambling, sizes,
// LZ4), the body's title and version, every section into a snapshot, and the end checks. The
// variable database's section reads the game's CDataBase.project: the sample game is written to
// a temporary folder once.
#include "fuzz_support.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "platform/files/game_folder.h"
#include "shell/save_file.h"
#include "shell/save_snapshot.h"
#include "state/save_game.h"
#include "support/sample_game_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    static const bool gameReady = [] {
        char pattern[] = "/tmp/ruvo-save-fuzz-XXXXXX";
        const char* folder = ::mkdtemp(pattern);
        if (folder == nullptr || !ruvo_test::WriteSampleGame(folder)) return false;
        kit::SetGameFolder(folder);
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + DataFolderName;
        CurrentGameInfo.GameTitle() = "Save Test";
        return true;
    }();
    if (!gameReady) return 0;

    // The reader unscrambles the image in place: it gets a copy of the input.
    std::vector<uint8_t> image(data, data + size);
    const SaveOpen open = OpenSaveImage(image, "fuzz.sav");
    if (open.result == SaveOpenResult::kOk) {
        SaveSnapshot snapshot;
        RestoreSaveBody(snapshot, false);
        CheckSaveBodyEnd(open);
    }
    SaveBuffer::Release();
    return 0;
}
