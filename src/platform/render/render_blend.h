#pragma once
// How a drawn pixel meets the screen pixel under it: the one place where the renderer's blend
// arithmetic is written down. Internal to the kit's renderer.
//
// s is the source colour after the draw brightness (each channel c x bright / 255, rounded),
// sa its alpha (255 when the source is drawn opaque: transparency flag off, or a shape), d the
// screen colour and p the blend parameter (0..255). Per channel, 0..255, results clamped:
//
// | mode               | weight a     | result                                  |
// |--------------------|--------------|-----------------------------------------|
// | 0  no blend        | sa           | d + (s - d) x a / 255                   |
// | 1  alpha           | sa x p / 255 | d + (s - d) x a / 255                   |
// | 2  add             | sa x p / 255 | d + s x a / 255                         |
// | 3  subtract        | sa x p / 255 | d - s x a / 255                         |
// | 4  multiply        | (none)       | d x s / 255 where sa > 0, else d        |
// | 10 inverted source | sa x p / 255 | d + ((255 - s) - d) x a / 255           |
// | 11 multiply, alpha | sa x p / 255 | d + (d x s / 255 - d) x a / 255         |
//
// So a pixel of alpha 0 leaves the screen as it is in every mode, and in modes 0 and 1 a fully
// opaque source at parameter 255 replaces it exactly.
//
// Screens with alpha: modes 0, 1 and 10 compose the source over the screen pixel's alpha da:
// the new alpha is A = a + da x (255 - a) / 255 and the colour (s x a + d x da x (255 - a) /
// 255) / A, so a transparent screen pixel (da 0) takes the source pixel as it is, alpha and
// all (a copy onto a cleared alpha screen is exact). Modes 2, 3, 4 and 11 change the colour
// as in the table and keep da. The back screen and screens without alpha stay opaque.
//
// Rounding: weights become 256ths (w + w / 128, so 0 and 255 stay exact) and products are
// shifted down by 8 bits; results lie within 1 of exact rounding, and are exact for weights 0
// and 255. The multiplications d x s / 255 and c x bright / 255 round to nearest. Pictures with
// alpha drawn in modes 0 to 3 onto a screen without alpha, without brightness or mask, are
// composed from their premultiplied colours (s x sa / 255, rounded; see BlendRowPremultiplied),
// and so are those drawn with bilinear sampling under a brightness, which then scales the
// premultiplied colours; either may round one level apart from the straight form; pixels of
// alpha 0 and 255 at parameter 255 stay exact.
#include <cstdint>

namespace kit::render {

inline constexpr int kModeNoBlend = 0;
inline constexpr int kModeAlpha = 1;
inline constexpr int kModeAdd = 2;
inline constexpr int kModeSub = 3;
inline constexpr int kModeMul = 4;
inline constexpr int kModeInvSrc = 10;
inline constexpr int kModeMulA = 11;

// Whether a mode number is one the renderer knows.
bool IsKnownBlendMode(int mode);

// x / 255 rounded to nearest, for 0 <= x <= 255 x 255.
inline constexpr uint32_t Div255(uint32_t x) {
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}
// A 0..255 weight as 256ths: 0 -> 0, 255 -> 256.
inline constexpr uint32_t Weight256(uint32_t w) {
    return w + (w >> 7);
}

// Blends `count` source pixels onto the screen pixels `dst`, in place. With
// sourceOpaque the source alphas are ignored (taken as 255); otherwise each pixel's own alpha
// counts. dstHasAlpha selects the composition onto a screen with alpha (see above); otherwise
// the results are opaque (alpha 255). `mode` must be a known mode; param is 0..255.
void BlendRow(int mode, int param, uint32_t* dst, const uint32_t* src, int count, bool sourceOpaque,
              bool dstHasAlpha);

// Blends `count` premultiplied source pixels (each colour channel already times its alpha)
// onto the pixels `dst` of a screen without alpha, in place: the alpha, no-blend, add and
// subtract modes only, without brightness. The same blends as BlendRow on the straight colours
// within the rounding of the premultiplied form (one level per channel); bilinear sampling
// produces such pixels and so needs no division to bring them back to straight alpha.
void BlendRowPremultiplied(int mode, int param, uint32_t* dst, const uint32_t* src, int count);
// The same for `rows` rows of `count` pixels, dstPitch and srcPitch pixels apart.
void BlendRectPremultiplied(int mode, int param, uint32_t* dst, int dstPitch, const uint32_t* src,
                           int srcPitch, int count, int rows);
// Blends one colour (0xRRGGBB) onto `count` pixels of a screen without alpha, each pixel's
// alpha being its coverage byte: the alpha and no-blend modes only, without brightness. The
// same pixels as BlendRow on the pixels (coverage << 24) | rgb.
void BlendCoverageRow(int mode, int param, uint32_t* dst, const uint8_t* coverage, int count,
                      uint32_t rgb);

// Whether BlendRowPremultiplied takes the mode.
inline bool BlendsPremultiplied(int mode) {
    return mode == kModeNoBlend || mode == kModeAlpha || mode == kModeAdd || mode == kModeSub;
}

}  // namespace kit::render
