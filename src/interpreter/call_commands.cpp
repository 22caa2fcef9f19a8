// Calls: a map event's page or a common event by number (210), reservations (211) and calls by
// name, also of common events loaded from ".common" files (300).
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "display/text_expand.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "state/variable_access.h"
#include "state/variable_store.h"

namespace {

// A one-command list whose only command carries kEndMarker. It stands in for a called page or list
// with no commands, so the child interpreter still has a command to run and end on.
std::vector<EventCommand> EndOnlyList() {
    std::vector<EventCommand> list(1);
    list[0].intArgs = {kEndMarker};
    return list;
}

}  // namespace

// Arg(1) is read as a number e. Below 500000 it names a map event of the current map, and -1 means
// the calling event itself. From 500000 on it names a common event: from 600000 through
// RelativeCommonEvent, otherwise as e % 500000 (for example 500012 gives common event 12). Every
// path returns true, so a refused call never stops the interpreter.
bool EventInterpreter::CmdCallEvent() {
    int32_t e = GetNumber(Arg(1));
    if (e < 500000) {
        if (e == -1) e = eventId;
        const int32_t raw = Arg(2);
        int32_t page;
        // Game data older than version 323 always reads the page argument as a variable number.
        // Newer data takes it literally unless it is 999999 or more. For example, raw 2 gives page
        // 2, while a raw value of 999999 or above gives GetNumber(raw).
        if (CurrentGameInfo.GameDataVersion() < 323) {
            page = GetNumber(raw);
        } else {
            page = raw >= 999999 ? GetNumber(raw) : raw;
        }
        // A negative event number left after the -1 substitution gives index -1, which fails the
        // check. The index must fit both the map data and the live event list. A negative page
        // passes the page bound and is handled below.
        const int32_t index = e < 0 ? -1 : CurrentMap.Data.FindEventIndex(e);
        const bool valid = index >= 0 && static_cast<size_t>(index) < CurrentMap.Data.events.size() &&
                           static_cast<size_t>(index) < CurrentMap.Events.size() &&
                           page < static_cast<int32_t>(CurrentMap.Data.events[static_cast<size_t>(index)].pages.size());
        if (!valid) {
            // The call is only reported in test play; in a normal run it is skipped without a
            // word.
            if (TestPlay != 0) {
                ReportError(true, TranslateText(u"【テストプレイ専用エラー】"),
                            FormatText(TranslateText(u"存在しないマップEv%d,ページ%dを呼び出そうとしました"), e, page), "");
            }
            return true;
        }
        if (chainDepth >= kMaxMapCallLevels) {
            // Map-event calls nest without a count of their own: bounded by the chain's length.
            ReportError(true,
                        TranslateText(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
                        FormatText("MapEv %d Page %d", e, page), EventLocationText());
            return true;
        }
        std::vector<EventCommand> list;
        // A negative page runs the live event's current page commands, which are refreshed first
        // for data of version 323 and up. If the event has no pageCommands, the list stays empty
        // and becomes the end-only list.
        if (page < 0) {
            Game_Event& event = CurrentMap.Events[static_cast<size_t>(index)];
            if (CurrentGameInfo.GameDataVersion() >= 323) event.Refresh(0);
            if (event.pageCommands) list = *event.pageCommands;
        } else {
            list = CurrentMap.Data.events[static_cast<size_t>(index)].pages[static_cast<size_t>(page)].commands;
        }
        if (list.empty()) list = EndOnlyList();
        // Only one child runs at a time. A map-event call raises chainDepth but not callDepth, and
        // the child runs a copy of the list.
        children.clear();
        children.emplace_back();
        EventInterpreter& child = *children.back();
        child.Start(CommandListRef::Copy(list), e, -1);
        child.parent = this;
        child.isParallel = isParallel;
        child.chainDepth = chainDepth + 1;
        return true;
    }

    // The common event number, worked the same way as above: for example, 500003 gives 3.
    const int32_t n = e >= 600000 ? RelativeCommonEvent(e) : e % 500000;
    if (n < 0 || static_cast<size_t>(n) >= CommonEvents.size()) {
        if (TestPlay != 0) {
            ReportError(true, TranslateText(u"【テストプレイ専用エラー】"),
                        FormatText(TranslateText(u"存在しないコモンEv%dを呼び出そうとしました"), GetNumber(Arg(1)) % 500000), "");
        }
        return true;
    }
    // Common-event calls count their own nesting in callDepth, which is raised by one per call in
    // CallCommonEvent.
    if (callDepth >= kMaxCallDepth) {
        ReportError(true,
                    TranslateText(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
                    FormatText(TranslateText(u"コモンイベント %d [%s]"), n, CommonEvents[static_cast<size_t>(n)].name),
                    EventLocationText());
        return true;
    }
    // For this command, the argument word sits at Arg(2).
    CallCommonEvent(n, 2);
    return true;
}

// The word at Arg(wordIndex) has these parts: bits 0-3 count the number arguments, bits 4-7 the
// text arguments, bit 12+k marks text k as a literal string argument, and bit 24 asks for a return
// value. The arguments follow the word in that order, numbers, then texts, then the return target.
// For example, word 0x01000021 with wordIndex 2 reads one number from Arg(3), texts from Arg(4)
// and Arg(5), and the target from Arg(6).
void EventInterpreter::CallCommonEvent(int32_t n, int32_t wordIndex) {
    const uint32_t word = static_cast<uint32_t>(Arg(static_cast<size_t>(wordIndex)));
    const int32_t numbers = static_cast<int32_t>(word & 0xF);
    const int32_t texts = static_cast<int32_t>((word >> 4) & 0xF);
    const size_t first = static_cast<size_t>(wordIndex) + 1;
    // Each common event has 100 self-variable slots from base. Numbers fill base+0 onward and
    // texts fill base+5 onward. For example, n = 2 puts numbers at 15000200 and texts at 15000205.
    const int32_t base = 15000000 + n * 100;
    for (int32_t k = 0; k < numbers; ++k) {
        SetVariable(base + k, GetNumber(Arg(first + static_cast<size_t>(k))));
    }
    for (int32_t k = 0; k < texts; ++k) {
        std::string text;
        // A literal text is string argument k+1 with its text codes expanded. Otherwise the text
        // is read from the variable named in the argument list.
        if ((word & (1u << (12 + k))) != 0) {
            text = ExpandTextCodes(StringArg(1 + static_cast<size_t>(k)), eventId, commonId, CurrentMap.MapId);
        } else {
            text = GetString(Arg(first + static_cast<size_t>(numbers + k)));
        }
        SetStringVariable(base + 5 + k, text);
    }

    // Both are cleared on every call, so a call without a return request leaves nothing pending
    // from an earlier one.
    returnTarget = returnSource = 0;
    const int32_t returnSlot = CommonEvents[static_cast<size_t>(n)].returnVariable;
    if ((word & (1u << 24)) != 0 && returnSlot != -1) {
        const int32_t target = Arg(first + static_cast<size_t>(numbers + texts));
        // A target from 1100000 to 1199999 when there is no calling map event (eventId < 0) is
        // reported, and no return is set up.
        if (target >= 1100000 && target <= 1199999 && eventId < 0) {
            ReportError(true,
                        FormatText(TranslateText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                   target),
                        EventLocationText(), "");
        } else {
            // The source is the callee's self slot base + returnVariable. The target is made
            // absolute here, while this interpreter is still the current one.
            returnSource = base + returnSlot;
            returnTarget = AbsoluteNumber(target, true);
        }
    }

    // The child runs common event n itself through CommandListRef::Common rather than a copy. It
    // raises both depth counts and inherits isMain and isParallel.
    children.clear();
    children.emplace_back();
    EventInterpreter& child = *children.back();
    child.Start(CommandListRef::Common(n), eventId, n);
    child.callDepth = callDepth + 1;
    child.isMain = isMain;
    child.parent = this;
    child.isParallel = isParallel;
    child.chainDepth = chainDepth + 1;
}

// A map event that is found is asked to start, and a missing one is ignored without a report. A
// common event number is only stored in ReservedCommonEvent and is not range-checked here.
bool EventInterpreter::CmdReserveEvent() {
    const int32_t e = GetNumber(Arg(1));
    if (e < 500000) {
        const int32_t index = e < 0 ? -1 : CurrentMap.Data.FindEventIndex(e);
        if (index >= 0 && static_cast<size_t>(index) < CurrentMap.Events.size()) {
            CurrentMap.Events[static_cast<size_t>(index)].RequestStart();
        }
        return true;
    }
    CurrentRun.ReservedCommonEvent = e >= 600000 ? RelativeCommonEvent(e) : e % 500000;
    return true;
}

bool EventInterpreter::CmdCallEventByName() {
    // The command is read from a copy: loading a ".common" file grows CommonEvents, which may
    // move the list this command lives in.
    const EventCommand self = *currentCommand;
    // currentCommand now points into a local, so every return below sets it to nullptr before the
    // copy goes out of scope.
    currentCommand = &self;
    std::string name = StringArg(0);
    // Bit 0x100 of Arg(2) expands value codes in the name before it is looked up.
    if ((Arg(2) & 0x100) != 0) name = ExpandValueCodes(name, eventId, commonId, CurrentMap.MapId);

    int32_t n = -1;
    // Any name containing ".common" is treated as a file to load, and only the main interpreter
    // (isMain nonzero) may do this.
    if (name.find(".common") != std::string::npos) {
        if (isMain == 0) {
            ReportError(true, TranslateText(u"【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
                        EventLocationText(), "");
            currentCommand = nullptr;
            return true;
        }
        if (TestPlay != 0) {
            ReportError(true,
                        TranslateText(u"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
                        TranslateText(u"正常動作は保証できませんのでご了承ください"), EventLocationText());
        }
        // A file is loaded once per name. Later calls by the same name reuse the index of its
        // first event.
        const auto known = CommonFileIndex.find(name);
        if (known != CommonFileIndex.end()) {
            n = known->second;
        } else {
            // The file's events are appended from oldCount on, and -1 means the load failed. The
            // self-variable tables then grow to give every new event 100 numbers and 5 strings.
            const int32_t oldCount = static_cast<int32_t>(CommonEvents.size());
            if (LoadCommonEventFile(name, oldCount) == -1) {
                currentCommand = nullptr;
                return true;
            }
            const size_t count = CommonEvents.size();
            if (GameVariables.CommonSelfInts.size() < count) GameVariables.CommonSelfInts.resize(count, std::vector<int32_t>(100));
            if (GameVariables.CommonSelfStrings.size() < count) {
                GameVariables.CommonSelfStrings.resize(count, std::vector<std::string>(5));
            }
            CommonFileIndex[name] = oldCount;
            // A name already in the index is pointed at the newly loaded event.
            for (size_t i = static_cast<size_t>(oldCount); i < count; ++i) {
                CommonEventNameIndex[CommonEvents[i].name] = static_cast<int32_t>(i);
            }
            n = oldCount;
        }
        // This runs on every ".common" call, including ones answered from the cache.
        OptimizeCommonEvents();
    } else {
        const auto found = CommonEventNameIndex.find(name);
        if (found == CommonEventNameIndex.end()) {
            currentCommand = nullptr;
            return true;
        }
        n = found->second;
    }

    if (n >= 0 && static_cast<size_t>(n) < CommonEvents.size()) {
        // Calls by name are bounded by callDepth > 500 here, not by kMaxCallDepth.
        if (callDepth > 500) {
            ReportError(true, TranslateText(u"コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"),
                        EventLocationText(), "");
        } else {
            CallCommonEvent(n, 2);
        }
    }
    currentCommand = nullptr;
    return true;
}
