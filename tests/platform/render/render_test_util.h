#pragma once
// Helpers of the renderer's tests: graphs made from given pixels, small screens to draw on,
// and the pixels of a screen read back. Every test starts from the kit's default draw state
// with no graphs, no mask screen and the back screen as the draw screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/graph_state.h"
#include "platform/image/image_codec.h"
#include "platform/render/mask.h"

namespace ruvo_test {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { ResetKit(); }
    void TearDown() override { ResetKit(); }

    static void ResetKit() {
        kit::InitGraph();
        kit::InitSoftImage();
        kit::InitMask();
        kit::DeleteMaskScreen();
        kit::SetUseMaskScreenFlag(0);
        kit::SetDrawScreen(kit::kScreenBack);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetDrawBright(255, 255, 255);
        kit::SetDrawMode(kit::kDrawModeNearest);
    }

    // A graph of the given pixels (0xAARRGGBB, rows packed), through a PNG in memory. With
    // `alpha` false the PNG has no alpha channel, so the kit applies its transparent colour.
    static int Graph(int width, int height, const std::vector<uint32_t>& pixels,
                     bool alpha = true) {
        kit::Image image;
        image.width = width;
        image.height = height;
        image.pixels = pixels;
        std::vector<std::byte> png;
        EXPECT_TRUE(kit::EncodePng(image.View(), png, alpha));
        const int handle = kit::CreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()));
        EXPECT_GT(handle, 0);
        return handle;
    }
    // A graph of one colour.
    static int Solid(int width, int height, uint32_t argb) {
        return Graph(width, height,
                     std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
    }

    // A screen of width x height filled with `fill`, made the draw screen.
    static int Screen(int width, int height, uint32_t fill = 0xFF000000u, bool alpha = false) {
        const int screen = kit::MakeScreen(width, height, alpha ? 1 : 0);
        EXPECT_GT(screen, 0);
        EXPECT_EQ(kit::SetDrawScreen(screen), 0);
        Pixels(screen).assign(static_cast<size_t>(width) * height, fill);
        kit::render::FindGraph(screen)->store->Touch();
        return screen;
    }

    // The pixels of a graph's store (rows of its full width), once every draw waiting is done.
    static std::vector<uint32_t>& Pixels(int graph) {
        kit::render::FlushDraws();
        return kit::render::FindGraph(graph)->store->image.pixels;
    }
    static uint32_t At(int graph, int x, int y) {
        kit::render::FlushDraws();
        const kit::Image& image = kit::render::FindGraph(graph)->store->image;
        return image.pixels[static_cast<size_t>(y) * image.width + x];
    }
    // The screen as rows of characters: '.' for pixels equal to `background`, '#' otherwise.
    static std::string Picture(int graph, uint32_t background = 0xFF000000u) {
        kit::render::FlushDraws();
        const kit::Image& image = kit::render::FindGraph(graph)->store->image;
        std::string out;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                out += image.pixels[static_cast<size_t>(y) * image.width + x] == background ? '.'
                                                                                            : '#';
            }
            out += '\n';
        }
        return out;
    }
    // Joins picture rows, one string per row, with line ends.
    static std::string Rows(std::initializer_list<const char*> rows) {
        std::string out;
        for (const char* row : rows) {
            out += row;
            out += '\n';
        }
        return out;
    }
};

// Whether two pixels differ by at most `tolerance` in every channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (ca - cb > tolerance || cb - ca > tolerance) return false;
    }
    return true;
}

}  // namespace ruvo_test
