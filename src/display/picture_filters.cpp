/*
 * Turns a picture's filter list into kit filter calls applied to a private copy of its image.
 * ApplyPictureFilter makes that copy on first use by drawing the shared image into a new screen
 * and cutting the cells again from it. It keeps the shared image and cells so that ReleaseImages
 * can delete the copy and put them back. PictureSlot::ApplyFilters makes sure the copy exists,
 * then applies one entry through PictureFilterCallFor, and each entry adds to what earlier entries
 * left in the copy.
 */
#include "display/picture_filters.h"

#include <algorithm>
#include <climits>

#include "display/picture_slot.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/graph_filter.h"

namespace {

// Entry kinds are the effect type minus 21; kind 4 has no filter.
constexpr int32_t kHueRelative = 0;
constexpr int32_t kHueAbsolute = 1;
constexpr int32_t kBlur = 2;
constexpr int32_t kInvert = 3;
constexpr int32_t kLevels = 5;

int32_t Value(const std::vector<int32_t>& entry, size_t i) { return i < entry.size() ? entry[i] : 0; }

int Level(int32_t v) { return std::clamp(v, 0, 255); }

// The hue shift within -180..179 (a remainder, so any value wraps at once).
int WrappedHue(int32_t degrees) {
    // Example: 190 gives 10 after the remainders, so -170; -190 gives 350, so 170; 180 gives -180.
    const int64_t r = ((static_cast<int64_t>(degrees) + 180) % 360 + 360) % 360;
    return static_cast<int>(r - 180);
}

}  // namespace

PictureFilterCall PictureFilterCallFor(const std::vector<int32_t>& entry) {
    PictureFilterCall call;
    if (entry.empty()) return call;
    const int32_t a1 = Value(entry, 1);
    const int32_t a2 = Value(entry, 2);
    const int32_t a3 = Value(entry, 3);
    const int32_t a4 = Value(entry, 4);
    switch (entry[0]) {
        case kHueRelative:
            call.type = kit::kGraphFilterHsb;
            call.params = {0, WrappedHue(a1), a2, a3, 0};
            break;
        case kHueAbsolute:
            call.type = kit::kGraphFilterHsb;
            // The absolute hue is passed as given, without wrapping.
            call.params = {1, a1, a2, a3, 0};
            break;
        case kBlur: {
            // Example: a1 = 5 gives width 8 and strength 5 x 6 x 10 = 300; a1 = 20 gives width 32
            // and 16 x 21 x 10 = 3360; a negative a1 gives strength 0.
            const int width = a1 <= 7 ? 8 : a1 <= 11 ? 16 : 32;
            // 64 bits: a strength near 2^31 must not wrap.
            const int64_t strength = static_cast<int64_t>(std::clamp(a1, 0, 16)) * (static_cast<int64_t>(a1) + 1) * 10;
            call.type = kit::kGraphFilterGauss;
            call.params = {width, static_cast<int>(std::clamp<int64_t>(strength, 0, INT_MAX)), 0, 0, 0};
            break;
        }
        case kInvert:
            call.type = kit::kGraphFilterInvert;
            break;
        case kLevels:
            call.type = kit::kGraphFilterLevel;
            // Each level is clamped to 0..255; the third parameter is fixed at 100.
            call.params = {Level(a1), Level(a2), 100, Level(a3), Level(a4)};
            break;
        default:
            return call;
    }
    call.applies = true;
    return call;
}

bool ApplyPictureFilter(PictureSlot& s) {
    // An existing copy is reused, so only the first filter of a picture draws.
    if (s.FilterScreen != -1) return true;
    // A sized picture is cut again as 3 by 3 cells.
    const int32_t columns = s.IsSized != 0 ? 3 : s.DivisionsX;
    const int32_t rows = s.IsSized != 0 ? 3 : s.DivisionsY;
    const int screen = kit::MakeScreen(s.ImageWidth, s.ImageHeight, 1);
    if (screen == -1) return false;
    // The draw target is switched to the new screen and back, with no blending and full
    // brightness, so the copy holds the image's pixels unchanged.
    const int target = kit::GetDrawScreen();
    kit::SetDrawScreen(screen);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    kit::SetDrawBright(255, 255, 255);
    kit::DrawGraph(0, 0, s.ImageHandle, 1);
    kit::SetDrawScreen(target);

    // The shared image and cells are kept for ReleaseImages; from here on the picture draws only
    // from the copy.
    s.UnfilteredImage = s.ImageHandle;
    s.UnfilteredDivisions = s.DivisionHandles;
    s.ImageHandle = s.FilterScreen = screen;
    s.DivisionHandles.clear();
    // The cells share the copy's pixels, so a filter on the copy shows in every cell.
    if (s.Cut != 0) {
        s.DivisionHandles.push_back(kit::DerivationGraph(0, 0, s.ImageWidth, s.ImageHeight, screen));
    } else if (columns > 0 && rows > 0 && static_cast<int64_t>(columns) * rows < 10000) {
        s.DivisionHandles.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t k = 0; k < columns; ++k) {
                s.DivisionHandles.push_back(kit::DerivationGraph(
                    static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(k) * s.CellWidth, INT_MIN, INT_MAX)),
                    static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(r) * s.CellHeight, INT_MIN, INT_MAX)),
                    s.CellWidth, s.CellHeight, screen));
            }
        }
    }
    return true;
}

void PictureSlot::ApplyFilters(const std::vector<int32_t>& filter) {
    if (Shape >= 0 || IsText != 0) return;
    // A copy: the entry may live in Filters, which a failed copy changes.
    const std::vector<int32_t> entry = filter;
    if (!ApplyPictureFilter(*this)) {
        // No copy could be made: the picture keeps drawing its shared image, without this entry.
        const auto found = std::find(Filters.rbegin(), Filters.rend(), entry);
        if (found != Filters.rend()) Filters.erase(std::next(found).base());
        return;
    }
    const PictureFilterCall call = PictureFilterCallFor(entry);
    // Kinds without a kit filter keep the copy but change nothing in it.
    if (!call.applies) return;
    kit::GraphFilter(ImageHandle, call.type, call.params[0], call.params[1], call.params[2], call.params[3],
                     call.params[4]);
}

void PictureSlot::ReleaseImages() {
    if (FilterScreen == -1) return;
    // Deletes the cells cut from the copy and the copy itself, then puts the shared ones back and
    // empties the list, so a later ReapplyFilters has nothing to replay.
    for (const int32_t cell : DivisionHandles) kit::DeleteGraph(cell);
    kit::DeleteGraph(FilterScreen);
    ImageHandle = UnfilteredImage;
    DivisionHandles = UnfilteredDivisions;
    FilterScreen = -1;
    UnfilteredImage = -1;
    Filters.clear();
}

void PictureSlot::ReapplyFilters() {
    if (Filters.empty()) return;
    // Forgets the recorded copy so the first entry draws a new one from the current ImageHandle;
    // the list is copied because a failed copy erases entries from Filters.
    FilterScreen = -1;
    const std::vector<std::vector<int32_t>> entries = Filters;
    for (const std::vector<int32_t>& entry : entries) ApplyFilters(entry);
}
