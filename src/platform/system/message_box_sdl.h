#pragma once
// Kit-internal: the SDL side of the message-box service. Engine code uses message_box.h.
#include <optional>
#include <string>

#include "platform/system/message_box.h"

namespace kit {

// Shows an SDL message box and returns the answer, or nothing when there is no display or the
// box could not be shown. text uses "\n" line breaks only. Closing the box without a button
// answers Cancel, No or OK (whichever the buttons offer, in that order); so does a stop signal
// (stop_signal.h) that closes the box.
std::optional<MessageBoxAnswer> ShowNativeMessageBox(const std::string& text,
                                                     const std::string& caption,
                                                     MessageBoxButtons buttons,
                                                     MessageBoxAnswer defaultAnswer);

}  // namespace kit
