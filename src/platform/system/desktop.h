#pragma once
// Services of the user's desktop: the documents folder and the default program for a
// URL, file or folder. Programs are started directly with their arguments, never through a
// shell, so no text the game supplies is ever read as a command.
#include <string>
#include <string_view>

namespace kit {

// The user's documents folder, absolute and without a trailing "/": $XDG_DOCUMENTS_DIR when
// it holds an absolute path; else what `xdg-user-dir DOCUMENTS` prints, unless that is just
// the home folder (its answer when no documents folder is configured); else $HOME/Documents.
// "" when not even the home folder is known. xdg-user-dir runs at most once per process.
std::string DocumentsFolder();

// Opens a URL, file or folder in its default program: starts `xdg-open` (found through PATH)
// with `target` as its one argument and does not wait for it; the finished process is reaped
// in the background. False when the program cannot be started or the target is empty or
// holds a NUL byte.
bool OpenWithDefaultProgram(std::string_view target);

}  // namespace kit
