#include "display/picture_list.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/report_error.h"
#include "display/picture_images.h"
#include "gamedata/save_buffer.h"
#include "common/construction_order.h"
#include "display/map_view.h"

namespace {

// The shortest picture record: the fixed fields of the oldest layout and a one-byte string.
constexpr int64_t kShortestPictureRecordBytes = 85;

}  // namespace

void PictureList::RebuildPictureSampleIndex() {
    Count = static_cast<int32_t>(Items.size());
    if (Count <= 0) return;
    for (int32_t i = 0; i < 31; ++i) {
        Samples[static_cast<size_t>(i)] =
            Items[static_cast<size_t>(static_cast<int64_t>(Count) * (i + 1) / 32)].Number;
    }
}

void PictureList::Clear(int releaseImages) {
    Items.clear();
    Count = 0;
    Samples.fill(0);
    PictureOrderDirty = 1;
    if (releaseImages != 0) PictureImages.ReleaseAll();
}

bool PictureList::RestoreFromSave(int live) {
    int16_t count = 0;
    if (!SaveBuffer::ReadI16(count)) return false;
    if (count < 0) return false;
    // Every record takes at least this many bytes: a count that the bytes left cannot hold is
    // a damaged save, refused before the list is sized.
    const int64_t left = static_cast<int64_t>(SaveBuffer::size) - SaveBuffer::position;
    if (static_cast<int64_t>(count) * kShortestPictureRecordBytes > left) {
        SaveReadError = 1;
        return false;
    }
    Items.resize(static_cast<size_t>(count));
    bool ok = true;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (!Items[i].ReadSave(live != 0)) {
            // The rest of the section is unreadable: keep only the records read whole.
            Items.resize(i);
            ok = false;
            break;
        }
    }
    std::erase_if(Items, [](const PictureSlot& p) { return p.Erased != 0; });
    RebuildPictureSampleIndex();
    PictureOrderDirty = 1;
    return ok;
}

void PictureList::WriteSave() const {
    const size_t count = std::min<size_t>(Items.size(), INT16_MAX);
    if (count < Items.size() && !SaveBuffer::sizePass) {
        ReportError(true, FormatText(TranslateText(u"ピクチャが32767枚を超えているため、%d枚のピクチャはセーブされませんでした"),
                                     static_cast<int64_t>(Items.size() - count)),
                    "", "");
    }
    SaveBuffer::WriteI16(static_cast<int16_t>(count));
    for (size_t i = 0; i < count; ++i) Items[i].WriteSave();
}

int32_t FindPictureIndexIn(const PictureList& list, int32_t number) {
    size_t i = 0;
    for (int32_t j = 0; j < 31; ++j) {
        if (list.Samples[static_cast<size_t>(j)] >= number) break;
        i = static_cast<size_t>(static_cast<int64_t>(list.Count) * (j + 1) / 32);
    }
    const std::vector<PictureSlot>& items = list.Items;
    const size_t n = items.size();
    if (i > n) i = n;  // the index is stale beyond what its rules allow: start within the list
    // From there the first record whose number is not smaller. Records are large, so instead of
    // stepping through about a 32nd of the list one record at a time, the search halves a
    // window of that size (moving on window by window past records inserted since the rebuild).
    const size_t window = static_cast<size_t>(std::max(0, list.Count)) / 32 + 1;
    size_t hi = std::min(n, i + window);
    while (hi < n && items[hi - 1].Number < number) {
        i = hi;
        hi = std::min(n, hi + window);
    }
    while (i < hi) {
        const size_t mid = i + (hi - i) / 2;
        if (items[mid].Number < number) {
            i = mid + 1;
        } else {
            hi = mid;
        }
    }
    return static_cast<int32_t>(i);
}

int32_t FindPictureIndex(int32_t number, int32_t& index) {
    index = FindPictureIndexIn(Pictures, number);
    return index;
}

bool ComparePictureDrawOrder(const PictureSlot& a, const PictureSlot& b) {
    if (a.Layer != b.Layer) return a.Layer < b.Layer;
    return a.Number < b.Number;
}

void UpdatePictures() {
    LogFrameCall("UpdatePictures");
    std::vector<PictureSlot>& items = Pictures.Items;
    size_t i = 0;
    size_t runStart = 0;
    bool runOpen = false;
    while (i < items.size()) {
        PictureSlot& p = items[i];
        p.Update();
        if (p.Erased != 0 && p.DelayedCommandArgs.empty()) {
            if (!runOpen) {
                runOpen = true;
                runStart = i;
            }
            ++i;
            continue;
        }
        if (runOpen) {
            // One shift of the tail for the whole run; the record just updated moves to the
            // run's first index and is not updated again.
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(runStart),
                        items.begin() + static_cast<std::ptrdiff_t>(i));
            PictureOrderDirty = 1;
            i = runStart + 1;
            runOpen = false;
            continue;
        }
        ++i;
    }
    if (runOpen) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(runStart), items.end());
        PictureOrderDirty = 1;
    }
    Pictures.RebuildPictureSampleIndex();
    ReleaseUnusedPictureImages();
    if (PictureLayersInUse != 0 && PictureOrderDirty != 0) {
        PictureDrawOrder.clear();
        PictureDrawOrder.reserve(items.size());
        bool layered = false;
        for (size_t k = 0; k < items.size(); ++k) {
            PictureDrawOrder.push_back(static_cast<int32_t>(k));
            if (items[k].Layer != 0) layered = true;
        }
        if (layered) {
            std::sort(PictureDrawOrder.begin(), PictureDrawOrder.end(), [&](int32_t a, int32_t b) {
                return ComparePictureDrawOrder(items[static_cast<size_t>(a)], items[static_cast<size_t>(b)]);
            });
        }
        PictureLayersInUse = layered ? 1 : 0;
        PictureOrderDirty = 0;
    }
}

[[gnu::init_priority(kConstructPictures)]] PictureList Pictures;

namespace {

MapViewSource gMapViewSource = nullptr;

}  // namespace

MapViewSource InstallMapViewSource(MapViewSource source) {
    const MapViewSource previous = gMapViewSource;
    gMapViewSource = source;
    return previous;
}

MapView CurrentMapView() { return gMapViewSource != nullptr ? gMapViewSource() : MapView{}; }
