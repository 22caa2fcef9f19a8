#include "platform/input/key_input.h"

namespace kit {

int CheckKeyInput(int handle) {
    (void)handle;
    return KeyInputScript.status;
}

std::string GetKeyInputString(int handle) {
    (void)handle;
    return KeyInputScript.text;
}

void DeleteKeyInput(int handle) { KeyInputScript.deleted.push_back(handle); }

}  // namespace kit
