/*
 * Keeps the renderer's shared state in function-local statics: one handle table whose Resource
 * entries are tagged as graph, mask or soft image, a count of graphs, the draw state and the back
 * screen. Each Find function checks the tag, so a handle of one kind never yields an item of
 * another kind. Copies derived from pixels (the opaque flag, the premultiplied image, the padded
 * rectangle) are rebuilt only when their recorded version differs from the store's version. Before
 * an existing copy is overwritten, a resource removed or the back screen resized, FlushDraws runs.
 * CurrentTarget, CurrentPaint and CurrentSampling turn the draw state into what the drawing code
 * takes.
 */
#include "platform/render/graph_state.h"

#include <algorithm>
#include <atomic>

#include "platform/files/file_read.h"
#include "platform/render/window.h"

namespace kit::render {
namespace {

// Counted apart from the table so GraphCount needs no scan; AddGraph raises it and RemoveResource
// lowers it for graph entries only.
int& GraphCounter() {
    static int count = 0;
    return count;
}

}  // namespace

HandleTable<Resource>& Resources() {
    static HandleTable<Resource> table;
    return table;
}

GraphItem* FindGraph(int handle) {
    Resource* r = Resources().Find(handle);
    // A handle that exists but holds a mask or soft image gives nullptr here, as in the two
    // functions below.
    return r != nullptr && r->kind == Resource::Kind::kGraph ? &r->graph : nullptr;
}

MaskItem* FindMask(int handle) {
    Resource* r = Resources().Find(handle);
    return r != nullptr && r->kind == Resource::Kind::kMask ? &r->mask : nullptr;
}

SoftImageItem* FindSoftImage(int handle) {
    Resource* r = Resources().Find(handle);
    return r != nullptr && r->kind == Resource::Kind::kSoftImage ? &r->soft : nullptr;
}

int AddGraph(GraphItem item) {
    Resource r{Resource::Kind::kGraph, std::move(item), {}, {}};
    const int handle = Resources().Add(std::move(r));
    // The count grows only when Add returns a positive handle, so a failed add leaves it
    // unchanged.
    if (handle > 0) ++GraphCounter();
    return handle;
}

int GraphCount() {
    return GraphCounter();
}

bool RemoveResource(int handle) {
    const Resource* r = Resources().Find(handle);
    if (r == nullptr) return false;
    FlushDraws();  // the draws waiting may read its pixels, or draw into them
    if (r->kind == Resource::Kind::kGraph) {
        --GraphCounter();
        // Removing the graph that is the current draw screen sends drawing back to the back screen
        // (-2) over its whole area, so the draw state never names a handle that is gone.
        if (State().screen == handle) {
            State().screen = -2;
            State().wholeArea = true;
        }
    }
    Resources().Remove(handle);
    return true;
}

Rect GraphRect(const GraphItem& graph) {
    const Image& image = graph.store->image;
    if (!graph.derived) return Rect{0, 0, image.width, image.height};
    // A derived rectangle stays as it was cut; when its parent was re-created smaller, only
    // the part that is still inside counts.
    const int x0 = std::max(graph.rect.x, 0);
    const int y0 = std::max(graph.rect.y, 0);
    // Example: rect {10, 10, 50, 50} in a store now 40x40 gives x1 = min(60, 40) = 40, so the
    // result is {10, 10, 30, 30}.
    const int x1 = std::min(graph.rect.x + graph.rect.w, image.width);
    const int y1 = std::min(graph.rect.y + graph.rect.h, image.height);
    if (x0 >= x1 || y0 >= y1) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool GraphOpaque(GraphItem& graph) {
    // Versions are never 0, so the initial opaqueVersion of 0 forces the first test.
    if (graph.opaqueVersion == graph.store->version) return graph.opaque;
    const Rect r = GraphRect(graph);
    const Image& image = graph.store->image;
    // ANDing every pixel into this keeps all alpha bits set only if each pixel has alpha 255; an
    // empty rectangle leaves them set and counts as opaque.
    uint32_t all = 0xFF000000u;
    for (int y = r.y; y < r.y + r.h; ++y) {
        // Rows in the store are image.width pixels apart; r.x moves to the rectangle's first
        // column.
        const uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width + r.x;
        for (int x = 0; x < r.w; ++x) all &= row[x];
    }
    graph.opaque = (all & 0xFF000000u) == 0xFF000000u;
    graph.opaqueVersion = graph.store->version;
    return graph.opaque;
}

const uint32_t* PremultipliedPixels(PixelStore& store) {
    // The same version test as GraphOpaque; on the first build the copy is empty and no flush is
    // needed.
    if (store.premultipliedVersion != store.version) {
        // Draws waiting may still read the copy made before.
        if (!store.premultiplied.empty()) FlushDraws();
        const std::vector<uint32_t>& pixels = store.image.pixels;
        store.premultiplied.resize(pixels.size());
        std::transform(pixels.begin(), pixels.end(), store.premultiplied.begin(), Premultiply);
        store.premultipliedVersion = store.version;
    }
    return store.premultiplied.data();
}

const uint32_t* PaddedPixels(GraphItem& graph, bool opaque) {
    const Rect r = GraphRect(graph);
    if (r.Empty()) return nullptr;
    const size_t pitch = static_cast<size_t>(r.w) + 2;
    // The size check also catches a rectangle that shrank because its parent store was re-created
    // smaller.
    if (graph.paddedVersion != graph.store->version || graph.paddedOpaque != opaque ||
        graph.padded.size() != pitch * (static_cast<size_t>(r.h) + 2)) {
        // Draws waiting may still read the copy made before (drawn with the other
        // transparency, say).
        if (!graph.padded.empty()) FlushDraws();
        const Image& image = graph.store->image;
        graph.padded.resize(pitch * (static_cast<size_t>(r.h) + 2));
        // Rows -1 and r.h are the border; clamping makes them copies of the first and last row
        // (r.h = 3: y = -1 reads row 0, y = 3 reads row 2).
        for (int y = -1; y <= r.h; ++y) {
            const int sy = std::clamp(y, 0, r.h - 1);
            const uint32_t* from =
                image.pixels.data() + static_cast<size_t>(r.y + sy) * image.width + r.x;
            uint32_t* to = graph.padded.data() + static_cast<size_t>(y + 1) * pitch + 1;
            for (int x = 0; x < r.w; ++x) to[x] = opaque ? from[x] : Premultiply(from[x]);
            // Left and right border pixels repeat the row's edge pixels, so corners repeat the
            // corner pixels.
            to[-1] = to[0];
            to[r.w] = to[r.w - 1];
        }
        graph.paddedVersion = graph.store->version;
        graph.paddedOpaque = opaque;
    }
    // Skips the top border row and the left border pixel; callers may read one pixel before and
    // after in both directions.
    return graph.padded.data() + pitch + 1;
}

uint64_t NewPixelVersion() {
    static std::atomic<uint64_t> last{0};
    // Relaxed order is enough because only uniqueness matters; adding 1 makes the first version 1.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

DrawState& State() {
    static DrawState state;
    return state;
}

PixelStore& BackScreen() {
    static PixelStore back;
    const ScreenSize size = GetGraphModeSize();
    if (back.image.width != size.width || back.image.height != size.height) {
        FlushDraws();  // the draws waiting hold the old pixels
        // A game screen size of 0 or less still gives a 1x1 store.
        const int w = std::max(size.width, 1);
        const int h = std::max(size.height, 1);
        back.image.width = w;
        back.image.height = h;
        back.image.hasAlpha = false;
        // Opaque black; Touch then gives a new version so every copy made from the old pixels is
        // out of date.
        back.image.pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
        back.Touch();
    }
    return back;
}

PixelStore* CurrentScreenStore() {
    const DrawState& state = State();
    if (state.screen == -2) return &BackScreen();
    GraphItem* graph = FindGraph(state.screen);
    // nullptr when the handle no longer names a graph.
    return graph != nullptr ? graph->store.get() : nullptr;
}

bool CurrentScreenHasAlpha() {
    const DrawState& state = State();
    // The back screen never keeps alpha.
    if (state.screen == -2) return false;
    const GraphItem* graph = FindGraph(state.screen);
    return graph != nullptr && graph->screenAlpha;
}

bool CurrentTarget(Target* out) {
    PixelStore* store = CurrentScreenStore();
    if (store == nullptr) return false;
    DrawState& state = State();
    Image& image = store->image;
    Target t;
    t.pixels = image.pixels.data();
    t.width = image.width;
    t.height = image.height;
    t.pitch = image.width;
    t.hasAlpha = CurrentScreenHasAlpha();
    t.clip = Rect{0, 0, image.width, image.height};
    // Example: area {-5, 10, 20, 100} on a 640x480 screen clips to {0, 10, 15, 100}; an area
    // wholly outside gives an empty clip.
    if (!state.wholeArea) {
        const int x0 = std::max(state.area.x, 0);
        const int y0 = std::max(state.area.y, 0);
        const int x1 = std::min(state.area.x + state.area.w, image.width);
        const int y1 = std::min(state.area.y + state.area.h, image.height);
        t.clip = x0 < x1 && y0 < y1 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
    }
    // The mask applies only when switched on and present; otherwise t.mask keeps Target's default.
    if (state.useMask && state.maskExists) {
        t.mask = state.mask.data();
        t.maskWidth = state.maskWidth;
        t.maskHeight = state.maskHeight;
    }
    *out = t;
    return true;
}

Paint CurrentPaint() {
    const DrawState& state = State();
    Paint p;
    p.mode = state.blendMode;
    p.param = state.blendParam;
    p.brightRed = state.brightRed;
    p.brightGreen = state.brightGreen;
    p.brightBlue = state.brightBlue;
    return p;
}

Sampling CurrentSampling() {
    // Any drawMode other than 0 samples bilinearly.
    return State().drawMode == 0 ? Sampling::kNearest : Sampling::kBilinear;
}

bool ReadFileBytes(std::string_view path, std::vector<std::byte>* out) {
    const int handle = FileRead_open(path);
    if (handle <= 0) return false;
    const int64_t size = FileRead_size_handle(handle);
    // Sizes over 2^31 bytes are refused before anything is allocated.
    bool ok = size >= 0 && size <= (int64_t{1} << 31);
    if (ok) {
        out->resize(static_cast<size_t>(size));
        int64_t done = 0;
        // A read may return fewer bytes than asked; the loop goes on until the file is whole or a
        // read returns 0 or less.
        while (done < size) {
            const int64_t got = FileRead_read(out->data() + done, size - done, handle);
            if (got <= 0) break;
            done += got;
        }
        ok = done == size;
    }
    // The file is closed on every path after a successful open, and the result is true only when
    // every byte arrived.
    FileRead_close(handle);
    return ok;
}

}  // namespace kit::render
