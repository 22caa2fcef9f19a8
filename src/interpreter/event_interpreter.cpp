// The interpreter record: construction, copies, reset, start and end of a list, and the operand
// services through which every handler reads and writes variables.
#include "interpreter/event_interpreter.h"

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/construction_order.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/input/key_input.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_access.h"
#include "state/variable_store.h"

namespace {

// The loaded game data's version number; the operand code compares it against 317 and 325 to
// choose between the older and newer rules.
int32_t DataVersion() { return CurrentGameInfo.GameDataVersion(); }

}  // namespace

EventInterpreter::EventInterpreter() = default;

// Fields are copied one by one, but `handle` is left to its default initialiser, so the copy
// registers a slot of its own. `runningList` stays null because the copy is outside any dispatch.
EventInterpreter::EventInterpreter(const EventInterpreter& other)
    : isMain(other.isMain),
      callDepth(other.callDepth),
      commandIndex(other.commandIndex),
      waitMessage(other.waitMessage),
      waitAllMoves(other.waitAllMoves),
      waitKeyInput(other.waitKeyInput),
      mapId(other.mapId),
      eventId(other.eventId),
      commonId(other.commonId),
      waitTicks(other.waitTicks),
      children(other.children),
      parent(other.parent),
      branchState(other.branchState),
      commands(other.commands),
      autoRunCommons(other.autoRunCommons),
      loopIndents(other.loopIndents),
      loopCounts(other.loopCounts),
      keyboardRelease(other.keyboardRelease),
      padRelease(other.padRelease),
      inputHandle(0),  // the box stays with the interpreter that opened it
      inputTarget(other.inputTarget),
      inputMaxLength(other.inputMaxLength),
      inputText(other.inputText),
      inputCancelDisabled(other.inputCancelDisabled),
      keyExtraValue(other.keyExtraValue),
      waitDownload(other.waitDownload),
      waitCharacter(other.waitCharacter),
      abortRequest(other.abortRequest),
      isParallel(other.isParallel),
      currentCommand(nullptr),
      returnTarget(other.returnTarget),
      returnSource(other.returnSource),
      waitScroll(other.waitScroll),
      chainDepth(other.chainDepth) {
    // The boxes deep-copied the children, but each copy still points at the original. Each direct
    // child is relinked here; deeper levels were relinked by their own copy constructors.
    for (InterpreterBox& child : children) child->parent = this;
}

EventInterpreter::~EventInterpreter() {
    // A box left open ends as a cancellation: its target gets the starting text.
    CancelStringInput();
    // Keeps the runner from pointing at a destroyed interpreter.
    if (CurrentRun.RunningInterpreter == this) CurrentRun.RunningInterpreter = nullptr;
    // Bumps the slot's generation so that every handle of this interpreter now fails IsLive, and
    // frees the slot for the next Register.
    interpreter_registry::Release(handle);
}

// The run's input flags are reset before the store. The store goes through StoreString, so the
// target's relative variable numbers resolve against this interpreter's current event and common
// ids.
void EventInterpreter::CancelStringInput() {
    if (inputHandle == 0) return;
    CurrentRun.StringInputOpen = 0;
    kit::DeleteKeyInput(inputHandle);
    inputHandle = 0;
    inputCancelDisabled = 0;
    CurrentRun.StringInputResult = -1;
    CurrentSystemState.KeyboardEntryState = -1;  // system value 39
    StoreString(inputTarget, inputText);
}

// The cancel comes before Clear so that the ids used to store the box's text are still those of
// the ending list.
void EventInterpreter::Reset(bool main) {
    // A box of the list that ends here must not stay open (text input on) with nobody to
    // close it.
    CancelStringInput();
    abortRequest = 0;
    callDepth = 0;
    chainDepth = 0;
    isMain = main ? 1 : 0;
    // Only the main interpreter rebuilds its auto-run copies; a non-main interpreter keeps
    // whatever list it had.
    if (isMain != 0) {
        autoRunCommons.clear();
        for (const CommonEvent& event : CommonEvents) {
            // The low four bits of a trigger are the start kind (1 here); the high bits hold the
            // comparison that CommonEventConditionHolds uses.
            if ((event.trigger & 0x0F) == 1) autoRunCommons.push_back(event);
        }
    }
    Clear();
}

// Leaves commandIndex, callDepth, chainDepth, isMain and the string-input fields as they are.
// Clearing `children` destroys any child, and its destructor closes its own box.
void EventInterpreter::Clear() {
    mapId = 0;
    eventId = -1;
    commonId = -1;
    waitMessage = waitAllMoves = waitKeyInput = 0;
    waitTicks = 0;
    commands = CommandListRef{};
    children.clear();
    for (size_t i = 0; i < 50; ++i) branchState[i] = 0;
    loopIndents.clear();
    loopCounts.clear();
    keyboardRelease = padRelease = 0;
    returnTarget = returnSource = 0;
}

// A null `parent` makes this list the top of its chain. `mapId` records the map that is current at
// start, and ApplyMapOverride later points the self variables at it.
void EventInterpreter::Start(CommandListRef list, int32_t event, int32_t common) {
    LogFrameCall("EventInterpreter::Start");
    Clear();
    mapId = CurrentMap.MapId;
    eventId = event;
    commonId = common;
    commands = std::move(list);
    commandIndex = 0;
    parent = nullptr;
}

void EventInterpreter::EndEvent() {
    commands = CommandListRef{};
    commandIndex = -1;
    loopIndents.clear();
    loopCounts.clear();
    // While a reload is pending, no map event is touched and eventId keeps its value.
    if (CurrentRun.ReloadRequest != 0) return;
    // Only the main interpreter turns an event back, and only when it is at call depth 0 and
    // running a map event.
    if (isMain == 0 || callDepth != 0 || eventId < 0) return;
    const int32_t index = CurrentMap.Data.FindEventIndex(eventId);
    if (index < 0) return;
    if (static_cast<size_t>(index) < CurrentMap.Events.size()) {
        Game_Event& event = CurrentMap.Events[static_cast<size_t>(index)];
        const bool turned = event.turnedToHero != 0;
        event.turnedToHero = 0;
        // The facing is restored only if the event turned to the hero at start, is not
        // direction-fixed and saved a nonzero direction.
        if (turned && event.directionFix == 0 && event.directionBeforeStart != 0) {
            event.direction = static_cast<int16_t>(event.directionBeforeStart);
        }
    }
    eventId = -1;
}

// ---- Operands ----

int32_t EventInterpreter::AbsoluteNumber(int32_t operand, bool withMapSelf) const {
    // Example: commonId 12 and operand 1600005 give 15000000 + 1200 + 5 = 15001205. The 64-bit
    // sums keep a large id from overflowing before the narrowing.
    if (operand >= 1600000 && operand <= 1699999) {
        return static_cast<int32_t>(int64_t{15000000} + int64_t{commonId} * 100 + operand % 100);
    }
    // Example: eventId 7 and operand 9190003 give 9100000 + 70 + 3 = 9100073.
    if (operand >= 9190000 && operand <= 9199999) {
        return static_cast<int32_t>(int64_t{9100000} + int64_t{eventId} * 10 + operand % 10);
    }
    // Example: eventId 7 and operand 1100004 give 1000074. String operands skip this range.
    if (withMapSelf && operand >= 1100000 && operand <= 1199999) {
        return static_cast<int32_t>(int64_t{1000000} + int64_t{eventId} * 10 + operand % 10);
    }
    return operand;
}

void EventInterpreter::ApplyMapOverride() const {
    // A commonId of -1 means the running list is not a common event's.
    if (commonId == -1 || DataVersion() < 317) GameVariables.MapOverride = mapId;
}

int32_t EventInterpreter::GetNumber(int32_t operand) {
    // Every negative operand and everything up to 999,999 is a literal, so no variable is read.
    if (operand <= 999999) return operand;
    int32_t number = operand;
    // A map self operand with no map event reads variable number 0.
    if (operand >= 1100000 && operand <= 1199999 && eventId < 0) {
        number = 0;
    } else {
        number = AbsoluteNumber(operand, true);
    }
    ApplyMapOverride();
    return GetVariable(number);
}

void EventInterpreter::StoreNumber(int32_t variableNumber, int32_t value) {
    // This is the same case as in GetNumber, but a write reports an error and stores nothing.
    if (variableNumber >= 1100000 && variableNumber <= 1199999 && eventId < 0) {
        ReportError(true,
                    FormatText(TranslateText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                               variableNumber),
                    EventLocationText(), "");
        return;
    }
    const int32_t number = AbsoluteNumber(variableNumber, true);
    ApplyMapOverride();
    SetVariable(number, value);
}

// Strings have no literal range: every operand is a variable number.
std::string EventInterpreter::GetString(int32_t operand) {
    const int32_t number = AbsoluteNumber(operand, false);
    ApplyMapOverride();
    return GetStringVariable(number);
}

void EventInterpreter::StoreString(int32_t variableNumber, std::string_view text) {
    const int32_t number = AbsoluteNumber(variableNumber, false);
    ApplyMapOverride();
    SetStringVariable(number, text);
}

Game_Character* EventInterpreter::ResolveCharacter(int32_t operand) {
    const int32_t value = GetNumber(operand);
    if (value < -7) return nullptr;
    // Operands -3 to -7 map to followers 0 to 4; for example, -5 gives Followers[2].
    if (value <= -3) return &Player.Followers[static_cast<size_t>(-value - 3)];
    if (value == -2) return &Player;
    const int32_t id = value == -1 ? eventId : value;
    // With no event (eventId below 0) the result is null, just as for an id the map does not have.
    if (id < 0) return nullptr;
    const int32_t index = CurrentMap.Data.FindEventIndex(id);
    if (index < 0 || static_cast<size_t>(index) >= CurrentMap.Events.size()) return nullptr;
    return &CurrentMap.Events[static_cast<size_t>(index)];
}

MoveRoute EventInterpreter::ResolveRouteOperands(MoveRoute route) {
    // The route's operands are taken as the target's: the hero is -2, followers -3 .. -7.
    int32_t target = GetNumber(Arg(1));
    if (target == -1) target = eventId;
    const int32_t savedEventId = eventId;
    // eventId is swapped to the target for the loop so that relative operands resolve against the
    // character being moved. It is restored before returning.
    eventId = target;
    const bool newRule = DataVersion() >= 325;
    for (MoveCommand& step : route.commands) {
        for (size_t i = 0; i < step.args.size(); ++i) {
            // The first argument of codes 28 and 55 is never resolved.
            if (i == 0 && (step.code == 28 || step.code == 55)) continue;
            int32_t& value = step.args[i];
            if (value < 1000000) continue;
            if (!newRule) {
                // The older rule reads every operand of 1,000,000 and above as a variable through
                // GetNumber.
                value = GetNumber(value);
                continue;
            }
            if (value >= 1100000 && value <= 1199999) {
                if (target >= 0) {
                    // The value is rewritten to the target's own self variable number but not
                    // read; for example, target 4 and 1100002 give 1000042. For the hero or a
                    // follower (target below 0) the value stays as it is.
                    value = static_cast<int32_t>(int64_t{1000000} + int64_t{target} * 10 + (value - 1100000));
                }
                continue;
            }
            // Values in these ranges are kept as numbers and not read.
            if ((value >= 1000000 && value <= 1099999) || (value >= 2000000 && value <= 2999999)) continue;
            const int32_t number = AbsoluteNumber(value, false);
            ApplyMapOverride();
            value = GetVariable(number);
        }
    }
    eventId = savedEventId;
    return route;
}

int32_t EventInterpreter::Arg(size_t i) const {
    // Outside the dispatch currentCommand is null, so every argument reads 0.
    if (currentCommand == nullptr || i >= currentCommand->intArgs.size()) return 0;
    return currentCommand->intArgs[i];
}

const std::string& EventInterpreter::StringArg(size_t i) const {
    // The empty string is static so that the returned reference outlives the call.
    static const std::string empty;
    if (currentCommand == nullptr || i >= currentCommand->stringArgs.size()) return empty;
    return currentCommand->stringArgs[i];
}

void EventInterpreter::SetBranchState(int32_t indent, int32_t value) {
    if (indent < 0 || indent >= kBranchStates) return;
    branchState[static_cast<size_t>(indent)] = value;
}

int32_t EventInterpreter::BranchState(int32_t indent) const {
    if (indent < 0 || indent >= kBranchStates) return 0;
    return branchState[static_cast<size_t>(indent)];
}

int32_t EventInterpreter::RelativeCommonEvent(int32_t value) const {
    // Example: commonId 10 and value 600102 give 12.
    int64_t v = int64_t{commonId} + value - 600100;
    const int64_t count = static_cast<int64_t>(CommonEvents.size());
    if (v < 0) v = 0;
    if (v >= count - 1) v = count - 1;
    // This second clamp to 0 catches an empty CommonEvents, where count - 1 is -1.
    if (v < 0) v = 0;
    return static_cast<int32_t>(v);
}

// ---- Start conditions and parallel common events ----

bool CommonEventConditionHolds(const CommonEvent& event, int32_t commonIndex) {
    // The same self variable rewrite as AbsoluteNumber, with the event's own index in place of
    // commonId.
    int32_t number = event.conditionVar;
    if (number >= 1600000 && number <= 1699999) {
        number = static_cast<int32_t>(int64_t{15000000} + int64_t{commonIndex} * 100 + number % 100);
    }
    const int32_t v = GetVariable(number);
    const int32_t k = event.conditionValue;
    switch (event.trigger >> 4) {
        case 0: return v > k;
        case 1: return v >= k;
        case 2: return v == k;
        case 3: return v <= k;
        case 4: return v < k;
        case 5: return v != k;
        // True when every bit of k is set in v. For example, v 7 and k 5 give 5 == 5; a k of 0
        // always holds.
        case 6: return (v & k) == k;
        default: return false;
    }
}

void ParallelCommonSlot::Refresh() {
    bool on = false;
    // An index outside CommonEvents leaves the slot off.
    if (commonIndex >= 0 && static_cast<size_t>(commonIndex) < CommonEvents.size()) {
        const CommonEvent& event = CommonEvents[static_cast<size_t>(commonIndex)];
        const int kind = event.trigger & 0x0F;
        if (kind == 3) on = true;
        if (kind == 2) on = CommonEventConditionHolds(event, commonIndex);
    }
    if (!on) {
        // Dropping the box destroys the interpreter in the middle of its list.
        interpreters.clear();
        return;
    }
    // An existing interpreter is kept, so its list goes on across refreshes. A new one starts idle
    // and non-main.
    if (interpreters.empty()) {
        interpreters.emplace_back();
        EventInterpreter& interpreter = *interpreters.back();
        interpreter.Reset(false);
        interpreter.isParallel = 1;
    }
}

// MainInterpreter's `handle` initialiser calls Register, which writes to these lists, so the lists
// must be constructed first.
[[gnu::init_priority(kConstructInterpreterRegistry)]] interpreter_registry::Lists interpreter_registry::lists;
[[gnu::init_priority(kConstructMainInterpreter)]] EventInterpreter MainInterpreter;
