/*
 * Blends rows of 32-bit pixels, alpha in the top byte, onto a draw target for the kit's blend
 * modes. BlendRow turns the runtime mode into a template Row, which picks one of three paths: a
 * per-pixel path for screens with alpha, a plain copy, or RowOntoOpaque's grouped lanes.
 * BlendRectPremultiplied takes premultiplied sources for four modes, using the AVX2 version when
 * built with RUVO_BLEND_AVX2 and the processor has it. BlendCoverageRow draws one colour weighted
 * by a byte of coverage per pixel for two modes. Every entry point does nothing for a mode it does
 * not handle.
 */
#include "platform/render/render_blend.h"

#include <cstring>

#include "platform/render/render_lanes.h"

#include "platform/render/render_blend_avx2.h"

// The row loops below are the renderer's hottest code: eight pixels at a time through the
// lane helpers (the same arithmetic as one pixel, so every row length gives the same
// results), with the remainder of a row done pixel by pixel.

namespace kit::render {
namespace {

using namespace lanes;

// One pixel (or eight) onto an opaque screen; a is the weight in 256ths (kModeMul uses it only
// to leave transparent pixels alone).
template <int Mode, class V>
RUVO_LANES_INLINE V BlendOpaque(V d, V s, V a) {
    // These two share one formula; they differ only in the weight WeightOf gives. ORing kAlpha
    // keeps the screen opaque.
    if constexpr (Mode == kModeNoBlend || Mode == kModeAlpha) {
        return Lerp4(d, s, a) | kAlpha;
    } else if constexpr (Mode == kModeAdd) {
        return AddSaturate(d, ScaleColour(s, a));
    } else if constexpr (Mode == kModeSub) {
        return SubSaturate(d, ScaleColour(s, a));
    } else if constexpr (Mode == kModeMul) {
        // The multiply is at full strength; a zero weight keeps the screen pixel.
        return Select(MaskIfZero(a), d | kAlpha, MultiplyColour(d, s));
    } else if constexpr (Mode == kModeInvSrc) {
        // InvSrc moves toward the inverted source colour by the weight.
        return Lerp4(d, ~s, a) | kAlpha;
    } else {  // kModeMulA
        // MulA moves toward the product of screen and source by the weight.
        return Lerp4(d, MultiplyColour(d, s), a) | kAlpha;
    }
}

// The weight of each source pixel, in 256ths.
template <int Mode, bool SourceOpaque, class V>
RUVO_LANES_INLINE V WeightOf(V s, V param256) {
    if constexpr (SourceOpaque) {
        // NoBlend and Mul ignore the blend parameter.
        return Mode == kModeNoBlend || Mode == kModeMul ? Splat<V>(256) : param256;
    } else if constexpr (Mode == kModeNoBlend || Mode == kModeMul) {
        return Weight256(s >> 24);
    } else {
        // Source alpha weight times parameter weight, shifted back to 256ths: 128 and 256 give
        // 128, 256 and 256 give 256.
        return (Weight256(s >> 24) * param256) >> 8;
    }
}

template <int Mode, bool SourceOpaque>
RUVO_LANES_INLINE void RowOntoOpaque(uint32_t* dst, const uint32_t* src, int count,
                                     uint32_t param256) {
    int i = 0;
    const Lanes p = Splat<Lanes>(param256);
    // A group of transparent source pixels leaves the screen as it is in every mode, and one of
    // opaque pixels drawn at full weight replaces it (or, added or subtracted, needs no
    // weighting): both are common in pictures and tiles, and skip the arithmetic.
    constexpr bool kCopies = Mode == kModeNoBlend || Mode == kModeAlpha;
    constexpr bool kAddsWhole = Mode == kModeAdd || Mode == kModeSub;
    const bool fullWeight = Mode == kModeNoBlend || param256 == 256;
    // Whole groups of kWidth pixels here; the loop below does the rest of the row.
    for (; i + kWidth <= count; i += kWidth) {
        const Lanes s = Load(src + i);
        if constexpr (!SourceOpaque) {
            const GroupAlpha group = AlphaOfGroup(s);
            if (group.allTransparent) continue;
            if (group.allOpaque && fullWeight) {
                if constexpr (kCopies) {
                    Store(dst + i, s);
                    continue;
                } else if constexpr (kAddsWhole) {
                    Store(dst + i, Mode == kModeAdd ? AddSaturate(Load(dst + i), s)
                                                    : SubSaturate(Load(dst + i), s & ~kAlpha));
                    continue;
                }
            }
        } else if constexpr (kAddsWhole) {
            if (fullWeight) {
                Store(dst + i, Mode == kModeAdd ? AddSaturate(Load(dst + i), s)
                                                : SubSaturate(Load(dst + i), s & ~kAlpha));
                continue;
            }
        }
        // The general path for every group not skipped or copied above.
        Store(dst + i, BlendOpaque<Mode>(Load(dst + i), s, WeightOf<Mode, SourceOpaque>(s, p)));
    }
    for (; i < count; ++i) {
        const uint32_t s = src[i];
        dst[i] = BlendOpaque<Mode>(dst[i], s, WeightOf<Mode, SourceOpaque>(s, param256));
    }
}

RUVO_LANES_INLINE void CopyOpaque(uint32_t* dst, const uint32_t* src, int count) {
    int i = 0;
    // Forcing alpha keeps the opaque screen opaque whatever the source alpha held.
    for (; i + kWidth <= count; i += kWidth) Store(dst + i, Load(src + i) | kAlpha);
    for (; i < count; ++i) dst[i] = src[i] | kAlpha;
}

// Composition onto a screen with alpha: one pixel, weight a in 0..255 (see the header). Only
// screens that a game makes with alpha take this path, so it stays simple.
template <int Mode>
uint32_t BlendOntoAlphaPixel(uint32_t d, uint32_t s, uint32_t a) {
    // A zero weight leaves the screen pixel.
    if (a == 0) return d;
    if constexpr (Mode == kModeNoBlend || Mode == kModeAlpha || Mode == kModeInvSrc) {
        if constexpr (Mode == kModeInvSrc) s = ~s;
        const uint32_t da = d >> 24;
        const uint32_t rest = da * (255 - a);  // the screen's share, in 255ths of 255ths
        // den is the result's alpha in 255ths of 255, and r, g and b are averages weighted by a *
        // 255 and rest, rounded by half. Example: a = 128 onto alpha 0 gives rest 0 and den 32640
        // = 128 * 255, so the colour is the source's and the alpha 128.
        const uint32_t den = a * 255 + rest;
        const uint32_t half = den / 2;
        const uint32_t r = (((s >> 16) & 0xFF) * a * 255 + ((d >> 16) & 0xFF) * rest + half) / den;
        const uint32_t g = (((s >> 8) & 0xFF) * a * 255 + ((d >> 8) & 0xFF) * rest + half) / den;
        const uint32_t b = ((s & 0xFF) * a * 255 + (d & 0xFF) * rest + half) / den;
        return (Div255(den) << 24) | (r << 16) | (g << 8) | b;
    } else {
        // The other modes reuse the opaque formula for colour and keep the screen's own alpha.
        return (BlendOpaque<Mode>(d, s, Weight256(a)) & 0x00FFFFFFu) | (d & kAlpha);
    }
}

template <int Mode>
RUVO_LANES_INLINE void RowOntoAlpha(uint32_t* dst, const uint32_t* src, int count, int param,
                                    bool sourceOpaque) {
    for (int i = 0; i < count; ++i) {
        const uint32_t s = src[i];
        const uint32_t sa = sourceOpaque ? 255u : (s >> 24);
        // NoBlend and Mul use source alpha alone; the others scale it by the parameter.
        const uint32_t a = Mode == kModeNoBlend || Mode == kModeMul
                               ? sa
                               : Div255(sa * static_cast<uint32_t>(param));
        dst[i] = BlendOntoAlphaPixel<Mode>(dst[i], s, a);
    }
}

template <int Mode>
RUVO_LANES_INLINE void Row(uint32_t* dst, const uint32_t* src, int count, int param,
                           bool sourceOpaque, bool dstHasAlpha) {
    if (dstHasAlpha) {
        RowOntoAlpha<Mode>(dst, src, count, param, sourceOpaque);
        return;
    }
    if (sourceOpaque) {
        // These cases make every pixel the source, so a copy is enough.
        if (Mode == kModeNoBlend || (Mode == kModeAlpha && param == 255)) {
            CopyOpaque(dst, src, count);
            return;
        }
        // The 0..255 parameter goes through Weight256 to the 256ths scale that RowOntoOpaque
        // compares with 256.
        RowOntoOpaque<Mode, true>(dst, src, count, Weight256(static_cast<uint32_t>(param)));
    } else {
        RowOntoOpaque<Mode, false>(dst, src, count, Weight256(static_cast<uint32_t>(param)));
    }
}

// Every channel of p, alpha too, times w / 256 (w is 0..256).
template <class V>
RUVO_LANES_INLINE V ScaleAll(V p, V w) {
    const V wa = Weights(w);
    return Down8(Mul16(p & kRb, wa)) | (Mul16((p >> 8) & kRb, wa) & kAg);
}

// One premultiplied pixel (or eight) onto an opaque screen; w is the blend parameter's weight.
template <int Mode, class V>
RUVO_LANES_INLINE V BlendPremultipliedPixel(V d, V p, V w, bool fullWeight) {
    // At full weight the pixel is used as it is, saving the scaling.
    const V s = fullWeight ? p : ScaleAll(p, w);
    if constexpr (Mode == kModeAdd) {
        return AddSaturate(d, s);
    } else if constexpr (Mode == kModeSub) {
        return SubSaturate(d, s & ~kAlpha);
    } else {
        // s + d x (1 - alpha of s); interpolation may leave a channel a step above its alpha,
        // so the sum saturates.
        const V rest = Splat<V>(256) - Weight256(s >> 24);
        return AddSaturate(ScaleColour(d, rest), s);
    }
}

template <int Mode>
RUVO_LANES_INLINE void PremultipliedRow(uint32_t* dst, const uint32_t* src, int count,
                                        uint32_t w) {
    const bool fullWeight = w == 256;
    const Lanes wl = Splat<Lanes>(w);
    int i = 0;
    // At full weight Add and Sub handle every group in this loop; the loop below then finds none
    // left, and only the tail remains.
    if constexpr (Mode == kModeAdd || Mode == kModeSub) {
        // A transparent pixel adds nothing: no test is worth its cost here.
        if (fullWeight) {
            for (; i + kWidth <= count; i += kWidth) {
                Store(dst + i,
                      BlendPremultipliedPixel<Mode>(Load(dst + i), Load(src + i), wl, true));
            }
        }
    }
    for (; i + kWidth <= count; i += kWidth) {
        const Lanes s = Load(src + i);
        const GroupAlpha group = AlphaOfGroup(s);
        if (group.allTransparent) continue;
        if constexpr (Mode == kModeNoBlend || Mode == kModeAlpha) {
            if (group.allOpaque && fullWeight) {
                Store(dst + i, s);
                continue;
            }
        }
        Store(dst + i, BlendPremultipliedPixel<Mode>(Load(dst + i), s, wl, fullWeight));
    }
    for (; i < count; ++i) dst[i] = BlendPremultipliedPixel<Mode>(dst[i], src[i], w, fullWeight);
}

}  // namespace

#ifdef RUVO_BLEND_AVX2
bool HasAvx2() {
    // The processor test runs once, on the first call.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// PremultipliedRow with AVX2 written out (render_blend_avx2.h), the tail as one pixel each.
template <int Mode>
__attribute__((target("avx2"))) void PremultipliedRectAvx2(uint32_t* dst, size_t dstPitch,
                                                           const uint32_t* src, size_t srcPitch,
                                                           int count, int rows, uint32_t w) {
    // The weight repeated in both 16-bit halves of every 32-bit lane.
    const __m256i weights = _mm256_set1_epi32(static_cast<int>(w | (w << 16)));
    const bool fullWeight = w == 256;
    for (int y = 0; y < rows; ++y) {
        uint32_t* d = dst + y * dstPitch;
        const uint32_t* s = src + y * srcPitch;
        int i = 0;
        for (; i + kWidth <= count; i += kWidth) {
            avx2::BlendPremultipliedGroup<Mode>(
                d + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), weights,
                fullWeight);
        }
        for (; i < count; ++i) d[i] = BlendPremultipliedPixel<Mode>(d[i], s[i], w, fullWeight);
    }
}
#endif

template <int Mode>
RUVO_LANES_INLINE void PremultipliedRect(uint32_t* dst, size_t dstPitch, const uint32_t* src,
                                         size_t srcPitch, int count, int rows, uint32_t w) {
    for (int y = 0; y < rows; ++y) {
        PremultipliedRow<Mode>(dst + y * dstPitch, src + y * srcPitch, count, w);
    }
}

RUVO_RENDER_CLONES
void BlendRectPremultiplied(int mode, int param, uint32_t* dst, int dstPitch, const uint32_t* src,
                           int srcPitch, int count, int rows) {
    if (count <= 0 || rows <= 0) return;
    // NoBlend ignores the parameter and blends at full weight.
    const uint32_t w = mode == kModeNoBlend ? 256u : Weight256(static_cast<uint32_t>(param));
    const auto dp = static_cast<size_t>(dstPitch);
    const auto sp = static_cast<size_t>(srcPitch);
#ifdef RUVO_BLEND_AVX2
    if (HasAvx2()) {
        switch (mode) {
            case kModeNoBlend:
                PremultipliedRectAvx2<kModeNoBlend>(dst, dp, src, sp, count, rows, w);
                return;
            case kModeAlpha:
                PremultipliedRectAvx2<kModeAlpha>(dst, dp, src, sp, count, rows, w);
                return;
            case kModeAdd:
                PremultipliedRectAvx2<kModeAdd>(dst, dp, src, sp, count, rows, w);
                return;
            case kModeSub:
                PremultipliedRectAvx2<kModeSub>(dst, dp, src, sp, count, rows, w);
                return;
            // An unknown mode returns here without reaching the portable path below.
            default: return;
        }
    }
#endif
    switch (mode) {
        case kModeNoBlend: PremultipliedRect<kModeNoBlend>(dst, dp, src, sp, count, rows, w); break;
        case kModeAlpha: PremultipliedRect<kModeAlpha>(dst, dp, src, sp, count, rows, w); break;
        case kModeAdd: PremultipliedRect<kModeAdd>(dst, dp, src, sp, count, rows, w); break;
        case kModeSub: PremultipliedRect<kModeSub>(dst, dp, src, sp, count, rows, w); break;
        default: break;
    }
}

void BlendRowPremultiplied(int mode, int param, uint32_t* dst, const uint32_t* src, int count) {
    // One row, so the pitches are never used.
    BlendRectPremultiplied(mode, param, dst, 0, src, 0, count, 1);
}

template <int Mode>
RUVO_LANES_INLINE void CoverageRow(uint32_t* dst, const uint8_t* coverage, int count,
                                   uint32_t rgb, uint32_t param256) {
    const bool fullWeight = Mode == kModeNoBlend || param256 == 256;
    const Lanes colour = Splat<Lanes>(rgb);
    const Lanes opaque = colour | kAlpha;
    const Lanes p = Splat<Lanes>(param256);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth) {
        uint64_t bytes;
        std::memcpy(&bytes, coverage + i, sizeof bytes);
        // Eight coverage bytes are tested at once: all zero skips the group, all 0xFF at full
        // weight stores the opaque colour.
        if (bytes == 0) continue;  // nothing covered: the screen stays
        if (bytes == ~uint64_t{0} && fullWeight) {
            Store(dst + i, opaque);
            continue;
        }
        // Byte k of the eight into the alpha of lane k.
        const auto low = static_cast<uint32_t>(bytes), high = static_cast<uint32_t>(bytes >> 32);
        // Each lane shifts its 32-bit half so its own byte reaches the top byte (lane 1 shifts low
        // by 16); the mask below keeps only that byte as alpha.
        const Lanes spread = Lanes{low, low, low, low, high, high, high, high}
                             << Lanes{24, 16, 8, 0, 24, 16, 8, 0};
        const Lanes s = (spread & kAlpha) | colour;
        Store(dst + i, BlendOpaque<Mode>(Load(dst + i), s, WeightOf<Mode, false>(s, p)));
    }
    for (; i < count; ++i) {
        // Coverage becomes the source alpha, so the weight is coverage scaled by the parameter.
        const uint32_t s = (uint32_t{coverage[i]} << 24) | rgb;
        dst[i] = BlendOpaque<Mode>(dst[i], s, WeightOf<Mode, false>(s, param256));
    }
}

RUVO_RENDER_CLONES
void BlendCoverageRow(int mode, int param, uint32_t* dst, const uint8_t* coverage, int count,
                      uint32_t rgb) {
    if (count <= 0) return;
    const uint32_t param256 = Weight256(static_cast<uint32_t>(param));
    // The alpha bits of rgb are cleared so coverage alone sets each pixel's alpha.
    rgb &= 0x00FFFFFFu;
    switch (mode) {
        case kModeNoBlend: CoverageRow<kModeNoBlend>(dst, coverage, count, rgb, param256); break;
        case kModeAlpha: CoverageRow<kModeAlpha>(dst, coverage, count, rgb, param256); break;
        default: break;
    }
}

bool IsKnownBlendMode(int mode) {
    // The same seven modes that BlendRow dispatches.
    switch (mode) {
        case kModeNoBlend:
        case kModeAlpha:
        case kModeAdd:
        case kModeSub:
        case kModeMul:
        case kModeInvSrc:
        case kModeMulA: return true;
        default: return false;
    }
}

RUVO_RENDER_CLONES
void BlendRow(int mode, int param, uint32_t* dst, const uint32_t* src, int count, bool sourceOpaque,
              bool dstHasAlpha) {
    // An empty or negative count does nothing.
    if (count <= 0) return;
    switch (mode) {
        case kModeNoBlend:
            Row<kModeNoBlend>(dst, src, count, param, sourceOpaque, dstHasAlpha);
            break;
        case kModeAlpha: Row<kModeAlpha>(dst, src, count, param, sourceOpaque, dstHasAlpha); break;
        case kModeAdd: Row<kModeAdd>(dst, src, count, param, sourceOpaque, dstHasAlpha); break;
        case kModeSub: Row<kModeSub>(dst, src, count, param, sourceOpaque, dstHasAlpha); break;
        case kModeMul: Row<kModeMul>(dst, src, count, param, sourceOpaque, dstHasAlpha); break;
        case kModeInvSrc:
            Row<kModeInvSrc>(dst, src, count, param, sourceOpaque, dstHasAlpha);
            break;
        case kModeMulA: Row<kModeMulA>(dst, src, count, param, sourceOpaque, dstHasAlpha); break;
        default: break;
    }
}

}  // namespace kit::render
