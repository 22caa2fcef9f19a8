// SDL glue of the clipboard service.
#include <SDL.h>

#include <string>

#include "platform/system/clipboard.h"

namespace kit {
namespace {

// Both methods check the video subsystem first, so before video starts a write fails and a read
// gives an empty string.
class SdlClipboard final : public ClipboardService {
public:
    bool SetText(std::string_view utf8) override {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
        // The copy gives SDL a NUL-terminated buffer, so an embedded NUL ends the text there.
        const std::string text(utf8);
        return SDL_SetClipboardText(text.c_str()) == 0;
    }

    std::string GetText() override {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_HasClipboardText() != SDL_TRUE) return {};
        char* text = SDL_GetClipboardText();
        if (text == nullptr) return {};
        std::string result(text);
        // SDL allocates the returned text, so it is copied out before being freed.
        SDL_free(text);
        return result;
    }
};

}  // namespace

ClipboardService& DesktopClipboard() {
    // Never deleted, so the returned reference stays valid for the whole process.
    static SdlClipboard* const service = new SdlClipboard;
    return *service;
}

}  // namespace kit
