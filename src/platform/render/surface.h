#pragma once
// Pixels of the kit's software renderer. Every pixel is a uint32_t 0xAARRGGBB with straight
// (not premultiplied) alpha. A Surface is a view onto pixels owned elsewhere; an Image owns its
// pixels.
#include <cstdint>
#include <vector>

namespace kit {

// The most pixels one image, graph or screen may hold (256 MiB of 32-bit pixels): decoders
// refuse a larger picture before taking its memory, and the game's drawing screen is held
// below it.
inline constexpr int64_t kMaxSurfacePixels = int64_t{8192} * 8192;

inline constexpr uint32_t PackArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline constexpr uint32_t AlphaOf(uint32_t argb) { return argb >> 24; }
inline constexpr uint32_t RedOf(uint32_t argb) { return (argb >> 16) & 0xFF; }
inline constexpr uint32_t GreenOf(uint32_t argb) { return (argb >> 8) & 0xFF; }
inline constexpr uint32_t BlueOf(uint32_t argb) { return argb & 0xFF; }

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

// A view: width x height pixels, rows `pitch` pixels apart.
struct Surface {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Owned pixels, as decoded from a file or captured from a screen.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height, rows packed
    bool hasAlpha = false;         // the source carried an alpha channel (or a transparent colour)

    Surface View() { return Surface{pixels.data(), width, height, width}; }
};

}  // namespace kit
