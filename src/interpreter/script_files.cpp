#include "interpreter/script_files.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/paths.h"
#include "common/process_exit.h"
#include "common/text.h"
#include "display/text_expand.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "platform/audio/sound.h"
#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/files/path_resolver.h"
#include "platform/font/font.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/system/restart.h"
#include "platform/text/unicode.h"
#include "shell/debug_window.h"
#include "shell/game_ini.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"
#include "state/save_game.h"
#include "state/system_state.h"

namespace {

constexpr std::string_view kMyGamesMarker = "<<MYGAMES>>";

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

// The game's "My Games" folder may not exist yet: its folders are made one by one.
void MakeBaseFolder(const std::string& base) {
    for (size_t slash = base.find('/', 1); slash != std::string::npos; slash = base.find('/', slash + 1)) {
        kit::CreateFolder(base.substr(0, slash));
    }
}

}  // namespace

std::string ExpandFileText(const EventInterpreter& interpreter, const std::string& text) {
    return ExpandValueCodes(text, interpreter.eventId, interpreter.commonId, interpreter.mapId);
}

std::optional<ScriptPath> ResolveScriptFile(const std::string& path, bool makeFolders) {
    if (!IsSafePath(path, 1)) return std::nullopt;
    ScriptPath result;
    result.base = WithTrailingSlash(kit::GameFolder());
    result.below = path;
    if (path.starts_with(kMyGamesMarker)) {
        const std::string title = CurrentGameInfo.GameTitle();
        result.base = WithTrailingSlash(ExpandMyGamesPath(path, title, 1));
        result.below = ExpandMyGamesPath(path, title, 2);
    }
    if (result.below.empty() || !kit::ResolveScriptPath(result.below, result.base)) return std::nullopt;
    if (makeFolders) {
        if (result.base != WithTrailingSlash(kit::GameFolder())) MakeBaseFolder(result.base);
        CreateFolderPath(result.below, result.base);
    }
    // Again after the folders were made: an existing folder of another letter case is used.
    std::optional<std::string> host = kit::ResolveScriptPath(result.below, result.base);
    if (!host) return std::nullopt;
    result.host = std::move(*host);
    return result;
}

bool SaveDrawnScreen(const std::string& hostPath, int quality) {
    if (quality > 0) {
        return kit::SaveDrawScreenToJPEG(0, 0, ScreenWidth, ScreenHeight, hostPath, quality) == 0;
    }
    const int screen = kit::MakeScreen(ScreenWidth, ScreenHeight);
    kit::GetDrawScreenGraph(0, 0, ScreenWidth, ScreenHeight, screen);
    const bool saved = kit::SaveDrawScreenToPNG(0, 0, ScreenWidth, ScreenHeight, hostPath) == 0;
    kit::DeleteDxHandle(screen);
    return saved;
}

void RestartPlayer(RestartKind kind, const std::string& commandLine) {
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
