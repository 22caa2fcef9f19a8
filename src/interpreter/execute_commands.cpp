// The dispatch: one switch over the command codes. Flows: "next" commands go straight on with
// the following command in the same call; "result" commands return their handler's answer to
// the runner (true finished, false run again next frame); "done" returns true at once.
#include "interpreter/event_arithmetic.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/prepared_operand.h"
#include "state/run_state.h"

// Commands run one after another in this single call until a handler's result is returned, the
// event ends, the per-frame command cap is reached or a reload is requested; reaching the cap or a
// reload request falls out of the loop and also returns true.
bool EventInterpreter::ExecuteCommands() {
    // Holding the reference keeps a shared list alive while a handler ends or replaces it.
    const CommandListRef running = commands;
    // runningList stays valid for the whole call because the local reference holds the list;
    // handlers such as SkipToSameIndent and the loop helpers read commands through it.
    runningList = running.Fetch();
    // A reference that yields no list ends the event at once, so no command is read.
    if (runningList == nullptr) {
        EndEvent();
        return true;
    }
    // The size is taken once, since the held list cannot change while this call runs.
    const int32_t size = static_cast<int32_t>(runningList->size());

// RUVO_NEXT drops the handler's bool and leaves the switch, so the loop steps on; RUVO_RESULT
// hands the handler's bool straight back to the runner and leaves the rest of the list for a later
// call.
#define RUVO_NEXT(handler) \
    handler();             \
    break
#define RUVO_RESULT(handler) return handler()

    // The step back is undone by the first increment, so the first command run is the one at
    // commandIndex (5 becomes 4, then 5 again). Because every pass increments, a jump that sets
    // commandIndex to X runs X+1 next.
    --commandIndex;
    // A request to reload stops the list even when the cap is not yet reached.
    while (CurrentRun.CommandsThisFrame < kCommandCap && CurrentRun.ReloadRequest == 0) {
        ++commandIndex;
        // This test also catches a jump target that points outside the list.
        if (commandIndex < 0 || commandIndex >= size) {
            // An index beyond the list ends it as the end command does.
            currentCommand = nullptr;
            EndEvent();
            return true;
        }
        // The position is stored in CurrentLine before the handler runs, so a handler that reports
        // an error sees the right line.
        CurrentLine = commandIndex;
        const EventCommand& command = (*runningList)[static_cast<size_t>(commandIndex)];
        currentCommand = &command;
        // A command with no integer arguments gets code 0, which the default case passes over.
        const int32_t code = command.intArgs.empty() ? 0 : command.intArgs[0];
        switch (code) {
            case -1:
                EndEvent();
                return true;
            case 101: RUVO_RESULT(CmdMessage);
            case 102: RUVO_RESULT(CmdChoices);
            case 104: RUVO_RESULT(CmdCloseChoices);
            case 105: RUVO_RESULT(CmdCloseMessage);
            case 106: RUVO_NEXT(CmdDebugText);
            case 107: RUVO_NEXT(CmdClearDebugText);
            case 111: RUVO_NEXT(CmdConditionNumber);
            case 112: RUVO_NEXT(CmdConditionString);
            case 121: RUVO_NEXT(CmdVariableOperation);
            case 122: RUVO_RESULT(CmdStringOperation);
            case 123: RUVO_RESULT(CmdKeyInput);
            case 124: RUVO_NEXT(CmdVariableOperationPlus);
            case 125: RUVO_NEXT(CmdSimulateInput);
            case 126: RUVO_NEXT(CmdSetInputEnabled);
            case 130: RUVO_RESULT(CmdTransfer);
            case 140: RUVO_NEXT(CmdSound);
            case 141: RUVO_NEXT(CmdSpeech);
            case 150: RUVO_NEXT(CmdPicture);
            case 151: RUVO_RESULT(CmdColorTone);
            case 160: RUVO_RESULT(CmdSetTransition);
            case 161: RUVO_RESULT(CmdPrepareTransition);
            case 162: RUVO_RESULT(CmdExecuteTransition);
            case 170: RUVO_NEXT(CmdLoopStart);
            case 171: RUVO_NEXT(CmdLoopBreak);
            case 172: RUVO_RESULT(CmdExitEvent);
            case 173: RUVO_RESULT(CmdEraseEvent);
            case 174: RUVO_RESULT(CmdReturnToTitle);
            case 175: RUVO_RESULT(CmdQuitGame);
            case 176: RUVO_NEXT(CmdLoopContinue);
            case 177: RUVO_RESULT(CmdFreezeScreen);
            case 178: RUVO_RESULT(CmdUnfreezeScreen);
            case 179: RUVO_NEXT(CmdLoopCount);
            case 180: RUVO_RESULT(CmdWait);
            case 201: RUVO_RESULT(CmdMoveRoute);
            case 202: RUVO_RESULT(CmdWaitForMoves);
            case 210: RUVO_RESULT(CmdCallEvent);
            case 211: RUVO_RESULT(CmdReserveEvent);
            case 213: RUVO_NEXT(CmdJumpToLabel);
            case 220: RUVO_RESULT(CmdSaveLoad);
            case 221: RUVO_RESULT(CmdReadSaveValue);
            case 222: RUVO_RESULT(CmdWriteSaveValue);
            case 230: RUVO_RESULT(CmdMoveDuringEventsOn);
            case 231: RUVO_RESULT(CmdMoveDuringEventsOff);
            case 240: RUVO_RESULT(CmdSetChipFlags);
            case 241: RUVO_RESULT(CmdSwitchTileSet);
            case 242: RUVO_RESULT(CmdSetMapChips);
            case 250: RUVO_NEXT(CmdDatabase);
            case 251: RUVO_NEXT(CmdDatabaseCsv);
            case 252: RUVO_NEXT(CmdDatabaseRows);
            case 260: RUVO_RESULT(CmdOpenUrl);
            case 270: RUVO_RESULT(CmdPartyGraphics);
            case 280: RUVO_RESULT(CmdScreenShake);
            case 281: RUVO_RESULT(CmdScrollScreen);
            case 290: RUVO_RESULT(CmdEffect);
            case 300: RUVO_RESULT(CmdCallEventByName);
            case 401:
            case 420: RUVO_NEXT(CmdBranchCaseFast);
            case 402:
            case 421: RUVO_NEXT(CmdBranchCase);
            case 498: RUVO_NEXT(CmdLoopEnd);
            case 499: RUVO_NEXT(CmdBranchEnd);
            case 1000: RUVO_NEXT(CmdFileOperation);
            case 1001: RUVO_NEXT(CmdRestartGame);
            // The handler's result is not used: after an abort the call always reports the event
            // as finished.
            case 1002:
                CmdAbortEvents();
                return true;
            case 10001: RUVO_RESULT(CmdInternal);
            // ---- Fast codes of the speed-up pass, run inline ----
            case 103000:
                // Block entry 0 is the last line of the comment run; the increment then lands on
                // the first line after it.
                if (!command.jumpBlock.empty()) commandIndex = command.jumpBlock[0];
                break;
            case 111000:
            case 111001:
            case 111002:
            case 111003:
            case 111004:
            case 111005:
            case 111006:
                // Codes 111000 to 111006 all go to RunPreparedBranch.
                RunPreparedBranch();
                break;
            case 171000:
                // The jump is taken only while a loop is open; then the loop entry is popped and
                // the run goes on after block[0].
                if (!command.jumpBlock.empty() && !loopCounts.empty()) {
                    commandIndex = command.jumpBlock[0];
                    loopIndents.pop_back();
                    loopCounts.pop_back();
                }
                break;
            case 176000:
                if (command.jumpBlock.size() >= 2 && !loopCounts.empty()) {
                    // With passes left, one is used and the run goes back to block[0]+1; with none
                    // left, the loop entry is popped and the run goes on after block[1].
                    if (loopCounts.back() > 0) {
                        --loopCounts.back();
                        commandIndex = command.jumpBlock[0];
                    } else {
                        commandIndex = command.jumpBlock[1];
                        loopIndents.pop_back();
                        loopCounts.pop_back();
                    }
                }
                break;
            case 179000:
                if (!command.jumpBlock.empty()) commandIndex = command.jumpBlock[0];
                break;
            case 210000: case 210001: case 210002:
            case 210010: case 210011: case 210012:
            case 210020: case 210021: case 210022:
            case 210030: case 210031: case 210032:
            case 210040: case 210041:
                // Fewer than three operands makes the command do nothing. refs[0] is the target,
                // refs[1] and refs[2] are the inputs.
                if (command.operandRefs.size() >= 3) {
                    const PreparedOperand* refs = command.operandRefs.data();
                    const int32_t a = ReadPrepared(refs[1]);
                    const int32_t b = ReadPrepared(refs[2]);
                    int32_t x;
                    // The last digit picks how a and b combine: 0 adds, 1 subtracts and 2
                    // multiplies. Example 210021: x = a - b.
                    switch (code % 10) {
                        case 0: x = event_math::WrapAdd(a, b); break;
                        case 1: x = event_math::WrapSub(a, b); break;
                        default: x = event_math::WrapMul(a, b); break;
                    }
                    // The tens digit picks how x is stored: 0 assigns it, 1 to 3 add, subtract or
                    // multiply it into refs[0], and 4 divides refs[0] by it. Example 210021 with
                    // refs[0]=10, a=7, b=3: x=4, so refs[0] becomes 6.
                    switch ((code / 10) % 10) {
                        case 0: WritePrepared(refs[0], x); break;
                        case 1: WritePrepared(refs[0], event_math::WrapAdd(ReadPrepared(refs[0]), x)); break;
                        case 2: WritePrepared(refs[0], event_math::WrapSub(ReadPrepared(refs[0]), x)); break;
                        case 3: WritePrepared(refs[0], event_math::WrapMul(ReadPrepared(refs[0]), x)); break;
                        default:
                            // A zero divisor leaves refs[0] unchanged.
                            if (x != 0) WritePrepared(refs[0], event_math::Div(ReadPrepared(refs[0]), x));
                            break;
                    }
                }
                break;
            case 250100:
                RunFastDatabaseCell(true);
                break;
            case 250101:
                RunFastDatabaseCell(false);
                break;
            case 420000:
                // This matches RunFastConditionElse. When the state equals the marker's value,
                // -100 records that a case has run; otherwise the run skips to jumpBlock[1]
                // itself, because of the minus one.
                if (BranchState(command.indent) == (command.intArgs.size() > 1 ? command.intArgs[1] : 0)) {
                    SetBranchState(command.indent, -100);
                } else if (command.jumpBlock.size() >= 2) {
                    commandIndex = command.jumpBlock[1] - 1;
                }
                break;
            case 498000:
                // The endless count is not decremented, so this end always jumps back while a loop
                // is open.
                if (!command.jumpBlock.empty() && !loopCounts.empty()) commandIndex = command.jumpBlock[0];
                break;
            case 498001:
                if (!command.jumpBlock.empty() && !loopCounts.empty()) {
                    // When a counted loop has no passes left, it is popped and the run falls
                    // through past its end; otherwise one pass is used and the run goes back after
                    // block[0].
                    if (loopCounts.back() <= 0) {
                        loopIndents.pop_back();
                        loopCounts.pop_back();
                    } else {
                        --loopCounts.back();
                        commandIndex = command.jumpBlock[0];
                    }
                }
                break;
            default:
                // 0 (empty line), 103 (comment), 212 (label) and unknown codes do nothing.
                break;
        }
        // A list that runs long within the frame still hears a stop.
        if (++CurrentRun.CommandsThisFrame % kStopCheckCommands == 0 && FrameMustEnd()) return true;
    }
#undef RUVO_NEXT
#undef RUVO_RESULT
    // This is reached only when the command cap or a reload request stops the loop.
    return true;
}

// The index is moved to just before the next command that has the same indent as the current one,
// so the dispatch's increment lands on that command. Example: size 10, command 3 at indent 1,
// commands 4 to 6 at indent 2, command 7 at indent 1; the loop stops at 6 and 7 runs next.
void EventInterpreter::SkipToSameIndent() {
    // A missing list or an index outside the list leaves commandIndex as it is.
    if (runningList == nullptr || commandIndex < 0) return;
    const int32_t size = static_cast<int32_t>(runningList->size());
    if (commandIndex >= size) return;
    const uint8_t indent = (*runningList)[static_cast<size_t>(commandIndex)].indent;
    // Stops at the list's last command (the end command) at the latest.
    while (commandIndex + 1 < size - 1 && (*runningList)[static_cast<size_t>(commandIndex + 1)].indent != indent) {
        ++commandIndex;
    }
}
