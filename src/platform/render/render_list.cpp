#include "platform/render/render_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/render/graph_state.h"
#include "platform/render/render_threads.h"

namespace kit::render {
namespace {

enum class Kind : uint8_t { kBlit, kMapped, kCoverage, kShape, kClear };

struct Command {
    Kind kind = Kind::kBlit;
    ShapeKind shape = ShapeKind::kBox;
    Sampling sampling = Sampling::kNearest;
    bool tile = false;
    bool flag = false;
    int thickness = 0;
    uint32_t rgb = 0;  // the colour; a clear's pixel value
    Target target;
    Paint paint;
    Source source;
    uint64_t sourceVersion = 0;  // of the source's store; 0 unknown
    Region region;
    Affine toSource;
    int64_t coords[6] = {};
    // A coverage bitmap: at `coverage`, or copied into the list's bytes at `coverageAt`.
    const uint8_t* coverage = nullptr;
    size_t coverageAt = 0;
    int coverageWidth = 0;
    int coverageHeight = 0;
    int coveragePitch = 0;
    std::shared_ptr<const void> keep;
};

// The rows a command may change (a superset, inside its target's clip), kept apart from the
// commands: a band looks through these and reads only the commands that reach it.
struct Rows {
    int top;
    int bottom;
};

struct List {
    const void* store = nullptr;
    std::vector<Command> commands;
    std::vector<Rows> rows;  // one for each command
    std::vector<uint8_t> bytes;  // copied coverage bitmaps
    double work = 0;             // about how many pixels the draws cover
    bool running = false;
    // Set by a clear that begins the list: its store, and whether the store was then as a
    // remembered list of it left it.
    PixelStore* cleared = nullptr;
    bool clearedAsRemembered = false;
};

List& TheList() {
    static List list;
    return list;
}

// A list that ran, with the version its store had once it had run.
struct Remembered {
    const void* store = nullptr;
    std::vector<Command> commands;
    std::vector<Rows> rows;
    std::vector<uint8_t> bytes;
    uint64_t version = 0;
    uint64_t lastUse = 0;
};

// The lists remembered, for a few stores (the back screen and the screens drawn each frame).
constexpr size_t kRememberedStores = 4;
struct Memory {
    std::vector<Remembered> lists;
    uint64_t uses = 0;
    uint64_t foundDrawn = 0;

    Remembered* Find(const void* store) {
        for (Remembered& r : lists) {
            if (r.store == store) return &r;
        }
        return nullptr;
    }
};

Memory& TheMemory() {
    static Memory memory;
    return memory;
}

thread_local bool inListBand = false;

// Below about this many pixels the draws of a list run on the calling thread (a single large
// draw among them may still be shared by the threads on its own).
constexpr double kBandWork = 32 * 1024;
constexpr int kLeastBandRows = 8;

// The rows [y0, y1) clipped to the target's clip; false when none are left.
bool ClipRows(const Target& target, double y0, double y1, int* top, int* bottom) {
    const double clipTop = target.clip.y;
    const double clipBottom = static_cast<double>(target.clip.y) + target.clip.h;
    if (!(y0 < clipBottom) || !(y1 > clipTop)) {
        // NaN lands here too: nothing is drawn, as the draw itself would decide.
        return false;
    }
    *top = static_cast<int>(std::max(y0, clipTop));
    *bottom = static_cast<int>(std::min(y1, clipBottom));
    return *top < *bottom;
}

// A new command for `store`, after running a list kept for another store; null when the draw
// cannot change a pixel.
Command* Add(const void* store, const Target& target, const Paint& paint, double y0, double y1,
             double width) {
    List& list = TheList();
    if (list.store != store && !list.commands.empty()) FlushDraws();
    int top, bottom;
    if (target.clip.Empty() || !ClipRows(target, y0, y1, &top, &bottom)) return nullptr;
    list.store = store;
    list.rows.push_back(Rows{top, bottom});
    Command& c = list.commands.emplace_back();
    c.target = target;
    c.paint = paint;
    list.work += static_cast<double>(bottom - top) *
                 std::clamp(width, 0.0, static_cast<double>(target.clip.w));
    return &c;
}

void DrawShape(const Target& t, const Paint& paint, uint32_t rgb, ShapeKind kind,
               const int64_t* p, bool flag, int thickness) {
    switch (kind) {
        case ShapeKind::kBox: DrawBoxShape(t, paint, rgb, p[0], p[1], p[2], p[3], flag); break;
        case ShapeKind::kLine: DrawLineShape(t, paint, rgb, p[0], p[1], p[2], p[3], thickness); break;
        case ShapeKind::kOval:
            DrawOvalShape(t, paint, rgb, p[0], p[1], p[2], p[3], flag, thickness);
            break;
        case ShapeKind::kTriangle:
            DrawTriangleShape(t, paint, rgb, p[0], p[1], p[2], p[3], p[4], p[5], flag);
            break;
    }
}

// On one thread a draw is recorded only into the list of a screen that began with a clear (a
// frame, which may be found drawn as the last one: the list is needed to tell); any other draw
// is made at once, as recording it would gain nothing.
bool DrawsAtOnce(const void* store) {
    if (RenderThreads() > 1) return false;
    const List& list = TheList();
    if (list.cleared != nullptr && list.store == store) return false;
    FlushDraws();  // what was recorded for another store, or while there were more threads
    return true;
}

void Run(const Command& c, Rows rows, int bandTop, int bandBottom) {
    const int top = std::max(rows.top, bandTop);
    const int bottom = std::min(rows.bottom, bandBottom);
    if (top >= bottom) return;
    Target t = c.target;
    t.clip.y = top;
    t.clip.h = bottom - top;
    switch (c.kind) {
        case Kind::kBlit: Blit(t, c.paint, c.source, c.coords[0], c.coords[1]); break;
        case Kind::kMapped:
            DrawMapped(t, c.paint, c.source, c.region, c.toSource, c.sampling, c.tile);
            break;
        case Kind::kCoverage: {
            const uint8_t* coverage =
                c.coverage != nullptr ? c.coverage : TheList().bytes.data() + c.coverageAt;
            DrawCoverageBitmap(t, c.paint, c.rgb, c.coords[0], c.coords[1], coverage,
                               c.coverageWidth, c.coverageHeight, c.coveragePitch);
            break;
        }
        case Kind::kShape: DrawShape(t, c.paint, c.rgb, c.shape, c.coords, c.flag, c.thickness); break;
        case Kind::kClear:
            for (int y = t.clip.y; y < t.clip.y + t.clip.h; ++y) {
                uint32_t* row = t.pixels + static_cast<size_t>(y) * t.pitch + t.clip.x;
                std::fill(row, row + t.clip.w, c.rgb);
            }
            break;
    }
}

bool Same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool Same(const Target& a, const Target& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height &&
           a.pitch == b.pitch && a.hasAlpha == b.hasAlpha && Same(a.clip, b.clip) &&
           a.mask == b.mask && a.maskWidth == b.maskWidth && a.maskHeight == b.maskHeight;
}

bool Same(const Paint& a, const Paint& b) {
    return a.mode == b.mode && a.param == b.param && a.brightRed == b.brightRed &&
           a.brightGreen == b.brightGreen && a.brightBlue == b.brightBlue;
}

bool Same(const Source& a, const Source& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height &&
           a.pitch == b.pitch && a.opaque == b.opaque && a.premultiplied == b.premultiplied &&
           a.padded == b.padded && a.paddedPitch == b.paddedPitch;
}

bool Same(const Region& a, const Region& b) {
    if (a.count != b.count || a.minX != b.minX || a.minY != b.minY || a.maxX != b.maxX ||
        a.maxY != b.maxY) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const HalfPlane& p = a.planes[i];
        const HalfPlane& q = b.planes[i];
        if (p.a != q.a || p.b != q.b || p.c != q.c || p.strict != q.strict) return false;
    }
    return true;
}

bool Same(const Affine& a, const Affine& b) {
    return a.ux == b.ux && a.uy == b.uy && a.u0 == b.u0 && a.vx == b.vx && a.vy == b.vy &&
           a.v0 == b.v0;
}

// Whether two draws make the same pixels (each with the coverage bytes of its list).
bool Same(const Command& a, const std::vector<uint8_t>& aBytes, const Command& b,
          const std::vector<uint8_t>& bBytes) {
    if (a.kind != b.kind || a.shape != b.shape || a.sampling != b.sampling || a.tile != b.tile ||
        a.flag != b.flag || a.thickness != b.thickness || a.rgb != b.rgb ||
        !Same(a.target, b.target) || !Same(a.paint, b.paint) || !Same(a.source, b.source) ||
        a.sourceVersion != b.sourceVersion || !Same(a.region, b.region) ||
        !Same(a.toSource, b.toSource) || !std::equal(std::begin(a.coords), std::end(a.coords), b.coords) ||
        a.coverage != b.coverage || a.keep != b.keep || a.coverageWidth != b.coverageWidth ||
        a.coverageHeight != b.coverageHeight || a.coveragePitch != b.coveragePitch) {
        return false;
    }
    if (a.kind != Kind::kCoverage || a.coverage != nullptr) return true;
    const size_t size = static_cast<size_t>(a.coverageWidth) * a.coverageHeight;
    return std::equal(aBytes.begin() + static_cast<ptrdiff_t>(a.coverageAt),
                      aBytes.begin() + static_cast<ptrdiff_t>(a.coverageAt + size),
                      bBytes.begin() + static_cast<ptrdiff_t>(b.coverageAt));
}

// Whether the pixels a draw makes are told by what the list holds of it: its source by a
// known version, no mask (whose bytes may change in place).
bool Rememberable(const Command& c) {
    if (c.target.mask != nullptr) return false;
    return (c.kind != Kind::kBlit && c.kind != Kind::kMapped) || c.sourceVersion != 0;
}

// Whether the list (which begins with a clear of its store, found as the remembered list left
// it) is the remembered list of its store.
bool SameAsRemembered(const List& list) {
    const Remembered* r = TheMemory().Find(list.store);
    if (r == nullptr || r->commands.size() != list.commands.size()) return false;
    for (size_t i = 0; i < list.commands.size(); ++i) {
        if (list.rows[i].top != r->rows[i].top || list.rows[i].bottom != r->rows[i].bottom ||
            !Same(list.commands[i], list.bytes, r->commands[i], r->bytes)) {
            return false;
        }
    }
    return true;
}

// Keeps the list that just ran (it begins with a clear) for its store; the list's vectors
// take the ones given up.
void Remember(List& list) {
    for (const Command& c : list.commands) {
        if (!Rememberable(c)) return;
    }
    Memory& memory = TheMemory();
    Remembered* r = memory.Find(list.store);
    if (r == nullptr) {
        if (memory.lists.size() < kRememberedStores) {
            r = &memory.lists.emplace_back();
        } else {
            r = &*std::min_element(memory.lists.begin(), memory.lists.end(),
                                   [](const Remembered& a, const Remembered& b) {
                                       return a.lastUse < b.lastUse;
                                   });
        }
    }
    r->store = list.store;
    r->commands.swap(list.commands);
    r->rows.swap(list.rows);
    r->bytes.swap(list.bytes);
    r->version = list.cleared->version;
    r->lastUse = ++memory.uses;
}

}  // namespace

void RecordBlit(const void* store, const Target& target, const Paint& paint, const Source& source,
                int64_t x, int64_t y, uint64_t sourceVersion) {
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0) return;
    if (DrawsAtOnce(store)) {
        Blit(target, paint, source, x, y);
        return;
    }
    Command* c = Add(store, target, paint, static_cast<double>(y),
                     static_cast<double>(y) + source.height, source.width);
    if (c == nullptr) return;
    c->kind = Kind::kBlit;
    c->source = source;
    c->sourceVersion = sourceVersion;
    c->coords[0] = x;
    c->coords[1] = y;
}

void RecordMapped(const void* store, const Target& target, const Paint& paint,
                  const Source& source, const Region& region, const Affine& toSource,
                  Sampling sampling, bool tile, uint64_t sourceVersion) {
    if (region.count == 0 || source.pixels == nullptr) return;
    if (DrawsAtOnce(store)) {
        DrawMapped(target, paint, source, region, toSource, sampling, tile);
        return;
    }
    Command* c = Add(store, target, paint, std::floor(region.minY), std::ceil(region.maxY) + 1,
                     region.maxX - region.minX + 1);
    if (c == nullptr) return;
    c->kind = Kind::kMapped;
    c->source = source;
    c->sourceVersion = sourceVersion;
    c->region = region;
    c->toSource = toSource;
    c->sampling = sampling;
    c->tile = tile;
}

void RecordCoverage(const void* store, const Target& target, const Paint& paint, uint32_t rgb,
                    int64_t x, int64_t y, const uint8_t* coverage, int width, int height,
                    int pitch, std::shared_ptr<const void> keep) {
    if (coverage == nullptr || width <= 0 || height <= 0 || pitch < width) return;
    if (DrawsAtOnce(store)) {
        DrawCoverageBitmap(target, paint, rgb, x, y, coverage, width, height, pitch);
        return;
    }
    Command* c = Add(store, target, paint, static_cast<double>(y),
                     static_cast<double>(y) + height, width);
    if (c == nullptr) return;
    c->kind = Kind::kCoverage;
    c->rgb = rgb;
    c->coords[0] = x;
    c->coords[1] = y;
    c->coverageWidth = width;
    c->coverageHeight = height;
    if (keep != nullptr) {
        c->coverage = coverage;
        c->coveragePitch = pitch;
        c->keep = std::move(keep);
        return;
    }
    std::vector<uint8_t>& bytes = TheList().bytes;
    c->coverageAt = bytes.size();
    c->coveragePitch = width;
    bytes.resize(bytes.size() + static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        std::memcpy(bytes.data() + c->coverageAt + static_cast<size_t>(row) * width,
                    coverage + static_cast<size_t>(row) * pitch, static_cast<size_t>(width));
    }
}

void RecordShape(const void* store, const Target& target, const Paint& paint, uint32_t rgb,
                 ShapeKind kind, const int64_t (&coords)[6], bool flag, int thickness) {
    if (DrawsAtOnce(store)) {
        DrawShape(target, paint, rgb, kind, coords, flag, thickness);
        return;
    }
    Command* c = Add(store, target, paint, -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(), target.clip.w);
    if (c == nullptr) return;
    c->kind = Kind::kShape;
    c->shape = kind;
    c->rgb = rgb;
    std::copy(std::begin(coords), std::end(coords), c->coords);
    c->flag = flag;
    c->thickness = thickness;
}

void RecordClear(PixelStore& store, uint32_t value) {
    Image& image = store.image;
    if (image.width <= 0 || image.height <= 0) return;
    FlushDraws();
    Target t;
    t.pixels = image.pixels.data();
    t.width = image.width;
    t.height = image.height;
    t.pitch = image.width;
    t.clip = Rect{0, 0, image.width, image.height};
    Command* c = Add(&store, t, Paint{}, 0, image.height, image.width);
    if (c == nullptr) return;
    c->kind = Kind::kClear;
    c->rgb = value;
    List& list = TheList();
    const Remembered* r = TheMemory().Find(&store);
    list.cleared = &store;
    list.clearedAsRemembered = r != nullptr && r->version == store.version;
}

namespace {

// Drops the recorded draws once run or taken back; the buffers keep their capacity.
void EmptyList(List& list) {
    list.commands.clear();
    list.rows.clear();
    list.bytes.clear();
    list.work = 0;
    list.store = nullptr;
    list.cleared = nullptr;
    list.clearedAsRemembered = false;
}

}  // namespace

void FlushDraws() {
    List& list = TheList();
    if (list.commands.empty() || list.running) return;
    if (list.cleared != nullptr && list.clearedAsRemembered && SameAsRemembered(list)) {
        // The pixels are those the list would make: the store takes back their version.
        Remembered& r = *TheMemory().Find(list.store);
        list.cleared->version = r.version;
        r.lastUse = ++TheMemory().uses;
        ++TheMemory().foundDrawn;
        EmptyList(list);
        return;
    }
    list.running = true;
    const int height = list.commands.front().target.height;
    const int threads = RenderThreads();
    if (threads > 1 && list.work >= kBandWork && height >= 2 * kLeastBandRows) {
        // A few bands per thread, so that a thread slowed by other work is made up for.
        const int bandRows = std::max(kLeastBandRows, (height + threads * 4 - 1) / (threads * 4));
        const int bands = (height + bandRows - 1) / bandRows;
        ForEachBand(bands, [&](int band) {
            inListBand = true;
            const int top = band * bandRows;
            const int bottom = std::min(height, top + bandRows);
            for (size_t i = 0; i < list.rows.size(); ++i) {
                if (list.rows[i].top < bottom && list.rows[i].bottom > top) {
                    Run(list.commands[i], list.rows[i], top, bottom);
                }
            }
            inListBand = false;
        });
    } else {
        for (size_t i = 0; i < list.commands.size(); ++i) {
            Run(list.commands[i], list.rows[i], std::numeric_limits<int>::min(),
                std::numeric_limits<int>::max());
        }
    }
    if (list.cleared != nullptr) Remember(list);
    EmptyList(list);
    list.running = false;
}

const void* PendingStore() {
    const List& list = TheList();
    return list.commands.empty() ? nullptr : list.store;
}

bool InListBand() {
    return inListBand;
}

uint64_t ListsFoundDrawn() {
    return TheMemory().foundDrawn;
}

}  // namespace kit::render
