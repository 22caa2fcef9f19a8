#pragma once
// A scripted message-box service for tests: records every box shown and answers from a queue
// of answers, or with the box's default once the queue is empty. Install it with
// kit::ScopedMessageBoxService.
#include <deque>
#include <string>
#include <vector>

#include "platform/system/message_box.h"

class FakeMessageBox final : public kit::MessageBoxService {
public:
    struct Shown {
        std::string text;  // as the caller passed it, "\r\n" and all
        std::string caption;
        kit::MessageBoxButtons buttons;
        kit::MessageBoxAnswer defaultAnswer;
    };

    void QueueAnswer(kit::MessageBoxAnswer answer) { answers_.push_back(answer); }
    const std::vector<Shown>& shown() const { return shown_; }

    kit::MessageBoxAnswer Show(std::string_view text, std::string_view caption,
                               kit::MessageBoxButtons buttons,
                               kit::MessageBoxAnswer defaultAnswer) override;

private:
    std::deque<kit::MessageBoxAnswer> answers_;
    std::vector<Shown> shown_;
};
