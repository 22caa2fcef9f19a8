/*
 * Sends clipboard reads and writes to the installed test service, or to the desktop one while none
 * is installed. Installing swaps the pointer and returns the previous one, so a scoped guard can
 * put it back.
 */
#include "platform/system/clipboard.h"

namespace kit {
namespace {

ClipboardService* installedService = nullptr;

ClipboardService& CurrentService() {
    // A null slot stands for the real service, which is why installing nullptr restores it.
    return installedService != nullptr ? *installedService : DesktopClipboard();
}

}  // namespace

ClipboardService* InstallClipboardService(ClipboardService* service) {
    ClipboardService* previous = installedService;
    installedService = service;
    return previous;
}

bool SetClipboardText(std::string_view utf8) { return CurrentService().SetText(utf8); }

std::string GetClipboardText() { return CurrentService().GetText(); }

}  // namespace kit
