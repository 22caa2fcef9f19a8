/*
 * Answers questions about the live list `Pictures`: the source text or image name of a picture
 * number, the F2 clipboard copy, and the watch-list trace of a delayed picture command. Lookups by
 * number go through FindPictureIndexIn and its sample index.
 */
#include "display/picture_queries.h"

#include <algorithm>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/text.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "display/text_seams.h"
#include "state/run_state.h"
#include "state/run_state.h"

std::string PictureFileName(int number) {
    LogFrameCall("PictureFileName");
    const std::vector<PictureSlot>& items = Pictures.Items;
    const size_t i = static_cast<size_t>(FindPictureIndexIn(Pictures, number));
    // FindPictureIndexIn gives only the lower bound, so the number is checked too: with numbers 3
    // and 7 shown, asking for 5 lands on 7's index and yields "<<NotFound>>".
    if (i < items.size() && items[i].Number == number) {
        return items[i].IsText != 0 ? items[i].Text.SourceText : items[i].ImageName;
    }
    return "<<NotFound>>";
}

void CopyTopTextPictureToClipboard() {
    if (SelectedText_to_ClipBoard_F2 < 1 || ClipBoard_Use < 1) return;
    const int32_t line = CurrentRun.ChoiceCursorIndex;
    std::string text;
    // Cursor indices 0 to 9 pick a stored choice line; any other index, negative ones included,
    // falls through to the pictures.
    if (line >= 0 && line <= 9) {
        text = CurrentRun.ChoiceLineTexts[static_cast<size_t>(line)];
    } else {
        // Highest number first; layers play no part.
        bool found = false;
        // Counting down with i-- > 0 reaches index 0 without wrapping below zero; since the
        // records ascend by number, the first match is the highest-numbered one.
        for (size_t i = Pictures.Items.size(); i-- > 0;) {
            PictureSlot& p = Pictures.Items[i];
            if (GetPictureProperty(p, 8) >= 1 && p.IsText != 0 && p.LastDrawnOpacity >= 1) {
                text = p.Text.SourceText;
                found = true;
                break;
            }
        }
        if (!found) return;
    }
    SetClipboardText(StripControlCodes(text).c_str());
}

std::string TracePictureCommand(const PictureSlot& slot, int kind) {
    // An empty string unless the debug window is open and this slot's number is on the watch list.
    if (DebugWindowOpen < 1 || PictureWatchList.empty() ||
        std::find(PictureWatchList.begin(), PictureWatchList.end(), slot.Number) == PictureWatchList.end()) {
        return std::string();
    }
    std::string what;
    switch (kind) {
        case 0: what = TranslateText(u"New"); break;
        case 1: what = TranslateText(u"Move"); break;
        case 2: what = TranslateText(u"Delete"); break;
        default: break;
    }
    // Only delayed commands are traced this way.
    what += "/";
    what += TranslateText(u"D");
    std::string text = FormatText(TranslateText(u"# PictureWatch=> %d <%s>"), slot.Number, what);
    // The event and common parts are added only when their id is not -1; the line number is always
    // added.
    text += "\r\n    ";
    text += " -->[";
    if (CurrentEventId != -1) text += FormatText("MapEv%d/", CurrentEventId);
    if (CurrentCommonId != -1) text += FormatText(TranslateText(u"ｺﾓﾝ%d/"), CurrentCommonId);
    text += FormatText(TranslateText(u"%d行]"), CurrentLine);
    return text;
}
