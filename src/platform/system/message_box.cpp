#include "platform/system/message_box.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/message_box_sdl.h"
#include "platform/system/stop_signal.h"

namespace kit {
namespace {

MessageBoxService* installedService = nullptr;
bool echoing = false;
std::vector<EchoedMessageBox> echoed;

bool OffersAnswer(MessageBoxButtons buttons, MessageBoxAnswer answer) {
    switch (buttons) {
        case MessageBoxButtons::kOk: return answer == MessageBoxAnswer::kOk;
        case MessageBoxButtons::kOkCancel:
            return answer == MessageBoxAnswer::kOk || answer == MessageBoxAnswer::kCancel;
        case MessageBoxButtons::kYesNo:
            return answer == MessageBoxAnswer::kYes || answer == MessageBoxAnswer::kNo;
    }
    return false;
}

MessageBoxAnswer FirstAnswer(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::kYesNo ? MessageBoxAnswer::kYes : MessageBoxAnswer::kOk;
}

// The answer of a box closed without a button.
MessageBoxAnswer CloseAnswer(MessageBoxButtons buttons) {
    switch (buttons) {
        case MessageBoxButtons::kOk: return MessageBoxAnswer::kOk;
        case MessageBoxButtons::kOkCancel: return MessageBoxAnswer::kCancel;
        case MessageBoxButtons::kYesNo: return MessageBoxAnswer::kNo;
    }
    return MessageBoxAnswer::kOk;
}

void WriteToStandardError(const std::string& lines, const std::string& title) {
    std::string report = title.empty() ? lines : title + ": " + lines;
    if (report.empty() || report.back() != '\n') report += '\n';
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

// The player's texts were written for Windows boxes: "\r\n" line ends, and in a few texts
// "\n\r". Each such pair, and a lone CR, becomes one "\n" for SDL and for the console.
std::string UnixLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            const char pairWith = c == '\r' ? '\n' : '\r';
            if (i + 1 < text.size() && text[i + 1] == pairWith) ++i;
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

class DesktopMessageBoxService final : public MessageBoxService {
public:
    MessageBoxAnswer Show(std::string_view text, std::string_view caption,
                          MessageBoxButtons buttons, MessageBoxAnswer defaultAnswer) override {
        const std::string lines = UnixLineBreaks(text);
        const std::string title = UnixLineBreaks(caption);
        // The player is stopping: a box now would hold up its shutdown until someone answers.
        // The words go where a box that cannot be shown leaves them, and the box counts as
        // closed.
        if (StopRequested()) {
            if (!echoing) WriteToStandardError(lines, title);
            return CloseAnswer(buttons);
        }
        if (const auto answer = ShowNativeMessageBox(lines, title, buttons, defaultAnswer)) {
            return *answer;
        }
        // Nobody can be asked: leave the words where a user running without a display
        // (a terminal, a service log) will find them, and go on with the default.
        if (!echoing) WriteToStandardError(lines, title);
        return defaultAnswer;
    }
};

}  // namespace

MessageBoxService& DesktopMessageBox() {
    static DesktopMessageBoxService* const service = new DesktopMessageBoxService;
    return *service;
}

MessageBoxService* InstallMessageBoxService(MessageBoxService* service) {
    MessageBoxService* previous = installedService;
    installedService = service;
    return previous;
}

void EchoMessageBoxes(bool on) {
    echoing = on;
    if (!on) echoed.clear();
}

std::vector<EchoedMessageBox> TakeEchoedMessageBoxes() { return std::exchange(echoed, {}); }

MessageBoxAnswer ShowMessageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons, MessageBoxAnswer defaultAnswer) {
    if (!OffersAnswer(buttons, defaultAnswer)) defaultAnswer = FirstAnswer(buttons);
    if (echoing) {
        EchoedMessageBox box{UnixLineBreaks(caption), UnixLineBreaks(text)};
        WriteToStandardError(box.text, box.caption);
        echoed.push_back(std::move(box));
    }
    MessageBoxService& service =
        installedService != nullptr ? *installedService : DesktopMessageBox();
    return service.Show(text, caption, buttons, defaultAnswer);
}

}  // namespace kit
