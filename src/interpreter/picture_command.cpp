// Picture command (150): shows, moves or erases pictures, or drops their delayed commands, over
// one picture number or a range of numbers.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/report_error.h"
#include "common/text_markers.h"
#include "display/picture_list.h"
#include "display/text_expand.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/picture_ranges.h"
#include "interpreter/picture_watch.h"
#include "map/game_map.h"

namespace {

// The most picture numbers one show may cover: each number shown is a picture made.
constexpr int64_t kMaxShownPictures = 100000;
constexpr int32_t kKeep = -1000000;           // keeps the present pattern, opacity, zoom or angle
constexpr int32_t kKeepColour = 0x1000000;

// These are the low four bits of the command word.
enum Operation : int32_t { kShow = 0, kMove = 1, kErase = 2, kClearDelayed = 3 };

// Every existing picture from first to last, in number order; none is made.
template <class Action>
void ForEachPicture(int32_t first, int32_t last, Action action) {
    // The walk starts at the index the list gives for first and stops at the first number above
    // last. This relies on Items being sorted by number.
    std::vector<PictureSlot>& items = Pictures.Items;
    for (size_t i = static_cast<size_t>(FindPictureIndexIn(Pictures, first));
         i < items.size() && items[i].Number <= last; ++i) {
        action(items[i]);
    }
}

std::string Decimal(int64_t v) { return std::to_string(v); }

}  // namespace

bool EventInterpreter::CmdPicture() {
    // The word's layout: bits 0-3 hold the operation, 4-7 the show kind, 8-11 the blend, 12-15 the
    // anchor, 16-19 relative (when 1) and 20-23 the zoom mode. The high flags mark a range,
    // map-relative, four corners and repeated.
    const int32_t word = Arg(1);
    // Optional elements are read only when the command has them. With fewer elements the
    // PictureRangeShow defaults stay, such as a delay of 0 and colour 0x646464.
    const size_t elements = currentCommand != nullptr ? currentCommand->intArgs.size() : 0;
    const int32_t operation = word & 0xF;
    const int32_t showKind = (word >> 4) & 0xF;
    const int32_t blend = (word >> 8) & 0xF;
    const int32_t anchor = (word >> 12) & 0xF;
    const bool relative = ((word >> 16) & 0xF) == 1;
    const int32_t zoomMode = (word >> 20) & 0xF;
    const bool ranged = (word & 0x1000000) != 0;
    const bool mapRelative = (word & 0x2000000) != 0;
    const bool corners = (word & 0x4000000) != 0;
    const bool repeated = (word & 0x8000000) != 0;
    const auto value = [&](size_t element) { return GetNumber(Arg(element)); };

    // The values, read in the order of their elements.
    const int32_t number = value(2);
    PictureRangeShow v;
    int32_t rangeEnd = number;
    bool hasRangeEnd = false;
    if (operation == kShow || operation == kMove) {
        v.frames = value(3);
        if (operation == kShow) {
            v.divisionsX = value(4);
            v.divisionsY = value(5);
        }
        v.pattern = value(6);
        v.opacity = value(7);
        v.x0 = value(8);
        v.y0 = value(9);
        // Zoom mode 4 reads no zoom element.
        const int32_t zoom = zoomMode <= 3 ? value(10) : 0;
        v.angle = value(11);
        if (elements >= 14) {
            const int32_t colourWord = Arg(13);
            v.colour = colourWord;
            // With this flag the colour is rebuilt from three values, each clamped to 0..200. For
            // example 100, 50, 300 gives 100*65536 + 50*256 + 200 = 6566600.
            if ((colourWord & 0x2000000) != 0) {
                const int32_t r = std::clamp(value(16), 0, 200);
                const int32_t g = std::clamp(value(17), 0, 200);
                const int32_t b = std::clamp(value(18), 0, 200);
                v.colour = r * 65536 + g * 256 + b;
            }
        }
        if (elements >= 15) v.delay = value(14);
        if (elements >= 16) {
            hasRangeEnd = true;
            // Without the range flag the end stays at the picture number, so the command covers
            // one picture.
            if (ranged) rangeEnd = value(15);
        }
        // Mode 0 sets both zooms, 1 sets only Y and 2 only X, 3 takes Y from element 19, and 4
        // keeps both. A side that is not set keeps 100.
        switch (zoomMode) {
            case 0: v.zoomX = v.zoomY = zoom; break;
            case 1: v.zoomY = zoom; break;
            case 2: v.zoomX = zoom; break;
            case 3: v.zoomX = zoom; v.zoomY = value(19); break;
            case 4: v.zoomX = v.zoomY = kKeep; break;
            default: break;
        }
        if (corners) {
            v.x1 = value(20);
            v.y1 = value(21);
            v.x2 = value(22);
            v.y2 = value(23);
            v.x3 = value(24);
            v.y3 = value(25);
        }
    } else if (operation == kErase) {
        v.frames = value(3);
        if (elements >= 5) v.delay = value(4);
        v.colour = kKeepColour;
        hasRangeEnd = elements >= 7;
        if (ranged && hasRangeEnd) rangeEnd = value(6);
    } else if (operation == kClearDelayed) {
        hasRangeEnd = elements >= 4;
        if (ranged && hasRangeEnd) rangeEnd = value(3);
    }
    // The ends may come in either order: number 10 with range end 5 covers 5..10.
    const int32_t first = ranged && hasRangeEnd ? std::min(number, rangeEnd) : number;
    const int32_t last = ranged && hasRangeEnd ? std::max(number, rangeEnd) : number;

    // The watch trace comes before the operation, also for numbers that have no picture.
    for (const int32_t watched : WatchedPicturesIn(first, last)) {
        std::string text;
        switch (operation) {
            case kShow: text = TranslateText(u"New"); break;
            case kMove: text = TranslateText(u"Move"); break;
            case kErase: text = TranslateText(u"Delete"); break;
            case kClearDelayed: text = TranslateText(u"Delay Reset"); break;
            default: break;
        }
        if (operation <= kErase && v.delay >= 1) text += "(" + std::string(TranslateText(u"D")) + Decimal(v.delay) + ")";
        TracePictureWatch(watched, text);
    }

    switch (operation) {
        case kShow: {
            // Show kinds above 4 show nothing, although the watch trace has already run.
            if (showKind > 4) break;
            v.relative = relative ? 1 : 0;
            v.anchor = anchor;
            // The width is computed in 64 bits so that extreme ends cannot overflow. Numbers 1 to
            // 100001 make 100001, which is refused.
            if (int64_t{last} - first + 1 > kMaxShownPictures) {
                ReportError(true, TranslateText(u"【ピクチャ】一度に表示できるピクチャは100,000枚までです"),
                            FormatText(TranslateText(u"ピクチャ番号 %d ～ %d"), first, last), EventLocationText());
                break;
            }
            // Repeated (0x200) wins over map-relative (0x100), and both sit above the blend bits.
            v.flags = blend + (repeated ? 0x200 : (mapRelative ? 0x100 : 0));
            std::string name = StringArg(0);
            // Kinds 1 and 4 take the name from string Arg(12), with its markers converted, and not
            // from the string argument.
            if (showKind == 1) name = MarkersToLogText(GetString(Arg(12)));
            if (showKind == 4) name = MarkersToEscapeText(GetString(Arg(12)));
            if (showKind == 2) {
                // Kind 2 expands the text codes of the string argument for this event, common
                // event and map, and shows the result as a text picture.
                const std::string text = ExpandTextCodes(StringArg(0), eventId, commonId, mapId);
                ShowTextPictureRange(first, last, text, v);
            } else if (showKind <= 1 && corners) {
                // Corner shows of kinds 0 and 1 keep zoom and angle. Kinds 3 and 4 always take the
                // sized path, corners or not.
                v.zoomX = v.zoomY = v.angle = kKeep;
                ShowPictureRangeQuad(first, last, name, v);
            } else {
                ShowPictureRange(first, last, name, v, showKind >= 3);
            }
            break;
        }
        case kMove: {
            PictureMove move{.x0 = v.x0, .y0 = v.y0, .x1 = v.x1, .y1 = v.y1, .x2 = v.x2, .y2 = v.y2, .x3 = v.x3,
                             .y3 = v.y3, .pattern = v.pattern, .opacity = v.opacity, .blend = blend,
                             .frames = v.frames, .zoomX = v.zoomX, .zoomY = v.zoomY, .angle = v.angle,
                             .colour = v.colour, .delay = v.delay, .relative = relative ? 1 : 0};
            if (corners) move.zoomX = move.zoomY = move.angle = kKeep;
            // Only existing pictures move, and each one records the map, event, common event and
            // line of its last move.
            ForEachPicture(first, last, [&](PictureSlot& slot) {
                if (corners) {
                    slot.MoveEx(move);
                } else {
                    slot.Move(move);
                }
                slot.LastMoveMap = CurrentMap.MapId;
                slot.LastMoveEvent = CurrentEventId;
                slot.LastMoveCommon = CurrentCommonId;
                slot.LastMoveLine = CurrentLine;
            });
            break;
        }
        case kErase:
            // Erasing passes the kept colour, not the colour value read.
            ForEachPicture(first, last, [&](PictureSlot& slot) { slot.Erase(v.frames, v.delay, kKeepColour); });
            break;
        case kClearDelayed:
            ForEachPicture(first, last, [](PictureSlot& slot) {
                // Only the delayed commands are dropped, and the picture itself stays.
                slot.DelayedCommandTexts.clear();
                slot.DelayedCommandArgs.clear();
            });
            break;
        default:
            break;
    }
    return true;
}
