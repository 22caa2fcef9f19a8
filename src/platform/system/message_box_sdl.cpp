// SDL glue of the message-box service.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/message_box_sdl.h"
#include "platform/system/stop_signal.h"

namespace kit {
namespace {

bool IsHeadlessDriver(const char* name) {
    return SDL_strcasecmp(name, "dummy") == 0 || SDL_strcasecmp(name, "offscreen") == 0;
}

bool HasEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Whether a box can be put on a screen. Once video runs, its driver decides; before that the
// driver asked for (SDL_VIDEODRIVER, first of a list) and the display variables do.
bool DisplayAvailable() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver != nullptr && !IsHeadlessDriver(driver);
    }
    if (const char* wanted = SDL_GetHint(SDL_HINT_VIDEODRIVER); wanted != nullptr) {
        const std::string first(wanted, std::strcspn(wanted, ","));
        if (IsHeadlessDriver(first.c_str())) return false;
    }
    return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY");
}

}  // namespace

std::optional<MessageBoxAnswer> ShowNativeMessageBox(const std::string& text,
                                                     const std::string& caption,
                                                     MessageBoxButtons buttons,
                                                     MessageBoxAnswer defaultAnswer) {
    if (!DisplayAvailable()) return std::nullopt;

    MessageBoxAnswer answers[2] = {MessageBoxAnswer::kOk, MessageBoxAnswer::kCancel};
    int count = 2;
    const char* labels[2] = {"OK", "Cancel"};
    MessageBoxAnswer onClose = MessageBoxAnswer::kCancel;
    switch (buttons) {
        case MessageBoxButtons::kOk:
            count = 1;
            onClose = MessageBoxAnswer::kOk;
            break;
        case MessageBoxButtons::kOkCancel: break;
        case MessageBoxButtons::kYesNo:
            answers[0] = MessageBoxAnswer::kYes;
            answers[1] = MessageBoxAnswer::kNo;
            labels[0] = "Yes";
            labels[1] = "No";
            onClose = MessageBoxAnswer::kNo;
            break;
    }

    SDL_MessageBoxButtonData data[2] = {};
    for (int i = 0; i < count; ++i) {
        data[i].buttonid = static_cast<int>(answers[i]);
        data[i].text = labels[i];
        if (answers[i] == defaultAnswer) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (answers[i] == onClose) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT, nullptr, caption.c_str(),
                                    text.c_str(), count, data, nullptr};
    int hit = -1;
    int shown = -1;
    {
        // On X11 SDL shows the box from a process of its own and waits for it: a stop signal
        // ends that process, so the wait ends and the caller sees the stop.
        const StopSignalChildGuard guard;
        shown = SDL_ShowMessageBox(&box, &hit);
    }
    if (StopRequested()) return onClose;
    if (shown != 0) return std::nullopt;
    if (hit < 0) return onClose;
    return static_cast<MessageBoxAnswer>(hit);
}

}  // namespace kit
