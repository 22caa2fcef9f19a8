// Flow control: case markers and branch ends, loops, label jumps, the end and erase of events,
// return to title and quit, the frozen screen, timed waits and move routes. The fast forms that
// the speed-up pass gives comment runs, else markers and loops are in flow_commands.h.
#include <climits>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "display/text_expand.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/flow_commands.h"
#include "interpreter/label_scan.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/render/graph.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

constexpr int32_t kEndlessPasses = kEndlessLoopPasses;

// A command with no integer arguments counts as code 0, which never matches a loop end.
int32_t CodeOf(const EventCommand& command) { return command.intArgs.empty() ? 0 : command.intArgs[0]; }

// Starts the erase of a map event: hidden at once with fade 0, else faded out by the map event.
void EraseMapEvent(Game_Event& event, int32_t fade) {
    // The opacity at the start is kept, and both the remaining and the total fade length start at
    // fade.
    event.eraseOpacity = event.opacity;
    event.eraseLeft = event.eraseLength = fade;
    if (fade == 0) event.opacity = 0;
}

// Hands a forced route to a character, which starts it at once.
void ForceMoveRoute(Game_Character& character, const MoveRoute& route) {
    // The call is logged before the route is handed over.
    LogFrameCall("Game_Character::ForceMoveRoute");
    character.ForceMoveRoute(route);
}

}  // namespace

// ---- Case markers and branch end ----

bool EventInterpreter::CmdBranchCaseFast() {
    // block[0] tags the marker: 2 for a prepared branch, 1 for a marker linked to the next one at
    // block[1], and anything else falls back to a scan. The -100 state records that a case has
    // run. Example: with state 3, a marker with Arg(1)=3 runs its body, and the next marker at
    // that indent then compares 3 with -100 and skips.
    const int32_t indent = currentCommand->indent;
    const JumpBlock& block = currentCommand->jumpBlock;
    if (block.size() >= 2 && block[0] == 2) {
        // A marker of a prepared branch is reached only at the end of a case body.
        commandIndex = block[1] - 1;
    } else if (BranchState(indent) == Arg(1)) {
        SetBranchState(indent, -100);
    } else if (block.size() >= 2 && block[0] == 1) {
        commandIndex = block[1] - 1;
    } else {
        // With no link to the next marker, the run scans forward to the next command at the same
        // indent.
        SkipToSameIndent();
    }
    return true;
}

bool EventInterpreter::CmdBranchCase() {
    const int32_t indent = currentCommand->indent;
    // This is the same test without jump blocks; on a mismatch the body is skipped by the indent
    // scan.
    if (BranchState(indent) == Arg(1)) {
        SetBranchState(indent, -100);
    } else {
        SkipToSameIndent();
    }
    return true;
}

bool EventInterpreter::CmdBranchEnd() {
    // Leaving the branch resets its state to -100, so the indent starts fresh for the next branch.
    SetBranchState(currentCommand->indent, -100);
    return true;
}

// ---- Loops ----

bool EventInterpreter::CmdLoopStart() {
    loopIndents.push_back(currentCommand->indent);
    // An endless loop gets kEndlessPasses, and the plain end command decrements this like any
    // other count.
    loopCounts.push_back(kEndlessPasses);
    return true;
}

bool EventInterpreter::CmdLoopCount() {
    const int32_t n = GetNumber(Arg(1));
    loopIndents.push_back(currentCommand->indent);
    // The first pass is already under way, so n-1 is stored. Example: n=3 stores 2; two ends jump
    // back and the third pops, giving three passes. The subtraction is done unsigned.
    loopCounts.push_back(static_cast<int32_t>(static_cast<uint32_t>(n) - 1u));
    // A count of 0 or less leaves the loop at once, through its end.
    if (GetNumber(Arg(1)) <= 0) LoopExit();
    return true;
}

bool EventInterpreter::CmdLoopBreak() {
    LoopExit();
    return true;
}

bool EventInterpreter::CmdLoopContinue() {
    // With an empty loop stack, LoopJumpToStart returns without doing anything, so a continue
    // outside any loop has no effect.
    if (loopCounts.empty() || loopCounts.back() > 0) {
        LoopJumpToStart();
    } else {
        LoopExit();
    }
    return true;
}

bool EventInterpreter::CmdLoopEnd() {
    if (loopCounts.empty()) return true;
    // With no passes left, the entry is popped and the run falls through past the end.
    if (loopCounts.back() <= 0) {
        loopIndents.pop_back();
        loopCounts.pop_back();
        return true;
    }
    --loopCounts.back();
    const uint8_t indent = currentCommand->indent;
    // The search goes back to the nearest earlier command at the end's indent, the loop start;
    // landing on it makes the increment run the first command of the body.
    for (int32_t i = commandIndex - 1; i >= 0; --i) {
        if ((*runningList)[static_cast<size_t>(i)].indent == indent) {
            commandIndex = i;
            return true;
        }
    }
    // No loop command before this end: the loop is left.
    loopIndents.pop_back();
    loopCounts.pop_back();
    return true;
}

// This uses the indent from the loop stack rather than the current command's, so a continue nested
// deeper in the body still finds the start.
void EventInterpreter::LoopJumpToStart() {
    if (loopCounts.empty()) return;
    --loopCounts.back();
    const int32_t indent = loopIndents.back();
    for (int32_t i = commandIndex - 1; i >= 0; --i) {
        if ((*runningList)[static_cast<size_t>(i)].indent == indent) {
            commandIndex = i;
            return;
        }
    }
    loopIndents.pop_back();
    loopCounts.pop_back();
}

void EventInterpreter::LoopExit() {
    if (loopIndents.empty()) return;
    const int32_t indent = loopIndents.back();
    const int32_t last = static_cast<int32_t>(runningList->size()) - 1;
    // The search goes forward for a plain or fast loop end at the loop's indent, stopping before
    // the list's last command. If none is found, the stack and the index stay as they are.
    for (int32_t i = commandIndex + 1; i < last; ++i) {
        const EventCommand& command = (*runningList)[static_cast<size_t>(i)];
        const int32_t code = CodeOf(command);
        if ((code == kCmdLoopEnd || (code >= kFastLoopEnd && code <= kFastLoopEndLast)) && command.indent == indent) {
            loopIndents.pop_back();
            loopCounts.pop_back();
            commandIndex = i;
            return;
        }
    }
}

// ---- Comments ----

// ---- Label jump ----

bool EventInterpreter::CmdJumpToLabel() {
    const JumpBlock& block = currentCommand->jumpBlock;
    // Layout: [1, target, pairs, then an (indent, count) pair for each]; a (-1, -1) pair pops one
    // loop. Example: {1, 40, 1, -1, -1} pops one loop and sets the index to 40, so command 41 runs
    // next.
    if (block.size() >= 3 && block[0] == 1) {
        // Prepared: the target and the loop-stack changes were found by the speed-up pass.
        const size_t pairs = static_cast<size_t>(block[2]);
        for (size_t k = 0; k < pairs && 4 + 2 * k < block.size(); ++k) {
            const int32_t indent = block[3 + 2 * k];
            const int32_t count = block[4 + 2 * k];
            if (indent == -1 && count == -1) {
                if (!loopIndents.empty()) {
                    loopIndents.pop_back();
                    loopCounts.pop_back();
                }
            } else {
                loopIndents.push_back(indent);
                loopCounts.push_back(count);
            }
        }
        commandIndex = block[1];
        return true;
    }
    // Text codes are expanded both in the target name and, through the lambda, in each label name
    // the scan compares.
    const std::string target = ExpandTextCodes(StringArg(0), eventId, commonId, mapId);
    std::vector<int32_t> changes;
    const int32_t label = ScanForLabel(
        *runningList, commandIndex, target,
        [this](const std::string& name) { return ExpandTextCodes(name, eventId, commonId, mapId); }, changes);
    // When no label is found, the loop stack is untouched and the run goes on with the next
    // command.
    if (label < 0) return true;
    for (int32_t change : changes) {
        if (change == kLabelScanPop) {
            if (!loopIndents.empty()) {
                loopIndents.pop_back();
                loopCounts.pop_back();
            }
        } else {
            // A change other than a pop is indent*10 plus a kind: kind 1 opens an endless loop and
            // any other kind a count of 0. Example: 31 gives indent 3 with an endless count.
            loopIndents.push_back(change / 10);
            loopCounts.push_back(change % 10 == 1 ? kEndlessLoopPasses : 0);
        }
    }
    commandIndex = label;
    return true;
}

// ---- Ending and leaving ----

bool EventInterpreter::CmdExitEvent() {
    EndEvent();
    return true;
}

bool EventInterpreter::CmdEraseEvent() {
    const int32_t raw = Arg(1);
    const int32_t target = GetNumber(raw);
    int32_t fade = GetNumber(Arg(2));
    if (fade < 0) fade = 0;
    // The raw element is tested before expansion: -1 or less means the running event itself, and
    // any other value is taken as a number whose expanded value names the target.
    if (raw <= -1) {
        // A common event cannot be erased; the command is skipped and the frame is yielded.
        if (eventId < 0) {
            if (commonId >= 0) {
                ReportError(true,
                            TranslateText(u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                            EventLocationText(), "");
            }
            ++commandIndex;  // the next command runs in the next frame
            return false;
        }
        // An event from another map is only ended, never erased.
        if (mapId != CurrentMap.MapId) {
            EndEvent();
            return false;
        }
        const int32_t index = CurrentMap.Data.FindEventIndex(eventId);
        if (index >= 0 && static_cast<size_t>(index) < CurrentMap.Events.size()) {
            EraseMapEvent(CurrentMap.Events[static_cast<size_t>(index)], fade);
        }
        EndEvent();
        // Only the main interpreter at call depth 0 starts the next event right away.
        if (isMain != 0 && callDepth == 0) StartNextEvent();
        return false;
    }
    // A negative target number is ignored, and so is an index that is not in the map's event list.
    const int32_t index = target < 0 ? -1 : CurrentMap.Data.FindEventIndex(target);
    if (index >= 0 && static_cast<size_t>(index) < CurrentMap.Events.size()) {
        EraseMapEvent(CurrentMap.Events[static_cast<size_t>(index)], fade);
    }
    ++commandIndex;  // the next command runs in the next frame
    return false;
}

bool EventInterpreter::CmdReturnToTitle() {
    // Besides setting RunMode 0, the command sets ResetHistory to 2 and ends the event.
    CurrentRun.RunMode = 0;
    ResetHistory = 2;
    EndEvent();
    return true;
}

bool EventInterpreter::CmdQuitGame() {
    // The run loop shuts the program down once it sees RunMode -1 after this frame.
    CurrentRun.RunMode = -1;
    EndEvent();
    return true;
}

// ---- Screen picture ----

bool EventInterpreter::CmdFreezeScreen() {
    CurrentSystemState.MapDrawingOn = 0;
    // The current drawn screen is captured into BackgroundGraph while map drawing is switched off.
    kit::GetDrawScreenGraph(0, 0, ScreenWidth, ScreenHeight, CurrentRun.BackgroundGraph);
    return true;
}

bool EventInterpreter::CmdUnfreezeScreen() {
    CurrentSystemState.MapDrawingOn = 1;
    return true;
}

// ---- Waits and moves ----

bool EventInterpreter::CmdWait() {
    // A negative wait counts as 0.
    waitTicks = GetNumber(Arg(1)) < 0 ? 0 : GetNumber(Arg(1));
    return true;
}

bool EventInterpreter::CmdMoveRoute() {
    Game_Character* character = ResolveCharacter(Arg(1));
    if (character == nullptr) return true;
    // The pointer range tells whether the character is an element of CurrentMap.Events; only such
    // characters are refreshed for game data version 317 and later.
    const bool isMapEvent = !CurrentMap.Events.empty() && character >= &CurrentMap.Events.front() &&
                            character <= &CurrentMap.Events.back();
    if (isMapEvent && CurrentGameInfo.GameDataVersion() >= 317) character->Refresh(1);
    if (currentCommand->moveRoute.empty()) return true;
    const MoveRoute& given = currentCommand->moveRoute.front();
    // Bit 0x04 of settings[5] records the character as the one the wait command waits for.
    if ((given.settings[5] & 0x04) != 0) waitCharacter = Arg(1);
    MoveRoute route = given;
    // From game data version 230 on, a copy of the route has its operands resolved; the command's
    // own route is left unchanged.
    if (CurrentGameInfo.GameDataVersion() >= 230) route = ResolveRouteOperands(std::move(route));
    ForceMoveRoute(*character, route);
    // In immediate mode the route starts running within this frame.
    if (CurrentSystemState.RouteImmediateMode != 0) character->RunMoveRoute();
    return true;
}

bool EventInterpreter::CmdWaitForMoves() {
    // The flag is set and the command finishes; the waiting is done elsewhere.
    waitAllMoves = 1;
    return true;
}
