#include "interpreter/picture_ranges.h"

#include <iterator>
#include <vector>

#include "common/frame_call_log.h"
#include "common/globals.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"

namespace {

// Makes every missing picture from first to last and gives the index of picture `first`; the
// range's pictures then lie one after another from there.
size_t MakeRange(int32_t first, int32_t last) {
    std::vector<PictureSlot>& items = Pictures.Items;
    const size_t lo = static_cast<size_t>(FindPictureIndexIn(Pictures, first));
    size_t hi = lo;
    while (hi < items.size() && items[hi].Number <= last) ++hi;
    const int64_t count = int64_t{last} - first + 1;
    if (static_cast<int64_t>(hi - lo) == count) return lo;
    // One splice for the whole range: the existing pictures move in between the new ones.
    std::vector<PictureSlot> range;
    range.reserve(static_cast<size_t>(count));
    size_t k = lo;
    for (int64_t n = first; n <= last; ++n) {
        if (k < hi && items[k].Number == n) {
            range.push_back(std::move(items[k++]));
        } else {
            range.emplace_back(static_cast<int32_t>(n));
        }
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(lo), items.begin() + static_cast<std::ptrdiff_t>(hi));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(lo), std::make_move_iterator(range.begin()),
                 std::make_move_iterator(range.end()));
    Pictures.RebuildPictureSampleIndex();
    PictureOrderDirty = 1;
    return lo;
}

void RecordShow(PictureSlot& slot) {
    slot.LastShowMap = CurrentMap.MapId;
    slot.LastShowEvent = CurrentEventId;
    slot.LastShowCommon = CurrentCommonId;
    slot.LastShowLine = CurrentLine;
}

template <class Show>
void ShowRange(int32_t first, int32_t last, Show show) {
    if (first > last) return;
    const size_t lo = MakeRange(first, last);
    const size_t count = static_cast<size_t>(int64_t{last} - first + 1);
    for (size_t i = lo; i < lo + count && i < Pictures.Items.size(); ++i) {
        show(Pictures.Items[i]);
        RecordShow(Pictures.Items[i]);
    }
}

}  // namespace

void ShowPictureRange(int32_t first, int32_t last, const std::string& name, const PictureRangeShow& s, bool sized) {
    ShowRange(first, last, [&](PictureSlot& slot) {
        ShowPicture(slot, s.divisionsX, s.divisionsY, s.x0, s.y0, s.pattern, s.opacity, s.flags, s.frames, s.zoomX,
                    s.zoomY, s.angle, s.anchor, s.colour, s.delay, s.relative, sized ? 4 : 0, name);
    });
}

void ShowPictureRangeQuad(int32_t first, int32_t last, const std::string& name, const PictureRangeShow& s) {
    ShowRange(first, last, [&](PictureSlot& slot) {
        ShowPictureQuad(slot, s.divisionsX, s.divisionsY, s.x0, s.y0, s.x1, s.y1, s.x2, s.y2, s.x3, s.y3, s.pattern,
                        s.opacity, s.flags, s.frames, s.zoomX, s.zoomY, s.angle, s.anchor, s.colour, s.delay,
                        s.relative, 5, name);
    });
}

void ShowTextPictureRange(int32_t first, int32_t last, const std::string& text, const PictureRangeShow& s) {
    ShowRange(first, last, [&](PictureSlot& slot) {
        ShowTextPicture(slot, s.x0, s.y0, s.pattern, s.opacity, s.flags, s.frames, s.zoomX, s.zoomY, s.angle,
                        s.anchor, s.colour, s.delay, s.relative, text);
    });
}

void ApplyPictureRangeOp(int32_t first, int32_t last, int32_t op, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (op == 15 || op == 16) {
        // Copying one picture onto the range belongs to the picture effects; until they take
        // it, the call and its values go to the frame call log.
        if (FrameCallLog != nullptr) {
            const std::string entry = "ApplyPictureRangeOp " + std::to_string(first) + " " + std::to_string(last) +
                                      " " + std::to_string(op) + " " + std::to_string(a);
            LogFrameCall(entry.c_str());
        }
        return;
    }
    std::vector<PictureSlot>& items = Pictures.Items;
    for (size_t i = static_cast<size_t>(FindPictureIndexIn(Pictures, first));
         i < items.size() && items[i].Number <= last; ++i) {
        PictureSlot& slot = items[i];
        if (op == 1001 || op == 1002) {
            slot.MaskUse = op == 1001 ? 1 : 0;
            continue;
        }
        slot.SetEffect(op, a, b, c, d);
        if (TestPlay != 0) {
            slot.LastEffectMap = CurrentMap.MapId;
            slot.LastEffectEvent = CurrentEventId;
            slot.LastEffectCommon = CurrentCommonId;
            slot.LastEffectLine = CurrentLine;
        }
    }
}
