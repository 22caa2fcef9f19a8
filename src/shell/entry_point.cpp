#include "shell/entry_point.h"

#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_detection.h"
#include "common/globals.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "shell/error_reporter.h"
#include "shell/loading_screen.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"

int RunPlayer(const std::vector<std::string>& arguments) {
    const CommandLineOptions options = ParseCommandLine(arguments);
    const std::string current = kit::CurrentFolder();
    const std::optional<std::string> executable = kit::ExecutablePath();
    std::optional<std::string_view> folderArgument;
    if (options.gameFolder) folderArgument = *options.gameFolder;
    kit::SetGameFolder(kit::FindGameFolder(executable.value_or(current + "/"), folderArgument, current));

    // Whether the game ships archives is decided before the command line's data folder counts.
    const std::string folder = kit::GameFolder();
    ArchiveMode = FolderHasArchives(folder) || FolderHasArchives(folder + "Data/") ? 1 : -1;

    const int gameData = StartUpGameData(options);
    if (gameData == kStartUpEnded) return kRefusedExitStatus;
    if (gameData != 0 || StartUpWindow() != 0) {
        ShutDown(kRefusedExitStatus);
        return kRefusedExitStatus;
    }
    bool ran = false;
    {
        InstallErrorReporter();
        MapScene scene;
        ran = RunGame(scene);
    }
    // A run that could not start has shut down already, with a failure status.
    if (!ran) return kRefusedExitStatus;
    ShutDown();
    return 0;
}

int PlayerMain(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return RunPlayer(arguments);
}
