/*
 * Each box is recorded and then answered from the queue in order, or with the caller's default
 * once the queue is empty.
 */
#include "support/fake_message_box.h"

kit::MessageBoxAnswer FakeMessageBox::Show(std::string_view text, std::string_view caption,
                                           kit::MessageBoxButtons buttons,
                                           kit::MessageBoxAnswer defaultAnswer) {
    // The box is recorded before the answer is chosen, so boxes answered by default still appear
    // in shown().
    shown_.push_back({std::string(text), std::string(caption), buttons, defaultAnswer});
    if (answers_.empty()) return defaultAnswer;
    const kit::MessageBoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}
