// The restart of the player that the file commands ask for (declared in
// interpreter/script_files.h): it ends the kit, the debug window and the shell's state, so the
// shell defines it.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/process_exit.h"
#include "interpreter/script_files.h"
#include "platform/audio/sound.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/font/font.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/system/restart.h"
#include "platform/text/unicode.h"
#include "shell/installed_services.h"
#include "shell/debug_window.h"
#include "shell/game_ini.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"
#include "state/save_game.h"
#include "state/system_state.h"

void RestartThePlayer(RestartKind kind, const std::string& commandLine) {
    // Slot writes would be lost with the process; the internal restart flushes them too.
    FlushSaveSlotWrites();
    DestroyDebugWindow();
    kit::InitGraph();
    kit::InitSoundMem();
    kit::CloseSoundDevice();
    kit::InitFontToHandle();
    const auto writeIniAndFonts = [] {
        WriteGameIni(0, CurrentSystemState.FrameSkipLevel);
        for (const std::u16string& file : FontFiles) kit::RemoveFontResourceEx(kit::Utf16ToUtf8(file));
    };
    if (kind == RestartKind::kCommand) writeIniAndFonts();
    ShuttingDown = 1;
    kit::DxLib_End();
    if (kind == RestartKind::kInternal) writeIniAndFonts();

    std::string line = commandLine;
    if (kind == RestartKind::kCommand) {
        if (TestPlay != 0 && line.find("Test_Of_Main") == std::string::npos) line += " Test_Of_Main";
        if (UseDebugWindow != 0 && line.find("Use_Debug_Window") == std::string::npos) line += " Use_Debug_Window";
    }
    // The game folder comes first, so nothing a script writes can change it.
    std::string folder = kit::GameFolder();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<std::string> arguments{folder};
    for (std::string& argument : kit::SplitCommandLine(line)) arguments.push_back(std::move(argument));

    const std::optional<std::string> executable = kit::ExecutablePath();
    if (executable && kit::ReplaceProcess(*executable, arguments)) {
        EndProcess(0);
        return;
    }
    std::fprintf(stderr, "ruvo-player: the player could not be started again (%s)\n",
                 executable ? executable->c_str() : "its own executable is unknown");
    EndProcess(1);
}
