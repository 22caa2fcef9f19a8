/*
 * Changes a graph's pixels in place with GraphFilter's four filters, and loads blend graphs.
 * GraphFilter finds the graph, flushes pending draws, runs the chosen filter on the graph's own
 * rectangle of its shared pixel store, and then calls Touch on the store. Invert, Levels and Hsb
 * rewrite each pixel through ForEachPixel and keep its alpha byte. Gauss copies the rectangle into
 * premultiplied buffers, blurs rows and then columns with BlurPass, and writes straight-alpha
 * pixels back, alpha included.
 */
#include "platform/render/graph_filter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/render/graph_state.h"
#include "platform/image/image_codec.h"

namespace kit {
namespace {

using render::Div255;

// Calls fn(pixel&) for every pixel of the graph's rectangle.
template <class Fn>
void ForEachPixel(render::GraphItem& graph, Fn&& fn) {
    // The rectangle is in store coordinates, and rows step by the store image's full width, so a
    // derived graph visits only its own part of the shared pixels.
    const Rect r = render::GraphRect(graph);
    Image& image = graph.store->image;
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width + r.x;
        for (int x = 0; x < r.w; ++x) fn(row[x]);
    }
}

void Invert(render::GraphItem& graph) {
    // XOR with 0x00FFFFFF turns each colour channel c into 255 - c and keeps the alpha byte.
    ForEachPixel(graph, [](uint32_t& p) { p ^= 0x00FFFFFFu; });
}

void Levels(render::GraphItem& graph, int inMin, int inMax, int gammaPercent, int outMin,
            int outMax) {
    inMin = std::clamp(inMin, 0, 255);
    inMax = std::clamp(inMax, 0, 255);
    outMin = std::clamp(outMin, 0, 255);
    outMax = std::clamp(outMax, 0, 255);
    // Gamma 200 gives exponent 0.5, which lifts the midtones; a gamma of 0 or below is taken as 1,
    // giving exponent 100.
    const double exponent = 100.0 / std::max(gammaPercent, 1);
    // One table serves all three channels, so each pixel costs three lookups.
    uint8_t table[256];
    for (int c = 0; c < 256; ++c) {
        double t;
        if (inMax <= inMin) {
            // With inMin = inMax = 128, values below 128 map to outMin and values from 128 up map
            // to outMax.
            t = c >= inMin ? 1.0 : 0.0;
        } else {
            // Example: inMin 50, inMax 200, c 125 gives t = 75 / 150 = 0.5; gamma 100 keeps it,
            // and outMin 0, outMax 255 gives lround(127.5) = 128.
            t = std::clamp((c - inMin) / static_cast<double>(inMax - inMin), 0.0, 1.0);
        }
        t = std::pow(t, exponent);
        table[c] =
            static_cast<uint8_t>(std::clamp(std::lround(outMin + t * (outMax - outMin)), 0L, 255L));
    }
    ForEachPixel(graph, [&](uint32_t& p) {
        p = (p & 0xFF000000u) | (uint32_t{table[(p >> 16) & 0xFF]} << 16) |
            (uint32_t{table[(p >> 8) & 0xFF]} << 8) | table[p & 0xFF];
    });
}

// Rounds and clamps, since the HSL and brightness arithmetic can land slightly outside 0..255.
uint32_t Channel(double value) {
    return static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L));
}

void Hsb(render::GraphItem& graph, int hueType, int hue, int saturation, int brightness) {
    brightness = std::clamp(brightness, -255, 255);
    // Relative hue that is a multiple of 360 with saturation 0 skips the HSL round trip, so only
    // brightness acts.
    const bool changesColour = hueType != 0 || hue % 360 != 0 || saturation != 0;
    // Saturation -255 gives factor 0 (grey) and +255 gives 2; anything below -255 is held at 0.
    const double satFactor = std::max(0.0, (255.0 + saturation) / 255.0);
    ForEachPixel(graph, [&](uint32_t& p) {
        double r = ((p >> 16) & 0xFF) / 255.0, g = ((p >> 8) & 0xFF) / 255.0,
               b = (p & 0xFF) / 255.0;
        if (changesColour) {
            // Hue and saturation in the HSL model, so that taking the saturation away leaves
            // the grey of the colour's lightness.
            const double max = std::max({r, g, b});
            const double min = std::min({r, g, b});
            const double delta = max - min;
            const double lightness = (max + min) / 2;
            double h = 0;
            if (delta > 0) {
                if (max == r) {
                    h = 60 * std::fmod((g - b) / delta, 6.0);
                } else if (max == g) {
                    h = 60 * ((b - r) / delta + 2);
                } else {
                    h = 60 * ((r - g) / delta + 4);
                }
            }
            // Type 1 replaces the hue; type 0 adds to it, so 350 + 20 = 370 wraps by fmod to 10,
            // and negative results are lifted by 360.
            h = hueType != 0 ? hue : h + hue;
            h = std::fmod(h, 360.0);
            if (h < 0) h += 360;
            // span is the chroma that full saturation allows at this lightness; it is 0 for black
            // and white, where s is set to 0 instead of dividing by zero.
            const double span = 1 - std::fabs(2 * lightness - 1);
            const double s = span > 0 ? std::min(1.0, delta / span * satFactor) : 0.0;
            const double c = span * s;
            const double x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1));
            const double m = lightness - c / 2;
            double rr = 0, gg = 0, bb = 0;
            // h lies in 0..360, so h / 60 picks one of six sectors, which decides which channels
            // take c and x.
            switch (static_cast<int>(h / 60) % 6) {
                case 0:
                    rr = c;
                    gg = x;
                    break;
                case 1:
                    rr = x;
                    gg = c;
                    break;
                case 2:
                    gg = c;
                    bb = x;
                    break;
                case 3:
                    gg = x;
                    bb = c;
                    break;
                case 4:
                    rr = x;
                    bb = c;
                    break;
                default:
                    rr = c;
                    bb = x;
                    break;
            }
            r = rr + m;
            g = gg + m;
            b = bb + m;
        }
        // Brightness acts after the colour change: -128 scales every channel by 127 / 255, and
        // +128 moves each channel 128 / 255 of the way to full.
        if (brightness < 0) {
            const double k = (255.0 + brightness) / 255.0;
            r *= k;
            g *= k;
            b *= k;
        } else if (brightness > 0) {
            const double k = brightness / 255.0;
            r += (1 - r) * k;
            g += (1 - g) * k;
            b += (1 - b) * k;
        }
        p = (p & 0xFF000000u) | (Channel(r * 255) << 16) | (Channel(g * 255) << 8) |
            Channel(b * 255);
    });
}

// One pass of the blur along rows (horizontal) or columns, on premultiplied pixels. Weights
// are in 65536ths.
void BlurPass(const std::vector<uint32_t>& in, std::vector<uint32_t>& out, int w, int h,
              const std::vector<int>& weights, bool horizontal) {
    const int radius = static_cast<int>(weights.size() / 2);
    const int length = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            // Each sum starts at half of 65536, so the shift by 16 rounds to nearest.
            uint32_t sum[4] = {32768, 32768, 32768, 32768};
            for (int k = -radius; k <= radius; ++k) {
                // Clamping the index repeats the outermost pixel past each edge.
                const int j = std::clamp(i + k, 0, length - 1);
                const uint32_t p = horizontal ? in[static_cast<size_t>(line) * w + j]
                                              : in[static_cast<size_t>(j) * w + line];
                const uint32_t weight = static_cast<uint32_t>(weights[k + radius]);
                sum[0] += (p >> 24) * weight;
                sum[1] += ((p >> 16) & 0xFF) * weight;
                sum[2] += ((p >> 8) & 0xFF) * weight;
                sum[3] += (p & 0xFF) * weight;
            }
            const uint32_t q = (std::min(sum[0] >> 16, 255u) << 24) |
                               (std::min(sum[1] >> 16, 255u) << 16) |
                               (std::min(sum[2] >> 16, 255u) << 8) | std::min(sum[3] >> 16, 255u);
            if (horizontal) {
                out[static_cast<size_t>(line) * w + i] = q;
            } else {
                out[static_cast<size_t>(i) * w + line] = q;
            }
        }
    }
}

void Gauss(render::GraphItem& graph, int pixelWidth, int strength) {
    if (strength <= 0) return;
    // Any width up to 8 gives 8 taps, 9..16 gives 16, and anything larger gives 32.
    const int taps = pixelWidth <= 8 ? 8 : (pixelWidth <= 16 ? 16 : 32);
    const double sigma = strength / 100.0;
    // Kernel weights in 65536ths summing to 65536; taps too small to count are dropped.
    std::vector<double> raw;
    for (int i = -taps / 2; i <= taps / 2; ++i)
        raw.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
    double total = 0;
    for (double v : raw) total += v;
    int radius = taps / 2;
    // Taps are dropped from the outside in while the outermost one would round below half a unit;
    // at strength 20 (sigma 0.2) the first neighbour is about exp(-12.5), so the radius shrinks to
    // 0.
    while (radius > 0 && raw[static_cast<size_t>(taps / 2 + radius)] / total * 65536 < 0.5)
        --radius;
    std::vector<int> weights;
    double kept = 0;
    // The weights are normalised over the kept taps only, so trimming does not darken the result.
    for (int i = -radius; i <= radius; ++i) kept += raw[static_cast<size_t>(taps / 2 + i)];
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const int weight =
            static_cast<int>(std::lround(raw[static_cast<size_t>(taps / 2 + i)] / kept * 65536));
        weights.push_back(weight);
        sum += weight;
    }
    weights[static_cast<size_t>(radius)] += 65536 - sum;  // exact total: flat areas stay flat
    // A radius of 0 leaves the single weight 65536, which would copy every pixel unchanged, so the
    // pixels are not touched.
    if (radius == 0) return;

    const Rect r = render::GraphRect(graph);
    if (r.Empty()) return;
    Image& image = graph.store->image;
    // a and b alternate: the row pass reads a into b and the column pass reads b back into a.
    std::vector<uint32_t> a(static_cast<size_t>(r.w) * r.h);
    std::vector<uint32_t> b(a.size());
    for (int y = 0; y < r.h; ++y) {
        const uint32_t* row =
            image.pixels.data() + static_cast<size_t>(r.y + y) * image.width + r.x;
        for (int x = 0; x < r.w; ++x)
            a[static_cast<size_t>(y) * r.w + x] = render::Premultiply(row[x]);
    }
    BlurPass(a, b, r.w, r.h, weights, true);
    BlurPass(b, a, r.w, r.h, weights, false);
    for (int y = 0; y < r.h; ++y) {
        uint32_t* row = image.pixels.data() + static_cast<size_t>(r.y + y) * image.width + r.x;
        for (int x = 0; x < r.w; ++x) {
            const uint32_t p = a[static_cast<size_t>(y) * r.w + x];
            const uint32_t alpha = p >> 24;
            // A fully transparent result has no colour left to recover, so it is written as 0.
            if (alpha == 0) {
                row[x] = 0;
                continue;
            }
            const auto straight = [&](uint32_t c) {
                // Divides out alpha with rounding; alpha 128 and premultiplied 64 give (16320 +
                // 64) / 128 = 128.
                return std::min<uint32_t>(255, (c * 255 + alpha / 2) / alpha);
            };
            row[x] = (alpha << 24) | (straight((p >> 16) & 0xFF) << 16) |
                     (straight((p >> 8) & 0xFF) << 8) | straight(p & 0xFF);
        }
    }
}

}  // namespace

int GraphFilter(int handle, int filterType, int p1, int p2, int p3, int p4, int p5) {
    render::GraphItem* graph = render::FindGraph(handle);
    if (graph == nullptr) return -1;
    // Pending draws are flushed before any pixel is read or changed.
    render::FlushDraws();
    switch (filterType) {
        case kGraphFilterGauss: Gauss(*graph, p1, p2); break;
        case kGraphFilterHsb: Hsb(*graph, p1, p2, p3, p4); break;
        case kGraphFilterInvert: Invert(*graph); break;
        case kGraphFilterLevel: Levels(*graph, p1, p2, p3, p4, p5); break;
        default: return -1;
    }
    // Reached only after a known filter type; an unknown type returns -1 with nothing changed.
    graph->store->Touch();
    return 0;
}

int LoadBlendGraph(std::string_view path) {
    std::vector<std::byte> bytes;
    if (!render::ReadFileBytes(path, &bytes)) return -1;
    // The image is kept as decoded: no transparent colour is applied, unlike LoadGraph.
    std::optional<Image> image = DecodeImage(bytes);
    if (!image) return -1;
    render::GraphItem item;
    item.store = std::make_shared<render::PixelStore>();
    item.store->image = std::move(*image);
    return render::AddGraph(std::move(item));
}

}  // namespace kit
