#pragma once
// The state behind graph.h, draw.h, mask.h and graph_filter.h: the handle table of graphs,
// mask images and soft images, the back screen, and the draw state. Internal to the kit.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/system/handle_table.h"
#include "platform/render/render_core.h"
#include "platform/render/render_list.h"
#include "platform/render/surface.h"

namespace kit::render {

// A version never given before (never 0): every pixel store draws its versions from this one
// count, so that equal versions mean the same pixels in any store.
uint64_t NewPixelVersion();

// Pixels shared by a graph and every graph derived from it.
struct PixelStore {
    Image image;
    // Changes with the pixels (or size), so that what is derived from them (the opaque test,
    // the premultiplied copy, the draws remembered from the last frame) is made again only
    // when they changed.
    uint64_t version = NewPixelVersion();
    std::vector<uint32_t>
        premultiplied;  // whole image; valid while premultipliedVersion == version
    uint64_t premultipliedVersion = 0;

    void Touch() { version = NewPixelVersion(); }
};

struct GraphItem {
    std::shared_ptr<PixelStore> store;
    bool derived = false;  // a rectangle of another graph's pixels
    Rect rect;             // derived graphs: the rectangle in the store
    bool screen = false;   // made by MakeScreen: may be a draw screen
    bool screenAlpha = false;
    // Whether every pixel of the rectangle is opaque, as of store->version == opaqueVersion.
    uint64_t opaqueVersion = 0;
    bool opaque = false;
    // The rectangle for bilinear sampling: with a border of one pixel that repeats its edge
    // pixels on every side, premultiplied unless paddedOpaque (then as stored), rows
    // rect.w + 2 pixels apart; valid while paddedVersion == store->version.
    std::vector<uint32_t> padded;
    uint64_t paddedVersion = 0;
    bool paddedOpaque = false;
};

// A mask image: one byte per pixel, 0 or 1.
struct MaskItem {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;
};

struct SoftImageItem {
    Image image;
};

struct Resource {
    enum class Kind { kGraph, kMask, kSoftImage } kind;
    GraphItem graph;
    MaskItem mask;
    SoftImageItem soft;
};

HandleTable<Resource>& Resources();
GraphItem* FindGraph(int handle);
MaskItem* FindMask(int handle);
SoftImageItem* FindSoftImage(int handle);
// Adds a graph and counts it.
int AddGraph(GraphItem item);
// The number of graphs in the table.
int GraphCount();
// Removes a graph, mask or soft image of any kind; false when unknown.
bool RemoveResource(int handle);

// The graph's rectangle in its store, clipped to the store (empty when it lies outside).
Rect GraphRect(const GraphItem& graph);
// Whether every pixel of the graph's rectangle has alpha 255 (cached per pixel version).
bool GraphOpaque(GraphItem& graph);
// The store's premultiplied pixels, made when they are out of date.
const uint32_t* PremultipliedPixels(PixelStore& store);
// The graph's padded pixels (see GraphItem), made when they are out of date; points at the
// rectangle's top-left pixel. Null for an empty rectangle.
const uint32_t* PaddedPixels(GraphItem& graph, bool opaque);

// The draw state of draw.h, graph.h and mask.h.
struct DrawState {
    int screen = -2;        // kScreenBack or a screen handle
    bool wholeArea = true;  // the draw area is the whole screen
    Rect area;              // otherwise, in screen pixels (clipped when used)
    int blendMode = kModeNoBlend;
    int blendParam = 255;
    int brightRed = 255, brightGreen = 255, brightBlue = 255;
    int drawMode = 0;  // kDrawModeNearest
    bool useMask = false;
    bool maskExists = false;
    int maskWidth = 0, maskHeight = 0;
    std::vector<uint8_t> mask;
    void (*restoreCallback)() = nullptr;
};
DrawState& State();

// The back screen, sized to the game screen now (made again, black, when that changed).
PixelStore& BackScreen();

// The store of the current draw screen; nullptr when the draw screen is gone.
PixelStore* CurrentScreenStore();
// Whether the current draw screen keeps alpha.
bool CurrentScreenHasAlpha();
// The current draw screen as a target: draw area and mask applied. False when there is none.
bool CurrentTarget(Target* out);
// The blend mode, parameter and brightness in force.
Paint CurrentPaint();
Sampling CurrentSampling();

// Reads a whole file through the kit's file functions; false when it cannot be read.
bool ReadFileBytes(std::string_view path, std::vector<std::byte>* out);

}  // namespace kit::render
