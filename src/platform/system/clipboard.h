#pragma once
// The desktop clipboard as UTF-8 text, behind a service that tests replace. The real one is
// SDL's clipboard, which needs the video subsystem: before the kit's video has started it
// refuses to write (false) and reads as "".
//
// Main thread only.
#include <string>
#include <string_view>

#include "platform/system/service_slot.h"

namespace kit {

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    virtual bool SetText(std::string_view utf8) = 0;  // false: the clipboard was not changed
    virtual std::string GetText() = 0;                // "" when it holds no text
};

// The real service (SDL).
ClipboardService& DesktopClipboard();

// Installs a service and returns the one installed before (nullptr when that was the real one).
// nullptr puts the real service back.
ClipboardService* InstallClipboardService(ClipboardService* service);
using ScopedClipboardService = ScopedService<ClipboardService, &InstallClipboardService>;

// Through the installed service. The text is stored as given (an empty text empties the
// clipboard); text up to an embedded NUL is what reaches the desktop.
bool SetClipboardText(std::string_view utf8);
std::string GetClipboardText();

}  // namespace kit
