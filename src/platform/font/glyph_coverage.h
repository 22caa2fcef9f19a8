#pragma once
// Coverage bitmaps of text: one byte per pixel, 0 nothing, 255 fully covered. Glyphs are
// rasterised into them, strings are laid out in them, and the renderer composites them in one
// colour each (draw_coverage.h). Everything here is plain arithmetic on bytes: no font library
// and no blending.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/render/surface.h"

namespace kit {

struct CoverageImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height, rows packed

    CoverageImage() = default;
    // A cleared image; a negative size counts as 0.
    CoverageImage(int w, int h);
    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Whether (dx, dy) lies in the disc that an edge of `radius` pixels covers around a pixel.
// The disc is the set dx² + dy² <= radius² + radius, so radius 1 is the full 3 x 3 square
// (an edge that also closes the diagonal corners) and larger radii grow round.
bool InEdgeDisc(int dx, int dy, int radius);

// The coverage grown by `radius` pixels on every side: each result pixel holds the largest
// source value within the edge disc around it. The result is (width + 2 radius) x
// (height + 2 radius); source pixel (x, y) lies at (x + radius, y + radius). Radius 0 or less
// returns a copy.
CoverageImage DilateCoverage(const CoverageImage& source, int radius);

// Takes what `fill` covers out of `edge`, where fill's top-left lies at (fillX, fillY) in edge:
// edge := edge x (255 - fill) / 255. Drawn under the fill, such an edge leaves every pixel
// composited about once, so text at partial opacity shows no edge colour through its fill.
void RemoveCoverage(CoverageImage& edge, const CoverageImage& fill, int fillX, int fillY);

// Combines `source` into `target` at (x, y) by taking the larger value per pixel; the part
// outside `target` is dropped.
void MaxCoverage(CoverageImage& target, const CoverageImage& source, int x, int y);

// An affine map from a coverage image's own pixel space to the screen:
// screen = (xx * u + xy * v + tx, yx * u + yy * v + ty), where (u, v) is a position in the
// source image and pixel (i, j) spans [i, i + 1) x [j, j + 1).
struct CoverageTransform {
    double xx = 1, xy = 0, tx = 0;
    double yx = 0, yy = 1, ty = 0;
};

// A coverage image placed on the screen with its top-left pixel at (left, top).
struct PlacedCoverage {
    CoverageImage image;
    int left = 0;
    int top = 0;
};

// Resamples `source` through `map` onto the screen's pixel grid: each screen pixel whose
// centre maps back into the source takes the source value there, by nearest neighbour or
// bilinear interpolation. Only the part within `clip` is produced (the draw area the renderer
// would clip to anyway), so a huge scale never makes a huge image. A map that cannot be
// inverted, an empty source or an empty clip give an empty result.
PlacedCoverage TransformCoverage(const CoverageImage& source, const CoverageTransform& map, Rect clip,
                                 bool bilinear);

}  // namespace kit
