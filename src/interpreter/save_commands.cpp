// Save-data commands: save, load and replay load (220), one variable of a save read (221) or
// written (222); and the movement of the hero and the map events while an event runs (230, 231).
// The handlers choose the save file and check its name; the save functions place it below the
// game folder (or the game's "My Games" folder) and report their own failures.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text_markers.h"
#include "interpreter/event_interpreter.h"
#include "state/input_state.h"
#include "state/run_state.h"
#include "state/save_game.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

constexpr int32_t kSaveOperation = 0;
constexpr int32_t kLoadOperation = 1;
constexpr int32_t kReplayOperation = 2;
// What a save read or write counts against the per-frame command cap.
constexpr int32_t kSaveAccessCost = 100;

struct SaveTarget {
    int32_t slot = 0;
    std::string baseName{kDefaultSaveBaseName};
};

// A base name that a script gives as text: literal-backslash markers back to backslashes, and
// every run of backslashes made one.
std::string CleanBaseName(const std::string& text) {
    const std::string restored = RestoreBackslashes(text);
    std::string name;
    name.reserve(restored.size());
    for (char c : restored) {
        if (c == '\\' && !name.empty() && name.back() == '\\') continue;
        name += c;
    }
    return name;
}

// The refusal of a name outside the game folder; true when the name may be used.
bool CheckSavePath(const std::string& baseName) {
    if (IsSafePath(baseName, 1)) return true;
    ReportError(true, TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                baseName, EventLocationText());
    return false;
}

// The live input-enable flags, as a save carries them.
void CopyInputEnablesToSystemState() {
    const InputState& in = CurrentInput;
    SystemState& s = CurrentSystemState;
    const uint8_t enabled[] = {in.ConfirmEnabled, in.CancelEnabled, in.SubEnabled, in.DownEnabled,
                               in.LeftEnabled,    in.RightEnabled,  in.UpEnabled};
    const uint8_t usable[] = {in.ConfirmUsable, in.CancelUsable, in.SubUsable, in.DownUsable,
                              in.LeftUsable,    in.RightUsable,  in.UpUsable};
    for (size_t i = 0; i < 7; ++i) {
        s.ButtonEnable[2 * i] = enabled[i];
        s.ButtonEnable[2 * i + 1] = usable[i];
    }
    s.KeyEnable = in.KeyEnabled;
    s.Reserved11 = in.MouseEnabled;
    s.Reserved12 = in.PadEnabled;
}

}  // namespace

bool EventInterpreter::CmdSaveLoad() {
    FlushSaveSlotWrites();
    SaveTarget target;
    // A literal or a numeric variable reads as this text: the slot case.
    const std::string text = GetString(Arg(2));
    if (text == "<<ERROR>>") {
        target.slot = GetNumber(Arg(2));
    } else {
        target.baseName = CleanBaseName(text);
    }
    if (!CheckSavePath(target.baseName)) return true;

    switch (Arg(1)) {
        case kSaveOperation:
            CopyInputEnablesToSystemState();
            SaveGame(target.slot, target.baseName);
            break;
        case kLoadOperation:
            if (isParallel >= 1) {
                ReportError(true,
                            TranslateText(u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                            EventLocationText(), std::string());
                break;
            }
            if (LoadGame(target.slot, true, false, target.baseName)) {
                // The loaded game appears through the configured transition from the last drawn
                // screen. The load may have replaced this interpreter's owner: from here on only
                // globals are touched (the transition start reads no member).
                MainInterpreter.CmdExecuteTransition();
                MainInterpreter.commands = CommandListRef{};
                StopEventsThisFrame = 1;
            }
            break;
        case kReplayOperation:
            if (LoadGame(target.slot, false, true, target.baseName)) StopEventsThisFrame = 1;
            break;
        default:
            break;
    }
    return true;
}

namespace {

// The file of 221 and 222: a number names a slot, a string variable the file's own path.
SaveTarget SlotTargetOf(EventInterpreter& interpreter, int32_t operand) {
    SaveTarget target;
    if (IsIntegerVariable(interpreter.AbsoluteNumber(operand, true))) {
        target.slot = interpreter.GetNumber(operand);
    } else {
        target.baseName = CleanBaseName(interpreter.GetString(operand));
    }
    return target;
}

// The variable number inside the save: element 3, or its value with bit 0 of element 4.
int32_t SlotVariableOf(EventInterpreter& interpreter) {
    const bool indirect = interpreter.currentCommand != nullptr && interpreter.currentCommand->intArgs.size() >= 5 &&
                          (interpreter.Arg(4) & 1) != 0;
    return indirect ? interpreter.GetNumber(interpreter.Arg(3)) : interpreter.Arg(3);
}

}  // namespace

bool EventInterpreter::CmdReadSaveValue() {
    const SaveTarget target = SlotTargetOf(*this, Arg(2));
    const int32_t number = SlotVariableOf(*this);
    if (!CheckSavePath(target.baseName)) return true;
    if (IsIntegerVariable(AbsoluteNumber(Arg(1), true))) {
        StoreNumber(Arg(1), ReadSaveSlotVariable(target.slot, number, target.baseName));
    } else {
        StoreString(Arg(1), ReadSaveSlotString(target.slot, number, target.baseName));
    }
    CurrentRun.CommandsThisFrame += kSaveAccessCost;
    return true;
}

bool EventInterpreter::CmdWriteSaveValue() {
    const SaveTarget target = SlotTargetOf(*this, Arg(2));
    const int32_t number = SlotVariableOf(*this);
    if (!CheckSavePath(target.baseName)) return true;
    if (IsIntegerVariable(AbsoluteNumber(Arg(1), true))) {
        WriteSaveSlotVariable(target.slot, number, GetNumber(Arg(1)), target.baseName);
    } else {
        WriteSaveSlotString(target.slot, number, GetString(Arg(1)), target.baseName);
    }
    CurrentRun.CommandsThisFrame += kSaveAccessCost;
    return true;
}

bool EventInterpreter::CmdMoveDuringEventsOn() {
    CurrentSystemState.MoveDuringEvents = 1;
    return true;
}

bool EventInterpreter::CmdMoveDuringEventsOff() {
    CurrentSystemState.MoveDuringEvents = 0;
    return true;
}
