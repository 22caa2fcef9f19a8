// Plain shapes of the software renderer. Every loop below runs over the rows or columns that
// lie inside the clip only, so shapes with coordinates near the ends of the int range cost
// no more than shapes on the screen.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/render/render_core.h"

namespace kit::render {
namespace {

int64_t ClipTop(const Target& t) {
    return t.clip.y;
}
int64_t ClipBottom(const Target& t) {
    return int64_t{t.clip.y} + t.clip.h;
}
int64_t ClipLeft(const Target& t) {
    return t.clip.x;
}
int64_t ClipRight(const Target& t) {
    return int64_t{t.clip.x} + t.clip.w;
}

// floor(n / d) for d > 0.
__int128 FloorDiv(__int128 n, __int128 d) {
    __int128 q = n / d;
    if ((n % d != 0) && (n < 0)) --q;
    return q;
}

// Half the width of the filled ellipse in row dy (|dy| <= ry), or -1 outside it.
int64_t HalfWidth(int64_t rx, int64_t ry, int64_t dy) {
    if (rx < 0 || ry < 0 || dy < -ry || dy > ry) return -1;
    if (ry == 0) return rx;
    const double t = static_cast<double>(dy) / static_cast<double>(ry);
    const double w = static_cast<double>(rx) * std::sqrt(std::max(0.0, 1.0 - t * t));
    // The small allowance keeps pixels that lie exactly on the ellipse (3-4-5 rows and the
    // like) inside despite the rounding of the square root.
    return static_cast<int64_t>(std::floor(w + 1e-9));
}

}  // namespace

void DrawBoxShape(const Target& target, const Paint& paint, uint32_t rgb, int64_t x1, int64_t y1,
                  int64_t x2, int64_t y2, bool fill) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2) return;
    if (fill) {
        const int64_t top = std::max(y1, ClipTop(target));
        const int64_t bottom = std::min(y2, ClipBottom(target));
        for (int64_t y = top; y < bottom; ++y) FillSpan(target, paint, rgb, y, x1, x2);
        return;
    }
    FillSpan(target, paint, rgb, y1, x1, x2);
    if (y2 - 1 != y1) FillSpan(target, paint, rgb, y2 - 1, x1, x2);
    const int64_t top = std::max(y1 + 1, ClipTop(target));
    const int64_t bottom = std::min(y2 - 1, ClipBottom(target));
    for (int64_t y = top; y < bottom; ++y) {
        FillSpan(target, paint, rgb, y, x1, x1 + 1);
        if (x2 - 1 != x1) FillSpan(target, paint, rgb, y, x2 - 1, x2);
    }
}

void DrawLineShape(const Target& target, const Paint& paint, uint32_t rgb, int64_t x1, int64_t y1,
                   int64_t x2, int64_t y2, int thickness) {
    const int64_t dx = x2 - x1;
    const int64_t dy = y2 - y1;
    if (dx == 0 && dy == 0) return;
    if (thickness > 1) {
        // The rectangle of the given width around the segment between the pixel centres.
        const double length = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
        const double half = thickness / 2.0;
        const double nx = -static_cast<double>(dy) / length * half;
        const double ny = static_cast<double>(dx) / length * half;
        const Point a{x1 + 0.5, y1 + 0.5};
        const Point b{x2 + 0.5, y2 + 0.5};
        const Point corners[4] = {
            {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
        FillRegion(target, paint, rgb, QuadRegion(corners));
        return;
    }
    // One pixel per step along the longer axis; the other coordinate is the exact line's,
    // rounded half up. The end point is left out, so lines joined end to start draw every
    // pixel once.
    const bool alongX = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t major0 = alongX ? x1 : y1;
    const int64_t minor0 = alongX ? y1 : x1;
    const int64_t majorDelta = alongX ? dx : dy;
    const int64_t minorDelta = alongX ? dy : dx;
    const int64_t steps = majorDelta < 0 ? -majorDelta : majorDelta;
    const int64_t direction = majorDelta < 0 ? -1 : 1;
    const int64_t lo = alongX ? ClipLeft(target) : ClipTop(target);
    const int64_t hi = alongX ? ClipRight(target) : ClipBottom(target);
    // Steps i in [0, steps) with major0 + direction x i inside [lo, hi).
    int64_t first, last;
    if (direction > 0) {
        first = std::max<int64_t>(0, lo - major0);
        last = std::min<int64_t>(steps, hi - major0);
    } else {
        first = std::max<int64_t>(0, major0 - (hi - 1));
        last = std::min<int64_t>(steps, major0 - lo + 1);
    }
    for (int64_t i = first; i < last; ++i) {
        const int64_t major = major0 + direction * i;
        const __int128 offset = FloorDiv(__int128{2} * i * minorDelta + steps, __int128{2} * steps);
        const int64_t minor = minor0 + static_cast<int64_t>(offset);
        if (alongX) {
            FillSpan(target, paint, rgb, minor, major, major + 1);
        } else {
            FillSpan(target, paint, rgb, major, minor, minor + 1);
        }
    }
}

void DrawOvalShape(const Target& target, const Paint& paint, uint32_t rgb, int64_t cx, int64_t cy,
                   int64_t rx, int64_t ry, bool fill, int thickness) {
    if (rx < 0 || ry < 0) return;
    const int64_t top = std::max(cy - ry, ClipTop(target));
    const int64_t bottom = std::min(cy + ry + 1, ClipBottom(target));
    thickness = std::max(thickness, 1);
    for (int64_t y = top; y < bottom; ++y) {
        const int64_t dy = y - cy;
        const int64_t outer = HalfWidth(rx, ry, dy);
        if (outer < 0) continue;
        if (fill) {
            FillSpan(target, paint, rgb, y, cx - outer, cx + outer + 1);
            continue;
        }
        // The outline keeps the pixels that the neighbouring rows do not cover, so it stays
        // connected where the ellipse is steep; a thicker line adds the ring down to the
        // ellipse thickness pixels smaller.
        const int64_t neighbours = std::min(HalfWidth(rx, ry, dy - 1), HalfWidth(rx, ry, dy + 1));
        int64_t inner = std::min(neighbours + 1, outer);
        if (thickness > 1) {
            const int64_t ring = HalfWidth(rx - thickness, ry - thickness, dy) + 1;
            inner = std::min(inner, std::max<int64_t>(ring, 0));
        }
        inner = std::max<int64_t>(inner, 0);
        if (inner == 0) {
            FillSpan(target, paint, rgb, y, cx - outer, cx + outer + 1);
        } else {
            FillSpan(target, paint, rgb, y, cx - outer, cx - inner + 1);
            FillSpan(target, paint, rgb, y, cx + inner, cx + outer + 1);
        }
    }
}

void DrawTriangleShape(const Target& target, const Paint& paint, uint32_t rgb, int64_t x1,
                       int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3, bool fill) {
    if (fill) {
        const Point a{static_cast<double>(x1), static_cast<double>(y1)};
        const Point b{static_cast<double>(x2), static_cast<double>(y2)};
        const Point c{static_cast<double>(x3), static_cast<double>(y3)};
        FillRegion(target, paint, rgb, TriangleRegion(a, b, c));
        return;
    }
    DrawLineShape(target, paint, rgb, x1, y1, x2, y2, 1);
    DrawLineShape(target, paint, rgb, x2, y2, x3, y3, 1);
    DrawLineShape(target, paint, rgb, x3, y3, x1, y1, 1);
}

}  // namespace kit::render
