// Feeds bytes to the image loader that the game's pictures, tiles and characters go through
// (CreateGraphFromMem: the format told by the first bytes, PNG, JPEG, TIFF or BMP, then the
// transparent colour), and touches every pixel of what it made, as drawing would.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/image/image_codec.h"
#include "platform/render/graph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    const int graph = kit::CreateGraphFromMem(data, static_cast<int64_t>(size));
    int width = 0;
    int height = 0;
    if (graph > 0) {
        kit::GetGraphSize(graph, &width, &height);
        kit::DeleteGraph(graph);
    }
    // The decoder's own result, every pixel read: a short pixel buffer shows here.
    const std::optional<kit::Image> image =
        kit::DecodeImage(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
    if (image) {
        if (graph <= 0 || image->width != width || image->height != height ||
            image->pixels.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height)) {
            __builtin_trap();
        }
        uint32_t sum = 0;
        for (const uint32_t pixel : image->pixels) sum += pixel;
        volatile uint32_t keep = sum;
        (void)keep;
    } else if (graph > 0) {
        __builtin_trap();
    }
    return 0;
}
