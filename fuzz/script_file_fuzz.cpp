// Feeds bytes to the script's text-file reader and to the script path check. The input is a
// path, a line feed, then the content of a text file. The content is read by the string
// operation's file read (122), as UTF-8 data and as legacy data, converted by its own choice
// or by the command's; the path goes through every check that script paths pass (the path
// resolver's, the file commands' and the string commands'), and whatever a check lets through
// must lie inside the game folder or the game's "My Games" folder, also where a symbolic link
// in the game folder points outside it.
#include "fuzz_support.h"
#include "script_world.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "common/globals.h"
#include "common/paths.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_files.h"
#include "interpreter/script_paths.h"
#include "platform/files/path_resolver.h"
#include "state/variable_access.h"

namespace {

constexpr int32_t kStringVariable = 3000001;
constexpr int32_t kReadFile = 0x500;

struct Folders {
    std::string game;      // real path, ending in "/"
    std::string myGames;   // real path of the documents folder, ending in "/"
};

const Folders& MadeFolders() {
    static const Folders folders = [] {
        const std::filesystem::path game = ruvo_fuzz::ScratchGameFolder();
        const std::filesystem::path root = game.parent_path().parent_path();
        std::error_code ignored;
        std::filesystem::create_directories(root / "outside", ignored);
        std::filesystem::create_directories(game / "Sub", ignored);
        std::ofstream(root / "outside/secret.txt") << "outside";
        // Links out of the game folder, which no script path may follow.
        std::filesystem::create_directory_symlink(root / "outside", game / "out", ignored);
        std::filesystem::create_symlink(root / "outside/secret.txt", game / "Sub/secret.txt", ignored);
        Folders f;
        f.game = std::filesystem::canonical(game).string() + "/";
        f.myGames = std::filesystem::canonical(root / "documents").string() + "/";
        return f;
    }();
    return folders;
}

// The real path of `path`, or of its deepest part that exists, with the rest appended.
std::string RealPrefix(std::filesystem::path path) {
    std::filesystem::path rest;
    std::error_code error;
    while (!path.empty() && path != path.root_path()) {
        const std::filesystem::path real = std::filesystem::canonical(path, error);
        if (!error) return (real / rest).lexically_normal().string();
        rest = rest.empty() ? path.filename() : path.filename() / rest;
        path = path.parent_path();
    }
    return "/" + rest.string();
}

// A path let through must stay inside the game folder or the "My Games" folder.
void CheckInside(const std::optional<std::string>& resolved) {
    if (!resolved) return;
    const Folders& f = MadeFolders();
    const std::string real = RealPrefix(*resolved) + "/";
    if (real.rfind(f.game, 0) != 0 && real.rfind(f.myGames, 0) != 0) __builtin_trap();
}

void ReadWithCommand(const std::string& name, int32_t conversion) {
    EventCommand command;
    command.intArgs = {kCmdStringOperation, kStringVariable, kReadFile, 0, conversion};
    command.stringArgs = {name};
    EventCommand end;
    end.intArgs = {kEndMarker};
    EventInterpreter interpreter;
    interpreter.Reset(true);
    interpreter.Start(CommandListRef::Copy({command, end}), 1, -1);
    ruvo_fuzz::RunCappedFrames(interpreter, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    const Folders& folders = MadeFolders();
    ruvo_fuzz::SetUpScriptWorld();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string path(input.substr(0, lineEnd));
    const std::string_view content = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    // The path checks.
    CheckInside(kit::ResolveScriptPath(path));
    CheckInside(kit::ResolveScriptPath(path, folders.myGames));
    if (const std::optional<ScriptPath> file = ResolveScriptFile(path, false)) CheckInside(file->host);
    if (const std::optional<ScriptFilePath> file = ResolveScriptFilePath(path)) CheckInside(file->resolved);
    if (IsSafePath(path, 1) && path.find('\0') == std::string::npos) {
        // What the check lets through has no parent step and is not absolute.
        if (path.starts_with('/') || path.starts_with('\\') || path == "..") __builtin_trap();
    }

    // The text-file reader, on the content and on the path.
    {
        std::ofstream out(folders.game + "f.txt", std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    for (const int32_t utf8 : {1, 0}) {
        CurrentGameInfo.Utf8Data = utf8;
        CodePageIndex = 1;
        for (const int32_t conversion : {0, 1, 2}) ReadWithCommand("f.txt", conversion);
    }
    CurrentGameInfo.Utf8Data = 1;
    SetStringVariable(kStringVariable, "");
    ReadWithCommand(path, 0);
    // The reader never hands over what lies outside.
    if (GetStringVariable(kStringVariable) == "outside") __builtin_trap();
    return 0;
}
