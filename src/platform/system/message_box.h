#pragma once
// The one service that shows modal message boxes. The real one shows an SDL message box where
// a display exists; with none (no X11 or Wayland display, or the dummy or offscreen video
// driver) it writes the caption and text to standard error and answers the default. Tests
// install a scripted service instead. A stop signal (stop_signal.h) closes a box on the screen,
// and after one no box is shown: the text goes to standard error, and either way the answer is
// that of the box's close button (Cancel, No, or OK when that is the only button).
//
// Main thread only. Texts are UTF-8; the Windows line ends that the player's texts carry
// ("\r\n") are fine, the real service shows them as line breaks.
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/service_slot.h"

namespace kit {

enum class MessageBoxButtons { kOk, kOkCancel, kYesNo };
enum class MessageBoxAnswer { kOk, kCancel, kYes, kNo };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows one box and returns the answer. defaultAnswer is always one of the buttons' answers:
    // the button that Return picks, and the answer when nobody can be asked.
    virtual MessageBoxAnswer Show(std::string_view text, std::string_view caption,
                                  MessageBoxButtons buttons, MessageBoxAnswer defaultAnswer) = 0;
};

// The real service (SDL box, or standard error without a display).
MessageBoxService& DesktopMessageBox();

// Installs a service and returns the one installed before (nullptr when that was the real one).
// nullptr puts the real service back.
MessageBoxService* InstallMessageBoxService(MessageBoxService* service);
using ScopedMessageBoxService = ScopedService<MessageBoxService, &InstallMessageBoxService>;

// Shows a modal box through the installed service. A defaultAnswer that is not one of the
// buttons' answers stands for the first button, as the default button of a Windows box does.
MessageBoxAnswer ShowMessageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons = MessageBoxButtons::kOk,
                                MessageBoxAnswer defaultAnswer = MessageBoxAnswer::kOk);

// While echoing is on, every box shown is also written to standard error as it is shown (a box
// that cannot be put on a screen is written there once, not twice) and kept until taken. The
// entry point keeps it on while the game starts, so that a start that is refused tells its
// reason on the terminal and in the error log as well as in its box.
struct EchoedMessageBox {
    std::string caption;
    std::string text;  // with "\n" line breaks
};
void EchoMessageBoxes(bool on);
// The boxes kept since echoing was switched on or the last take; the list is emptied.
std::vector<EchoedMessageBox> TakeEchoedMessageBoxes();

}  // namespace kit
