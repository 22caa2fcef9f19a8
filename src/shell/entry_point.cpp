#include "shell/entry_point.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_detection.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "common/report_error.h"
#include "display/picture_reload.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/system/large_stack.h"
#include "platform/system/message_box.h"
#include "platform/system/stop_signal.h"
#include "shell/error_reporter.h"
#include "shell/loading_screen.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"

namespace {

// Start-up, the game's runs and shutdown; the exit status.
int StartAndRun(const CommandLineOptions& options) {
    const int gameData = StartUpGameData(options);
    if (gameData == kStartUpEnded) return kRefusedExitStatus;
    const int started = gameData == 0 ? StartUpWindow() : gameData;
    if (started == kStartUpStopped) {  // a stop signal ends start-up as closing the window would
        ShutDown();
        return 0;
    }
    if (started != 0) {
        ShutDown(kRefusedExitStatus);
        return kRefusedExitStatus;
    }
    bool ran = false;
    {
        MapScene scene;
        kit::SetRestoreGraphCallback(&ReloadGraphicsInPlace);
        ran = RunGame(scene);
    }
    // A run that could not start has shut down already, with a failure status.
    if (!ran) return kRefusedExitStatus;
    ShutDown();
    return 0;
}

}  // namespace

int RunPlayer(const std::vector<std::string>& arguments) {
    const CommandLineOptions options = ParseCommandLine(arguments);
    // These two answer on the terminal before anything starts.
    if (options.help || options.version) {
        const std::string text = options.help ? UsageText() : VersionText();
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    // Without a display SDL would draw off screen: the game would run unseen and the terminal
    // seem to hang. Nothing is written before this refusal.
    if (!kit::DisplayFound()) {
        std::fputs(NoDisplayText().c_str(), stderr);
        return kRefusedExitStatus;
    }
    const std::string current = kit::CurrentFolder();
    const std::optional<std::string> executable = kit::ExecutablePath();
    std::optional<std::string_view> folderArgument;
    if (options.gameFolder) folderArgument = *options.gameFolder;
    kit::SetGameFolder(kit::FindGameFolder(executable.value_or(current + "/"), folderArgument, current));

    // Whether the game ships archives is decided before the command line's data folder counts.
    const std::string folder = kit::GameFolder();
    ArchiveMode = FolderHasArchives(folder) || FolderHasArchives(folder + "Data/") ? 1 : -1;

    // SIGINT and SIGTERM end the player in order from here on, during start-up and message
    // boxes too.
    const kit::ScopedStopSignalHandlers stopSignals;

    // From here every report reaches the user: one made before the game runs is held, and shown
    // should the start be refused.
    const ErrorReporter previousReporter = SetErrorReporter(&ShowErrorReport);
    const FailureNotice previousNotice = SetFailureNotice(&ReportRefusedStart);
    // Until the first run has started, every box is also told on the terminal, and a refused
    // start leaves it in the error log.
    kit::EchoMessageBoxes(true);
    const int status = StartAndRun(options);
    DropHeldErrorReports();
    SetErrorReporter(previousReporter);
    SetFailureNotice(previousNotice);
    return status;
}

int PlayerMain(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    // The game's scripts may call 1,000 levels deep, whatever the user's stack limit.
    return kit::RunWithLargeStack([&arguments] { return RunPlayer(arguments); });
}
