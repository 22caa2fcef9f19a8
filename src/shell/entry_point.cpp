#include "shell/entry_point.h"

#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_detection.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "platform/fs.h"
#include "platform/game_folder.h"
#include "shell/error_reporter.h"
#include "shell/loading_screen.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"

namespace {

constexpr int kRefusedExitStatus = 1;

// Shutdown ends the process with status 0; after a refused start the status must say failure.
// The hook before is kept and called, so a test's hook still sees the exit.
ProcessExitHook HookBeforeRefusal = nullptr;
void ExitAsRefused(int) {
    SetProcessExitHook(HookBeforeRefusal);
    EndProcess(kRefusedExitStatus);
}

int ShutDownAfterRefusal() {
    HookBeforeRefusal = SetProcessExitHook(&ExitAsRefused);
    ShutDown();
    SetProcessExitHook(HookBeforeRefusal);  // reached only when a test's hook returned
    return kRefusedExitStatus;
}

}  // namespace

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
    if (gameData != 0 || StartUpWindow() != 0) return ShutDownAfterRefusal();
    {
        InstallErrorReporter();
        MapScene scene;
        RunGame(scene);
    }
    ShutDown();
    return 0;
}

int PlayerMain(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return RunPlayer(arguments);
}
