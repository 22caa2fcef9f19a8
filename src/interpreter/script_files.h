#pragma once
// What the file commands (1000, 1001 and the internal sub-commands of 10001) share: the text
// expansion of their paths, the confinement of a script's path to the game folder or to the
// game's "My Games" folder, the screenshots and the restart of the player.
//
// Main thread only.
#include <optional>
#include <string>

class EventInterpreter;

// A command's text with its value codes expanded for this interpreter's event, common event
// and map (the value-only expansion that file names get).
std::string ExpandFileText(const EventInterpreter& interpreter, const std::string& text);

// A path that a script names, taken below the game folder, or below the game's "My Games"
// folder when it begins with "<<MYGAMES>>".
struct ScriptPath {
    std::string base;   // absolute, ending in "/"
    std::string below;  // the path as the script gave it below `base` (the marker removed)
    std::string host;   // the resolved host path
};
// nullopt when the text is refused (IsSafePath) or the path leads out of its base folder,
// also through a symbolic link. With makeFolders the folders of the path are made first (after
// the check, so that no folder is ever made outside the base).
std::optional<ScriptPath> ResolveScriptFile(const std::string& path, bool makeFolders);

// Saves the drawn screen (ScreenWidth x ScreenHeight) to a host path: JPEG of `quality`, or
// PNG when quality is 0 (through a screen-sized copy of the drawn screen). True on success.
bool SaveDrawnScreen(const std::string& hostPath, int quality);

// Which restart: the restart command (1001, and file operation 6) or internal sub-code 14.
enum class RestartKind { kCommand, kInternal };

// Ends the player and starts it again in place of this process with the game folder first,
// then `commandLine` split as a Windows command line. The command's restart writes pending
// save-slot changes and Game.ini before it ends the kit and adds "Test_Of_Main" and
// "Use_Debug_Window" when they are missing and were in force; the internal restart ends the
// kit before it writes Game.ini and adds nothing. Pending save-slot writes are flushed by
// both. Returns only when a test has installed a process-exit hook; a start that fails ends
// the player with status 1 after a line on standard error. The shell, which owns what it ends,
// installs the restart at start-up (shell/restart_player.cpp); until then nothing happens.
void RestartPlayer(RestartKind kind, const std::string& commandLine);

using PlayerRestart = void (*)(RestartKind kind, const std::string& commandLine);

// Installs the restart, returning the one installed before.
PlayerRestart InstallPlayerRestart(PlayerRestart restart);
