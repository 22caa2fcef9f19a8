/*
 * Builds a one-line text that gives where the script is running, for error reports.
 */
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/report_error.h"
#include "common/text.h"
#include "interpreter/event_interpreter.h"
#include "shell/installed_services.h"
#include "shell/test_play_tools.h"
#include "state/run_state.h"

std::string RunningEventLocation() {
    std::string text = TranslateText(u"処理地点:【");
    // The running interpreter, when set, supplies the ids and the command index; otherwise the
    // current globals do.
    const EventInterpreter* running = CurrentRun.RunningInterpreter;
    const int32_t eventId = running != nullptr ? running->eventId : CurrentEventId;
    const int32_t commonId = running != nullptr ? running->commonId : CurrentCommonId;
    const int32_t line = running != nullptr ? running->commandIndex : CurrentLine;
    // An id of -1 leaves its part out.
    if (eventId != -1) text += FormatText(TranslateText(u"マップEv %d "), eventId);
    if (commonId != -1) text += FormatText(TranslateText(u"コモンEv %d "), commonId);
    text += FormatText(TranslateText(u"行 %d 】"), line);
    // A parent adds its call stack after the arrow, with CRLF removed so that the text stays on
    // one line.
    if (running != nullptr && running->parent != nullptr) {
        text += "       <=[ " + ReplaceAll(CallStackText(running->parent, true), "\r\n", "") + " ]";
    }
    return text;
}
