// The per-frame runner of an interpreter and the start of events on the idle main interpreter.
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "gamedata/database.h"
#include "display/message_window.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/input/key_input.h"
#include "platform/render/graph.h"
#include "platform/system/clock.h"
#include "platform/system/stop_signal.h"
#include "state/input_state.h"
#include "state/download_job.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_access.h"

// Called on abort while a message wait is set. When it is null, the window closing is skipped and
// the abort goes on.
void (*CloseWindowsOnAbort)() = &CloseActiveWindows;

namespace {

// True when the player, any follower or any map event still has a forced route. The wait for all
// moves holds while this is true.
bool AnyForcedRoute() {
    if (Player.forcedRoute != 0) return true;
    for (const Game_Character& follower : Player.Followers) {
        if (follower.forcedRoute != 0) return true;
    }
    for (const Game_Event& event : CurrentMap.Events) {
        if (event.forcedRoute != 0) return true;
    }
    return false;
}

// Clears every forced route that AnyForcedRoute checks, so an aborted wait for all moves cannot be
// held by a route still running.
void StopForcedRoutes() {
    Player.forcedRoute = 0;
    for (Game_Character& follower : Player.Followers) follower.forcedRoute = 0;
    for (Game_Event& event : CurrentMap.Events) event.forcedRoute = 0;
}

// Whether the map's scroll command still has distance to go.
bool MapScrollInProgress() { return CurrentMap.scrollLeftX > 0 || CurrentMap.scrollLeftY > 0; }


// Removes 0x01 bytes and turns every backslash into the literal-backslash marker.
std::string MarkTypedText(const std::string& typed) {
    // The 0x01 bytes are dropped first, so every 0x01 in the result comes from a marker and typed
    // text cannot forge one. For example, typed a, backslash, b gives a, the three marker bytes,
    // then b.
    std::string text;
    text.reserve(typed.size());
    for (char c : typed) {
        if (c == '\x01') continue;
        if (c == '\\') {
            text += "\x01\x02\x01";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

// True when the run mode is -1 (the game is ending) or a stop signal is pending.
bool FrameMustEnd() { return CurrentRun.RunMode == -1 || kit::StopRequested(); }

void EventInterpreter::Update() {
    LogFrameCall("EventInterpreter::Update");
    if (StopEventsThisFrame != 0) return;
    // The handle is kept because a child's update, window closing or a command can destroy this
    // interpreter. IsLive(self) is checked after each such call before any member is touched
    // again.
    const InterpreterHandle self = handle;
    CurrentEventId = eventId;
    CurrentCommonId = commonId;
    CurrentLine = commandIndex;
    for (;;) {
        // A stop (a stop signal, or the game ending) ends the frame here whatever the list does,
        // so that the player ends in order; it is never taken for a runaway list.
        if (FrameMustEnd()) return;
        // The per-frame cap: a soft stop that reports and holds the list for three ticks.
        if (++CurrentRun.CommandsThisFrame > kCommandCap) {
            // The counter is divided by 1000 to get milliseconds. With TicksPerFrame 1, the
            // slow-frame warning is added from 17 ms, and its text asks for 16 ms or less.
            const int64_t elapsedMs = (kit::GetNowHiPerformanceCount() - FrameStartTime) / 1000;
            std::string warning;
            if (elapsedMs >= int64_t{TicksPerFrame} * 17) {
                warning = FormatText(
                    TranslateText(u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
                    static_cast<int32_t>(elapsedMs), TicksPerFrame * 16);
            }
            ReportError(true, TranslateText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"),
                        warning, EventLocationText());
            // The counter is reset so the loop can go on. The three ticks are then counted down at
            // the waitTicks check below, which ends the frame.
            waitTicks = 3;
            CurrentRun.CommandsThisFrame = 0;
        }

        // Abort: the first interpreter of the main chain that runs after the request ends its list.
        if (MainInterpreter.abortRequest == 1 && isMain != 0) {
            // The request is cleared by the first main-chain interpreter that reaches this point,
            // so only that one ends its list.
            MainInterpreter.abortRequest = 0;
            children.clear();
            // An open string input is closed as a cancel: the result is -1 and the target gets
            // inputText back.
            if (inputHandle != 0) {
                kit::DeleteKeyInput(inputHandle);
                CurrentRun.StringInputOpen = 0;
                CurrentRun.StringInputResult = -1;
                CurrentSystemState.KeyboardEntryState = -1;  // system value 39
                inputHandle = 0;
                inputCancelDisabled = 0;
                StoreString(inputTarget, inputText);
            }
            waitDownload = 0;
            if (waitMessage != 0 && CloseWindowsOnAbort != nullptr) {
                CloseWindowsOnAbort();
                // Closing the windows can destroy this interpreter, so nothing more is touched if
                // it has gone.
                if (!IsLive(self)) return;
            }
            // Only a transition with an option or a transfer flag is stopped, which is the same
            // test as the transition wait below. Its image is deleted unless it is the default
            // one.
            if (CurrentRun.TransitionRunning != 0 &&
                (CurrentRun.TransitionOption != 0 || CurrentRun.TransferTransitionFlag != 0)) {
                CurrentRun.TransferTransitionFlag = 0;
                CurrentRun.TransitionRunning = 0;
                CurrentRun.TransitionMode = -1;
                if (CurrentRun.TransitionImage != CurrentRun.DefaultTransitionImage) {
                    kit::DeleteGraph(CurrentRun.TransitionImage);
                    CurrentRun.TransitionImage = -1;
                }
            }
            // -1000 means no character wait.
            waitCharacter = -1000;
            if (waitAllMoves != 0) {
                StopForcedRoutes();
                waitAllMoves = 0;
            }
            waitScroll = waitKeyInput = 0;
            waitTicks = 0;
            EndEvent();
        }

        // The child runs in place of this one; its end hands back the return value.
        if (!children.empty()) {
            // Only the front child runs, and this interpreter gives up the frame while that child
            // is still busy.
            EventInterpreter& child = *children.front();
            child.Update();
            if (!IsLive(self) || StopEventsThisFrame != 0 || CurrentRun.RunMode < 1) return;
            if (!children.empty() && children.front()->IsIdle()) {
                CurrentEventId = eventId;
                CurrentCommonId = commonId;
                // Points back at the call command, which sits one before commandIndex.
                CurrentLine = commandIndex - 1;
                if (returnTarget != 0) {
                    // The last two digits of the source choose string or number. For example, a
                    // source ending in 05 to 09 copies a string, and one ending in 03 copies a
                    // number.
                    const int32_t slot = returnSource % 100;
                    if (slot >= 5 && slot <= 9) {
                        StoreString(returnTarget, GetString(returnSource));
                    } else {
                        StoreNumber(returnTarget, GetNumber(returnSource));
                    }
                }
                returnTarget = returnSource = 0;
                children.clear();
            }
            if (!children.empty()) return;
        }

        // The string-input box of the string command.
        if (inputHandle != 0) {
            const bool esc = CurrentInput.EscapePressed != 0;
            const bool enter = CurrentInput.SimEnterThisFrame != 0;
            // Up to game data version 202, Escape always cancels. Later versions cancel on Escape
            // only when cancel is not disabled. A cancelling Escape or an Enter skips the poll
            // with status 1.
            const bool escCancels = esc && (CurrentGameInfo.GameDataVersion() <= 202 || inputCancelDisabled == 0);
            int status = 1;
            if (!escCancels && !enter) {
                status = kit::CheckKeyInput(inputHandle);
                // Status 0 means the box is still being typed in, so the frame ends and the box is
                // polled again next frame.
                if (status == 0) return;
            }
            CurrentRun.StringInputOpen = 0;
            if (esc || status == 2) {
                kit::DeleteKeyInput(inputHandle);
                CurrentRun.StringInputResult = -1;
                CurrentSystemState.KeyboardEntryState = -1;  // system value 39
                inputHandle = 0;
                inputCancelDisabled = 0;
                StoreString(inputTarget, inputText);
            } else {
                CurrentRun.StringInputResult = 0;
                CurrentSystemState.KeyboardEntryState = 0;  // system value 39
                const std::string typed = kit::GetKeyInputString(inputHandle);
                kit::DeleteKeyInput(inputHandle);
                inputText = MarkTypedText(typed);
                inputHandle = 0;
                StoreString(inputTarget, inputText);
            }
        }

        // A download is waited for by its job's id until that job has ended.
        if (waitDownload != 0 && !IsDownloadRunning(static_cast<uint32_t>(waitDownload))) waitDownload = 0;
        if (waitDownload != 0 || waitMessage != 0) return;
        if (CurrentRun.TransitionRunning != 0 &&
            (CurrentRun.TransitionOption != 0 || CurrentRun.TransferTransitionFlag != 0)) {
            return;
        }
        // A character that can no longer be resolved also ends the wait.
        if (waitCharacter != -1000) {
            const Game_Character* character = ResolveCharacter(waitCharacter);
            if (character != nullptr && character->forcedRoute != 0) return;
            waitCharacter = -1000;
        }
        if (waitAllMoves != 0) {
            if (AnyForcedRoute()) return;
            waitAllMoves = 0;
        }
        if (waitScroll != 0) {
            if (MapScrollInProgress()) return;
            waitScroll = 0;
        }
        if (waitKeyInput != 0) {
            // The runner has already passed the key command, so the line is lowered for the call
            // and points at that command. ReadKeyInput clears waitKeyInput once it gets a non-zero
            // value.
            --CurrentLine;
            ReadKeyInput();
            ++CurrentLine;
            return;  // touches nothing after the call
        }
        if (waitTicks > 0) {
            // For example, waitTicks 3 with TicksPerFrame 2 goes 3, 1, -1, so it holds for two
            // frames.
            waitTicks -= TicksPerFrame;
            return;
        }
        // The frame holds while a transfer to another map is pending or the run mode is 0.
        if ((CurrentRun.TransferPending != 0 && CurrentRun.TransferMapId != CurrentMap.MapId) ||
            CurrentRun.RunMode == 0) {
            return;
        }
        if (IsIdle()) {
            // Only the main interpreter at call depth 0 picks the next event. An interpreter that
            // is still idle after this ends the frame.
            if (isMain != 0 && callDepth == 0) StartNextEvent();
            if (IsIdle()) return;
        }

        CurrentEventId = eventId;
        CurrentCommonId = commonId;
        CurrentLine = commandIndex;
        CurrentMap.EventRefreshRequested = 1;
        CurrentRun.RunningInterpreter = this;
        const bool finished = ExecuteCommands();
        // commandIndex is advanced only when the command has finished and this interpreter is
        // still live and running.
        if (!IsLive(self) || !finished || CurrentRun.RunMode < 1) return;

        // Database reads that missed are reported once per command, with its location, and the
        // count is then reset.
        if (DbReadErrorCount >= 1) {
            ReportError(true,
                        FormatText(TranslateText(u"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"),
                                   eventId, commonId, commandIndex),
                        "", "");
            DbReadErrorCount = 0;
        }
        if (StopEventsThisFrame != 0) return;
        ++commandIndex;
    }
}

// The first source that gives a list wins, in this order: a reserved common event, a requested map
// event, then the first auto-run common event whose condition holds.
void EventInterpreter::StartNextEvent() {
    if (CurrentMap.EventRefreshRequested != 0) CurrentMap.RefreshEvents();

    const int32_t reserved = CurrentRun.ReservedCommonEvent;
    if (reserved >= 0) {
        // The reservation is used up even when it is out of range.
        CurrentRun.ReservedCommonEvent = -1;
        // A reservation beyond the last common event is dropped and the start goes on.
        if (static_cast<size_t>(reserved) < CommonEvents.size()) {
            Start(CommandListRef::Copy(CommonEvents[static_cast<size_t>(reserved)].commands), eventId, reserved);
            return;
        }
    }

    if (StartRequestedMapEvent()) return;

    for (const CommonEvent& event : autoRunCommons) {
        if (!CommonEventConditionHolds(event, event.id)) continue;
        Start(CommandListRef::Copy(event.commands), -1, event.id);
        return;
    }
}

bool EventInterpreter::StartRequestedMapEvent() {
    for (Game_Event& event : CurrentMap.Events) {
        // An event is skipped when it has no request or when eraseLength is not -1.
        if (event.startRequest == 0 || event.eraseLength != -1) continue;
        // An auto-start page keeps its request and starts again after it ends.
        if (event.trigger != 1) {
            event.startRequest = 0;
            // The event turns toward the player only once, and its earlier direction is kept in
            // directionBeforeStart.
            if (event.turnedToHero == 0) {
                event.directionBeforeStart = event.direction;
                event.TurnTowardPlayer();
                event.turnedToHero = 1;
            }
        }
        // A missing or empty page gets a list holding only the end marker, so Start always gets a
        // list and the event ends at once.
        CommandListRef list = event.pageCommands && !event.pageCommands->empty()
                                  ? CommandListRef::Shared(event.pageCommands)
                                  : CommandListRef::Copy(std::vector<EventCommand>(1, EventCommand{{kEndMarker}, 0, {}, {}, {}, {}, {}}));
        Start(std::move(list), event.id, -1);
        return true;
    }
    return false;
}
