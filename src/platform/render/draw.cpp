#include "platform/render/draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/draw_coverage.h"
#include "platform/render/graph_filter.h"
#include "platform/render/graph_state.h"
#include "platform/render/render_list.h"

namespace kit {
namespace {

using render::Affine;
using render::GraphItem;
using render::Point;
using render::Region;

// The version of the store that the open graph source reads (0 for a copy, or while none is
// open): recorded with each draw, the render list tells sources apart by it.
uint64_t openSourceVersion = 0;

// A graph ready to be drawn from: its pixels as a core source. When the graph shares its
// pixels with the current draw screen, the source is a copy, so that reading and writing
// never overlap. Draws recorded for the graph's pixels are run before it is read; a draw from
// a copy is run before the copy goes.
class GraphSource {
public:
    GraphSource() = default;
    GraphSource(const GraphSource&) = delete;
    GraphSource& operator=(const GraphSource&) = delete;
    ~GraphSource() {
        openSourceVersion = 0;
        if (copied_) render::FlushDraws();
    }

    // False for an unknown graph.
    bool Open(int handle, int transFlag) {
        GraphItem* graph = render::FindGraph(handle);
        if (graph == nullptr) return false;
        if (graph->store.get() == render::PendingStore()) render::FlushDraws();
        graph_ = graph;
        const Rect r = render::GraphRect(*graph);
        Image& image = graph->store->image;
        source_.width = r.w;
        source_.height = r.h;
        source_.pitch = image.width;
        source_.opaque = transFlag == 0 || render::GraphOpaque(*graph);
        if (!r.Empty()) {
            source_.pixels = image.pixels.data() + static_cast<size_t>(r.y) * image.width + r.x;
        }
        if (graph->store.get() == render::CurrentScreenStore() && !r.Empty()) {
            copy_.resize(static_cast<size_t>(r.w) * r.h);
            for (int y = 0; y < r.h; ++y) {
                const uint32_t* row = source_.pixels + static_cast<size_t>(y) * source_.pitch;
                std::copy(row, row + r.w, copy_.data() + static_cast<size_t>(y) * r.w);
            }
            source_.pixels = copy_.data();
            source_.pitch = r.w;
            copied_ = true;
        }
        rect_ = r;
        openSourceVersion = copied_ ? 0 : graph->store->version;
        return true;
    }

    // The source for a draw with this sampling (bilinear draws of a graph with alpha, and
    // those that add or subtract it, read the store's premultiplied pixels; turned bilinear
    // draws read the graph's padded pixels).
    const render::Source& For(render::Sampling sampling, bool turned = false) {
        // Copies of a graph that is not a screen blend premultiplied too (a screen changes
        // from frame to frame, and would be premultiplied anew for each draw).
        const bool blendsPremultiplied =
            render::BlendsPremultiplied(render::State().blendMode) && !graph_->screen;
        if ((sampling == render::Sampling::kBilinear || blendsPremultiplied) && !source_.opaque &&
            !copied_ && source_.pixels != nullptr) {
            const uint32_t* pm = render::PremultipliedPixels(*graph_->store);
            source_.premultiplied =
                pm + static_cast<size_t>(rect_.y) * graph_->store->image.width + rect_.x;
        }
        if (turned && sampling == render::Sampling::kBilinear && !copied_ &&
            source_.pixels != nullptr) {
            source_.padded = render::PaddedPixels(*graph_, source_.opaque);
            source_.paddedPitch = rect_.w + 2;
        }
        return source_;
    }

    int Width() const { return source_.width; }
    int Height() const { return source_.height; }
    bool Empty() const { return source_.pixels == nullptr; }

private:
    GraphItem* graph_ = nullptr;
    render::Source source_;
    Rect rect_;
    std::vector<uint32_t> copy_;
    bool copied_ = false;
};

// The current draw screen as a target, and the paint in force; false when there is no screen
// to draw on or nothing of it may change.
bool Begin(render::Target* target, render::Paint* paint) {
    if (!render::CurrentTarget(target) || target->clip.Empty()) return false;
    *paint = render::CurrentPaint();
    return true;
}

void End() {
    if (render::PixelStore* store = render::CurrentScreenStore()) store->Touch();
}

// The draws of the core, recorded for the current draw screen (render_list.h).
void RecordBlit(const render::Target& target, const render::Paint& paint,
                const render::Source& source, int64_t x, int64_t y) {
    render::RecordBlit(render::CurrentScreenStore(), target, paint, source, x, y,
                       openSourceVersion);
}

void RecordMapped(const render::Target& target, const render::Paint& paint,
                  const render::Source& source, const Region& region, const Affine& toSource,
                  render::Sampling sampling, bool tile) {
    render::RecordMapped(render::CurrentScreenStore(), target, paint, source, region, toSource,
                         sampling, tile, openSourceVersion);
}

void Shape(const render::Target& target, const render::Paint& paint, uint32_t rgb,
           render::ShapeKind kind, const int64_t (&coords)[6], bool flag, int thickness) {
    render::RecordShape(render::CurrentScreenStore(), target, paint, rgb, kind, coords, flag,
                        thickness);
}

bool IsWhole(double value) {
    return std::isfinite(value) && std::floor(value) == value;
}

// Draws the source with its corners (u, v) = (0, 0), (w, 0), (w, h), (0, h) at the screen
// points `corners`, in that order. A placement that is a whole-pixel shift is copied pixel
// for pixel.
void DrawPlaced(const render::Target& target, const render::Paint& paint, GraphSource& graph,
                const Point corners[4]) {
    const int w = graph.Width();
    const int h = graph.Height();
    if (graph.Empty()) return;
    const Point& p0 = corners[0];
    if (IsWhole(p0.x) && IsWhole(p0.y) && std::fabs(p0.x) < 1e15 && std::fabs(p0.y) < 1e15 &&
        corners[1].x == p0.x + w && corners[1].y == p0.y && corners[2].x == p0.x + w &&
        corners[2].y == p0.y + h && corners[3].x == p0.x && corners[3].y == p0.y + h) {
        RecordBlit(target, paint, graph.For(render::Sampling::kNearest),
                   static_cast<int64_t>(p0.x), static_cast<int64_t>(p0.y));
        return;
    }
    const Region region = render::QuadRegion(corners);
    Affine toSource;
    if (region.count == 0 ||
        !render::AffineFromTriangle(corners[0], corners[1], corners[3], Point{0, 0},
                                    Point{static_cast<double>(w), 0},
                                    Point{0, static_cast<double>(h)}, &toSource)) {
        return;
    }
    const render::Sampling sampling = render::CurrentSampling();
    const bool turned = toSource.uy != 0 || toSource.vx != 0;
    RecordMapped(target, paint, graph.For(sampling, turned), region, toSource, sampling, false);
}

// DrawRotaGraph3F's placement: the graph's point (cx, cy) (its centre when `centred`) at
// (x, y), scaled and turned.
int DrawTurned(double x, double y, double cx, double cy, bool centred, double scaleX, double scaleY,
               double angle, int handle, int transFlag, bool reverseX, bool reverseY) {
    GraphSource graph;
    if (!graph.Open(handle, transFlag)) return -1;
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint)) return 0;
    const double w = graph.Width();
    const double h = graph.Height();
    if (centred) {
        cx = w / 2;
        cy = h / 2;
    }
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double sourceCorners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    Point corners[4];
    for (int i = 0; i < 4; ++i) {
        // Mirroring happens inside the graph's own area, before the placement.
        const double u = reverseX ? w - sourceCorners[i][0] : sourceCorners[i][0];
        const double v = reverseY ? h - sourceCorners[i][1] : sourceCorners[i][1];
        const double dx = (u - cx) * scaleX;
        const double dy = (v - cy) * scaleY;
        corners[i] = Point{x + c * dx - s * dy, y + s * dx + c * dy};
    }
    DrawPlaced(target, paint, graph, corners);
    End();
    return 0;
}

int DrawStretched(double x1, double y1, double x2, double y2, int handle, int transFlag) {
    GraphSource graph;
    if (!graph.Open(handle, transFlag)) return -1;
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint)) return 0;
    const Point corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    DrawPlaced(target, paint, graph, corners);
    End();
    return 0;
}

}  // namespace

int SetDrawBlendMode(int mode, int param) {
    if (!render::IsKnownBlendMode(mode)) return -1;
    render::State().blendMode = mode;
    render::State().blendParam = std::clamp(param, 0, 255);
    return 0;
}

int SetDrawBright(int red, int green, int blue) {
    render::DrawState& state = render::State();
    state.brightRed = std::clamp(red, 0, 255);
    state.brightGreen = std::clamp(green, 0, 255);
    state.brightBlue = std::clamp(blue, 0, 255);
    return 0;
}

int SetDrawMode(int mode) {
    if (mode != kDrawModeNearest && mode != kDrawModeBilinear && mode != kDrawModeAnisotropic) {
        return -1;
    }
    render::State().drawMode = mode;
    return 0;
}

uint32_t GetColor(int red, int green, int blue) {
    return (static_cast<uint32_t>(std::clamp(red, 0, 255)) << 16) |
           (static_cast<uint32_t>(std::clamp(green, 0, 255)) << 8) |
           static_cast<uint32_t>(std::clamp(blue, 0, 255));
}

int DrawGraph(int x, int y, int handle, int transFlag) {
    GraphSource graph;
    if (!graph.Open(handle, transFlag)) return -1;
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint)) return 0;
    RecordBlit(target, paint, graph.For(render::Sampling::kNearest), x, y);
    End();
    return 0;
}

int DrawRectGraph(int destX, int destY, int srcX, int srcY, int width, int height, int handle,
                  int transFlag, int reverseX, int reverseY) {
    GraphSource graph;
    if (!graph.Open(handle, transFlag)) return -1;
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint) || graph.Empty()) return 0;
    // The asked rectangle clipped to the graph; the destination keeps its place.
    const int64_t x0 = std::max<int64_t>(srcX, 0);
    const int64_t y0 = std::max<int64_t>(srcY, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{srcX} + width, graph.Width());
    const int64_t y1 = std::min<int64_t>(int64_t{srcY} + height, graph.Height());
    if (x0 >= x1 || y0 >= y1) return 0;
    render::Source part = graph.For(render::Sampling::kNearest);
    part.pixels += static_cast<size_t>(y0) * part.pitch + static_cast<size_t>(x0);
    part.premultiplied = nullptr;
    part.width = static_cast<int>(x1 - x0);
    part.height = static_cast<int>(y1 - y0);
    // Where the clipped part lands: mirrored within the asked rectangle when reversed.
    const int64_t left = reverseX != 0 ? int64_t{destX} + (int64_t{srcX} + width - x1)
                                       : int64_t{destX} + (x0 - srcX);
    const int64_t top = reverseY != 0 ? int64_t{destY} + (int64_t{srcY} + height - y1)
                                      : int64_t{destY} + (y0 - srcY);
    if (reverseX == 0 && reverseY == 0) {
        RecordBlit(target, paint, part, left, top);
    } else {
        const double l = static_cast<double>(left);
        const double t = static_cast<double>(top);
        const double r = l + part.width;
        const double b = t + part.height;
        Affine toSource;
        toSource.ux = reverseX != 0 ? -1 : 1;
        toSource.u0 = reverseX != 0 ? r : -l;
        toSource.vy = reverseY != 0 ? -1 : 1;
        toSource.v0 = reverseY != 0 ? b : -t;
        RecordMapped(target, paint, part, render::RectRegion(l, t, r, b), toSource,
                     render::Sampling::kNearest, false);
    }
    End();
    return 0;
}

int DrawExtendGraph(int x1, int y1, int x2, int y2, int handle, int transFlag) {
    return DrawStretched(x1, y1, x2, y2, handle, transFlag);
}

int DrawExtendGraphF(float x1, float y1, float x2, float y2, int handle, int transFlag) {
    return DrawStretched(x1, y1, x2, y2, handle, transFlag);
}

int DrawRotaGraph(int x, int y, double extRate, double angle, int handle, int transFlag,
                  int reverseX, int reverseY) {
    return DrawTurned(x, y, 0, 0, true, extRate, extRate, angle, handle, transFlag, reverseX != 0,
                      reverseY != 0);
}

int DrawRotaGraphF(float x, float y, double extRate, double angle, int handle, int transFlag,
                   int reverseX, int reverseY) {
    return DrawTurned(x, y, 0, 0, true, extRate, extRate, angle, handle, transFlag, reverseX != 0,
                      reverseY != 0);
}

int DrawRotaGraph3(int x, int y, int cx, int cy, double extRateX, double extRateY, double angle,
                   int handle, int transFlag, int reverseX, int reverseY) {
    return DrawTurned(x, y, cx, cy, false, extRateX, extRateY, angle, handle, transFlag,
                      reverseX != 0, reverseY != 0);
}

int DrawRotaGraph3F(float x, float y, float cx, float cy, double extRateX, double extRateY,
                    double angle, int handle, int transFlag, int reverseX, int reverseY) {
    return DrawTurned(x, y, cx, cy, false, extRateX, extRateY, angle, handle, transFlag,
                      reverseX != 0, reverseY != 0);
}

int DrawModiGraphF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                   int handle, int transFlag) {
    GraphSource graph;
    if (!graph.Open(handle, transFlag)) return -1;
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint) || graph.Empty()) return 0;
    const Point tl{x1, y1}, tr{x2, y2}, br{x3, y3}, bl{x4, y4};
    const double w = graph.Width();
    const double h = graph.Height();
    const render::Sampling sampling = render::CurrentSampling();
    const render::Source& source = graph.For(sampling, true);
    // Two triangles split along top-right to bottom-left, both bounded by the first one's
    // diagonal, so that one rule decides its pixels. On the far side of it (the corners turn
    // one way) the second takes its exact opposite, and each pixel on it is drawn once; on the
    // same side (the corners fold the graph over itself) the second keeps the same half, as
    // its own edge would give it, and the two overlap.
    Region first = render::TriangleRegion(tl, tr, bl);
    Region second = render::TriangleRegion(tr, br, bl);
    if (first.count == 3 && second.count == 3) {
        const render::HalfPlane& diagonal = first.planes[1];  // edge tr-bl, tl inside
        const bool farSide = diagonal.a * br.x + diagonal.b * br.y + diagonal.c < 0;
        second.planes[2] = farSide ? render::HalfPlane{-diagonal.a, -diagonal.b, -diagonal.c, !diagonal.strict}
                                   : diagonal;
    }
    Affine map;
    if (first.count == 3 &&
        render::AffineFromTriangle(tl, tr, bl, Point{0, 0}, Point{w, 0}, Point{0, h}, &map)) {
        RecordMapped(target, paint, source, first, map, sampling, false);
    }
    if (second.count == 3 &&
        render::AffineFromTriangle(tr, br, bl, Point{w, 0}, Point{w, h}, Point{0, h}, &map)) {
        RecordMapped(target, paint, source, second, map, sampling, false);
    }
    End();
    return 0;
}

int DrawTile(int x1, int y1, int x2, int y2, int tx, int ty, double extRate, double angle,
             int handle, int transFlag) {
    GraphSource graph;
    if (!graph.Open(handle, transFlag)) return -1;
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint) || graph.Empty()) return 0;
    if (!(extRate > 0) || !std::isfinite(extRate) || !std::isfinite(angle)) return 0;
    // Screen offset from (x1, y1), turned back and unscaled, plus (tx, ty).
    const double c = std::cos(angle) / extRate;
    const double s = std::sin(angle) / extRate;
    Affine toSource;
    toSource.ux = c;
    toSource.uy = s;
    toSource.u0 = tx - (c * x1 + s * y1);
    toSource.vx = -s;
    toSource.vy = c;
    toSource.v0 = ty - (-s * x1 + c * y1);
    const render::Sampling sampling = render::CurrentSampling();
    RecordMapped(target, paint, graph.For(sampling), render::RectRegion(x1, y1, x2, y2), toSource,
                 sampling, true);
    End();
    return 0;
}

int DrawBox(int x1, int y1, int x2, int y2, uint32_t color, int fillFlag) {
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint)) return 0;
    Shape(target, paint, color, render::ShapeKind::kBox, {x1, y1, x2, y2, 0, 0}, fillFlag != 0, 0);
    End();
    return 0;
}

int DrawLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness) {
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint)) return 0;
    Shape(target, paint, color, render::ShapeKind::kLine, {x1, y1, x2, y2, 0, 0}, false, thickness);
    End();
    return 0;
}

int DrawOval(int cx, int cy, int rx, int ry, uint32_t color, int fillFlag, int lineThickness) {
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint)) return 0;
    Shape(target, paint, color, render::ShapeKind::kOval, {cx, cy, rx, ry, 0, 0}, fillFlag != 0,
          lineThickness);
    End();
    return 0;
}

int DrawCircle(int cx, int cy, int r, uint32_t color, int fillFlag, int lineThickness) {
    return DrawOval(cx, cy, r, r, color, fillFlag, lineThickness);
}

int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fillFlag) {
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint)) return 0;
    Shape(target, paint, color, render::ShapeKind::kTriangle, {x1, y1, x2, y2, x3, y3},
          fillFlag != 0, 0);
    End();
    return 0;
}

int DrawBlendGraph(int x, int y, int handle, int transFlag, int blendGraph, int borderParam,
                   int borderRange) {
    GraphSource graph;
    if (!graph.Open(handle, transFlag)) return -1;
    GraphItem* blend = render::FindGraph(blendGraph);
    if (blend == nullptr) return -1;
    // Drawn at once, after what waits: the factors are made here from the blend graph's pixels.
    render::FlushDraws();
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint) || graph.Empty()) return 0;
    const Rect blendRect = render::GraphRect(*blend);
    if (blendRect.Empty()) return 0;
    const int range = std::clamp(borderRange, 1, 255);
    const int border = std::clamp(borderParam, 0, 255) * (255 + range) / 255;
    // The blend graph is stretched over the graph; each pixel's level gives its factor.
    const int w = graph.Width();
    const int h = graph.Height();
    const Image& levels = blend->store->image;
    std::vector<uint8_t> factors(static_cast<size_t>(w) * h);
    for (int v = 0; v < h; ++v) {
        const int by = blendRect.y + static_cast<int>(int64_t{v} * blendRect.h / h);
        const uint32_t* row = levels.pixels.data() + static_cast<size_t>(by) * levels.width;
        for (int u = 0; u < w; ++u) {
            const uint32_t p = row[blendRect.x + static_cast<int>(int64_t{u} * blendRect.w / w)];
            const int level =
                static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            factors[static_cast<size_t>(v) * w + u] =
                static_cast<uint8_t>(std::clamp((level + range - border) * 255 / range, 0, 255));
        }
    }
    render::BlitWithFactors(target, paint, graph.For(render::Sampling::kNearest), x, y,
                            factors.data(), w);
    End();
    return 0;
}

int FinishDraws() {
    render::FlushDraws();
    return 0;
}

void DrawCoverage(int x, int y, const uint8_t* coverage, int width, int height, int pitch,
                  uint32_t rgb, std::shared_ptr<const void> keep) {
    render::Target target;
    render::Paint paint;
    if (!Begin(&target, &paint)) return;
    render::RecordCoverage(render::CurrentScreenStore(), target, paint, rgb, x, y, coverage, width,
                           height, pitch, std::move(keep));
    End();
}

}  // namespace kit
