#pragma once
// Image fixtures of the drawing tests: PNG files made from given pixels, the draw screen's
// pixels read back, and the golden-frame check.
//
// Golden frames live in tests/golden/NAME.png. CompareGolden compares the current draw screen
// with one: exactly, or within `tolerance` per channel where blending is involved. With
// RUVO_UPDATE_GOLDEN=1 in the environment the golden file is (re)written from the screen
// instead. On a mismatch the actual frame is written beside the build as NAME.actual.png.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image/image_codec.h"
#include "platform/render/graph.h"
#include "platform/render/graph_state.h"

namespace ruvo_test {

// The bytes of a PNG of width x height pixels (0xAARRGGBB, rows packed). With `alpha` false
// the file has no alpha channel, so the kit keys its pure black pixels.
inline std::string PngBytes(int width, int height, const std::vector<uint32_t>& pixels, bool alpha = false) {
    kit::Image image;
    image.width = width;
    image.height = height;
    image.pixels = pixels;
    std::vector<std::byte> png;
    EXPECT_TRUE(kit::EncodePng(image.View(), png, alpha));
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

// A picture of width x height pixels filled by colour(x, y).
template <class Colour>
std::vector<uint32_t> PaintPixels(int width, int height, Colour colour) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = colour(x, y);
    }
    return pixels;
}

// The pixels of a graph or screen, once every draw waiting is done.
inline const kit::Image& GraphImage(int graph) {
    kit::render::FlushDraws();
    return kit::render::FindGraph(graph)->store->image;
}
inline uint32_t PixelAt(int graph, int x, int y) {
    const kit::Image& image = GraphImage(graph);
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

inline bool ChannelsNear(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || -d > tolerance) return false;
    }
    return true;
}

inline std::string GoldenFolder() { return RUVO_SOURCE_DIR "/tests/golden/"; }

// Compares the pixels `actual` with tests/golden/NAME.png (see above).
inline ::testing::AssertionResult CompareGoldenImage(const kit::Image& actual, const std::string& name,
                                                     int tolerance = 0) {
    const std::string goldenPath = GoldenFolder() + name + ".png";
    const char* update = std::getenv("RUVO_UPDATE_GOLDEN");
    std::vector<std::byte> png;
    kit::Image opaque = actual;
    for (uint32_t& p : opaque.pixels) p |= 0xFF000000u;
    kit::EncodePng(opaque.View(), png, false);
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(GoldenFolder());
        std::ofstream(goldenPath, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                          static_cast<std::streamsize>(png.size()));
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(goldenPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<kit::Image> golden =
        kit::DecodeImage(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
    std::string fault;
    if (!golden) {
        fault = "no golden frame " + goldenPath + " (run with RUVO_UPDATE_GOLDEN=1 to make it)";
    } else if (golden->width != actual.width || golden->height != actual.height) {
        fault = "size differs";
    } else {
        for (size_t i = 0; i < actual.pixels.size() && fault.empty(); ++i) {
            if (!ChannelsNear(actual.pixels[i], golden->pixels[i], tolerance)) {
                fault = "pixel (" + std::to_string(i % actual.width) + ", " + std::to_string(i / actual.width) + ")";
            }
        }
    }
    if (fault.empty()) return ::testing::AssertionSuccess();
    const std::string actualPath = name + ".actual.png";
    std::ofstream(actualPath, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                      static_cast<std::streamsize>(png.size()));
    return ::testing::AssertionFailure() << name << ": " << fault << "; actual frame written to " << actualPath;
}

// Compares the screen `graph` with tests/golden/NAME.png (see above).
inline ::testing::AssertionResult CompareGolden(int graph, const std::string& name, int tolerance = 0) {
    return CompareGoldenImage(GraphImage(graph), name, tolerance);
}

}  // namespace ruvo_test
