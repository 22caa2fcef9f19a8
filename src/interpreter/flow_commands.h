#pragma once
// The fast forms of flow control that the speed-up pass writes (the plain commands are in
// flow_commands.cpp): the first of a run of comment lines, the else marker of a prepared branch
// and loops whose partners it found. Inline, so that the dispatch runs them without a call; each
// jumps only where its block says and does nothing when the block is missing.
#include "interpreter/event_interpreter.h"

// The first of a run of comment lines: straight to the run's last line.
inline void EventInterpreter::RunFastCommentRun() {
    const JumpBlock& block = currentCommand->jumpBlock;
    if (!block.empty()) commandIndex = block[0];
}

// The else marker of a branch that the speed-up pass gave its next marker.
inline void EventInterpreter::RunFastConditionElse() {
    const EventCommand& command = *currentCommand;
    if (BranchState(command.indent) == (command.intArgs.size() > 1 ? command.intArgs[1] : 0)) {
        SetBranchState(command.indent, -100);
    } else if (command.jumpBlock.size() >= 2) {
        commandIndex = command.jumpBlock[1] - 1;
    }
}

// A counted loop of the literal count 0: straight past its end, with nothing pushed.
inline void EventInterpreter::RunFastLoopCountZero() {
    const JumpBlock& block = currentCommand->jumpBlock;
    if (!block.empty()) commandIndex = block[0];
}

// A break that the speed-up pass gave its loop's end.
inline void EventInterpreter::RunFastLoopBreak() {
    const JumpBlock& block = currentCommand->jumpBlock;
    if (!block.empty() && !loopCounts.empty()) {
        commandIndex = block[0];
        loopIndents.pop_back();
        loopCounts.pop_back();
    }
}

// A continue that the speed-up pass gave its loop's start and end.
inline void EventInterpreter::RunFastLoopContinue() {
    const JumpBlock& block = currentCommand->jumpBlock;
    if (block.size() >= 2 && !loopCounts.empty()) {
        if (loopCounts.back() > 0) {
            --loopCounts.back();
            commandIndex = block[0];
        } else {
            commandIndex = block[1];
            loopIndents.pop_back();
            loopCounts.pop_back();
        }
    }
}

// The end of an endless loop that the speed-up pass linked to its start: the body again, the
// endless count left as it is.
inline void EventInterpreter::RunFastLoopEnd() {
    const JumpBlock& block = currentCommand->jumpBlock;
    if (!block.empty() && !loopCounts.empty()) commandIndex = block[0];
}

// The end of a counted loop that the speed-up pass linked to its start.
inline void EventInterpreter::RunFastLoopCountEnd() {
    const JumpBlock& block = currentCommand->jumpBlock;
    if (!block.empty() && !loopCounts.empty()) {
        if (loopCounts.back() <= 0) {
            loopIndents.pop_back();
            loopCounts.pop_back();
        } else {
            --loopCounts.back();
            commandIndex = block[0];
        }
    }
}
