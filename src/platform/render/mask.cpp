/*
 * Works the mask screen, a byte vector in the shared draw state sized to the game screen, and mask
 * images, which are kMask entries in the handle table shared with graphs. LoadMask turns a decoded
 * image into one byte per pixel, DrawMask copies those bytes into the screen plane under a
 * transparency mode, and the drawing code sees the plane through CurrentTarget only while both
 * useMask and maskExists are set. SetUseMaskScreenFlag only switches that flag.
 */
#include "platform/render/mask.h"

#include <algorithm>
#include <optional>

#include "platform/render/graph_state.h"
#include "platform/image/image_codec.h"
#include "platform/render/window.h"

namespace kit {

// The mask's bits are read by the draws waiting: each change runs them first.

int CreateMaskScreen() {
    render::FlushDraws();
    render::DrawState& state = render::State();
    const ScreenSize size = GetGraphModeSize();
    state.maskWidth = std::max(size.width, 1);
    state.maskHeight = std::max(size.height, 1);
    // assign both resizes and clears, so a replaced mask screen keeps none of its old bits.
    state.mask.assign(static_cast<size_t>(state.maskWidth) * state.maskHeight, 0);
    state.maskExists = true;
    return 0;
}

int DeleteMaskScreen() {
    render::FlushDraws();
    render::DrawState& state = render::State();
    state.mask.clear();
    // shrink_to_fit gives the plane's memory back rather than keeping its capacity.
    state.mask.shrink_to_fit();
    state.maskWidth = state.maskHeight = 0;
    state.maskExists = false;
    return 0;
}

int SetUseMaskScreenFlag(int flag) {
    render::State().useMask = flag != 0;
    return 0;
}

int FillMaskScreen(int flag) {
    render::FlushDraws();
    render::DrawState& state = render::State();
    // The flush runs even when there is no mask screen to fill.
    if (!state.maskExists) return -1;
    std::fill(state.mask.begin(), state.mask.end(), flag != 0 ? 1 : 0);
    return 0;
}

int LoadMask(std::string_view path) {
    std::vector<std::byte> bytes;
    if (!render::ReadFileBytes(path, &bytes)) return -1;
    const std::optional<Image> image = DecodeImage(bytes);
    if (!image) return -1;
    render::Resource r{render::Resource::Kind::kMask, {}, {}, {}};
    r.mask.width = image->width;
    r.mask.height = image->height;
    r.mask.bits.resize(image->pixels.size());
    std::transform(image->pixels.begin(), image->pixels.end(), r.mask.bits.begin(),
                   [](uint32_t p) -> uint8_t {
                       // The alpha byte is ignored; a sum of 384 or more means an average of 128
                       // or more: (200, 100, 90) sums to 390 and gives 1, (127, 128, 128) sums to
                       // 383 and gives 0.
                       const uint32_t sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                       return sum >= 3 * 128 ? 1 : 0;
                   });
    // The returned handle is the table's, numbered with graph handles.
    return render::Resources().Add(std::move(r));
}

int GetMaskSize(int* width, int* height, int maskHandle) {
    const render::MaskItem* mask = render::FindMask(maskHandle);
    if (mask == nullptr) return -1;
    if (width != nullptr) *width = mask->width;
    if (height != nullptr) *height = mask->height;
    return 0;
}

int DrawMask(int x, int y, int maskHandle, int transMode) {
    render::FlushDraws();
    const render::MaskItem* mask = render::FindMask(maskHandle);
    render::DrawState& state = render::State();
    if (mask == nullptr || !state.maskExists) return -1;
    if (transMode != kMaskTransWhite && transMode != kMaskTransBlack &&
        transMode != kMaskTransNone) {
        return -1;
    }
    // 64-bit bounds keep x + width from overflowing int. Example: x = -3, width 10, maskWidth 5
    // gives columns 0..4 of the screen, read from image columns 3..7 (col - x).
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + mask->width, state.maskWidth);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + mask->height, state.maskHeight);
    for (int64_t row = y0; row < y1; ++row) {
        const uint8_t* src = mask->bits.data() + static_cast<size_t>(row - y) * mask->width;
        uint8_t* dst = state.mask.data() + static_cast<size_t>(row) * state.maskWidth;
        for (int64_t col = x0; col < x1; ++col) {
            const uint8_t bit = src[col - x];
            // White mode keeps the screen where the image bit is 1; black mode where it is 0.
            if (transMode == kMaskTransWhite && bit != 0) continue;
            if (transMode == kMaskTransBlack && bit == 0) continue;
            dst[col] = bit;
        }
    }
    return 0;
}

int DeleteMask(int maskHandle) {
    // The kind check keeps DeleteMask from removing a graph or soft image with the same numbering.
    if (render::FindMask(maskHandle) == nullptr) return -1;
    render::RemoveResource(maskHandle);
    return 0;
}

int InitMask() {
    // Only mask entries go; graphs, soft images and the mask screen are untouched.
    render::Resources().RemoveIf(
        [](const render::Resource& r) { return r.kind == render::Resource::Kind::kMask; });
    return 0;
}

}  // namespace kit
