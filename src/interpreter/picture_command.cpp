// Picture command (150): shows, moves or erases pictures, or drops their delayed commands, over
// one picture number or a range of numbers.
#include <algorithm>
#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/frame_call_log.h"
#include "common/report_error.h"
#include "display/picture_list.h"
#include "display/text_codes.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/picture_watch.h"

namespace {

// The most picture numbers one show may cover: each number shown is a picture made.
constexpr int64_t kMaxShownPictures = 100000;
constexpr int32_t kKeep = -1000000;           // keeps the present pattern, opacity, zoom or angle
constexpr int32_t kNeutralColour = 0x646464;  // 100 % in every channel
constexpr int32_t kKeepColour = 0x1000000;

enum Operation : int32_t { kShow = 0, kMove = 1, kErase = 2, kClearDelayed = 3 };

// The values of a show or move, in the order of their elements.
struct PictureValues {
    int32_t frames = 0, divisionsX = 0, divisionsY = 0, pattern = 0, opacity = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    int32_t zoomX = 100, zoomY = 100, angle = 0, colour = kNeutralColour, delay = 0;
};

std::string Decimal(int64_t v) { return std::to_string(v); }

// Stand-ins for the picture list's operations until it can run them: each call goes to the
// frame call log with its values.
void LogPictureCall(const std::string& entry) {
    if (FrameCallLog != nullptr) LogFrameCall(entry.c_str());
}
std::string CommonValues(const PictureValues& v) {
    return " pattern " + Decimal(v.pattern) + " opacity " + Decimal(v.opacity) + " frames " + Decimal(v.frames) +
           " zoom " + Decimal(v.zoomX) + "x" + Decimal(v.zoomY) + " angle " + Decimal(v.angle) + " colour " +
           Decimal(v.colour) + " delay " + Decimal(v.delay);
}
void ShowPictureRange(int32_t first, int32_t last, const std::string& name, const PictureValues& v, int32_t flags,
                      int32_t anchor, bool relative, bool sized) {
    LogPictureCall("ShowPictureRange " + Decimal(first) + "-" + Decimal(last) + " <" + name + "> div " +
                   Decimal(v.divisionsX) + "x" + Decimal(v.divisionsY) + " at " + Decimal(v.x0) + "," +
                   Decimal(v.y0) + CommonValues(v) + " flags " + Decimal(flags) + " anchor " + Decimal(anchor) +
                   " relative " + Decimal(relative) + " sized " + Decimal(sized));
}
void ShowPictureRangeQuad(int32_t first, int32_t last, const std::string& name, const PictureValues& v,
                          int32_t flags, int32_t anchor, bool relative) {
    LogPictureCall("ShowPictureRangeQuad " + Decimal(first) + "-" + Decimal(last) + " <" + name + "> div " +
                   Decimal(v.divisionsX) + "x" + Decimal(v.divisionsY) + " corners " + Decimal(v.x0) + "," +
                   Decimal(v.y0) + " " + Decimal(v.x1) + "," + Decimal(v.y1) + " " + Decimal(v.x2) + "," +
                   Decimal(v.y2) + " " + Decimal(v.x3) + "," + Decimal(v.y3) + CommonValues(v) + " flags " +
                   Decimal(flags) + " anchor " + Decimal(anchor) + " relative " + Decimal(relative));
}
void ShowTextPictureRange(int32_t first, int32_t last, const std::string& text, const PictureValues& v,
                          int32_t flags, int32_t anchor, bool relative) {
    LogPictureCall("ShowTextPictureRange " + Decimal(first) + "-" + Decimal(last) + " <" + text + "> at " +
                   Decimal(v.x0) + "," + Decimal(v.y0) + CommonValues(v) + " flags " + Decimal(flags) +
                   " anchor " + Decimal(anchor) + " relative " + Decimal(relative));
}
void MovePicture(PictureSlot& slot, const PictureValues& v, int32_t blend, bool corners, bool relative) {
    LogPictureCall(std::string(corners ? "PictureSlot::MoveEx " : "PictureSlot::Move ") + Decimal(slot.Number) +
                   " to " + Decimal(v.x0) + "," + Decimal(v.y0) +
                   (corners ? " " + Decimal(v.x1) + "," + Decimal(v.y1) + " " + Decimal(v.x2) + "," + Decimal(v.y2) +
                                  " " + Decimal(v.x3) + "," + Decimal(v.y3)
                            : std::string()) +
                   CommonValues(v) + " blend " + Decimal(blend) + " relative " + Decimal(relative));
}
void ErasePicture(PictureSlot& slot, int32_t frames, int32_t delay) {
    LogPictureCall("PictureSlot::Erase " + Decimal(slot.Number) + " frames " + Decimal(frames) + " delay " +
                   Decimal(delay) + " colour " + Decimal(kKeepColour));
}
void ClearDelayedCommands(PictureSlot& slot) { LogPictureCall("ClearDelayed " + Decimal(slot.Number)); }

// The position of the first picture whose number is at least `number`.
size_t FindPictureIndex(int32_t number) {
    const auto at = std::lower_bound(Pictures.Items.begin(), Pictures.Items.end(), number,
                                     [](const PictureSlot& slot, int32_t n) { return slot.Number < n; });
    return static_cast<size_t>(at - Pictures.Items.begin());
}

// Every existing picture from first to last, in number order; none is made.
template <class Action>
void ForEachPicture(int32_t first, int32_t last, Action action) {
    for (size_t i = FindPictureIndex(first); i < Pictures.Items.size() && Pictures.Items[i].Number <= last; ++i) {
        action(Pictures.Items[i]);
    }
}

}  // namespace

bool EventInterpreter::CmdPicture() {
    const int32_t word = Arg(1);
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
    PictureValues v;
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
        const int32_t zoom = zoomMode <= 3 ? value(10) : 0;
        v.angle = value(11);
        if (elements >= 14) {
            const int32_t colourWord = Arg(13);
            v.colour = colourWord;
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
            if (ranged) rangeEnd = value(15);
        }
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
            if (showKind > 4) break;
            if (int64_t{last} - first + 1 > kMaxShownPictures) {
                ReportError(true, TranslateText(u"【ピクチャ】一度に表示できるピクチャは100,000枚までです"),
                            FormatText(TranslateText(u"ピクチャ番号 %d ～ %d"), first, last), EventLocationText());
                break;
            }
            const int32_t flags = blend + (repeated ? 0x200 : (mapRelative ? 0x100 : 0));
            std::string name = StringArg(0);
            if (showKind == 1) name = MarkersToLogText(GetString(Arg(12)));
            if (showKind == 4) name = MarkersToEscapeText(GetString(Arg(12)));
            if (showKind == 2) {
                const std::string text = ExpandTextCodes(StringArg(0), eventId, commonId, mapId);
                ShowTextPictureRange(first, last, text, v, flags, anchor, relative);
            } else if (showKind <= 1 && corners) {
                v.zoomX = v.zoomY = v.angle = kKeep;
                ShowPictureRangeQuad(first, last, name, v, flags, anchor, relative);
            } else {
                ShowPictureRange(first, last, name, v, flags, anchor, relative, showKind >= 3);
            }
            break;
        }
        case kMove:
            if (corners) v.zoomX = v.zoomY = v.angle = kKeep;
            ForEachPicture(first, last, [&](PictureSlot& slot) { MovePicture(slot, v, blend, corners, relative); });
            break;
        case kErase:
            ForEachPicture(first, last, [&](PictureSlot& slot) { ErasePicture(slot, v.frames, v.delay); });
            break;
        case kClearDelayed:
            ForEachPicture(first, last, [](PictureSlot& slot) { ClearDelayedCommands(slot); });
            break;
        default:
            break;
    }
    return true;
}
