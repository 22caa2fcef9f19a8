#pragma once
// Pixels with a picture in them, for the renderer's benchmarks: a disc of opaque colour fading
// out over its rim, with transparent corners, like a sprite or a map chip; and a graph made of
// given pixels.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image/image_codec.h"
#include "platform/render/graph.h"

// A graph of the given pixels (with their alpha), through a PNG in memory (as files arrive).
inline int MakeGraphOf(int width, int height, const std::vector<uint32_t>& pixels) {
    kit::Image image{width, height, pixels, true};
    std::vector<std::byte> png;
    kit::EncodePng(image.View(), png, true);
    return kit::CreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()));
}

inline std::vector<uint32_t> SpritePixels(int size, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    const double centre = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / centre;
            const int alpha =
                d < 0.8 ? 255 : (d < 1.0 ? static_cast<int>((1.0 - d) / 0.2 * 255) : 0);
            const uint32_t r = (seed * 37 + static_cast<uint32_t>(x) * 5) & 0xFF;
            const uint32_t g = (seed * 91 + static_cast<uint32_t>(y) * 3) & 0xFF;
            const uint32_t b = (seed * 53 + static_cast<uint32_t>(x + y)) & 0xFF;
            pixels[static_cast<size_t>(y) * size + x] =
                (static_cast<uint32_t>(alpha) << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}
