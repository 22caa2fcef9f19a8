#pragma once
// The premultiplied blends of eight pixels written out for AVX2 (GCC on x86-64 only), shared by
// the blend rows and the samplers that blend as they sample. The same arithmetic, and so the
// same pixels, as BlendRowPremultiplied's lane helpers. Internal to the kit's renderer.
#include <cstdint>

#include "platform/render/render_blend.h"
#include "platform/render/render_lanes.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define RUVO_BLEND_AVX2 1

namespace kit::render::avx2 {

// Blends the premultiplied pixels p onto the eight screen pixels at d (a screen without
// alpha) in the mode (no blend, alpha, add or subtract); `weights` holds the blend
// parameter's weight w (0..256) in both halves of each lane, fullWeight says w is 256.
template <int Mode>
__attribute__((target("avx2"))) RUVO_LANES_INLINE void BlendPremultipliedGroup(
    uint32_t* d, __m256i p, __m256i weights, bool fullWeight) {
    const __m256i rbMask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alphas = _mm256_and_si256(p, alphaMask);
    if constexpr (Mode == kModeNoBlend || Mode == kModeAlpha) {
        if (_mm256_testz_si256(alphas, alphas)) return;  // wholly transparent
        if (fullWeight && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaMask)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), p);  // wholly opaque
            return;
        }
    }
    if (!fullWeight) {
        // Every channel times w / 256.
        const __m256i rb = _mm256_and_si256(
            _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_and_si256(p, rbMask), weights), 8), rbMask);
        const __m256i ag = _mm256_and_si256(
            _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(p, 8), rbMask), weights),
            _mm256_set1_epi32(static_cast<int>(0xFF00FF00u)));
        p = _mm256_or_si256(rb, ag);
    }
    const __m256i colour = _mm256_andnot_si256(alphaMask, p);
    __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    if constexpr (Mode == kModeAdd) {
        under = _mm256_adds_epu8(under, colour);
    } else if constexpr (Mode == kModeSub) {
        under = _mm256_subs_epu8(under, colour);
    } else {
        // The screen times 256 - Weight256(alpha) in 256ths, then the saturating sum.
        const __m256i a = _mm256_srli_epi32(p, 24);
        const __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(256),
                                              _mm256_add_epi32(a, _mm256_srli_epi32(a, 7)));
        const __m256i restHalves = _mm256_or_si256(rest, _mm256_slli_epi32(rest, 16));
        const __m256i rb = _mm256_and_si256(
            _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_and_si256(under, rbMask), restHalves), 8),
            rbMask);
        const __m256i g = _mm256_and_si256(
            _mm256_mullo_epi16(
                _mm256_and_si256(_mm256_srli_epi32(under, 8), _mm256_set1_epi32(0xFF)), restHalves),
            _mm256_set1_epi32(0x0000FF00));
        under = _mm256_adds_epu8(_mm256_or_si256(rb, g), colour);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(under, alphaMask));
}

}  // namespace kit::render::avx2
#endif
