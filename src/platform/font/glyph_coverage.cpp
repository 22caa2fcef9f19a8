/*
 * Byte arithmetic on CoverageImage: building cleared images, growing coverage by a rounded disc,
 * subtracting one image from another, merging by per-pixel maximum, and affine resampling onto a
 * clipped screen rectangle. The functions share no state, and each writes only to its target or
 * its result. The glyph cache builds edges with DilateCoverage followed by RemoveCoverage, and
 * merges glyphs into a string image with MaxCoverage.
 */
#include "platform/font/glyph_coverage.h"

#include <algorithm>
#include <cmath>

namespace kit {

CoverageImage::CoverageImage(int w, int h)
    : width(std::max(w, 0)),
      height(std::max(h, 0)),
      pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

// For example, radius 2 gives the limit 6, so (2, 1) at 5 is inside and (2, 2) at 8 is outside;
// radius 1 gives 2, which admits every (±1, ±1).
bool InEdgeDisc(int dx, int dy, int radius) { return dx * dx + dy * dy <= radius * radius + radius; }

CoverageImage DilateCoverage(const CoverageImage& source, int radius) {
    if (radius <= 0) return source;
    CoverageImage out(source.width + 2 * radius, source.height + 2 * radius);
    // An empty source still yields a cleared image of the grown size; for example, 0 x 5 with
    // radius 2 gives 4 x 9.
    if (source.Empty()) return out;
    // Each covered source pixel stamps the disc into the result: glyphs are mostly empty, so
    // this costs far less than searching the disc around every result pixel.
    std::vector<int> halfWidths(static_cast<size_t>(2 * radius + 1));
    // Each entry holds the largest dx still inside the disc for that row offset dy. For radius 2:
    // dy 0 and dy ±1 give 2, since (3, 0) at 9 and (3, 1) at 10 exceed 6; dy ±2 gives 1, since (2,
    // 2) at 8 exceeds 6.
    for (int dy = -radius; dy <= radius; ++dy) {
        int hw = 0;
        while (InEdgeDisc(hw + 1, dy, radius)) ++hw;
        halfWidths[static_cast<size_t>(dy + radius)] = hw;
    }
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            const uint8_t c = source.At(x, y);
            if (c == 0) continue;
            for (int dy = -radius; dy <= radius; ++dy) {
                const int hw = halfWidths[static_cast<size_t>(dy + radius)];
                // The stamped span from x + radius - hw to x + radius + hw always fits. This holds
                // because hw never exceeds radius ((radius+1)² > radius² + radius) and the output
                // is 2 radius wider than the source.
                uint8_t* row = &out.At(x + radius - hw, y + radius + dy);
                for (int i = 0; i <= 2 * hw; ++i) row[i] = std::max(row[i], c);
            }
        }
    }
    return out;
}

void RemoveCoverage(CoverageImage& edge, const CoverageImage& fill, int fillX, int fillY) {
    // Only the overlap of the fill's rectangle with the edge image is visited, so the fill may
    // hang off any side.
    const int x0 = std::max(0, fillX), y0 = std::max(0, fillY);
    const int x1 = std::min(edge.width, fillX + fill.width);
    const int y1 = std::min(edge.height, fillY + fill.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int f = fill.At(x - fillX, y - fillY);
            uint8_t& e = edge.At(x, y);
            // The edge value is scaled by the uncovered share of the fill and rounded to nearest;
            // for example, edge 200 under fill 128 gives (200·127 + 127) / 255 = 100.
            e = static_cast<uint8_t>((e * (255 - f) + 127) / 255);
        }
    }
}

void MaxCoverage(CoverageImage& target, const CoverageImage& source, int x, int y) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target.width, x + source.width);
    const int y1 = std::min(target.height, y + source.height);
    for (int ty = y0; ty < y1; ++ty) {
        uint8_t* out = &target.At(0, ty);
        // in points at source row ty - y. Indexing it with tx - x stays inside that row because tx
        // is clipped to [x, x + source.width).
        const uint8_t* in = &source.pixels[static_cast<size_t>(ty - y) * source.width];
        for (int tx = x0; tx < x1; ++tx) out[tx] = std::max(out[tx], in[tx - x]);
    }
}

PlacedCoverage TransformCoverage(const CoverageImage& source, const CoverageTransform& map, Rect clip,
                                 bool bilinear) {
    PlacedCoverage placed;
    if (source.Empty() || clip.Empty()) return placed;
    const double det = map.xx * map.yy - map.xy * map.yx;
    // A singular or non-finite map has no inverse, so no screen pixel could be traced back to the
    // source.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return placed;

    // The screen bounds of the source rectangle's four corners.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // The low two bits of corner pick u and v: 0 is (0, 0), 1 is (width, 0), 2 is (0, height) and
    // 3 is (width, height). The bounds of an affine image of a rectangle are set by its corners.
    for (int corner = 0; corner < 4; ++corner) {
        const double u = (corner & 1) ? source.width : 0;
        const double v = (corner & 2) ? source.height : 0;
        const double sx = map.xx * u + map.xy * v + map.tx;
        const double sy = map.yx * u + map.yy * v + map.ty;
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
    }
    // Summing the four bounds catches any infinity or NaN among them in one test, since inf + -inf
    // is also NaN.
    if (!std::isfinite(minX + maxX + minY + maxY)) return placed;
    // Clip in double before converting, so that far-off positions cannot overflow an int.
    const double left = std::max(std::floor(minX), static_cast<double>(clip.x));
    const double top = std::max(std::floor(minY), static_cast<double>(clip.y));
    const double right = std::min(std::ceil(maxX), static_cast<double>(clip.x) + clip.w);
    const double bottom = std::min(std::ceil(maxY), static_cast<double>(clip.y) + clip.h);
    // The source's screen bounds lie entirely outside the clip.
    if (right <= left || bottom <= top) return placed;
    placed.left = static_cast<int>(left);
    placed.top = static_cast<int>(top);
    placed.image = CoverageImage(static_cast<int>(right - left), static_cast<int>(bottom - top));

    // The inverse map: screen -> source.
    const double ixx = map.yy / det, ixy = -map.xy / det;
    const double iyx = -map.yx / det, iyy = map.xx / det;
    const auto texel = [&](int i, int j) -> int {
        if (i < 0 || j < 0 || i >= source.width || j >= source.height) return 0;
        return source.At(i, j);
    };
    for (int y = 0; y < placed.image.height; ++y) {
        // Each screen pixel is sampled at its centre, hence the + 0.5.
        const double sy = placed.top + y + 0.5 - map.ty;
        for (int x = 0; x < placed.image.width; ++x) {
            const double sx = placed.left + x + 0.5 - map.tx;
            const double u = ixx * sx + ixy * sy;
            const double v = iyx * sx + iyy * sy;
            int value;
            if (!bilinear) {
                // Pixel (i, j) spans [i, i + 1), so flooring u and v picks the texel that contains
                // the point.
                value = texel(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
            } else {
                // Texel centres lie at half pixels; outside the source counts as uncovered,
                // so the border fades out as it does inside the glyph.
                const double fu = u - 0.5, fv = v - 0.5;
                const int i = static_cast<int>(std::floor(fu)), j = static_cast<int>(std::floor(fv));
                // These are the weights within the 2 x 2 block. For example, u = 3.75 gives fu
                // 3.25, i 3 and au 0.25: three quarters of texel 3 and a quarter of texel 4.
                const double au = fu - i, av = fv - j;
                const double top2 = texel(i, j) * (1 - au) + texel(i + 1, j) * au;
                const double bottom2 = texel(i, j + 1) * (1 - au) + texel(i + 1, j + 1) * au;
                value = static_cast<int>(top2 * (1 - av) + bottom2 * av + 0.5);
            }
            placed.image.At(x, y) = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
    return placed;
}

}  // namespace kit
