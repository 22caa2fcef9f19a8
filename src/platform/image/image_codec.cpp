/*
 * Allocates zero-filled images within the allowed size, and sends encoded bytes to a decoder
 * chosen by their leading signature. Data that matches no signature gives nullopt.
 */
#include "platform/image/image_codec.h"

#include <cstring>
#include <new>

#include "platform/image/image_decoders.h"

namespace kit {
namespace {

// Data shorter than the prefix never matches, so an empty span matches nothing.
bool StartsWith(std::span<const std::byte> bytes, std::initializer_list<unsigned char> prefix) {
    if (bytes.size() < prefix.size()) return false;
    size_t i = 0;
    for (const unsigned char c : prefix) {
        if (bytes[i++] != std::byte{c}) return false;
    }
    return true;
}

}  // namespace

std::optional<Image> AllocateImage(int64_t width, int64_t height) {
    if (!ImageSizeAllowed(width, height)) return std::nullopt;
    // kMaxImageSide keeps width * height * 4 far inside size_t; the allocation may still fail.
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    // A failed allocation is caught and returned as nullopt, so the caller handles it like any
    // other refused image.
    try {
        image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return image;
}

std::optional<Image> DecodeImage(std::span<const std::byte> bytes) {
    // The signatures begin with different bytes (0x89, 0xFF, 'I' or 'M', 'B'), so at most one test
    // can match and their order does not matter.
    if (StartsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return DecodePng(bytes);
    if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return DecodeJpeg(bytes);
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (StartsWith(bytes, {'I', 'I', 42, 0}) || StartsWith(bytes, {'M', 'M', 0, 42}) ||
        StartsWith(bytes, {'I', 'I', 43, 0}) || StartsWith(bytes, {'M', 'M', 0, 43})) {
        return DecodeTiff(bytes);
    }
    if (StartsWith(bytes, {'B', 'M'})) return DecodeBmp(bytes);
    return std::nullopt;
}

}  // namespace kit
