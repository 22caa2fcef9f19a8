// The dispatch: one switch over the command codes, the fast codes of the speed-up pass among
// them, each run by a handler beside its plain form's (the hot ones inline). Flows: "next"
// commands go straight on with the following command in the same call; "result" commands return
// their handler's answer to the runner (true finished, false run again next frame); "done"
// returns true at once.
#include "interpreter/event_interpreter.h"
#include "interpreter/flow_commands.h"
#include "interpreter/variable_commands.h"
#include "state/run_state.h"

bool EventInterpreter::ExecuteCommands() {
    // Holding the reference keeps a shared list alive while a handler ends or replaces it.
    const CommandListRef running = commands;
    runningList = running.Fetch();
    if (runningList == nullptr) {
        EndEvent();
        return true;
    }
    const int32_t size = static_cast<int32_t>(runningList->size());

#define RUVO_NEXT(handler) \
    handler();             \
    break
#define RUVO_RESULT(handler) return handler()

    --commandIndex;
    while (CurrentRun.CommandsThisFrame < kCommandCap && CurrentRun.ReloadRequest == 0) {
        ++commandIndex;
        if (commandIndex < 0 || commandIndex >= size) {
            // An index beyond the list ends it as the end command does.
            currentCommand = nullptr;
            EndEvent();
            return true;
        }
        CurrentLine = commandIndex;
        const EventCommand& command = (*runningList)[static_cast<size_t>(commandIndex)];
        currentCommand = &command;
        const int32_t code = command.intArgs.empty() ? 0 : command.intArgs[0];
        switch (code) {
            case kEndMarker:
                EndEvent();
                return true;
            case kCmdMessage: RUVO_RESULT(CmdMessage);
            case kCmdChoices: RUVO_RESULT(CmdChoices);
            case kCmdCloseChoices: RUVO_RESULT(CmdCloseChoices);
            case kCmdCloseMessage: RUVO_RESULT(CmdCloseMessage);
            case kCmdDebugText: RUVO_NEXT(CmdDebugText);
            case kCmdClearDebugText: RUVO_NEXT(CmdClearDebugText);
            case kCmdConditionNumber: RUVO_NEXT(CmdConditionNumber);
            case kCmdConditionString: RUVO_NEXT(CmdConditionString);
            case kCmdVariableOperation: RUVO_NEXT(CmdVariableOperation);
            case kCmdStringOperation: RUVO_RESULT(CmdStringOperation);
            case kCmdKeyInput: RUVO_RESULT(CmdKeyInput);
            case kCmdVariableOperationPlus: RUVO_NEXT(CmdVariableOperationPlus);
            case kCmdSimulateInput: RUVO_NEXT(CmdSimulateInput);
            case kCmdSetInputEnabled: RUVO_NEXT(CmdSetInputEnabled);
            case kCmdTransfer: RUVO_RESULT(CmdTransfer);
            case kCmdSound: RUVO_NEXT(CmdSound);
            case kCmdSpeech: RUVO_NEXT(CmdSpeech);
            case kCmdPicture: RUVO_NEXT(CmdPicture);
            case kCmdColorTone: RUVO_RESULT(CmdColorTone);
            case kCmdSetTransition: RUVO_RESULT(CmdSetTransition);
            case kCmdPrepareTransition: RUVO_RESULT(CmdPrepareTransition);
            case kCmdExecuteTransition: RUVO_RESULT(CmdExecuteTransition);
            case kCmdLoopStart: RUVO_NEXT(CmdLoopStart);
            case kCmdLoopBreak: RUVO_NEXT(CmdLoopBreak);
            case kCmdExitEvent: RUVO_RESULT(CmdExitEvent);
            case kCmdEraseEvent: RUVO_RESULT(CmdEraseEvent);
            case kCmdReturnToTitle: RUVO_RESULT(CmdReturnToTitle);
            case kCmdQuitGame: RUVO_RESULT(CmdQuitGame);
            case kCmdLoopContinue: RUVO_NEXT(CmdLoopContinue);
            case kCmdFreezeScreen: RUVO_RESULT(CmdFreezeScreen);
            case kCmdUnfreezeScreen: RUVO_RESULT(CmdUnfreezeScreen);
            case kCmdLoopCount: RUVO_NEXT(CmdLoopCount);
            case kCmdWait: RUVO_RESULT(CmdWait);
            case kCmdMoveRoute: RUVO_RESULT(CmdMoveRoute);
            case kCmdWaitForMoves: RUVO_RESULT(CmdWaitForMoves);
            case kCmdCallEvent: RUVO_RESULT(CmdCallEvent);
            case kCmdReserveEvent: RUVO_RESULT(CmdReserveEvent);
            case kCmdJumpToLabel: RUVO_NEXT(CmdJumpToLabel);
            case kCmdSaveLoad: RUVO_RESULT(CmdSaveLoad);
            case kCmdReadSaveValue: RUVO_RESULT(CmdReadSaveValue);
            case kCmdWriteSaveValue: RUVO_RESULT(CmdWriteSaveValue);
            case kCmdMoveDuringEventsOn: RUVO_RESULT(CmdMoveDuringEventsOn);
            case kCmdMoveDuringEventsOff: RUVO_RESULT(CmdMoveDuringEventsOff);
            case kCmdSetChipFlags: RUVO_RESULT(CmdSetChipFlags);
            case kCmdSwitchTileSet: RUVO_RESULT(CmdSwitchTileSet);
            case kCmdSetMapChips: RUVO_RESULT(CmdSetMapChips);
            case kCmdDatabase: RUVO_NEXT(CmdDatabase);
            case kCmdDatabaseCsv: RUVO_NEXT(CmdDatabaseCsv);
            case kCmdDatabaseRows: RUVO_NEXT(CmdDatabaseRows);
            case kCmdOpenUrl: RUVO_RESULT(CmdOpenUrl);
            case kCmdPartyGraphics: RUVO_RESULT(CmdPartyGraphics);
            case kCmdScreenShake: RUVO_RESULT(CmdScreenShake);
            case kCmdScrollScreen: RUVO_RESULT(CmdScrollScreen);
            case kCmdEffect: RUVO_RESULT(CmdEffect);
            case kCmdCallEventByName: RUVO_RESULT(CmdCallEventByName);
            case kCmdConditionCase:
            case kCmdConditionElse: RUVO_NEXT(CmdBranchCaseFast);
            case kCmdChoiceCase:
            case kCmdChoiceElse: RUVO_NEXT(CmdBranchCase);
            case kCmdLoopEnd: RUVO_NEXT(CmdLoopEnd);
            case kCmdBranchEnd: RUVO_NEXT(CmdBranchEnd);
            case kCmdFileOperation: RUVO_NEXT(CmdFileOperation);
            case kCmdRestartGame: RUVO_NEXT(CmdRestartGame);
            case kCmdAbortEvents:
                CmdAbortEvents();
                return true;
            case kCmdInternal: RUVO_RESULT(CmdInternal);
            // ---- Fast codes of the speed-up pass ----
            case kFastCommentRun: RUVO_NEXT(RunFastCommentRun);
            case FastConditionNumberCode(0):
            case FastConditionNumberCode(1):
            case FastConditionNumberCode(2):
            case FastConditionNumberCode(3):
            case FastConditionNumberCode(4):
            case FastConditionNumberCode(5):
            case FastConditionNumberCode(6): RUVO_NEXT(RunPreparedBranch);
            case kFastLoopBreak: RUVO_NEXT(RunFastLoopBreak);
            case kFastLoopContinue: RUVO_NEXT(RunFastLoopContinue);
            case kFastLoopCountZero: RUVO_NEXT(RunFastLoopCountZero);
            case FastVariableOperationCode(0, 0): case FastVariableOperationCode(0, 1): case FastVariableOperationCode(0, 2):
            case FastVariableOperationCode(1, 0): case FastVariableOperationCode(1, 1): case FastVariableOperationCode(1, 2):
            case FastVariableOperationCode(2, 0): case FastVariableOperationCode(2, 1): case FastVariableOperationCode(2, 2):
            case FastVariableOperationCode(3, 0): case FastVariableOperationCode(3, 1): case FastVariableOperationCode(3, 2):
            case FastVariableOperationCode(4, 0): case FastVariableOperationCode(4, 1):
                RunFastVariableOperation(code);
                break;
            case kFastDatabaseWrite:
                RunFastDatabaseCell(true);
                break;
            case kFastDatabaseRead:
                RunFastDatabaseCell(false);
                break;
            case kFastConditionElse: RUVO_NEXT(RunFastConditionElse);
            case kFastLoopEnd: RUVO_NEXT(RunFastLoopEnd);
            case kFastLoopCountEnd: RUVO_NEXT(RunFastLoopCountEnd);
            default:
                // An empty line, a comment, a label and unknown codes do nothing.
                break;
        }
        // A list that runs long within the frame still hears a stop.
        if (++CurrentRun.CommandsThisFrame % kStopCheckCommands == 0 && FrameMustEnd()) return true;
    }
#undef RUVO_NEXT
#undef RUVO_RESULT
    return true;
}

void EventInterpreter::SkipToSameIndent() {
    if (runningList == nullptr || commandIndex < 0) return;
    const int32_t size = static_cast<int32_t>(runningList->size());
    if (commandIndex >= size) return;
    const uint8_t indent = (*runningList)[static_cast<size_t>(commandIndex)].indent;
    // Stops at the list's last command (the end command) at the latest.
    while (commandIndex + 1 < size - 1 && (*runningList)[static_cast<size_t>(commandIndex + 1)].indent != indent) {
        ++commandIndex;
    }
}
