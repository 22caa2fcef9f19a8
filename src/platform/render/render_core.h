#pragma once
// The portable core of the kit's software renderer: drawing onto a view of pixels through a
// clip rectangle, a blend mode, a brightness and a mask. No handles, no files, no global
// state; graph.h and draw.h build on it. Internal to the kit.
//
// Geometry: screen point (X, Y) is continuous; pixel (x, y) covers [x, x + 1) x [y, y + 1)
// and is drawn when its centre (x + 0.5, y + 0.5) lies inside the drawn region. Regions are
// convex and bounded by half-planes whose edges follow the top-left rule (an edge with the
// inside to its right or below it includes the centres that lie exactly on it, the others do
// not), so regions that share an edge never both draw a pixel and never leave one out.
//
// Every function clips to the target's clip rectangle before it samples a pixel, and copes
// with coordinates far outside the target, with infinities and with NaN (nothing is drawn).
//
// Large blits and mapped draws are shared by bands of rows among the render threads
// (render_threads.h) and return when every band is drawn; the pixels are those of one thread.
#include <cstdint>

#include "platform/render/render_blend.h"
#include "platform/render/surface.h"

namespace kit::render {

// Where drawing goes.
struct Target {
    uint32_t* pixels = nullptr;  // width x height, rows `pitch` pixels apart
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool hasAlpha = false;  // a screen with alpha (see render_blend.h)
    Rect clip;              // the pixels that may change; inside the target
    // The mask: maskWidth x maskHeight bytes, rows packed; a non-zero byte keeps drawing away
    // from its pixel. nullptr: nothing is masked. Pixels beyond the mask are never masked.
    const uint8_t* mask = nullptr;
    int maskWidth = 0;
    int maskHeight = 0;
};

// How colours are drawn.
struct Paint {
    int mode = kModeNoBlend;  // a known blend mode (render_blend.h)
    int param = 255;          // 0..255
    int brightRed = 255;      // 0..255 each
    int brightGreen = 255;
    int brightBlue = 255;
};

enum class Sampling { kNearest, kBilinear };

// A rectangle of pixels to draw from.
struct Source {
    const uint32_t* pixels = nullptr;  // its top-left pixel; rows `pitch` pixels apart
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool opaque = true;  // alpha ignored (drawn as 255)
    // The same rectangle with premultiplied colours (same pitch), used by bilinear sampling of
    // a source that is not opaque (when null such a draw premultiplies a copy itself), and by
    // copies of it in the modes that blend premultiplied colours (render_blend.h).
    const uint32_t* premultiplied = nullptr;
    // The same rectangle with a border of one pixel repeating its edge pixels on every side,
    // premultiplied unless opaque; points at the rectangle's top-left pixel, rows paddedPitch
    // apart (at least width + 2). Lets bilinear sampling read its taps without clamping each;
    // may be null.
    const uint32_t* padded = nullptr;
    int paddedPitch = 0;
};

// The widest vector code the sampling loops of mapped draws may use where the processor has
// it (the widest it has, unless limited): tests compare those loops with the plain ones by it.
enum class VectorCode { kPlain, kAvx2, kAvx512 };
void LimitVectorCode(VectorCode most);

// Premultiplies one pixel: each colour channel times alpha / 255, rounded.
uint32_t Premultiply(uint32_t argb);

struct Point {
    double x = 0;
    double y = 0;
};

// The affine map from a screen point to a source point: u = ux X + uy Y + u0, v likewise.
struct Affine {
    double ux = 1, uy = 0, u0 = 0;
    double vx = 0, vy = 1, v0 = 0;
};

// a X + b Y + c >= 0 (> 0 when strict).
struct HalfPlane {
    double a = 0, b = 0, c = 0;
    bool strict = false;
};

// A convex region: up to four half-planes and its bounding box. Empty (count 0) when its
// corners do not span an area or are not finite.
struct Region {
    HalfPlane planes[4];
    int count = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The convex quadrilateral with the corners in order around it (either direction); used for
// parallelograms and rectangles. Empty unless the corners are finite and turn one way.
Region QuadRegion(const Point corners[4]);
// The triangle a, b, c (either winding).
Region TriangleRegion(Point a, Point b, Point c);
// The screen-pixel rectangle x0 <= x < x1, y0 <= y < y1 (either order).
Region RectRegion(double x0, double y0, double x1, double y1);
// The map taking the source points s0, s1, s2 onto the screen points p0, p1, p2, inverted:
// screen to source. False when the screen points are collinear or not finite.
bool AffineFromTriangle(Point p0, Point p1, Point p2, Point s0, Point s1, Point s2, Affine* out);

// The source pixel for pixel, its top-left corner at screen pixel (x, y).
void Blit(const Target& target, const Paint& paint, const Source& source, int64_t x, int64_t y);
// The source over the screen pixels of `region`, each sampling the source at toSource of its
// centre. With `tile` the source repeats in both directions; otherwise points outside it are
// clamped onto its edge pixels (bilinear sampling never reaches beyond the rectangle).
void DrawMapped(const Target& target, const Paint& paint, const Source& source,
                const Region& region, const Affine& toSource, Sampling sampling, bool tile);
// Like Blit, but each pixel's alpha is first multiplied by factors[...] / 255, one byte per
// source pixel, rows factorPitch bytes apart. Used by blend-graph wipes.
void BlitWithFactors(const Target& target, const Paint& paint, const Source& source, int64_t x,
                     int64_t y, const uint8_t* factors, int factorPitch);

// One colour (0xRRGGBB, drawn opaque) over the pixels x0 <= x < x1 of row y.
void FillSpan(const Target& target, const Paint& paint, uint32_t rgb, int64_t y, int64_t x0,
              int64_t x1);
// One colour over a region.
void FillRegion(const Target& target, const Paint& paint, uint32_t rgb, const Region& region);
// A coverage bitmap in one colour (see draw_coverage.h), its top-left pixel at (x, y).
void DrawCoverageBitmap(const Target& target, const Paint& paint, uint32_t rgb, int64_t x,
                        int64_t y, const uint8_t* coverage, int width, int height, int pitch);

// Shapes (see draw.h for their pixels).
void DrawBoxShape(const Target& target, const Paint& paint, uint32_t rgb, int64_t x1, int64_t y1,
                  int64_t x2, int64_t y2, bool fill);
void DrawLineShape(const Target& target, const Paint& paint, uint32_t rgb, int64_t x1, int64_t y1,
                   int64_t x2, int64_t y2, int thickness);
void DrawOvalShape(const Target& target, const Paint& paint, uint32_t rgb, int64_t cx, int64_t cy,
                   int64_t rx, int64_t ry, bool fill, int thickness);
void DrawTriangleShape(const Target& target, const Paint& paint, uint32_t rgb, int64_t x1,
                       int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3, bool fill);

}  // namespace kit::render
