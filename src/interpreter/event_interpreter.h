#pragma once
// `EventInterpreter`: one running command list with its position, its waits, the branch and
// loop bookkeeping of its commands, the string-input box a command may have opened and the
// chain of child interpreters that calls make. Every event command handler is a member of this
// class and works on the interpreter that runs it.
//
// Lists are named, never pointed into: a `CommandListRef` is a shared immutable list (a map
// page's commands, the copy taken for a reserved or auto-run common event), a common event by
// its index in `CommonEvents`, or nothing. The runner fetches the list when it enters the
// dispatch, so a page switch, a load or a growing `CommonEvents` never leaves a dangling list.
//
// Interpreters are held in `InterpreterBox`es (an owning pointer that copies deeply) wherever an
// owner keeps one by value: children, parallel common slots, map events. A copy (a save
// snapshot's) relinks its children's `parent` to itself, shares the lists and never owns the
// string-input box.
//
// The sources: the record, its lifecycle and the operands (event_interpreter.cpp), the runner
// and the start of events (interpreter_update.cpp), the dispatch (execute_commands.cpp), flow
// control (flow_commands.cpp), calls (call_commands.cpp), and one source per command family.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/frame_call_log.h"
#include "gamedata/common_event.h"
#include "gamedata/event_command.h"
#include "state/run_state.h"

class Game_Character;
class EventInterpreter;

// Names an interpreter from outside its owning chain: a slot and a generation, checked on use.
// A destroyed interpreter's handles answer that it is gone; a copy has a handle of its own.
struct InterpreterHandle {
    int32_t slot = -1;
    uint32_t generation = 0;
};

namespace interpreter_registry {
// The generation of every slot and the slots free for reuse. Interpreters are global objects too
// (the main interpreter, the map's events), so the lists are built before all of them and go
// after all of them (common/construction_order.h), whatever the order of the units.
struct Lists {
    Lists() noexcept {}  // not constant-initialised: built, and so destroyed, in its place
    std::vector<uint32_t> generations;
    std::vector<int32_t> freeSlots;
};
extern Lists lists;

inline InterpreterHandle Register() {
    InterpreterHandle handle;
    if (!lists.freeSlots.empty()) {
        handle.slot = lists.freeSlots.back();
        lists.freeSlots.pop_back();
    } else {
        handle.slot = static_cast<int32_t>(lists.generations.size());
        lists.generations.push_back(0);
    }
    handle.generation = lists.generations[static_cast<size_t>(handle.slot)];
    return handle;
}
inline void Release(InterpreterHandle handle) {
    if (handle.slot < 0 || static_cast<size_t>(handle.slot) >= lists.generations.size()) return;
    ++lists.generations[static_cast<size_t>(handle.slot)];
    lists.freeSlots.push_back(handle.slot);
}
}  // namespace interpreter_registry

// Whether the interpreter a handle names still exists.
inline bool IsLive(InterpreterHandle handle) {
    return handle.slot >= 0 && static_cast<size_t>(handle.slot) < interpreter_registry::lists.generations.size() &&
           interpreter_registry::lists.generations[static_cast<size_t>(handle.slot)] == handle.generation;
}

// The command list an interpreter runs.
class CommandListRef {
public:
    CommandListRef() = default;  // nothing
    static CommandListRef Shared(std::shared_ptr<const std::vector<EventCommand>> list) {
        CommandListRef ref;
        ref.list_ = std::move(list);
        return ref;
    }
    static CommandListRef Common(int32_t index) {
        CommandListRef ref;
        ref.commonIndex_ = index < 0 ? -1 : index;
        return ref;
    }
    // A shared copy of a list (a reserved or auto-run common event, a called page).
    static CommandListRef Copy(const std::vector<EventCommand>& commands) {
        return Shared(std::make_shared<const std::vector<EventCommand>>(commands));
    }

    // The list now: null for nothing and for a common index that `CommonEvents` no longer has.
    const std::vector<EventCommand>* Fetch() const {
        if (list_) return list_.get();
        if (commonIndex_ >= 0 && static_cast<size_t>(commonIndex_) < CommonEvents.size()) {
            return &CommonEvents[static_cast<size_t>(commonIndex_)].commands;
        }
        return nullptr;
    }
    bool IsNone() const { return !list_ && commonIndex_ < 0; }
    // The common event named by index, -1 for a shared list or nothing.
    int32_t CommonIndex() const { return commonIndex_; }

private:
    std::shared_ptr<const std::vector<EventCommand>> list_;
    int32_t commonIndex_ = -1;
};

// An owning pointer to an interpreter that copies the interpreter deeply.
class InterpreterBox {
public:
    InterpreterBox();  // a fresh interpreter
    InterpreterBox(const InterpreterBox& other);
    InterpreterBox& operator=(const InterpreterBox& other);
    InterpreterBox(InterpreterBox&&) noexcept = default;
    InterpreterBox& operator=(InterpreterBox&&) noexcept = default;
    ~InterpreterBox();

    EventInterpreter& operator*() const { return *box_; }
    EventInterpreter* operator->() const { return box_.get(); }
    EventInterpreter* get() const { return box_.get(); }

private:
    std::unique_ptr<EventInterpreter> box_;
};

// Limits of event arithmetic: sums, differences and products are formed in 64 bits and pass
// ClampToTwoBillion; flag 0x1 of the variable operation applies ClampToSixDigits.
inline int32_t ClampToTwoBillion(int64_t value) {
    if (value < -2000000000) return -2000000000;
    if (value > 2000000000) return 2000000000;
    return static_cast<int32_t>(value);
}
inline int32_t ClampToSixDigits(bool apply, int32_t value) {
    if (!apply) return value;
    if (value < -999999) return -999999;
    if (value > 999999) return 999999;
    return value;
}

class EventInterpreter {
public:
    // The most commands (runner passes and dispatched commands together) of one frame.
    static constexpr int32_t kCommandCap = 5000000;
    // The dispatch looks for a stop after every this many commands of a frame.
    static constexpr int32_t kStopCheckCommands = 16;
    static constexpr int32_t kBranchStates = 500;
    // The child a common-event call makes at this caller depth and above is refused.
    static constexpr int32_t kMaxCallDepth = 501;
    // A map-event call is refused when this many interpreters are above the caller.
    static constexpr int32_t kMaxMapCallLevels = 500;

    EventInterpreter();
    // A deep copy: the children are copied and linked to the copy; lists are shared; the copy
    // owns no string-input box (`inputHandle` 0).
    EventInterpreter(const EventInterpreter& other);
    EventInterpreter& operator=(const EventInterpreter&) = delete;
    // Ends an open string-input box as a cancellation (the starting text is stored into its
    // target), then the children go.
    ~EventInterpreter();

    // ---- Lifecycle (event_interpreter.cpp) ----
    // An open string-input box closes as a cancellation (CancelStringInput), a pending abort is
    // dropped, `callDepth` := 0, `isMain` := the argument; the main interpreter takes copies of
    // the auto-run common events. Then Clear.
    void Reset(bool isMain);
    // Closes an open string-input box as a cancellation: the kit's box goes, text input ends
    // and the box's target gets the starting text. Nothing when no box is open.
    void CancelStringInput();
    // Back to no list: waits, children, branch states of indents 0..49, loop stacks.
    void Clear();
    // Clear, then runs `list` from its first command for map event eventId (-1 none) and
    // common event commonId (-1 none) on the current map.
    void Start(CommandListRef list, int32_t eventId, int32_t commonId);
    // Ends the running list; the main interpreter turns a started map event back.
    void EndEvent();
    bool IsIdle() const { return commands.IsNone(); }
    // Draws the open string-input box of the deepest interpreter of this one's child chain
    // (string_commands.cpp).
    void DrawStringInput();
    // Opens the string-input box of the string command for variable `target`; a cancel
    // restores startText there (string_commands.cpp).
    void OpenStringInput(int32_t target, const std::string& startText);

    // ---- Runner and start of events (interpreter_update.cpp) ----
    // One frame of this interpreter: waits, the child, then the dispatch until a command yields.
    void Update();
    // The idle main interpreter at depth 0 starts the reserved common event, a requested map
    // event or an auto-run common event.
    void StartNextEvent();
    // The map-event step of StartNextEvent; true when it started one.
    bool StartRequestedMapEvent();

    // ---- Dispatch (execute_commands.cpp) ----
    bool ExecuteCommands();
    void SkipToSameIndent();

    // ---- Operands (event_interpreter.cpp) ----
    // An operand: 999,999 or less is the number itself, else a variable number (this event's
    // relative ranges rewritten).
    int32_t GetNumber(int32_t operand);
    void StoreNumber(int32_t variableNumber, int32_t value);
    std::string GetString(int32_t operand);
    void StoreString(int32_t variableNumber, std::string_view text);
    // -1 this map event, -2 the hero, -3..-7 the followers, 0 or more a map event by id.
    Game_Character* ResolveCharacter(int32_t operand);
    MoveRoute ResolveRouteOperands(MoveRoute route);
    // The relative ranges rewritten for this interpreter (1100000 + n only with withMapSelf).
    int32_t AbsoluteNumber(int32_t operand, bool withMapSelf) const;
    // Points the variable store's map of self variables at this interpreter's map where the
    // running list is a map event's (or the data is older than version 317).
    void ApplyMapOverride() const;

    // The current command's numeric argument i; 0 past the end.
    int32_t Arg(size_t i) const;
    // The current command's string argument i; empty past the end.
    const std::string& StringArg(size_t i) const;
    // branchState[indent] := value; indents outside the table write nothing.
    void SetBranchState(int32_t indent, int32_t value);
    int32_t BranchState(int32_t indent) const;
    // The common event a relative event number (600000 and above) names, clamped to the list.
    int32_t RelativeCommonEvent(int32_t value) const;

    // ---- Flow control (flow_commands.cpp) ----
    bool CmdBranchCaseFast();
    bool CmdBranchCase();
    bool CmdBranchEnd();
    bool CmdLoopStart();
    bool CmdLoopCount();
    bool CmdLoopBreak();
    bool CmdLoopContinue();
    bool CmdLoopEnd();
    void LoopJumpToStart();
    void LoopExit();
    bool CmdJumpToLabel();
    bool CmdExitEvent();
    bool CmdEraseEvent();
    bool CmdReturnToTitle();
    bool CmdQuitGame();
    bool CmdFreezeScreen();
    bool CmdUnfreezeScreen();
    bool CmdWait();
    bool CmdMoveRoute();
    bool CmdWaitForMoves();

    // ---- Calls (call_commands.cpp) ----
    bool CmdCallEvent();
    bool CmdReserveEvent();
    bool CmdCallEventByName();
    // The common-event call of 210 and 300 once the index n is known and valid: arguments,
    // the child, the return value. Argument words from the current command.
    void CallCommonEvent(int32_t n, int32_t firstArgIndex);

    // ---- Conditions (condition_commands.cpp) and variable operation (variable_commands.cpp) ----
    bool CmdConditionNumber();
    bool CmdConditionString();
    bool CmdVariableOperation();
    // The prepared forms that the speed-up pass made of 111 and 121.
    void RunPreparedBranch();
    void RunPreparedVariableOperation();
    // The fast database cell write (250100) and read (250101).
    void RunFastDatabaseCell(bool write);

    // ---- Other families: each logs its call until its module is built ----
    bool CmdMessage();
    bool CmdChoices();
    bool CmdCloseChoices();
    bool CmdCloseMessage();
    bool CmdDebugText();
    bool CmdClearDebugText();
    bool CmdKeyInput();
    bool CmdStringOperation();
    bool CmdVariableOperationPlus();
    bool CmdSimulateInput();
    bool CmdSetInputEnabled();
    bool CmdTransfer();
    bool CmdSound();
    bool CmdSpeech();
    bool CmdPicture();
    bool CmdColorTone();
    bool CmdSetTransition();
    bool CmdPrepareTransition();
    bool CmdExecuteTransition();
    bool CmdSaveLoad();
    bool CmdReadSaveValue();
    bool CmdWriteSaveValue();
    bool CmdMoveDuringEventsOn();
    bool CmdMoveDuringEventsOff();
    bool CmdSetChipFlags();
    bool CmdSwitchTileSet();
    bool CmdSetMapChips();
    bool CmdDatabase();
    bool CmdDatabaseCsv();
    bool CmdDatabaseRows();
    bool CmdOpenUrl();
    bool CmdPartyGraphics();
    bool CmdScreenShake();
    bool CmdScrollScreen();
    bool CmdEffect();
    bool CmdFileOperation();
    bool CmdRestartGame();
    bool CmdAbortEvents();
    bool CmdInternal();
    // The key input wait of command 123 (the key-input module).
    void ReadKeyInput();

    // ---- The record ----
    uint8_t isMain = 0;
    int32_t callDepth = 0;
    int32_t commandIndex = 0;
    uint8_t waitMessage = 0;
    uint8_t waitAllMoves = 0;
    uint8_t waitKeyInput = 0;
    int32_t mapId = 0;
    int32_t eventId = -1;
    int32_t commonId = -1;
    int32_t waitTicks = 0;
    std::vector<InterpreterBox> children;  // 0 or 1
    EventInterpreter* parent = nullptr;    // the caller of a child; not owning
    std::array<int32_t, kBranchStates> branchState{};
    CommandListRef commands;  // nothing = idle
    std::vector<CommonEvent> autoRunCommons;  // the main interpreter's copies
    std::vector<int32_t> loopIndents;
    std::vector<int32_t> loopCounts;
    int32_t keyboardRelease = 0;
    int32_t padRelease = 0;
    int32_t inputHandle = 0;
    int32_t inputTarget = 0;
    int32_t inputMaxLength = 0;
    std::string inputText;
    int32_t inputCancelDisabled = 0;
    int32_t keyExtraValue = 0;
    int32_t waitDownload = 0;
    int32_t waitCharacter = -1000;
    int32_t abortRequest = 0;
    int32_t isParallel = 0;
    // The command being executed, valid only inside the dispatch.
    const EventCommand* currentCommand = nullptr;
    int32_t returnTarget = 0;
    int32_t returnSource = 0;
    uint8_t waitScroll = 0;
    // Interpreters above this one through map-event calls and common calls together (a child's
    // count is its parent's + 1); bounds map-event call chains.
    int32_t chainDepth = 0;
    // The list fetched by the dispatch, valid only inside it.
    const std::vector<EventCommand>* runningList = nullptr;
    // This interpreter's own handle; the runner checks it after every call that may have
    // destroyed the interpreter (a page switch of its event, a load) and then touches nothing.
    InterpreterHandle handle = interpreter_registry::Register();
};

inline InterpreterBox::InterpreterBox() : box_(std::make_unique<EventInterpreter>()) {}
inline InterpreterBox::InterpreterBox(const InterpreterBox& other)
    : box_(other.box_ ? std::make_unique<EventInterpreter>(*other.box_) : nullptr) {}
inline InterpreterBox& InterpreterBox::operator=(const InterpreterBox& other) {
    if (this != &other) box_ = other.box_ ? std::make_unique<EventInterpreter>(*other.box_) : nullptr;
    return *this;
}
inline InterpreterBox::~InterpreterBox() = default;

// One parallel common event of the current map: the common event's index and its interpreter
// (0 or 1).
struct ParallelCommonSlot {
    int32_t commonIndex = 0;
    std::vector<InterpreterBox> interpreters;

    // Gives the slot an interpreter while its common event's start condition holds (start kind
    // 3 always, kind 2 by its condition), else drops it at once.
    void Refresh();
};

// Whether common event `event`'s start condition holds (condition variable with 1600000 + n
// taken as the event's own self variable, operators 0-6; 7-15 never).
bool CommonEventConditionHolds(const CommonEvent& event, int32_t commonIndex);

// The interpreter of map events and called events. It belongs with the run state: it is built
// right after `CurrentRun` (common/construction_order.h), so that it goes before the run's state
// and variables, and the shell ends what it opened before the kit shuts down.
extern EventInterpreter MainInterpreter;

// Set by the load command after a successful load; while set the frame ends after the
// interpreters.
inline uint8_t StopEventsThisFrame = 0;

// The speed-up pass over the loaded common events: rewrites their lists in place for speed
// (optimize_common_events.cpp).
void OptimizeCommonEvents();

// Closes the message and choice windows when an abort ends a list that waits for them; the map
// scene registers it.
inline void (*CloseWindowsOnAbort)() = nullptr;

// Finds the drawing record of a character (null when it has none); the map scene sets it.
class CharacterSprite;
inline std::function<CharacterSprite*(const Game_Character*)> FindCharacterSprite;

// The microsecond counter at the start of the frame, for the per-frame cap's time warning.
inline int64_t FrameStartTime = 0;

// Whether the running frame is to end at once: a stop signal came (looked at by the runner and,
// every kStopCheckCommands commands, by the dispatch) or the game is ending (run mode -1).
bool FrameMustEnd();
