// The test-play watch of variable writes, traced into the debug log.
#include "state/variable_watch.h"

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/text.h"
#include "common/text_markers.h"
#include "state/run_state.h"

bool VariableWatchActive() { return DebugWindowOpen != 0 && !ValWatchList.empty(); }

void TraceVariableWatch(int32_t id, const std::string& valueText, bool text) {
    // Every match appends its own entry, so a number listed twice in ValWatchList is traced twice.
    for (const int32_t watched : ValWatchList) {
        if (watched != id) continue;
        const char* head = TranslateText(u"# ValWatch=>  %d = %s");
        // For a text write, "%d = %s" is cut from the translated head and the id and value are
        // appended as they stand, rather than passing valueText through FormatText.
        std::string entry = text ? ReplaceAll(head, "%d = %s", "") + IntToText(id) + " = " + valueText
                                 : FormatText(head, id, valueText);
        entry += "\r\n     -->[";
        // The map event and the common event appear only when they are not -1. The current line
        // always closes the location.
        if (CurrentEventId != -1) entry += FormatText("MapEv%d/", CurrentEventId);
        if (CurrentCommonId != -1) entry += FormatText(TranslateText(u"ｺﾓﾝ%d/"), CurrentCommonId);
        entry += FormatText(TranslateText(u"%d行]"), CurrentLine);
        DebugLogText += Utf8ToWide(RestoreBackslashes(entry).c_str());
        DebugLogText += u"\r\n";
        DebugLogChanged = 1;
    }
}
