#pragma once
// The kit's string-input box: one open box per handle, in which the player types a text. The
// box itself is drawn and fed by the string-input module; until it lands these calls answer
// from `KeyInputScript`, which tests fill, and a box never finishes on its own.
//
// Main thread only.
#include <string>
#include <vector>

namespace kit {

// 0 while typing goes on, 1 when the box was confirmed, 2 when it was cancelled.
int CheckKeyInput(int handle);
// The text typed into the box.
std::string GetKeyInputString(int handle);
// Closes the box and forgets the handle.
void DeleteKeyInput(int handle);

// What the stand-in box answers, and the handles deleted so far.
struct KeyInputScriptState {
    int status = 0;
    std::string text;
    std::vector<int> deleted;
};
inline KeyInputScriptState KeyInputScript;

}  // namespace kit
