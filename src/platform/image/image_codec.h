#pragma once
// Image files in memory: decoding PNG, JPEG, TIFF and BMP into an Image, and encoding a
// surface as PNG or JPEG (screenshots, saved screen images).
//
// Every image file is outside input. A damaged, truncated or hostile file gives nullopt (or
// false), never a crash, an overrun or a giant allocation: images wider or higher than
// kMaxImageSide pixels, or of more than kMaxSurfacePixels in all, are refused before any pixel
// memory is taken, and so are files too small to hold the picture they announce.
//
// Thread-safe: no shared state; each call works on its own data.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/render/surface.h"

namespace kit {

// The largest width and height that the decoders accept.
inline constexpr int kMaxImageSide = 16384;

// Decodes an image, its format told by its first bytes (PNG, JPEG, TIFF, BMP; the file name
// plays no part). Pixels are 0xAARRGGBB with straight alpha; an image without alpha has 255
// everywhere. hasAlpha is true when the file carries an alpha channel or a transparent colour
// (a PNG tRNS chunk, a TIFF extra sample of alpha, a 32-bit BMP whose alpha is in use).
// nullopt for an unknown format or a damaged file. Multi-image files give their first image.
std::optional<Image> DecodeImage(std::span<const std::byte> bytes);

// Encodes the surface's pixels as an 8-bit PNG into `out` (replaced): RGB with the alpha
// dropped (screenshots: a screen's alpha is not part of its picture), or RGBA with keepAlpha.
// False, with `out` empty, for an empty surface or when encoding fails.
bool EncodePng(const Surface& surface, std::vector<std::byte>& out, bool keepAlpha = false);

// Encodes the surface's pixels as a baseline JPEG (alpha dropped), quality 1 to 100 (clamped
// into that range), into `out` (replaced). False, with `out` empty, for an empty surface or
// when encoding fails.
bool EncodeJpeg(const Surface& surface, int quality, std::vector<std::byte>& out);

}  // namespace kit
