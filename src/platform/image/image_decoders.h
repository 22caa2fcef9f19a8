#pragma once
// Kit-internal: the decoder of each image format behind DecodeImage, and the size rules they
// share. Engine code uses image_codec.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/image/image_codec.h"
#include "platform/render/surface.h"

namespace kit {

// Each takes a whole file whose signature has already been recognised; nullopt on any fault.
std::optional<Image> DecodePng(std::span<const std::byte> bytes);
std::optional<Image> DecodeJpeg(std::span<const std::byte> bytes);
std::optional<Image> DecodeTiff(std::span<const std::byte> bytes);
std::optional<Image> DecodeBmp(std::span<const std::byte> bytes);

// Whether an image of this size may be decoded: both sides 1 .. kMaxImageSide, and no more
// than kMaxSurfacePixels in all (the side limit alone would let a few bytes of header ask for
// 1 GiB).
constexpr bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxSurfacePixels;
}

// An image of an allowed size, its pixels zeroed; nullopt for a size that is not allowed or
// when the memory cannot be had.
std::optional<Image> AllocateImage(int64_t width, int64_t height);

}  // namespace kit
