#pragma once
// A fixture for the interpreter tests: the small world of the state tests (map 3 with events 1
// and 6, normal variables 2000000 .. 2000019) with ten common events, the run playing and the
// main interpreter reset. Lists are made with MakeCommand; List() closes one with the end
// command. Frames run an interpreter's Update with the command counter reset, as the map's
// update does each frame.
#include <initializer_list>
#include <string>
#include <vector>

#include "interpreter/event_interpreter.h"
#include "state/state_fixture.h"
#include "state/variable_access.h"
#include "support/error_recorder.h"
#include "support/event_writer.h"

namespace ruvo_test {

class InterpreterTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        ResizeCommonEvents(10);
        GameVariables = VariableStore{};
        CurrentRun.RunMode = 1;
        CurrentMap.Data.events[0].pages.resize(1);
        CurrentMap.Data.events[1].pages.resize(1);
        MainInterpreter.Reset(true);
        MainInterpreter.abortRequest = 0;
    }
    void TearDown() override {
        MainInterpreter.Reset(false);
        MainInterpreter.autoRunCommons.clear();
        CurrentRun.RunningInterpreter = nullptr;
    }

    static std::vector<EventCommand> List(std::initializer_list<EventCommand> commands) {
        std::vector<EventCommand> list(commands);
        list.push_back(MakeCommand(kEndMarker));
        return list;
    }
    // V op= value: a variable operation on normal variable i with literal operands.
    static EventCommand Op(int32_t i, int32_t a, int32_t b, int assign, int calc, int32_t flags = 0, uint8_t indent = 0) {
        return MakeCommand(121, {2000000 + i, a, b, flags | (assign << 8) | (calc << 12)}, {}, indent);
    }
    static EventCommand AddTo(int32_t i, int32_t value, uint8_t indent = 0) { return Op(i, value, 0, 1, 0, 0, indent); }
    static int32_t V(int32_t i) { return GetVariable(2000000 + i); }
    static void SetV(int32_t i, int32_t value) { SetVariable(2000000 + i, value); }

    // Common event n runs `list` on `interpreter` (a plain, not main, interpreter by default).
    static void StartCommon(EventInterpreter& interpreter, int32_t n, std::vector<EventCommand> list) {
        CommonEvents[static_cast<size_t>(n)].commands = std::move(list);
        interpreter.Start(CommandListRef::Common(n), -1, n);
    }
    static void StartMapList(EventInterpreter& interpreter, int32_t eventId, const std::vector<EventCommand>& list) {
        interpreter.Start(CommandListRef::Copy(list), eventId, -1);
    }
    static void Frame(EventInterpreter& interpreter) {
        CurrentRun.CommandsThisFrame = 0;
        interpreter.Update();
    }
    static void Frames(EventInterpreter& interpreter, int count) {
        for (int i = 0; i < count; ++i) Frame(interpreter);
    }
};

}  // namespace ruvo_test
