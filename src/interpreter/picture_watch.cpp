/*
 * Filters the test-play picture watch list down to the watched numbers inside a command's picture
 * range, and appends one trace entry to the debug log that names the picture, the operation and
 * where the running command is.
 */
#include "interpreter/picture_watch.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/text_markers.h"
#include "interpreter/event_interpreter.h"
#include "platform/text/unicode.h"

std::vector<int32_t> WatchedPicturesIn(int64_t first, int64_t last) {
    std::vector<int32_t> watched;
    // A closed debug window gives an empty list, so callers trace nothing.
    if (DebugWindowOpen == 0) return watched;
    for (const int32_t number : PictureWatchList) {
        if (number >= first && number <= last) watched.push_back(number);
    }
    // unique only drops adjacent repeats, so the sort comes first: list {5, 3, 5, 9} with range
    // 3..5 gives {3, 5}.
    std::sort(watched.begin(), watched.end());
    watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
    return watched;
}

void TracePictureWatch(int32_t number, const std::string& operation) {
    std::string line = FormatText(TranslateText(u"# PictureWatch=> %d <%s>"), number, operation);
    line += "\r\n    ";
    line += " -->[";
    // An id of -1 leaves that part out of the location.
    if (CurrentEventId != -1) line += FormatText("MapEv%d/", CurrentEventId);
    if (CurrentCommonId != -1) line += FormatText(TranslateText(u"ｺﾓﾝ%d/"), CurrentCommonId);
    line += FormatText(TranslateText(u"%d行]"), CurrentLine);
    DebugLogText += kit::Utf8ToUtf16(RestoreBackslashes(line));
    DebugLogText += u"\r\n";
    // Flags the log as changed after the text is appended.
    DebugLogChanged = 1;
}
