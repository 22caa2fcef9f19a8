// Message, choice and debug-text commands: 101 hands an expanded text to the message window,
// 102 choice lines to the choice window (both wait until the window releases the interpreter),
// 104 and 105 ask the windows to close, 106 writes the test-play debug log, the watch lists
// and a message box, 107 clears the debug log.
#include <algorithm>
#include <cctype>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/text.h"
#include "common/text_markers.h"
#include "display/message_window.h"
#include "display/text_expand.h"
#include "interpreter/event_interpreter.h"
#include "platform/system/clipboard.h"
#include "platform/system/message_box.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// A debug text that begins with this shows the rest, expanded, in an OK message box; when the
// debug window is open, the whole text is still written to the debug log afterwards.
constexpr std::string_view kMessageBoxPrefix = "MessageBox:";
constexpr std::string_view kPictureWatchPrefix = "PictureWatch:";
constexpr std::string_view kValWatchPrefix = "ValWatch:";
// Directly after a watch prefix, this marker stops the watch of the number instead of starting it.
constexpr std::string_view kOffPrefix = "OFF=";

// A text expanded as commands expand their texts, for this interpreter.
std::string Expand(const EventInterpreter& interpreter, const std::string& text) {
    return ExpandTextCodes(text, interpreter.eventId, interpreter.commonId, interpreter.mapId);
}

// The message text: framed by the message add-texts (system strings 26 and 27), with the
// at-sign first line honoured.
std::string ExpandMessage(const EventInterpreter& interpreter, const std::string& text) {
    const SystemState& s = CurrentSystemState;
    TextExpandOptions options;
    options.addFrame = true;
    options.prefix = &s.MessageAddStart;
    options.suffix = &s.MessageAddEnd;
    options.atLine = true;
    return ExpandTextCodes(interpreter.eventId, interpreter.commonId, interpreter.mapId, options, text);
}

// The log is kept as wide text, and each entry ends with a CR LF pair.
void AppendDebugLog(const std::string& utf8) {
    DebugLogText += Utf8ToWide(utf8.c_str());
    DebugLogText += u"\r\n";
}

// The hand-over record of an interpreter that waits for a window: the cells the window reports
// its close in.
WindowOwner OwnerOf(EventInterpreter& interpreter) {
    return WindowOwner{&interpreter,
                       interpreter.handle.slot,
                       interpreter.handle.generation,
                       &interpreter.waitMessage,
                       interpreter.branchState.data(),
                       static_cast<int32_t>(interpreter.branchState.size())};
}

void SetMessageText(EventInterpreter& interpreter, std::string text) {
    // The interpreter waits while waitMessage is 1. Kind 1 marks the owner as a message owner, and
    // the text being non-empty is what WindowPending checks.
    interpreter.waitMessage = 1;
    CurrentRun.PendingMessageOwner = OwnerOf(interpreter);
    CurrentRun.PendingMessageOwnerKind = 1;
    CurrentRun.PendingMessageText = std::move(text);
}

// Hands the lines of choice command `command` to the choice window. False when every line came
// out empty: the cancel case is then taken at once and nothing waits.
bool OpenChoices(EventInterpreter& interpreter, const EventCommand& command) {
    RunState& run = CurrentRun;
    // The second int argument packs the settings: the low 4 bits are the count, bits 4-7 are the
    // cancel case plus 2, and bits 8-11 are the options. For example, word 0x123 gives count 3,
    // cancel 0 and options 1.
    const int32_t word = command.intArgs.size() > 1 ? command.intArgs[1] : 0;
    run.PendingChoiceCount = word & 15;
    run.ChoiceCloseRequest = 0;
    // PendingChoiceText is only appended to here; both callers run this only after WindowPending
    // found it empty. Lines beyond the window's line slots still go into the pending text.
    for (std::string& line : run.ChoiceLineTexts) line.clear();
    bool allEmpty = true;
    for (size_t k = 0; k < command.stringArgs.size(); ++k) {
        const std::string line = Expand(interpreter, command.stringArgs[k]);
        if (k < run.ChoiceLineTexts.size()) run.ChoiceLineTexts[k] = line;
        run.PendingChoiceText += line;
        run.PendingChoiceText += '\n';
        if (!line.empty()) allEmpty = false;
    }
    interpreter.waitMessage = 1;
    run.PendingChoiceCancel = ((word >> 4) & 15) - 2;
    run.PendingChoiceOptions = (word >> 8) & 15;
    run.PendingChoiceSlot = command.indent;
    run.PendingChoiceOwner = OwnerOf(interpreter);
    if (!allEmpty) return true;
    // With nothing to show, the choice window is asked to close and the message close request is
    // cleared. The branch state at the command's indent gets the cancel case plus 2, which is bits
    // 4-7 of the word, so that case is taken without waiting.
    run.ChoiceCloseRequest = 1;
    run.MessageCloseRequest = 0;
    run.PendingChoiceText.clear();
    interpreter.SetBranchState(command.indent, run.PendingChoiceCancel + 2);
    interpreter.waitMessage = 0;
    return false;
}

bool WindowPending() { return !CurrentRun.PendingMessageText.empty() || !CurrentRun.PendingChoiceText.empty(); }

}  // namespace

bool EventInterpreter::CmdMessage() {
    // A message or choice text that its window has not yet taken makes the command return false
    // and change nothing.
    if (WindowPending()) return false;
    RunState& run = CurrentRun;
    const std::string text = ExpandMessage(*this, StringArg(0));
    // An empty text is sent as one space so that a message is pending; LastMessageText keeps the
    // empty text.
    SetMessageText(*this, text.empty() ? std::string(" ") : text);
    run.LastMessageText = text;
    run.MessageWaitSnapshot = CurrentSystemState.TextWait;
    // The clipboard gets the text without control codes, only when both settings are at least 1.
    if (MainText_to_ClipBoard >= 1 && ClipBoard_Use >= 1) kit::SetClipboardText(StripControlCodes(text));
    run.MessageCloseRequest = 0;

    // Choices right behind the message open with it and keep it up until they close.
    if (runningList != nullptr && commandIndex + 1 >= 0 &&
        static_cast<size_t>(commandIndex + 1) < runningList->size()) {
        // The choices command is handled here, and commandIndex moves past it so that it does not
        // run again on its own. If OpenChoices finds every line empty, the hold on the message is
        // lifted.
        const EventCommand next = (*runningList)[static_cast<size_t>(commandIndex + 1)];
        if (!next.intArgs.empty() && next.intArgs[0] == kCmdChoices) {
            ++commandIndex;
            run.MessageHeldForChoices = 1;
            if (!OpenChoices(*this, next)) run.MessageHeldForChoices = 0;
        }
    }
    // The window records the event, common event and line that raised it.
    if (ActiveMessageWindow != nullptr) {
        ActiveMessageWindow->SourceEventId = CurrentEventId;
        ActiveMessageWindow->SourceCommonId = CurrentCommonId;
        ActiveMessageWindow->SourceLine = CurrentLine;
    }
    return true;
}

bool EventInterpreter::CmdChoices() {
    if (WindowPending()) return false;
    // Choices that run on their own, not right after a message, hold no message.
    CurrentRun.MessageHeldForChoices = 0;
    if (currentCommand != nullptr) OpenChoices(*this, *currentCommand);
    return true;
}

bool EventInterpreter::CmdCloseChoices() {
    CurrentRun.ChoiceCloseRequest = 1;
    return true;
}

bool EventInterpreter::CmdCloseMessage() {
    CurrentRun.MessageCloseRequest = 1;
    return true;
}

bool EventInterpreter::CmdDebugText() {
    const std::string& text = StringArg(0);
    const std::string_view view(text);

    // The form is a prefix, then an optional "OFF=", then a text whose expanded leading integer is
    // the number. For example, "ValWatch:OFF=5" removes 5 from ValWatchList.
    const bool watchPictures = view.starts_with(kPictureWatchPrefix);
    if (watchPictures || view.starts_with(kValWatchPrefix)) {
        std::string_view rest = view.substr(watchPictures ? kPictureWatchPrefix.size() : kValWatchPrefix.size());
        const bool off = rest.starts_with(kOffPrefix);
        if (off) rest.remove_prefix(kOffPrefix.size());
        const int32_t number = LeadingInt32(Expand(*this, std::string(rest)));
        std::vector<int32_t>& watched = watchPictures ? PictureWatchList : ValWatchList;
        // A variable number from 1100000 to 1199999 with no calling map event (eventId -1) is
        // reported, and the watch list stays as it is.
        if (!watchPictures && number >= 1100000 && number <= 1199999 && eventId == -1) {
            ReportError(true,
                        FormatText(TranslateText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                   number),
                        "", EventLocationText());
            return true;
        }
        std::string line;
        if (off) {
            std::erase(watched, number);
            line = FormatText(TranslateText(watchPictures ? u"# 終了 ﾋﾟｸﾁｬ番号監視 %d" : u"# 停止 変数監視=> %d"), number);
        } else {
            // Starting a watch adds the number only once, while stopping it removes every copy.
            if (std::find(watched.begin(), watched.end(), number) == watched.end()) watched.push_back(number);
            line = FormatText(TranslateText(watchPictures ? u"# 開始 ﾋﾟｸﾁｬ番号監視 %d" : u"# 開始 変数監視=> %d"), number);
        }
        // The line is written only while the debug window is open, but DebugLogChanged is raised
        // either way.
        if (DebugWindowOpen == 1) AppendDebugLog(RestoreBackslashes(line));
        DebugLogChanged = 1;
        return true;
    }

    if (view.starts_with(kMessageBoxPrefix)) {
        const std::string shown = Expand(*this, std::string(view.substr(kMessageBoxPrefix.size())));
        kit::ShowMessageBox(shown, "Message", kit::MessageBoxButtons::kOk, kit::MessageBoxAnswer::kOk);
    }
    // Without the debug window, no log line is made. Otherwise newlines become CR LF, and the line
    // ends with its location in brackets: the map event and common event when each is set, then
    // the line.
    if (DebugWindowOpen != 1) return true;
    std::string line = RestoreBackslashes(StripControlCodes(ReplaceAll(Expand(*this, text), "\n", "\r\n")));
    line += " -->[";
    if (CurrentEventId != -1) line += FormatText("MapEv%d/", CurrentEventId);
    if (CurrentCommonId != -1) line += FormatText(TranslateText(u"ｺﾓﾝ%d/"), CurrentCommonId);
    line += FormatText(TranslateText(u"%d行]"), CurrentLine);
    AppendDebugLog(line);
    DebugLogChanged = 1;
    return true;
}

bool EventInterpreter::CmdClearDebugText() {
    if (DebugWindowOpen == 1) {
        // The log is cleared only while the debug window is open; otherwise nothing changes.
        DebugLogText.clear();
        DebugLogChanged = 1;
    }
    return true;
}
