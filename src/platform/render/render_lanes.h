#pragma once
// Pixel arithmetic of the software renderer, written once for one pixel (uint32_t) and for
// eight pixels at a time (Lanes, a GCC / Clang vector of eight uint32_t), so that the row
// loops run as vector code whatever the compiler's optimisation level. Internal.
//
// Pixels are 0xAARRGGBB. The "16-bit lane" helpers treat a word as two halves (alpha and red
// above, green and blue below after masking with kRb); their products never exceed 0xFFFF
// per half, so a scalar multiply gives the same halves as a vector's 16-bit multiply.
#include <cstdint>
#include <cstring>
#include <type_traits>

#define RUVO_LANES_INLINE inline __attribute__((always_inline))


// Row loops are compiled twice on x86-64, for AVX2 and for the baseline, and the better one
// is chosen when the program starts.
#if defined(__x86_64__) && (defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 8))
#define RUVO_RENDER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RUVO_RENDER_CLONES
#endif

// The helpers below take and return 32-byte vectors. They are always inlined, so no call ever
// passes one by the calling convention that differs with and without AVX (the row loops are
// also built for AVX2: RUVO_RENDER_CLONES and target("avx2")). GCC still warns (-Wpsabi) at
// the first use of such a helper in code built without AVX, so the warning is silenced in the
// files that include this header; it stays on for the rest of the build. A helper that is not
// always inlined (a lambda, a plain function) must never take or return a vector here: in a
// build without optimisation it would be called across the AVX2 boundary with the other
// convention and crash. The Debug build's tests exercise exactly that.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace kit::render::lanes {

inline constexpr int kWidth = 8;
using Lanes = uint32_t __attribute__((vector_size(32)));
using Lanes16 = uint16_t __attribute__((vector_size(32)));
using LanesF = float __attribute__((vector_size(32)));

inline constexpr uint32_t kRb = 0x00FF00FF;
inline constexpr uint32_t kAg = 0xFF00FF00;
inline constexpr uint32_t kG = 0x0000FF00;
inline constexpr uint32_t kAlpha = 0xFF000000;

template <class V>
inline constexpr bool kIsVector = !std::is_same_v<V, uint32_t>;

RUVO_LANES_INLINE Lanes Load(const uint32_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
RUVO_LANES_INLINE void Store(uint32_t* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

// x in every lane.
template <class V>
RUVO_LANES_INLINE V Splat(uint32_t x) {
    if constexpr (kIsVector<V>) {
        return Lanes{} + x;
    } else {
        return x;
    }
}

// A per-pixel weight (0..256) made ready for Mul16: in both halves of each vector lane.
template <class V>
RUVO_LANES_INLINE V Weights(V w) {
    if constexpr (kIsVector<V>) {
        return w | (w << 16);
    } else {
        return w;
    }
}

// Half-wise product; `w` comes from Weights or holds one factor per half (vectors), or is a
// plain factor (one pixel). x holds values of at most 8 bits per half.
template <class V>
RUVO_LANES_INLINE V Mul16(V x, V w) {
    if constexpr (kIsVector<V>) {
        return reinterpret_cast<Lanes>(reinterpret_cast<Lanes16>(x) * reinterpret_cast<Lanes16>(w));
    } else {
        return x * w;
    }
}

// Half-wise shift right by 8, masked to the low byte of each half (for vectors one 16-bit
// shift, which drops the bits the mask would).
template <class V>
RUVO_LANES_INLINE V Down8(V x) {
    if constexpr (kIsVector<V>) {
        return reinterpret_cast<Lanes>(reinterpret_cast<Lanes16>(x) >> 8);
    } else {
        return (x >> 8) & kRb;
    }
}

// All ones where x is 0, else 0.
template <class V>
RUVO_LANES_INLINE V MaskIfZero(V x) {
    if constexpr (kIsVector<V>) {
        return reinterpret_cast<Lanes>(x == 0);
    } else {
        return x == 0 ? 0xFFFFFFFFu : 0u;
    }
}

template <class V>
RUVO_LANES_INLINE V Select(V mask, V whereSet, V otherwise) {
    return (mask & whereSet) | (~mask & otherwise);
}

// A 0..255 weight as 256ths: 0 -> 0, 255 -> 256.
template <class V>
RUVO_LANES_INLINE V Weight256(V w) {
    return w + (w >> 7);
}

// d + (s - d) x wa / 256 on all four channels; wa is a weight of 0..256 per pixel made ready
// by Weights (so that a weight used more than once is made ready once).
template <class V>
RUVO_LANES_INLINE V Lerp4Weighted(V d, V s, V wa) {
    if constexpr (kIsVector<V>) {
        // The same sums as below with one product per half: s a + d (256 - a) is
        // d 256 + (s - d) a, below 2^16, so 16-bit arithmetic that wraps gives it exactly.
        // (d >> 8) & kRb is a 16-bit shift, and (that << 8) is d & kAg.
        const Lanes16 w16 = reinterpret_cast<Lanes16>(wa);
        const Lanes16 dRb = reinterpret_cast<Lanes16>(d & kRb);
        const Lanes16 dAg = reinterpret_cast<Lanes16>(d) >> 8;
        const Lanes16 rb = (dRb << 8) + (reinterpret_cast<Lanes16>(s & kRb) - dRb) * w16;
        const Lanes16 ag = reinterpret_cast<Lanes16>(d & kAg) +
                           ((reinterpret_cast<Lanes16>(s) >> 8) - dAg) * w16;
        return (reinterpret_cast<Lanes>(ag) & kAg) | Down8(reinterpret_cast<Lanes>(rb));
    } else {
        const V wd = Splat<V>(256) - wa;  // (one pixel: wa is the weight itself)
        const V rb = Down8(Mul16(s & kRb, wa) + Mul16(d & kRb, wd));
        const V ag = (Mul16((s >> 8) & kRb, wa) + Mul16((d >> 8) & kRb, wd)) & kAg;
        return ag | rb;
    }
}

// d + (s - d) x a / 256 on all four channels; a is 0..256 per pixel.
template <class V>
RUVO_LANES_INLINE V Lerp4(V d, V s, V a) {
    return Lerp4Weighted(d, s, Weights(a));
}

// The colour of s times a / 256 per channel (alpha dropped); a is 0..256.
template <class V>
RUVO_LANES_INLINE V ScaleColour(V s, V a) {
    const V wa = Weights(a);
    return Down8(Mul16(s & kRb, wa)) | (Mul16((s >> 8) & 0xFF, wa) & kG);
}

using Lanes8 = uint8_t __attribute__((vector_size(32)));

// The smaller of a and b, byte by byte.
RUVO_LANES_INLINE Lanes8 MinBytes(Lanes8 a, Lanes8 b) {
#if defined(__GNUC__) && !defined(__clang__)
    return a < b ? a : b;  // one unsigned byte minimum instruction
#else
    const Lanes8 aSmaller = reinterpret_cast<Lanes8>(a < b);
    return (a & aSmaller) | (b & ~aSmaller);
#endif
}

// min(255, d + s) per colour channel, opaque.
template <class V>
RUVO_LANES_INLINE V AddSaturate(V d, V s) {
    if constexpr (kIsVector<V>) {
        // d + min(s, 255 - d) on each byte: saturating byte arithmetic.
        const Lanes8 d8 = reinterpret_cast<Lanes8>(d);
        const Lanes8 s8 = reinterpret_cast<Lanes8>(s & ~kAlpha);
        return reinterpret_cast<Lanes>(d8 + MinBytes(s8, ~d8)) | kAlpha;
    } else {
        V rb = (d & kRb) + (s & kRb);
        rb = (rb | (Splat<V>(0x01000100u) - ((rb >> 8) & 0x00010001u))) & kRb;
        V g = (d & kG) + (s & kG);
        g = (g | (Splat<V>(0x00010000u) - ((g >> 8) & 0x00000100u))) & kG;
        return rb | g | kAlpha;
    }
}

// max(0, d - s) per colour channel, opaque.
template <class V>
RUVO_LANES_INLINE V SubSaturate(V d, V s) {
    if constexpr (kIsVector<V>) {
        // d - min(s, d) on each byte.
        const Lanes8 d8 = reinterpret_cast<Lanes8>(d);
        const Lanes8 s8 = reinterpret_cast<Lanes8>(s);
        return reinterpret_cast<Lanes>(d8 - MinBytes(s8, d8)) | kAlpha;
    } else {
        V rb = ((d & kRb) | 0x01000100u) - (s & kRb);
        const V keepRb = (rb >> 8) & 0x00010001u;
        rb &= (keepRb << 8) - keepRb;
        V g = ((d & kG) | 0x00010000u) - (s & kG);
        const V keepG = (g >> 16) & 1u;
        g &= ((keepG << 8) - keepG) << 8;
        return (rb & kRb) | (g & kG) | kAlpha;
    }
}

// What the alphas of eight pixels have in common.
struct GroupAlpha {
    bool allTransparent;
    bool allOpaque;
};
RUVO_LANES_INLINE GroupAlpha AlphaOfGroup(Lanes p) {
    using Wide = uint64_t __attribute__((vector_size(32)));
    const Wide w = reinterpret_cast<Wide>(p);
    constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
    return {((w[0] | w[1] | w[2] | w[3]) & kAlphas) == 0,
            ((w[0] & w[1] & w[2] & w[3]) & kAlphas) == kAlphas};
}

// x / 255 rounded, per half, for halves of at most 255 x 255.
template <class V>
RUVO_LANES_INLINE V Div255Halves(V x) {
    if constexpr (kIsVector<V>) {
        Lanes16 h = reinterpret_cast<Lanes16>(x) + 128;
        h = (h + (h >> 8)) >> 8;
        return reinterpret_cast<Lanes>(h);
    } else {
        const uint32_t lo = x & 0xFFFF, hi = x >> 16;
        const uint32_t l = (lo + 128 + ((lo + 128) >> 8)) >> 8;
        const uint32_t h = (hi + 128 + ((hi + 128) >> 8)) >> 8;
        return (h << 16) | l;
    }
}

// d x s / 255 per colour channel, rounded, opaque.
template <class V>
RUVO_LANES_INLINE V MultiplyColour(V d, V s) {
    V rb, g;
    if constexpr (kIsVector<V>) {
        rb = Div255Halves(Mul16(d & kRb, s & kRb));
    } else {
        const uint32_t r = ((d >> 16) & 0xFF) * ((s >> 16) & 0xFF);
        const uint32_t b = (d & 0xFF) * (s & 0xFF);
        rb = Div255Halves((r << 16) | b);
    }
    g = Div255Halves(((d >> 8) & 0xFF) * ((s >> 8) & 0xFF)) << 8;
    return rb | g | kAlpha;
}

// Each colour channel times its factor (0..255) / 255, rounded; alpha kept. `rbFactors` holds
// the red factor in its upper half and the blue one in its lower half.
template <class V>
RUVO_LANES_INLINE V Brighten(V p, V rbFactors, V gFactor) {
    V rb;
    if constexpr (kIsVector<V>) {
        rb = Div255Halves(Mul16(p & kRb, rbFactors));
    } else {
        const uint32_t r = ((p >> 16) & 0xFF) * (rbFactors >> 16);
        const uint32_t b = (p & 0xFF) * (rbFactors & 0xFFFF);
        rb = Div255Halves((r << 16) | b);
    }
    // (The green product fits the low half: a 16-bit multiply, cheaper than a 32-bit one.)
    const V g = Div255Halves(Mul16((p >> 8) & 0xFF, gFactor)) << 8;
    return (p & kAlpha) | rb | g;
}

// Premultiplied pixels back to straight alpha: each colour channel times 255 / alpha,
// rounded, at most 255 (interpolation may leave a channel a step above its alpha); a pixel
// of alpha 0 stays 0.
// (The conversions go through signed lanes: every value here lies within 0..65,026, where they
// give what unsigned ones would, and x86 has single instructions only for the signed ones.)
using LanesI = int32_t __attribute__((vector_size(32)));

// One channel (0..255 per lane) times k, rounded, at most 255.
RUVO_LANES_INLINE Lanes ScaleChannel(Lanes c, LanesF k) {
    const LanesI v = __builtin_convertvector(
        __builtin_convertvector(reinterpret_cast<LanesI>(c), LanesF) * k + 0.5f, LanesI);
    return Select(reinterpret_cast<Lanes>(v > 255), Splat<Lanes>(255), reinterpret_cast<Lanes>(v));
}

RUVO_LANES_INLINE Lanes Unpremultiply(Lanes p) {
    const Lanes a = p >> 24;
    const LanesF k =
        255.0f / __builtin_convertvector(reinterpret_cast<LanesI>(a | (MaskIfZero(a) & 1u)), LanesF);
    return (a << 24) | (ScaleChannel((p >> 16) & 0xFF, k) << 16) |
           (ScaleChannel((p >> 8) & 0xFF, k) << 8) | ScaleChannel(p & 0xFF, k);
}

}  // namespace kit::render::lanes
