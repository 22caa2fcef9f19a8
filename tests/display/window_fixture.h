#pragma once
// A fixture for the message and choice windows: the interpreter tests' world with one message
// window and one choice window, run in the frame's order (the interpreter, the choice window,
// the message window, then both drawn). Input is set on CurrentInput before a frame; its
// newly-pressed flags last that frame only.
#include <memory>
#include <vector>

#include "display/message_window.h"
#include "interpreter/interpreter_fixture.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace ruvo_test {

class WindowTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        CurrentSystemState.TextWait = 0;
        CurrentSystemState.TextSpeed = 120;
        ActiveMessageWindow = &message;
        ActiveChoiceWindow = &choice;
        interpreter = std::make_unique<EventInterpreter>();
    }
    void TearDown() override {
        ActiveMessageWindow = nullptr;
        ActiveChoiceWindow = nullptr;
        interpreter.reset();
        InterpreterTest::TearDown();
    }

    void Run(const std::vector<EventCommand>& list) { StartMapList(*interpreter, 1, list); }

    // One frame; `input` sets this frame's keys before it runs.
    template <typename Input>
    void Frame(Input input) {
        input(CurrentInput);
        Frame();
    }
    void Frame() {
        CurrentRun.CommandsThisFrame = 0;
        if (interpreter) interpreter->Update();
        choice.Update();
        message.Update();
        message.Draw();
        choice.Draw();
        const InputState held = CurrentInput;
        CurrentInput = InputState{};
        CurrentInput.Confirm = held.Confirm;
        CurrentInput.Cancel = held.Cancel;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    static void Confirm(InputState& in) { in.ConfirmPressed = in.Confirm = 1; }
    static void Cancel(InputState& in) { in.CancelPressed = in.Cancel = 1; }
    static void Down(InputState& in) { in.Dir4Repeat = in.Dir4Pressed = in.Dir4 = 2; }
    static void Up(InputState& in) { in.Dir4Repeat = in.Dir4Pressed = in.Dir4 = 8; }

    // A choice command: count, cancel setting (cancel index + 2) and option bits.
    static EventCommand Choices(std::vector<std::string> lines, int32_t cancelSetting = 0, int32_t options = 0,
                                uint8_t indent = 0) {
        const int32_t word = static_cast<int32_t>(lines.size()) | (cancelSetting << 4) | (options << 8);
        return MakeCommand(kCmdChoices, {word}, std::move(lines), indent);
    }
    static EventCommand Message(std::string text) { return MakeCommand(kCmdMessage, {}, {std::move(text)}); }

    MessageWindow message;
    ChoiceWindow choice;
    std::unique_ptr<EventInterpreter> interpreter;
};

}  // namespace ruvo_test
