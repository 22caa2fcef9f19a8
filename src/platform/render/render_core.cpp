#include "platform/render/render_core.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/render/render_blend_avx2.h"
#include "platform/render/render_lanes.h"
#include "platform/render/render_list.h"
#include "platform/render/render_threads.h"

// The gathering path is GCC's: Clang refuses to inline the lane helpers (compiled without AVX)
// into a function built for AVX2, so Clang builds keep the portable path.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define RUVO_RENDER_AVX2_GATHER 1
#endif

namespace kit::render {
namespace {

constexpr uint32_t kOpaqueBits = 0xFF000000;

std::atomic<int>& VectorLimit() {
    static std::atomic<int> limit{static_cast<int>(VectorCode::kAvx512)};
    return limit;
}

// Scratch rows, reused by every draw so that drawing allocates nothing once they have grown:
// one for sampled source pixels, one for the pixels prepared for the blend.
uint32_t* SampleBuffer(int count) {
    thread_local std::vector<uint32_t> row;
    if (row.size() < static_cast<size_t>(count)) row.resize(static_cast<size_t>(count));
    return row.data();
}
uint32_t* PaintBuffer(int count) {
    thread_local std::vector<uint32_t> row;
    if (row.size() < static_cast<size_t>(count)) row.resize(static_cast<size_t>(count));
    return row.data();
}

bool IsTinted(const Paint& paint) {
    return paint.brightRed != 255 || paint.brightGreen != 255 || paint.brightBlue != 255;
}

// The draw brightness's factors as Brighten takes them: red and blue, then green.
uint32_t BrightRb(const Paint& paint) {
    return (static_cast<uint32_t>(paint.brightRed) << 16) | static_cast<uint32_t>(paint.brightBlue);
}
uint32_t BrightG(const Paint& paint) {
    return static_cast<uint32_t>(paint.brightGreen);
}

// `count` pixels of src with the draw brightness into dst (which may be src); alpha is kept.
void BrightenRow(const Paint& paint, const uint32_t* src, uint32_t* dst, int count) {
    using namespace lanes;
    const uint32_t rb = BrightRb(paint);
    const uint32_t g = BrightG(paint);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth) {
        Store(dst + i, Brighten(Load(src + i), Splat<Lanes>(rb), Splat<Lanes>(g)));
    }
    for (; i < count; ++i) dst[i] = Brighten(src[i], rb, g);
}

// Writes prepared rows onto the target: brightness, then the mask, then the blend.
class RowWriter {
public:
    RowWriter(const Target& target, const Paint& paint)
        : target_(target),
          paint_(paint),
          bright_(IsTinted(paint)) {}

    // Blends `count` pixels onto row y from column x; the span lies inside the clip.
    void Write(int x, int y, const uint32_t* src, int count, bool sourceOpaque) const {
        const uint32_t* s = src;
        uint32_t* buffer = nullptr;
        if (bright_) {
            buffer = PaintBuffer(count);
            BrightenRow(paint_, s, buffer, count);
            s = buffer;
        }
        if (target_.mask != nullptr && y < target_.maskHeight && x < target_.maskWidth) {
            const int end = std::min(x + count, target_.maskWidth);
            const uint8_t* m = target_.mask + static_cast<size_t>(y) * target_.maskWidth;
            if (std::any_of(m + x, m + end, [](uint8_t bit) { return bit != 0; })) {
                if (buffer == nullptr) {
                    buffer = PaintBuffer(count);
                    std::copy(s, s + count, buffer);
                    s = buffer;
                }
                if (sourceOpaque) {
                    for (int i = 0; i < count; ++i) buffer[i] |= kOpaqueBits;
                    sourceOpaque = false;
                }
                // A held-back pixel becomes fully transparent, which leaves the screen alone
                // in every blend mode.
                for (int i = x; i < end; ++i) {
                    if (m[i] != 0) buffer[i - x] &= ~kOpaqueBits;
                }
            }
        }
        BlendRow(paint_.mode, paint_.param,
                 target_.pixels + static_cast<size_t>(y) * target_.pitch + x, s, count,
                 sourceOpaque, target_.hasAlpha);
    }

private:
    const Target& target_;
    const Paint& paint_;
    bool bright_;
};

bool IsFinite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool IsFinite(const HalfPlane& h) {
    return std::isfinite(h.a) && std::isfinite(h.b) && std::isfinite(h.c);
}

// The half-plane on the side of the line a-b where `inside` lies, edge by the top-left rule.
HalfPlane EdgePlane(Point a, Point b, Point inside) {
    double nx = -(b.y - a.y);
    double ny = b.x - a.x;
    if (nx * (inside.x - a.x) + ny * (inside.y - a.y) < 0) {
        nx = -nx;
        ny = -ny;
    }
    HalfPlane h;
    h.a = nx;
    h.b = ny;
    h.c = -(nx * a.x + ny * a.y);
    h.strict = !(nx > 0 || (nx == 0 && ny > 0));
    return h;
}

void SetBounds(Region& r, const Point* points, int count) {
    r.minX = r.maxX = points[0].x;
    r.minY = r.maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        r.minX = std::min(r.minX, points[i].x);
        r.maxX = std::max(r.maxX, points[i].x);
        r.minY = std::min(r.minY, points[i].y);
        r.maxY = std::max(r.maxY, points[i].y);
    }
}

bool PlanesFinite(const Region& r) {
    for (int i = 0; i < r.count; ++i) {
        if (!IsFinite(r.planes[i])) return false;
    }
    return true;
}

// The rows of the region inside the clip: [*y0, *y1). False when there are none.
bool RowRange(const Region& r, const Rect& clip, int* y0, int* y1) {
    if (r.count == 0 || clip.Empty()) return false;
    const double top = std::max(std::floor(r.minY), static_cast<double>(clip.y));
    const double bottom = std::min(std::ceil(r.maxY) + 1, static_cast<double>(clip.y) + clip.h);
    if (!(top < bottom)) return false;
    *y0 = static_cast<int>(top);
    *y1 = static_cast<int>(bottom);
    return true;
}

// The pixels of row y whose centres lie inside the region, within [lo, hi).
bool RowSpan(const Region& r, int y, int lo, int hi, int* x0, int* x1) {
    const double centreY = y + 0.5;
    double first = lo;
    double end = hi;
    for (int i = 0; i < r.count; ++i) {
        const HalfPlane& p = r.planes[i];
        const double k = p.b * centreY + p.c;
        if (p.a > 0) {
            // x + 0.5 >= -k / a (or >)
            const double t = -k / p.a - 0.5;
            const double f = p.strict ? std::floor(t) + 1 : std::ceil(t);
            if (std::isnan(f)) return false;
            first = std::max(first, f);
        } else if (p.a < 0) {
            // x + 0.5 <= k / -a (or <)
            const double t = k / -p.a - 0.5;
            const double e = p.strict ? std::ceil(t) : std::floor(t) + 1;
            if (std::isnan(e)) return false;
            end = std::min(end, e);
        } else if (!(p.strict ? k > 0 : k >= 0)) {
            return false;
        }
    }
    if (!(first < end)) return false;
    *x0 = static_cast<int>(first);
    *x1 = static_cast<int>(end);
    return true;
}

// RowSpan's half-planes side by side, for RowSpanAvx2: four lanes (unused ones pass every
// centre).
struct SpanPlanes {
    alignas(32) double a[4] = {}, b[4] = {}, c[4] = {};
    alignas(32) int64_t strict[4] = {};  // all ones where strict
};

SpanPlanes SpanPlanesOf(const Region& r) {
    SpanPlanes s;
    for (int i = 0; i < r.count && i < 4; ++i) {
        s.a[i] = r.planes[i].a;
        s.b[i] = r.planes[i].b;
        s.c[i] = r.planes[i].c;
        s.strict[i] = r.planes[i].strict ? -1 : 0;
    }
    return s;
}

#ifdef RUVO_RENDER_AVX2_GATHER
// RowSpan with the four half-planes in the lanes of one vector: each lane takes the same
// operations in the same order (no fused multiply-add), so the bounds are the same.
__attribute__((target("avx2"))) bool RowSpanAvx2(const SpanPlanes& s, int y, int lo, int hi,
                                                 int* x0, int* x1) {
    const __m256d a = _mm256_load_pd(s.a);
    const __m256d k = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(s.b), _mm256_set1_pd(y + 0.5)),
                                    _mm256_load_pd(s.c));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d strict = _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(s.strict)));
    const __m256d above = _mm256_cmp_pd(a, zero, _CMP_GT_OQ);
    const __m256d below = _mm256_cmp_pd(a, zero, _CMP_LT_OQ);
    const __m256d level = _mm256_cmp_pd(a, zero, _CMP_EQ_OQ);
    // Where a is 0: k > 0 (strict) or k >= 0, else no pixel.
    const __m256d inside = _mm256_blendv_pd(_mm256_cmp_pd(k, zero, _CMP_GE_OQ),
                                            _mm256_cmp_pd(k, zero, _CMP_GT_OQ), strict);
    if (_mm256_movemask_pd(_mm256_andnot_pd(inside, level)) != 0) return false;
    // -k / a and k / -a are both -(k / a).
    const __m256d t = _mm256_sub_pd(_mm256_xor_pd(_mm256_div_pd(k, a), _mm256_set1_pd(-0.0)),
                                    _mm256_set1_pd(0.5));
    const __m256d down = _mm256_add_pd(_mm256_floor_pd(t), _mm256_set1_pd(1.0));
    const __m256d up = _mm256_ceil_pd(t);
    // a > 0: the first pixel (floor + 1 when strict, else ceil); a < 0: the end (ceil when
    // strict, else floor + 1).
    const __m256d firsts = _mm256_blendv_pd(up, down, strict);
    const __m256d ends = _mm256_blendv_pd(down, up, strict);
    const __m256d nan = _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(firsts, firsts, _CMP_UNORD_Q), above),
                                     _mm256_and_pd(_mm256_cmp_pd(ends, ends, _CMP_UNORD_Q), below));
    if (_mm256_movemask_pd(nan) != 0) return false;
    alignas(32) double f[4], e[4];
    _mm256_store_pd(f, _mm256_blendv_pd(_mm256_set1_pd(lo), firsts, above));
    _mm256_store_pd(e, _mm256_blendv_pd(_mm256_set1_pd(hi), ends, below));
    const double first = std::max(std::max(f[0], f[1]), std::max(f[2], f[3]));
    const double end = std::min(std::min(e[0], e[1]), std::min(e[2], e[3]));
    if (!(first < end)) return false;
    *x0 = static_cast<int>(first);
    *x1 = static_cast<int>(end);
    return true;
}
#endif

// Fixed point with 32 fraction bits. Callers keep values within +-2^30.
int64_t ToFixed(double value) {
    const double scaled = value * 4294967296.0;
    if (!(std::fabs(scaled) < 0x1p62)) return static_cast<int64_t>(std::llround(scaled));
    // llround without the call, set up for every row: truncation is exact here, and so is the
    // fraction left over; halves go away from zero.
    const auto whole = static_cast<int64_t>(scaled);
    const double rest = scaled - static_cast<double>(whole);
    return whole + (rest >= 0.5) - (rest <= -0.5);
}

int ClampIndex(int64_t fixed, int size) {
    const int64_t i = fixed >> 32;
    return static_cast<int>(i < 0 ? 0 : (i >= size ? size - 1 : i));
}

// `value` brought into [0, size).
double WrapInto(double value, double size) {
    double r = std::fmod(value, size);
    if (r < 0) r += size;
    if (r >= size) r = 0;
    return r;
}

// Per-pixel positions along a row: start and step in fixed point. Without tiling the start is
// kept near the source (pixels inside the region map inside it) and the step within the size,
// so no sum overflows; with tiling both are brought into one period.
struct Walk {
    int64_t u, du, v, dv;
    int64_t periodU, periodV;  // tiling: the source size in fixed point
};

Walk MakeWalk(double u, double v, double du, double dv, int width, int height, bool tile) {
    Walk w{};
    if (tile) {
        w.periodU = static_cast<int64_t>(width) << 32;
        w.periodV = static_cast<int64_t>(height) << 32;
        w.u = std::min(ToFixed(WrapInto(u, width)), w.periodU - 1);
        w.v = std::min(ToFixed(WrapInto(v, height)), w.periodV - 1);
        w.du = std::min(ToFixed(WrapInto(du, width)), w.periodU - 1);
        w.dv = std::min(ToFixed(WrapInto(dv, height)), w.periodV - 1);
    } else {
        const double limitU = width + 2.0;
        const double limitV = height + 2.0;
        w.u = ToFixed(std::clamp(u, -2.0, limitU));
        w.v = ToFixed(std::clamp(v, -2.0, limitV));
        w.du = ToFixed(std::clamp(du, -limitU, limitU));
        w.dv = ToFixed(std::clamp(dv, -limitV, limitV));
    }
    return w;
}

inline void Advance(Walk& w, bool tile) {
    w.u += w.du;
    w.v += w.dv;
    if (tile) {
        if (w.u >= w.periodU) w.u -= w.periodU;
        if (w.v >= w.periodV) w.v -= w.periodV;
    }
}

void SampleNearest(const Source& s, Walk w, int count, bool tile, uint32_t* out) {
    if (!tile && w.dv == 0) {
        const uint32_t* row = s.pixels + static_cast<size_t>(ClampIndex(w.v, s.height)) * s.pitch;
        for (int i = 0; i < count; ++i) {
            out[i] = row[ClampIndex(w.u, s.width)];
            w.u += w.du;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = s.pixels[static_cast<size_t>(ClampIndex(w.v, s.height)) * s.pitch +
                          ClampIndex(w.u, s.width)];
        Advance(w, tile);
    }
}

#ifdef RUVO_RENDER_AVX2_GATHER

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && VectorLimit().load(std::memory_order_relaxed) >= static_cast<int>(VectorCode::kAvx2);
}

bool HasAvx512() {
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2");
    return has &&
           VectorLimit().load(std::memory_order_relaxed) >= static_cast<int>(VectorCode::kAvx512);
}

__attribute__((target("avx2"))) RUVO_LANES_INLINE lanes::Lanes LanesOf(__m256i x) {
    lanes::Lanes l;
    std::memcpy(&l, &x, sizeof l);
    return l;
}

// Four pixels' taps blended down the rows: each 64-bit gather fetches a tap and its right-hand
// neighbour together (half the elements of gathering taps one by one). The result holds the
// four left columns, then the four right ones.
__attribute__((target("avx2"))) RUVO_LANES_INLINE __m256i BlendedColumnsAvx2(const long long* wide,
                                                                  __m128i where, __m128i below,
                                                                  __m256i weights,
                                                                  __m256i evensThenOdds) {
    using namespace lanes;
    const __m256i upper = _mm256_i32gather_epi64(wide, where, 4);
    const __m256i lower = _mm256_i32gather_epi64(wide, _mm_add_epi32(where, below), 4);
    const Lanes blended = Lerp4(LanesOf(upper), LanesOf(lower), LanesOf(weights));
    __m256i out;
    std::memcpy(&out, &blended, sizeof out);
    return _mm256_permutevar8x32_epi32(out, evensThenOdds);
}

// The pairs of words at pixels + first[0] and pixels + first[1] in the low half, and at
// pixels + second[0] and pixels + second[1] in the high half, from plain loads (which cost
// less than gathers on processors whose gathers are slow).
__attribute__((target("avx2"))) RUVO_LANES_INLINE __m256i PairsAvx2(const uint32_t* pixels,
                                                                    const int* first,
                                                                    const int* second) {
    const auto pairs = [](const uint32_t* a, const uint32_t* b) {
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                         reinterpret_cast<const double*>(b)));
    };
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(pairs(pixels + first[0], pixels + first[1])),
        pairs(pixels + second[0], pixels + second[1]), 1);
}

// The taps of four pixels: their pairs as PairsAvx2 loads them (in `upper`), and the pairs one
// row below (in `lower`).
__attribute__((target("avx2"))) RUVO_LANES_INLINE void LoadPairsAvx2(const uint32_t* pixels,
                                                                     const int* first,
                                                                     const int* second,
                                                                     size_t pitch,
                                                                     __m256i* upper,
                                                                     __m256i* lower) {
    *upper = PairsAvx2(pixels, first, second);
    *lower = PairsAvx2(pixels + pitch, first, second);
}

// Eight pixels' pairs (left, right) from two sets of four, A holding pixels 0, 1 | 4, 5 and
// B pixels 2, 3 | 6, 7 as PairsAvx2 loads them: the left words of pixels 0-7 in order, and the
// right ones. (Only moves within the halves of the registers, which are slow across them on
// some processors.)
__attribute__((target("avx2"))) RUVO_LANES_INLINE void SplitPairsAvx2(__m256i a, __m256i b,
                                                                      lanes::Lanes* lefts,
                                                                      lanes::Lanes* rights) {
    const __m256 fa = _mm256_castsi256_ps(a);
    const __m256 fb = _mm256_castsi256_ps(b);
    *lefts = LanesOf(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, 0x88)));
    *rights = LanesOf(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, 0xDD)));
}

// Bilinear samples, eight at a time with AVX2 gathers, for as long as all four taps of
// the next eight lie inside the source; the number of pixels done (a multiple of eight, at
// most `count`). (u, v) is the first sample's tap position (less half a pixel) in 32-bit
// fractions and advances with the pixels done; lastU and lastV bound it (exclusive).
__attribute__((target("avx2"))) int BilinearInteriorAvx2(const uint32_t* pixels, int pitch,
                                                         int64_t& u, int64_t& v, int64_t du,
                                                         int64_t dv, int64_t lastU, int64_t lastV,
                                                         int count, bool opaque,
                                                         bool keepPremultiplied, uint32_t* out) {
    using namespace lanes;
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stepU =
        _mm256_mullo_epi32(step, _mm256_set1_epi32(static_cast<int32_t>(du >> 16)));
    const __m256i stepV =
        _mm256_mullo_epi32(step, _mm256_set1_epi32(static_cast<int32_t>(dv >> 16)));
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i below = _mm256_set1_epi32(pitch);
    const __m128i below4 = _mm_set1_epi32(pitch);
    const __m256i pairsLow = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i pairsHigh = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i evensThenOdds = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const long long* wide = reinterpret_cast<const long long*>(pixels);
    int done = 0;
    while (done + kWidth <= count) {
        // The lanes step in 16-bit fractions, which may stray up to 7 / 65536 of a pixel from
        // the exact positions; a margin of 1 / 256 keeps every lane's taps inside.
        const int64_t margin = int64_t{1} << 24;
        const int64_t endU = u + 7 * du;
        const int64_t endV = v + 7 * dv;
        if (std::min(u, endU) < margin || std::max(u, endU) >= lastU - margin ||
            std::min(v, endV) < margin || std::max(v, endV) >= lastV - margin) {
            break;
        }
        // Within a run of eight the 16-bit fractions are exact enough (the run restarts from
        // the 32-bit position every eight pixels).
        const __m256i us =
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(u >> 16)), stepU);
        const __m256i vs =
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(v >> 16)), stepV);
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(vs, 16), below),
                                            _mm256_srli_epi32(us, 16));
        const Lanes fx = LanesOf(_mm256_and_si256(_mm256_srli_epi32(us, 8), byte));
        const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vs, 8), byte);
        const __m256i first =
            BlendedColumnsAvx2(wide, _mm256_castsi256_si128(at), below4,
                               _mm256_permutevar8x32_epi32(fy, pairsLow), evensThenOdds);
        const __m256i second =
            BlendedColumnsAvx2(wide, _mm256_extracti128_si256(at, 1), below4,
                               _mm256_permutevar8x32_epi32(fy, pairsHigh), evensThenOdds);
        const Lanes lefts = LanesOf(_mm256_permute2x128_si256(first, second, 0x20));
        const Lanes rights = LanesOf(_mm256_permute2x128_si256(first, second, 0x31));
        const Lanes p = Lerp4(lefts, rights, fx);
        // Inside a picture most pixels are opaque; they need no division.
        __m256i pv;
        std::memcpy(&pv, &p, sizeof pv);
        const bool allOpaque =
            _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(pv, 24), byte)) == -1;
        Store(out + done, opaque                        ? (p | kAlpha)
                          : allOpaque || keepPremultiplied ? p
                                                           : Unpremultiply(p));
        u += 8 * du;
        v += 8 * dv;
        done += kWidth;
    }
    return done;
}

// A blend mode as a type (-1: none, the samples are stored).
template <int Mode>
using BlendIn = std::integral_constant<int, Mode>;

// Eight opaque samples s onto the screen pixels d (a screen without alpha) in the no-blend,
// alpha, add or subtract mode at the parameter's weight w (0..256), exactly as BlendRow draws
// an opaque source.
template <int Mode>
RUVO_LANES_INLINE lanes::Lanes BlendOpaqueSamples(lanes::Lanes d, lanes::Lanes s, uint32_t w) {
    using namespace lanes;
    const bool fullWeight = Mode == kModeNoBlend || w == 256;
    if constexpr (Mode == kModeNoBlend || Mode == kModeAlpha) {
        return fullWeight ? s : Lerp4(d, s, Splat<Lanes>(w)) | kAlpha;
    } else if constexpr (Mode == kModeAdd) {
        return AddSaturate(d, fullWeight ? s : ScaleColour(s, Splat<Lanes>(w)));
    } else {
        return SubSaturate(d, fullWeight ? s & ~kAlpha : ScaleColour(s, Splat<Lanes>(w)));
    }
}

// Bilinear samples of a row from a padded source (see Source::padded), eight at a time with
// AVX2 for the whole row: the tap indices are clamped into the border instead of
// leaving the edges to a slower path, which gives exactly the taps of clamping onto the edge
// pixels. (u, v) is the first sample's tap position (less half a pixel).
//
// With a blend mode (BlendMode >= 0) the samples go straight onto the screen pixels `out` in
// that mode at the blend parameter `param`, with the draw brightness `brightRb` / `brightG`
// (see BrightRb) where `tinted`, and no row of samples is stored in between: those of a source
// with alpha premultiplied (and brightened so), as BlendRowPremultiplied would put them, those
// of an opaque source as BlendRow would.
template <int BlendMode>
__attribute__((target("avx2"))) void PaddedBilinearAvx2(const uint32_t* padded, int pitch,
                                                        int width, int height, int64_t u,
                                                        int64_t v, int64_t du, int64_t dv,
                                                        int count, bool opaque,
                                                        bool keepPremultiplied, uint32_t* out,
                                                        int param, bool tinted, uint32_t brightRb,
                                                        uint32_t brightG) {
    const uint32_t w = BlendMode == kModeNoBlend ? 256u : Weight256(static_cast<uint32_t>(param));
    const __m256i weights = _mm256_set1_epi32(static_cast<int>(w | (w << 16)));
    using namespace lanes;
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stepU =
        _mm256_mullo_epi32(step, _mm256_set1_epi32(static_cast<int32_t>(du >> 16)));
    const __m256i stepV =
        _mm256_mullo_epi32(step, _mm256_set1_epi32(static_cast<int32_t>(dv >> 16)));
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i pitchAndOne = _mm256_set1_epi32((1 << 16) | pitch);
    const size_t rowPitch = static_cast<size_t>(pitch);
    const __m256i border = _mm256_set1_epi32(-1);
    const __m256i lastX = _mm256_set1_epi32(width - 1);
    const __m256i lastY = _mm256_set1_epi32(height - 1);
    for (int done = 0; done < count; done += kWidth) {
        // 16-bit fractions within a run of eight, restarted from the exact position for each.
        const __m256i us =
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(u >> 16)), stepU);
        const __m256i vs =
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(v >> 16)), stepV);
        const __m256i x =
            _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(us, 16), border), lastX);
        const __m256i y =
            _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(vs, 16), border), lastY);
        // y x pitch + x in one multiply-add of 16-bit halves (both fit: sources are narrower
        // than 2^14 and the border is at -1).
        alignas(32) int at[kWidth];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                           _mm256_madd_epi16(_mm256_or_si256(_mm256_and_si256(y, low16),
                                                             _mm256_slli_epi32(x, 16)),
                                             pitchAndOne));
        const Lanes fx = LanesOf(_mm256_and_si256(_mm256_srli_epi32(us, 8), byte));
        const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vs, 8), byte);
        // Every step stays within the halves of the registers (moving across them is slow on
        // some processors): pixels 0, 1, 4 and 5 in one set of taps, 2, 3, 6 and 7 in the other.
        __m256i upperA, lowerA, upperB, lowerB;
        LoadPairsAvx2(padded, at, at + 4, rowPitch, &upperA, &lowerA);
        LoadPairsAvx2(padded, at + 2, at + 6, rowPitch, &upperB, &lowerB);
        // Transparent taps (premultiplied: every bit 0) give transparent samples, which leave
        // the screen's colours as they are in these modes.
        const __m256i any = _mm256_or_si256(_mm256_or_si256(upperA, lowerA),
                                            _mm256_or_si256(upperB, lowerB));
        if (!opaque && count - done >= kWidth && _mm256_testz_si256(any, any)) {
            if constexpr (BlendMode < 0) {
                Store(out + done, Lanes{});
            } else if constexpr (BlendMode == kModeAdd || BlendMode == kModeSub) {
                // (Their sum still makes the screen pixels opaque.)
                Store(out + done, Load(out + done) | kAlpha);
            }
            u += 8 * du;
            v += 8 * dv;
            continue;
        }
        // Blended down the rows, each pixel's pair by its own weight: (left, right) of pixels
        // 0, 1 | 4, 5, then of 2, 3 | 6, 7.
        const __m256i fyHalves = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        const Lanes downA = Lerp4Weighted(LanesOf(upperA), LanesOf(lowerA),
                                          LanesOf(_mm256_shuffle_epi32(fyHalves, 0x50)));
        const Lanes downB = Lerp4Weighted(LanesOf(upperB), LanesOf(lowerB),
                                          LanesOf(_mm256_shuffle_epi32(fyHalves, 0xFA)));
        __m256i a, b;
        std::memcpy(&a, &downA, sizeof a);
        std::memcpy(&b, &downB, sizeof b);
        Lanes lefts, rights;
        SplitPairsAvx2(a, b, &lefts, &rights);
        const Lanes p = Lerp4(lefts, rights, fx);
        Lanes result = opaque ? (p | kAlpha) : keepPremultiplied ? p : Unpremultiply(p);
        if constexpr (BlendMode >= 0) {
            if (tinted) result = Brighten(result, Splat<Lanes>(brightRb), Splat<Lanes>(brightG));
            if (count - done >= kWidth && opaque) {
                Store(out + done, BlendOpaqueSamples<BlendMode>(Load(out + done), result, w));
            } else if (count - done >= kWidth) {
                __m256i group;
                std::memcpy(&group, &result, sizeof group);
                avx2::BlendPremultipliedGroup<BlendMode>(out + done, group, weights, w == 256);
            } else {
                alignas(32) uint32_t rest[kWidth];
                Store(rest, result);
                if (opaque) {
                    BlendRow(BlendMode, param, out + done, rest, count - done, true, false);
                } else {
                    BlendRowPremultiplied(BlendMode, param, out + done, rest, count - done);
                }
            }
        } else if (count - done >= kWidth) {
            Store(out + done, result);
        } else {
            alignas(32) uint32_t rest[kWidth];
            Store(rest, result);
            std::copy(rest, rest + (count - done), out + done);
        }
        u += 8 * du;
        v += 8 * dv;
    }
}

// PaddedBilinearAvx2 blending as it samples, sixteen pixels at a time with AVX-512 (two runs of
// eight, each from its exact position as there), the last pixels of a row under a mask: the
// same taps, the same arithmetic and so the same pixels. The four blend modes only. The taps
// are loaded as pairs, as there (plain loads cost less than gathers here too).
#define RUVO_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx2")))
// (GCC 12 takes the undefined upper halves inside its own AVX-512 helpers for values used
// before they are set.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// x times the per-half weights wa, each half shifted down by 8 (see lanes::Lerp4).
RUVO_AVX512_TARGET RUVO_LANES_INLINE __m512i Lerp4Avx512(__m512i d, __m512i s, __m512i wa) {
    const __m512i rbMask = _mm512_set1_epi32(0x00FF00FF);
    const __m512i dRb = _mm512_and_si512(d, rbMask);
    const __m512i dAg = _mm512_and_si512(_mm512_srli_epi32(d, 8), rbMask);
    const __m512i sRb = _mm512_and_si512(s, rbMask);
    const __m512i sAg = _mm512_and_si512(_mm512_srli_epi32(s, 8), rbMask);
    const __m512i rb = _mm512_add_epi16(_mm512_slli_epi16(dRb, 8),
                                        _mm512_mullo_epi16(_mm512_sub_epi16(sRb, dRb), wa));
    const __m512i ag = _mm512_add_epi16(_mm512_slli_epi16(dAg, 8),
                                        _mm512_mullo_epi16(_mm512_sub_epi16(sAg, dAg), wa));
    return _mm512_or_si512(_mm512_and_si512(ag, _mm512_set1_epi32(static_cast<int>(0xFF00FF00u))),
                           _mm512_and_si512(_mm512_srli_epi32(rb, 8), rbMask));
}

// A weight of 0..256 per lane in both halves of the lane.
RUVO_AVX512_TARGET RUVO_LANES_INLINE __m512i HalvesAvx512(__m512i w) {
    return _mm512_or_si512(w, _mm512_slli_epi32(w, 16));
}

// The colour of s times the per-half weights wa / 256 (alpha dropped; lanes::ScaleColour).
RUVO_AVX512_TARGET RUVO_LANES_INLINE __m512i ScaleColourAvx512(__m512i s, __m512i wa) {
    const __m512i rbMask = _mm512_set1_epi32(0x00FF00FF);
    const __m512i rb = _mm512_and_si512(
        _mm512_srli_epi32(_mm512_mullo_epi16(_mm512_and_si512(s, rbMask), wa), 8), rbMask);
    const __m512i g = _mm512_and_si512(
        _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(s, 8), _mm512_set1_epi32(0xFF)), wa),
        _mm512_set1_epi32(0x0000FF00));
    return _mm512_or_si512(rb, g);
}

// Sixteen samples onto the screen pixels d in the mode: premultiplied ones as
// avx2::BlendPremultipliedGroup blends them, opaque ones as BlendOpaqueSamples.
template <int Mode>
RUVO_AVX512_TARGET RUVO_LANES_INLINE __m512i BlendSamplesAvx512(__m512i d, __m512i p,
                                                                 __m512i weights, bool fullWeight,
                                                                 bool opaque) {
    const __m512i alphaMask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    __m512i under;
    if (opaque) {
        if constexpr (Mode == kModeNoBlend || Mode == kModeAlpha) {
            if (fullWeight) return p;
            return _mm512_or_si512(Lerp4Avx512(d, p, weights), alphaMask);
        } else {
            const __m512i colour =
                fullWeight ? _mm512_andnot_si512(alphaMask, p) : ScaleColourAvx512(p, weights);
            under = Mode == kModeAdd ? _mm512_adds_epu8(d, colour) : _mm512_subs_epu8(d, colour);
        }
    } else {
        if (!fullWeight) {
            const __m512i rbMask = _mm512_set1_epi32(0x00FF00FF);
            const __m512i rb = _mm512_and_si512(
                _mm512_srli_epi32(_mm512_mullo_epi16(_mm512_and_si512(p, rbMask), weights), 8),
                rbMask);
            const __m512i ag = _mm512_and_si512(
                _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(p, 8), rbMask), weights),
                _mm512_set1_epi32(static_cast<int>(0xFF00FF00u)));
            p = _mm512_or_si512(rb, ag);
        }
        const __m512i colour = _mm512_andnot_si512(alphaMask, p);
        if constexpr (Mode == kModeAdd) {
            under = _mm512_adds_epu8(d, colour);
        } else if constexpr (Mode == kModeSub) {
            under = _mm512_subs_epu8(d, colour);
        } else {
            // The screen times 256 - Weight256(alpha) in 256ths, then the saturating sum.
            const __m512i a = _mm512_srli_epi32(p, 24);
            const __m512i rest = _mm512_sub_epi32(_mm512_set1_epi32(256),
                                                  _mm512_add_epi32(a, _mm512_srli_epi32(a, 7)));
            under = _mm512_adds_epu8(ScaleColourAvx512(d, HalvesAvx512(rest)), colour);
        }
    }
    return _mm512_or_si512(under, alphaMask);
}

// The pairs of pixels at pixels + at[0..7], one in each 64-bit lane.
RUVO_AVX512_TARGET RUVO_LANES_INLINE __m512i PairsAvx512(const uint32_t* pixels, const int* at) {
    const auto two = [pixels, at](int k) {
        const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[k]));
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(first),
                                             reinterpret_cast<const double*>(pixels + at[k + 1])));
    };
    const __m512i low = _mm512_castsi256_si512(
        _mm256_inserti128_si256(_mm256_castsi128_si256(two(0)), two(2), 1));
    return _mm512_inserti64x4(
        low, _mm256_inserti128_si256(_mm256_castsi128_si256(two(4)), two(6), 1), 1);
}

// (The source's opacity and whether the weight is full are fixed for a whole draw: one loop
// for each, without their tests inside.)
template <int Mode, bool opaque, bool fullWeight>
RUVO_AVX512_TARGET void PaddedBilinearAvx512Rows(const uint32_t* padded, int pitch, int width,
                                                 int height, int64_t u, int64_t v, int64_t du,
                                                 int64_t dv, int count, uint32_t* out,
                                                 uint32_t w) {
    const __m512i weights = _mm512_set1_epi32(static_cast<int>(w | (w << 16)));
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    const __m512i stepU =
        _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int32_t>(du >> 16)));
    const __m512i stepV =
        _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int32_t>(dv >> 16)));
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i low16 = _mm512_set1_epi32(0xFFFF);
    const __m512i pitchAndOne = _mm512_set1_epi32((1 << 16) | pitch);
    const __m512i border = _mm512_set1_epi32(-1);
    const __m512i lastX = _mm512_set1_epi32(width - 1);
    const __m512i lastY = _mm512_set1_epi32(height - 1);
    const __m512i pairsLow = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i pairsHigh =
        _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    const __m512i evens =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds =
        _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i alphaMask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    using lanes::kWidth;
    for (int done = 0; done < count; done += 2 * kWidth) {
        const int rest = count - done;
        const auto within =
            static_cast<__mmask16>(rest >= 2 * kWidth ? 0xFFFFu : (1u << rest) - 1u);
        const int64_t u8 = u + 8 * du;
        const int64_t v8 = v + 8 * dv;
        const __m512i us = _mm512_add_epi32(
            _mm512_inserti64x4(_mm512_set1_epi32(static_cast<int32_t>(u >> 16)),
                               _mm256_set1_epi32(static_cast<int32_t>(u8 >> 16)), 1),
            stepU);
        const __m512i vs = _mm512_add_epi32(
            _mm512_inserti64x4(_mm512_set1_epi32(static_cast<int32_t>(v >> 16)),
                               _mm256_set1_epi32(static_cast<int32_t>(v8 >> 16)), 1),
            stepV);
        u = u8 + 8 * du;
        v = v8 + 8 * dv;
        const __m512i x =
            _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(us, 16), border), lastX);
        const __m512i y =
            _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(vs, 16), border), lastY);
        const __m512i at = _mm512_madd_epi16(
            _mm512_or_si512(_mm512_and_si512(y, low16), _mm512_slli_epi32(x, 16)), pitchAndOne);
        alignas(64) int where[2 * kWidth];
        _mm512_store_si512(where, at);
        const __m512i upperLow = PairsAvx512(padded, where);
        const __m512i lowerLow = PairsAvx512(padded + pitch, where);
        const __m512i upperHigh = PairsAvx512(padded, where + kWidth);
        const __m512i lowerHigh = PairsAvx512(padded + pitch, where + kWidth);
        if (!opaque) {
            // Transparent taps (premultiplied: every bit 0) leave the screen's colours as they
            // are; in the add and subtract modes the screen pixels still become opaque.
            const __m512i any = _mm512_or_si512(_mm512_or_si512(upperLow, lowerLow),
                                                _mm512_or_si512(upperHigh, lowerHigh));
            if (_mm512_test_epi64_mask(any, any) == 0) {
                if constexpr (Mode == kModeAdd || Mode == kModeSub) {
                    _mm512_mask_storeu_epi32(
                        out + done, within,
                        _mm512_or_si512(_mm512_maskz_loadu_epi32(within, out + done), alphaMask));
                    continue;
                } else {
                    if (rest >= 2 * kWidth) continue;
                }
            }
        }
        const __m512i fx = _mm512_and_si512(_mm512_srli_epi32(us, 8), byte);
        const __m512i fy = _mm512_and_si512(_mm512_srli_epi32(vs, 8), byte);
        const __m512i downLow = Lerp4Avx512(upperLow, lowerLow,
                                            HalvesAvx512(_mm512_permutexvar_epi32(pairsLow, fy)));
        const __m512i downHigh = Lerp4Avx512(
            upperHigh, lowerHigh, HalvesAvx512(_mm512_permutexvar_epi32(pairsHigh, fy)));
        const __m512i lefts = _mm512_permutex2var_epi32(downLow, evens, downHigh);
        const __m512i rights = _mm512_permutex2var_epi32(downLow, odds, downHigh);
        __m512i p = Lerp4Avx512(lefts, rights, HalvesAvx512(fx));
        if (opaque) p = _mm512_or_si512(p, alphaMask);
        __mmask16 write = within;
        if constexpr (Mode == kModeNoBlend || Mode == kModeAlpha) {
            if (!opaque) {
                // A whole run of eight wholly transparent samples leaves its pixels as they are
                // (those at the end of a row are blended all the same).
                const __mmask16 seen = _mm512_test_epi32_mask(p, alphaMask);
                if (rest >= kWidth && (seen & 0xFFu) == 0) write &= 0xFF00u;
                if (rest >= 2 * kWidth && (seen & 0xFF00u) == 0) write &= 0x00FFu;
            }
        }
        const __m512i d = _mm512_maskz_loadu_epi32(within, out + done);
        _mm512_mask_storeu_epi32(out + done, write,
                                 BlendSamplesAvx512<Mode>(d, p, weights, fullWeight, opaque));
    }
}

template <int Mode>
void PaddedBilinearAvx512(const uint32_t* padded, int pitch, int width, int height, int64_t u,
                          int64_t v, int64_t du, int64_t dv, int count, bool opaque,
                          uint32_t* out, int param) {
    const uint32_t w = Mode == kModeNoBlend ? 256u : Weight256(static_cast<uint32_t>(param));
    const auto rows = [&](auto opaqueSource, auto fullWeight) {
        PaddedBilinearAvx512Rows<Mode, decltype(opaqueSource)::value, decltype(fullWeight)::value>(
            padded, pitch, width, height, u, v, du, dv, count, out, w);
    };
    if (opaque) {
        if (w == 256) {
            rows(std::true_type{}, std::true_type{});
        } else {
            rows(std::true_type{}, std::false_type{});
        }
    } else if (w == 256) {
        rows(std::false_type{}, std::true_type{});
    } else {
        rows(std::false_type{}, std::false_type{});
    }
}
#pragma GCC diagnostic pop

uint32_t* ColumnBuffer(int count) {
    thread_local std::vector<uint32_t> row;
    if (row.size() < static_cast<size_t>(count)) row.resize(static_cast<size_t>(count));
    return row.data();
}

// Where the pixels of an upright row take their taps in the row blended down (see
// UprightBilinearAvx2), and their weights across (made ready for Lerp4Weighted), for count
// rounded up to eight. Kept per thread for the last row's placement.
struct UprightTaps {
    int64_t u = 0;
    int64_t du = 0;
    int count = -1;
    int width = 0;
    std::vector<int> at;
    std::vector<uint32_t> fx;
};

__attribute__((target("avx2"))) const UprightTaps& UprightTapsOf(int64_t u, int64_t du, int count,
                                                                 int width, int first,
                                                                 int columns) {
    thread_local UprightTaps taps;
    if (taps.u == u && taps.du == du && taps.count == count && taps.width == width) return taps;
    taps.u = u;
    taps.du = du;
    taps.count = count;
    taps.width = width;
    const size_t room = (static_cast<size_t>(count) + lanes::kWidth - 1) / lanes::kWidth * lanes::kWidth;
    taps.at.resize(room);
    taps.fx.resize(room);
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stepU =
        _mm256_mullo_epi32(step, _mm256_set1_epi32(static_cast<int32_t>(du >> 16)));
    const __m256i lowest = _mm256_setzero_si256();
    const __m256i highest = _mm256_set1_epi32(columns - 1);
    const __m256i firstColumn = _mm256_set1_epi32(first);
    const __m256i rightEdge = _mm256_set1_epi32(width - 1);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    for (size_t done = 0; done < room; done += lanes::kWidth) {
        // 16-bit fractions within a run of eight (restarted from the exact position for each
        // run); every index is clamped into the blended row, so no lane reads outside it.
        const __m256i us =
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(u >> 16)), stepU);
        const __m256i before = _mm256_cmpgt_epi32(lowest, us);  // left of the first centre
        __m256i x = _mm256_min_epi32(_mm256_srai_epi32(us, 16), rightEdge);
        x = _mm256_max_epi32(x, lowest);
        __m256i at = _mm256_sub_epi32(x, firstColumn);
        at = _mm256_min_epi32(_mm256_max_epi32(at, lowest), highest);
        const __m256i fx =
            _mm256_andnot_si256(before, _mm256_and_si256(_mm256_srli_epi32(us, 8), byte));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.at.data() + done), at);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.fx.data() + done),
                            _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16)));
        u += 8 * du;
    }
    return taps;
}

// Bilinear samples of an upright row (the source row does not change along it): the two
// source rows are blended down once for the columns the row reaches, then each pixel blends
// two neighbours of that row across, both taps fetched by one 64-bit load. The taps are
// those of SampleBilinear: clamped onto the edge pixels. (u, v) is the first sample's
// position less half a pixel.
__attribute__((target("avx2"))) void UprightBilinearAvx2(const uint32_t* pixels, int pitch,
                                                         int width, int height, int64_t u,
                                                         int64_t v, int64_t du, int count,
                                                         bool opaque, bool keepPremultiplied,
                                                         uint32_t* out) {
    using namespace lanes;
    const int64_t one = int64_t{1} << 32;
    const uint32_t* r0 = pixels + static_cast<size_t>(ClampIndex(v, height)) * pitch;
    const uint32_t* r1 = pixels + static_cast<size_t>(ClampIndex(v + one, height)) * pitch;
    const uint32_t wy = static_cast<uint32_t>(v >> 24) & 0xFF;
    const Lanes fy = Weights(Splat<Lanes>(wy));
    const int64_t uLast = u + static_cast<int64_t>(count - 1) * du;
    const int first = ClampIndex(std::min(u, uLast), width);
    const int last = ClampIndex(std::max(u, uLast) + one, width);
    const int columns = last - first + 1;
    // One more column than needed: a pixel on the right edge reads its (unweighted) right tap
    // there.
    uint32_t* down = ColumnBuffer(columns + 1);
    int i = 0;
    for (; i + kWidth <= columns; i += kWidth) {
        Store(down + i, Lerp4Weighted(Load(r0 + first + i), Load(r1 + first + i), fy));
    }
    for (; i < columns; ++i) down[i] = Lerp4(r0[first + i], r1[first + i], wy);
    down[columns] = down[columns - 1];

    // Where each pixel's taps lie in the blended row and its weight across are the same for
    // every row of an upright draw: worked out for its first row and kept.
    const UprightTaps& taps = UprightTapsOf(u, du, count, width, first, columns);
    for (int done = 0; done < count; done += kWidth) {
        const int* where = taps.at.data() + done;
        const Lanes fx = Load(taps.fx.data() + done);
        Lanes lefts, rights;
        SplitPairsAvx2(PairsAvx2(down, where, where + 4), PairsAvx2(down, where + 2, where + 6),
                       &lefts, &rights);
        const Lanes p = Lerp4Weighted(lefts, rights, fx);
        const Lanes result = opaque ? (p | kAlpha) : keepPremultiplied ? p : Unpremultiply(p);
        if (count - done >= kWidth) {
            Store(out + done, result);
        } else {
            alignas(32) uint32_t rest[kWidth];
            Store(rest, result);
            std::copy(rest, rest + (count - done), out + done);
        }
    }
}

#endif

// Bilinear sampling between the four pixels around (u - 0.5, v - 0.5). `pixels` holds
// premultiplied colours unless the source is opaque (interpolating straight colours by alpha
// would darken the edges of shapes toward their transparent surroundings). The taps of eight
// pixels are gathered, then interpolated as lanes; where all of them lie inside the source
// (the usual case away from its edges) AVX2 gathers them when the processor has it.
// With keepPremultiplied the samples of a source with alpha stay premultiplied.
void SampleBilinear(const Source& s, const uint32_t* pixels, Walk w, int count, bool tile,
                    bool keepPremultiplied, uint32_t* out) {
    using namespace lanes;
    const int64_t half = int64_t{1} << 31;
    const int64_t one = int64_t{1} << 32;
    w.u -= half;
    w.v -= half;
    if (tile) {
        if (w.u < 0) w.u += w.periodU;
        if (w.v < 0) w.v += w.periodV;
    }
#ifdef RUVO_RENDER_AVX2_GATHER
    const bool gather = !tile && HasAvx2();
    const int64_t lastU = (static_cast<int64_t>(s.width) - 1) << 32;  // x0 + 1 stays inside
    const int64_t lastV = (static_cast<int64_t>(s.height) - 1) << 32;
#endif
    alignas(32) uint32_t t00[kWidth] = {}, t10[kWidth] = {}, t01[kWidth] = {}, t11[kWidth] = {};
    alignas(32) uint32_t fx[kWidth] = {}, fy[kWidth] = {}, result[kWidth];
    for (int i = 0; i < count; i += kWidth) {
#ifdef RUVO_RENDER_AVX2_GATHER
        if (gather) {
            const int done =
                BilinearInteriorAvx2(pixels, s.pitch, w.u, w.v, w.du, w.dv, lastU, lastV,
                                     count - i, s.opaque, keepPremultiplied, out + i);
            if (done > 0) {
                i += done - kWidth;  // the loop adds the last eight
                continue;
            }
        }
#endif
        const int n = std::min(kWidth, count - i);
        for (int j = 0; j < n; ++j) {
            int x0, x1, y0, y1;
            if (tile) {
                x0 = static_cast<int>(w.u >> 32);
                y0 = static_cast<int>(w.v >> 32);
                x1 = x0 + 1 == s.width ? 0 : x0 + 1;
                y1 = y0 + 1 == s.height ? 0 : y0 + 1;
            } else {
                x0 = ClampIndex(w.u, s.width);
                y0 = ClampIndex(w.v, s.height);
                x1 = ClampIndex(w.u + one, s.width);
                y1 = ClampIndex(w.v + one, s.height);
            }
            fx[j] = static_cast<uint32_t>(w.u >> 24) & 0xFF;
            fy[j] = static_cast<uint32_t>(w.v >> 24) & 0xFF;
            const uint32_t* r0 = pixels + static_cast<size_t>(y0) * s.pitch;
            const uint32_t* r1 = pixels + static_cast<size_t>(y1) * s.pitch;
            t00[j] = r0[x0];
            t10[j] = r0[x1];
            t01[j] = r1[x0];
            t11[j] = r1[x1];
            Advance(w, tile);
        }
        const Lanes fxs = Load(fx);
        const Lanes top = Lerp4(Load(t00), Load(t10), fxs);
        const Lanes bottom = Lerp4(Load(t01), Load(t11), fxs);
        const Lanes p = Lerp4(top, bottom, Load(fy));
        Store(result, s.opaque ? (p | kAlpha) : keepPremultiplied ? p : Unpremultiply(p));
        std::copy(result, result + n, out + i);
    }
}

// Reads the source once in order, a word from each cache line, before a turned walk: the walk
// reads it along slanted lines, which the processor's prefetcher does not follow, so that
// otherwise nearly every line it touches first is a wait for memory.
void PreRead(const uint32_t* pixels, int width, int height, int pitch) {
    constexpr int kLineWords = 16;
    uint32_t sum = 0;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; x += kLineWords) sum += row[x];
        sum += row[width - 1];
    }
    asm volatile("" : : "r"(sum));  // keeps the reads
}

// Draws the rows [y0, y1) of a large draw in bands of rows on the render threads, each band
// through `rows` with the target's clip narrowed to it; a small draw (or one thread) goes
// through `rows` once with the target as it is. Every pixel belongs to one band, and the rows
// of a draw do not depend on one another, so the pixels are the same either way.
// `largeDraw` is the number of pixels below which waking the threads costs more than it saves.
template <class Rows>
void InBands(const Target& target, int y0, int y1, int64_t width, int64_t largeDraw,
             const Rows& rows) {
    constexpr int kLeastBandRows = 8;
    // (Inside a band of a list the draw keeps to that band: the list is shared already.)
    const int threads = InListBand() ? 1 : RenderThreads();
    const int height = y1 - y0;
    if (threads <= 1 || int64_t{height} * width < largeDraw || height < 2 * kLeastBandRows) {
        rows(target);
        return;
    }
    // A few bands per thread, so that a thread slowed by other work is made up for.
    const int bandRows = std::max(kLeastBandRows, (height + threads * 4 - 1) / (threads * 4));
    const int bands = (height + bandRows - 1) / bandRows;
    ForEachBand(bands, [&](int band) {
        Target part = target;
        part.clip.y = y0 + band * bandRows;
        part.clip.h = std::min(bandRows, y1 - part.clip.y);
        rows(part);
    });
}

}  // namespace

void LimitVectorCode(VectorCode most) {
    VectorLimit().store(static_cast<int>(most), std::memory_order_relaxed);
}

uint32_t Premultiply(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 255) return argb;
    return (a << 24) | (Div255(((argb >> 16) & 0xFF) * a) << 16) |
           (Div255(((argb >> 8) & 0xFF) * a) << 8) | Div255((argb & 0xFF) * a);
}

Region QuadRegion(const Point corners[4]) {
    Region r;
    for (int i = 0; i < 4; ++i) {
        if (!IsFinite(corners[i])) return r;
    }
    // Twice the signed area; a quadrilateral that does not span an area draws nothing.
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const Point& p = corners[i];
        const Point& q = corners[(i + 1) % 4];
        area += p.x * q.y - q.x * p.y;
    }
    if (!(std::fabs(area) > 0) || !std::isfinite(area)) return r;
    const Point centre{(corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4,
                       (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4};
    for (int i = 0; i < 4; ++i) r.planes[i] = EdgePlane(corners[i], corners[(i + 1) % 4], centre);
    r.count = 4;
    SetBounds(r, corners, 4);
    if (!PlanesFinite(r)) r.count = 0;
    return r;
}

Region TriangleRegion(Point a, Point b, Point c) {
    Region r;
    if (!IsFinite(a) || !IsFinite(b) || !IsFinite(c)) return r;
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(area) > 0) || !std::isfinite(area)) return r;
    r.planes[0] = EdgePlane(a, b, c);
    r.planes[1] = EdgePlane(b, c, a);
    r.planes[2] = EdgePlane(c, a, b);
    r.count = 3;
    const Point points[3] = {a, b, c};
    SetBounds(r, points, 3);
    if (!PlanesFinite(r)) r.count = 0;
    return r;
}

Region RectRegion(double x0, double y0, double x1, double y1) {
    const Point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return QuadRegion(corners);
}

bool AffineFromTriangle(Point p0, Point p1, Point p2, Point s0, Point s1, Point s2, Affine* out) {
    // Screen = P0 + M (source - S0) with M from the two edges; invert M.
    const double ax = p1.x - p0.x, ay = p1.y - p0.y;
    const double bx = p2.x - p0.x, by = p2.y - p0.y;
    const double det = ax * by - ay * bx;
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
    // Screen offset d -> barycentric (s, t): s = (by dx - bx dy) / det, t = (ax dy - ay dx) / det.
    const double sx = by / det, sy = -bx / det;
    const double tx = -ay / det, ty = ax / det;
    const double eu1 = s1.x - s0.x, eu2 = s2.x - s0.x;
    const double ev1 = s1.y - s0.y, ev2 = s2.y - s0.y;
    Affine m;
    m.ux = eu1 * sx + eu2 * tx;
    m.uy = eu1 * sy + eu2 * ty;
    m.u0 = s0.x - m.ux * p0.x - m.uy * p0.y;
    m.vx = ev1 * sx + ev2 * tx;
    m.vy = ev1 * sy + ev2 * ty;
    m.v0 = s0.y - m.vx * p0.x - m.vy * p0.y;
    if (!std::isfinite(m.ux) || !std::isfinite(m.uy) || !std::isfinite(m.u0) ||
        !std::isfinite(m.vx) || !std::isfinite(m.vy) || !std::isfinite(m.v0)) {
        return false;
    }
    *out = m;
    return true;
}

void Blit(const Target& target, const Paint& paint, const Source& source, int64_t x, int64_t y) {
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0) return;
    const Rect& c = target.clip;
    const int64_t x0 = std::max<int64_t>(x, c.x);
    const int64_t x1 = std::min<int64_t>(x + source.width, int64_t{c.x} + c.w);
    const int64_t y0 = std::max<int64_t>(y, c.y);
    const int64_t y1 = std::min<int64_t>(y + source.height, int64_t{c.y} + c.h);
    if (x0 >= x1 || y0 >= y1) return;
    // A copy runs at the speed of memory and gains little from threads; a blend of a large
    // picture does.
    const bool copy =
        source.opaque && target.mask == nullptr &&
        (paint.mode == kModeNoBlend || (paint.mode == kModeAlpha && paint.param == 255)) &&
        !IsTinted(paint);
    const int64_t largeDraw = copy ? std::numeric_limits<int64_t>::max() : 64 * 1024;
    // Pixels with alpha are premultiplied anyway on the way: where the source has them so,
    // they are added with saturating byte arithmetic and nothing more, or composed over the
    // screen with half the multiplications.
    const bool premultipliedRows =
        source.premultiplied != nullptr && !source.opaque && !target.hasAlpha &&
        target.mask == nullptr && BlendsPremultiplied(paint.mode) && !IsTinted(paint);
    InBands(target, static_cast<int>(y0), static_cast<int>(y1), x1 - x0, largeDraw,
            [&](const Target& band) {
        const RowWriter writer(band, paint);
        const int64_t top = std::max<int64_t>(y0, band.clip.y);
        const int64_t bottom = std::min<int64_t>(y1, int64_t{band.clip.y} + band.clip.h);
        if (premultipliedRows && top < bottom) {
            BlendRectPremultiplied(
                paint.mode, paint.param, band.pixels + static_cast<size_t>(top) * band.pitch + x0,
                band.pitch,
                source.premultiplied + static_cast<size_t>(top - y) * source.pitch +
                    static_cast<size_t>(x0 - x),
                source.pitch, static_cast<int>(x1 - x0), static_cast<int>(bottom - top));
            return;
        }
        for (int64_t row = top; row < bottom; ++row) {
            const uint32_t* src = source.pixels + static_cast<size_t>(row - y) * source.pitch +
                                  static_cast<size_t>(x0 - x);
            writer.Write(static_cast<int>(x0), static_cast<int>(row), src,
                         static_cast<int>(x1 - x0), source.opaque);
        }
    });
}

void BlitWithFactors(const Target& target, const Paint& paint, const Source& source, int64_t x,
                     int64_t y, const uint8_t* factors, int factorPitch) {
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0) return;
    const Rect& c = target.clip;
    const int64_t x0 = std::max<int64_t>(x, c.x);
    const int64_t x1 = std::min<int64_t>(x + source.width, int64_t{c.x} + c.w);
    const int64_t y0 = std::max<int64_t>(y, c.y);
    const int64_t y1 = std::min<int64_t>(y + source.height, int64_t{c.y} + c.h);
    if (x0 >= x1 || y0 >= y1) return;
    const RowWriter writer(target, paint);
    const int count = static_cast<int>(x1 - x0);
    uint32_t* out = SampleBuffer(count);
    for (int64_t row = y0; row < y1; ++row) {
        const size_t sx = static_cast<size_t>(x0 - x);
        const size_t sy = static_cast<size_t>(row - y);
        const uint32_t* src = source.pixels + sy * source.pitch + sx;
        const uint8_t* f = factors + sy * factorPitch + sx;
        for (int i = 0; i < count; ++i) {
            const uint32_t a = source.opaque ? 255u : (src[i] >> 24);
            out[i] = (src[i] & 0x00FFFFFFu) | (Div255(a * f[i]) << 24);
        }
        writer.Write(static_cast<int>(x0), static_cast<int>(row), out, count, false);
    }
}

void DrawMapped(const Target& target, const Paint& paint, const Source& source,
                const Region& region, const Affine& toSource, Sampling sampling, bool tile) {
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0) return;
    if (!std::isfinite(toSource.ux) || !std::isfinite(toSource.uy) || !std::isfinite(toSource.u0) ||
        !std::isfinite(toSource.vx) || !std::isfinite(toSource.vy) || !std::isfinite(toSource.v0)) {
        return;
    }
    int y0, y1;
    if (!RowRange(region, target.clip, &y0, &y1)) return;
    const bool bilinear = sampling == Sampling::kBilinear;
    const uint32_t* bilinearPixels = source.pixels;
    std::vector<uint32_t> premultipliedCopy;
    if (bilinear && !source.opaque) {
        if (source.premultiplied != nullptr) {
            bilinearPixels = source.premultiplied;
        } else {
            premultipliedCopy.resize(static_cast<size_t>(source.height) * source.pitch);
            for (int y = 0; y < source.height; ++y) {
                for (int x = 0; x < source.width; ++x) {
                    const size_t at = static_cast<size_t>(y) * source.pitch + x;
                    premultipliedCopy[at] = Premultiply(source.pixels[at]);
                }
            }
            bilinearPixels = premultipliedCopy.data();
        }
    }
    // Bilinear samples of a source with alpha come out premultiplied; the common blends take
    // them so, with no division back to straight alpha.
#ifdef RUVO_RENDER_AVX2_GATHER
    // Upright (scaled or mirrored) bilinear rows, without tiling, blend down once per row.
    // Its lanes hold positions in 16.16 fixed point: sources up to 16,383 pixels wide.
    const bool upright = bilinear && !tile && toSource.uy == 0 && toSource.vx == 0 &&
                         source.width < (1 << 14) && HasAvx2();
    // Turned rows read a padded source where the draw has one.
    const bool paddedTurned = bilinear && !tile && !upright && source.padded != nullptr &&
                              source.paddedPitch >= source.width + 2 && source.paddedPitch < (1 << 15) &&
                              source.width < (1 << 14) && source.height < (1 << 14) && HasAvx2();
#else
    const bool upright = false;
    const bool paddedTurned = false;
#endif
    // (A band of a list reads only the part of the source its rows show.)
    if (bilinear && (toSource.uy != 0 || toSource.vx != 0) && !InListBand()) {
        if (paddedTurned) {
            PreRead(source.padded - source.paddedPitch - 1, source.width + 2, source.height + 2,
                    source.paddedPitch);
        } else {
            PreRead(bilinearPixels, source.width, source.height, source.pitch);
        }
    }
    // (Bilinear samples of a source with alpha take the draw brightness as premultiplied
    // colours, and are blended so.)
    const bool plainBlend =
        !target.hasAlpha && target.mask == nullptr && BlendsPremultiplied(paint.mode);
    const bool tinted = IsTinted(paint);
    const bool blendPremultiplied = bilinear && !source.opaque && plainBlend;
    // Turned samples of a padded source are blended as they are sampled in these blends.
    [[maybe_unused]] const bool blendSampled = paddedTurned && plainBlend;
#ifdef RUVO_RENDER_AVX2_GATHER
    // Those sixteen at a time where the processor has AVX-512 (without brightness).
    const bool avx512 = blendSampled && !tinted && HasAvx512();
#endif
    const double spanLeft = std::max(std::floor(region.minX), static_cast<double>(target.clip.x));
    const double spanRight =
        std::min(std::ceil(region.maxX) + 1, static_cast<double>(target.clip.x) + target.clip.w);
    const int64_t width = spanRight > spanLeft ? static_cast<int64_t>(spanRight - spanLeft) : 0;
#ifdef RUVO_RENDER_AVX2_GATHER
    const bool spanAvx2 = region.count <= 4 && HasAvx2();
#endif
    // A sampled pixel costs a few nanoseconds: a draw of a few hundred rows is worth sharing.
    InBands(target, y0, y1, width, 24 * 1024, [&](const Target& band) {
        const RowWriter writer(band, paint);
        const int clipLeft = band.clip.x;
        const int clipRight = band.clip.x + band.clip.w;
        // A turned source is read along slanted lines; walking the screen in blocks of a band of
        // rows by a run of columns keeps the source pixels of one block in the cache. Upright
        // sources are read row by row anyway and take whole rows.
        // (A padded source is read in order beforehand, so its rows need no blocks.)
        const bool turned = (toSource.uy != 0 || toSource.vx != 0) && !paddedTurned;
        // (The spans of a band's rows are worked out together, which lets the processor
        // overlap their divisions; a padded source's rows are then drawn whole, one by one.)
        const int bandRows = turned || paddedTurned ? 16 : 1;
        const int blockColumns = turned ? 64 : clipRight - clipLeft;
        int spanX0[16], spanX1[16];
        [[maybe_unused]] const SpanPlanes planes = SpanPlanesOf(region);
        const auto RowSpanOf = [&](int y, int lo, int hi, int* x0, int* x1) {
#ifdef RUVO_RENDER_AVX2_GATHER
            if (spanAvx2) return RowSpanAvx2(planes, y, lo, hi, x0, x1);
#endif
            return RowSpan(region, y, lo, hi, x0, x1);
        };
        int top, bottom;
        if (!RowRange(region, band.clip, &top, &bottom)) return;
        for (int rowBand = top; rowBand < bottom; rowBand += bandRows) {
            const int rows = std::min(bandRows, bottom - rowBand);
            int left = clipRight, right = clipLeft;
            for (int r = 0; r < rows; ++r) {
                if (!RowSpanOf(rowBand + r, clipLeft, clipRight, &spanX0[r], &spanX1[r])) {
                    spanX0[r] = spanX1[r] = 0;
                    continue;
                }
                left = std::min(left, spanX0[r]);
                right = std::max(right, spanX1[r]);
            }
            // Turned blocks start at whole multiples of their width, so that where a row's
            // runs begin (and so its pixels) does not depend on the rows around it.
            const int firstBlock = turned ? left - left % blockColumns : left;
            for (int block = firstBlock; block < right; block += blockColumns) {
                const int blockEnd = std::min(right, block + blockColumns);
                for (int r = 0; r < rows; ++r) {
                    const int x0 = std::max(spanX0[r], block);
                    const int x1 = std::min(spanX1[r], blockEnd);
                    if (x0 >= x1) continue;
                    const int y = rowBand + r;
                    const int count = x1 - x0;
                    const double cx = x0 + 0.5;
                    const double cy = y + 0.5;
                    const double u = toSource.ux * cx + toSource.uy * cy + toSource.u0;
                    const double v = toSource.vx * cx + toSource.vy * cy + toSource.v0;
                    const Walk walk =
                        MakeWalk(u, v, toSource.ux, toSource.vx, source.width, source.height, tile);
                    uint32_t* out = SampleBuffer(count);
                    if (bilinear && upright) {
#ifdef RUVO_RENDER_AVX2_GATHER
                        const int64_t half = int64_t{1} << 31;
                        UprightBilinearAvx2(bilinearPixels, source.pitch, source.width,
                                            source.height, walk.u - half, walk.v - half, walk.du,
                                            count, source.opaque, blendPremultiplied, out);
#endif
                    } else if (bilinear && paddedTurned) {
#ifdef RUVO_RENDER_AVX2_GATHER
                        const int64_t half = int64_t{1} << 31;
                        const auto sample = [&](auto blendMode, uint32_t* into) {
                            PaddedBilinearAvx2<decltype(blendMode)::value>(
                                source.padded, source.paddedPitch, source.width, source.height,
                                walk.u - half, walk.v - half, walk.du, walk.dv, count,
                                source.opaque, blendPremultiplied, into, paint.param, tinted,
                                BrightRb(paint), BrightG(paint));
                        };
                        if (blendSampled) {
                            // Blended as they are sampled.
                            uint32_t* row =
                                band.pixels + static_cast<size_t>(y) * band.pitch + x0;
                            if (avx512) {
                                const auto wide = [&](auto blendMode) {
                                    PaddedBilinearAvx512<decltype(blendMode)::value>(
                                        source.padded, source.paddedPitch, source.width,
                                        source.height, walk.u - half, walk.v - half, walk.du,
                                        walk.dv, count, source.opaque, row, paint.param);
                                };
                                switch (paint.mode) {
                                    case kModeNoBlend: wide(BlendIn<kModeNoBlend>{}); break;
                                    case kModeAlpha: wide(BlendIn<kModeAlpha>{}); break;
                                    case kModeAdd: wide(BlendIn<kModeAdd>{}); break;
                                    default: wide(BlendIn<kModeSub>{}); break;
                                }
                                continue;
                            }
                            switch (paint.mode) {
                                case kModeNoBlend: sample(BlendIn<kModeNoBlend>{}, row); break;
                                case kModeAlpha: sample(BlendIn<kModeAlpha>{}, row); break;
                                case kModeAdd: sample(BlendIn<kModeAdd>{}, row); break;
                                default: sample(BlendIn<kModeSub>{}, row); break;
                            }
                            continue;
                        }
                        sample(BlendIn<-1>{}, out);
#endif
                    } else if (bilinear) {
                        SampleBilinear(source, bilinearPixels, walk, count, tile,
                                       blendPremultiplied, out);
                    } else {
                        SampleNearest(source, walk, count, tile, out);
                    }
                    if (blendPremultiplied) {
                        if (tinted) BrightenRow(paint, out, out, count);
                        BlendRowPremultiplied(
                            paint.mode, paint.param,
                            band.pixels + static_cast<size_t>(y) * band.pitch + x0, out, count);
                    } else {
                        writer.Write(x0, y, out, count, source.opaque);
                    }
                }
            }
        }
    });
}

void FillSpan(const Target& target, const Paint& paint, uint32_t rgb, int64_t y, int64_t x0,
              int64_t x1) {
    const Rect& c = target.clip;
    if (y < c.y || y >= int64_t{c.y} + c.h) return;
    x0 = std::max<int64_t>(x0, c.x);
    x1 = std::min<int64_t>(x1, int64_t{c.x} + c.w);
    if (x0 >= x1) return;
    const int count = static_cast<int>(x1 - x0);
    uint32_t* row = SampleBuffer(count);
    std::fill(row, row + count, rgb | kOpaqueBits);
    RowWriter(target, paint).Write(static_cast<int>(x0), static_cast<int>(y), row, count, true);
}

void FillRegion(const Target& target, const Paint& paint, uint32_t rgb, const Region& region) {
    int y0, y1;
    if (!RowRange(region, target.clip, &y0, &y1)) return;
    for (int y = y0; y < y1; ++y) {
        int x0, x1;
        if (RowSpan(region, y, target.clip.x, target.clip.x + target.clip.w, &x0, &x1)) {
            FillSpan(target, paint, rgb, y, x0, x1);
        }
    }
}

void DrawCoverageBitmap(const Target& target, const Paint& paint, uint32_t rgb, int64_t x,
                        int64_t y, const uint8_t* coverage, int width, int height, int pitch) {
    if (coverage == nullptr || width <= 0 || height <= 0 || pitch < width) return;
    const Rect& c = target.clip;
    const int64_t x0 = std::max<int64_t>(x, c.x);
    const int64_t x1 = std::min<int64_t>(x + width, int64_t{c.x} + c.w);
    const int64_t y0 = std::max<int64_t>(y, c.y);
    const int64_t y1 = std::min<int64_t>(y + height, int64_t{c.y} + c.h);
    if (x0 >= x1 || y0 >= y1) return;
    const RowWriter writer(target, paint);
    const int count = static_cast<int>(x1 - x0);
    const uint32_t colour = rgb & 0x00FFFFFFu;
    // Text: one colour through its coverage, straight onto the screen.
    const bool direct = !target.hasAlpha && target.mask == nullptr &&
                        (paint.mode == kModeNoBlend || paint.mode == kModeAlpha) &&
                        !IsTinted(paint);
    uint32_t* out = SampleBuffer(count);
    for (int64_t row = y0; row < y1; ++row) {
        const uint8_t* cov =
            coverage + static_cast<size_t>(row - y) * pitch + static_cast<size_t>(x0 - x);
        if (direct) {
            BlendCoverageRow(paint.mode, paint.param,
                             target.pixels + static_cast<size_t>(row) * target.pitch + x0, cov,
                             count, colour);
            continue;
        }
        for (int i = 0; i < count; ++i) out[i] = (uint32_t{cov[i]} << 24) | colour;
        writer.Write(static_cast<int>(x0), static_cast<int>(row), out, count, false);
    }
}

}  // namespace kit::render
