#include "platform/render/render_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/render/render_threads.h"

namespace kit::render {
namespace {

enum class Kind : uint8_t { kBlit, kMapped, kCoverage, kShape };

struct Command {
    Kind kind = Kind::kBlit;
    ShapeKind shape = ShapeKind::kBox;
    Sampling sampling = Sampling::kNearest;
    bool tile = false;
    bool flag = false;
    int thickness = 0;
    uint32_t rgb = 0;
    Target target;
    Paint paint;
    Source source;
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
};

List& TheList() {
    static List list;
    return list;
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

// On one thread draws are made at once: recording them would gain nothing.
bool DrawsAtOnce() {
    if (RenderThreads() > 1) return false;
    FlushDraws();  // what was recorded while there were more threads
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
    }
}

}  // namespace

void RecordBlit(const void* store, const Target& target, const Paint& paint, const Source& source,
                int64_t x, int64_t y) {
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0) return;
    if (DrawsAtOnce()) {
        Blit(target, paint, source, x, y);
        return;
    }
    Command* c = Add(store, target, paint, static_cast<double>(y),
                     static_cast<double>(y) + source.height, source.width);
    if (c == nullptr) return;
    c->kind = Kind::kBlit;
    c->source = source;
    c->coords[0] = x;
    c->coords[1] = y;
}

void RecordMapped(const void* store, const Target& target, const Paint& paint,
                  const Source& source, const Region& region, const Affine& toSource,
                  Sampling sampling, bool tile) {
    if (region.count == 0 || source.pixels == nullptr) return;
    if (DrawsAtOnce()) {
        DrawMapped(target, paint, source, region, toSource, sampling, tile);
        return;
    }
    Command* c = Add(store, target, paint, std::floor(region.minY), std::ceil(region.maxY) + 1,
                     region.maxX - region.minX + 1);
    if (c == nullptr) return;
    c->kind = Kind::kMapped;
    c->source = source;
    c->region = region;
    c->toSource = toSource;
    c->sampling = sampling;
    c->tile = tile;
}

void RecordCoverage(const void* store, const Target& target, const Paint& paint, uint32_t rgb,
                    int64_t x, int64_t y, const uint8_t* coverage, int width, int height,
                    int pitch, std::shared_ptr<const void> keep) {
    if (coverage == nullptr || width <= 0 || height <= 0 || pitch < width) return;
    if (DrawsAtOnce()) {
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
    if (DrawsAtOnce()) {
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

void FlushDraws() {
    List& list = TheList();
    if (list.commands.empty() || list.running) return;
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
    list.commands.clear();
    list.rows.clear();
    list.bytes.clear();
    list.work = 0;
    list.store = nullptr;
    list.running = false;
}

const void* PendingStore() {
    const List& list = TheList();
    return list.commands.empty() ? nullptr : list.store;
}

bool InListBand() {
    return inListBand;
}

}  // namespace kit::render
