#include "interpreter/picture_ranges.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/text.h"
#include "display/picture_images.h"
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

// Ranges wider than this make no pictures: the picture command refuses them first, and a
// copy from the effect command would otherwise fill memory.
constexpr int64_t kMaxRangeNumbers = 100000;

// The warning for a range of 10001 numbers or more; false when the range is too wide to do.
bool CheckRangeSize(int32_t first, int32_t last, bool warnAtTenThousand) {
    const int64_t span = int64_t{last} - first;
    const bool tooWide = span + 1 > kMaxRangeNumbers;
    if ((warnAtTenThousand && span >= 10000) || tooWide) {
        ReportError(true,
                    TranslateText(u"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                    std::string(IntToText(first)) + " - " + IntToText(last), EventLocationText());
    }
    return !tooWide;
}

template <class Show>
void ShowRange(int32_t first, int32_t last, Show show) {
    if (first > last || !CheckRangeSize(first, last, true)) return;
    const size_t lo = MakeRange(first, last);
    const size_t count = static_cast<size_t>(int64_t{last} - first + 1);
    for (size_t i = lo; i < lo + count && i < Pictures.Items.size(); ++i) {
        show(Pictures.Items[i]);
        RecordShow(Pictures.Items[i]);
    }
    Pictures.RebuildPictureSampleIndex();
    PictureOrderDirty = 1;
}

// A copy just placed at its number: a filtered source gives it a filtered copy of its own.
void FinishCopy(PictureSlot& slot, int32_t number) {
    slot.Number = number;
    if (slot.FilterScreen != -1) {
        slot.ImageHandle = slot.UnfilteredImage;
        slot.DivisionHandles = slot.UnfilteredDivisions;
        slot.FilterScreen = -1;
        const std::vector<std::vector<int32_t>> filters = slot.Filters;
        for (const std::vector<int32_t>& filter : filters) slot.ApplyFilters(filter);
    }
    RecordShow(slot);
}

// Copies picture `source` onto every number from first to last; `move` removes the source.
void CopyPictureToRange(int32_t first, int32_t last, int32_t source, bool move) {
    std::vector<PictureSlot>& items = Pictures.Items;
    if (items.empty() || first > last) return;
    const size_t s = std::min(static_cast<size_t>(FindPictureIndexIn(Pictures, source)), items.size() - 1);
    Pictures.RebuildPictureSampleIndex();
    PictureOrderDirty = 1;
    if (items[s].Number != source) return;
    if (source == first && source == last) return;
    if (!CheckRangeSize(first, last, false)) return;
    const PictureSlot saved = items[s];
    if (move) {
        items[s].ReleaseImages();
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(s));
        Pictures.RebuildPictureSampleIndex();
    }
    int64_t left = int64_t{last} - first + 1;
    int32_t k = 0;
    size_t i = static_cast<size_t>(std::max(0, FindPictureIndexIn(Pictures, first) - 1));
    while (left > 0 && i <= items.size()) {
        const int32_t number = static_cast<int32_t>(int64_t{first} + k);
        if (i < items.size() && items[i].Number == number) {
            items[i].ReleaseImages();
            // The replaced picture gives its image up as a show of another image would, so
            // that the frame's release deletes it once no picture shows it; otherwise a game
            // that copies pictures onto each other holds every image it replaced.
            if (items[i].RegisteredImageName != saved.ImageName) {
                RefPictureImage(0, number, items[i].RegisteredImageName);
            }
            items[i] = saved;
        } else if (i == items.size() || items[i].Number >= first) {
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), saved);
        } else {
            ++i;  // a picture below the range
            continue;
        }
        FinishCopy(items[i], number);
        ++k;
        --left;
        ++i;
    }
    Pictures.RebuildPictureSampleIndex();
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
        CopyPictureToRange(first, last, a, op == 16);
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
