// Our own BMP reader: uncompressed Windows bitmaps of 1, 4, 8, 16, 24 and 32 bits, with the
// colour masks of BI_BITFIELDS or of the later headers, bottom-up and top-down, and the old
// 12-byte OS/2 header. Run-length compressed bitmaps are refused.
//
// Every field is outside input: each offset and size is checked against the file before it
// is used, and sizes are computed in 64 bits.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/image/image_codec.h"
#include "platform/image/image_decoders.h"

namespace kit {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint64_t kFileHeaderSize = 14;

class Bytes {
public:
    explicit Bytes(std::span<const std::byte> bytes) : bytes_(bytes) {}
    bool Has(uint64_t offset, uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    // Callers check Has first.
    uint32_t U8(uint64_t offset) const { return std::to_integer<uint32_t>(bytes_[offset]); }
    uint32_t U16(uint64_t offset) const { return U8(offset) | U8(offset + 1) << 8; }
    uint32_t U32(uint64_t offset) const { return U16(offset) | U16(offset + 2) << 16; }
    const std::byte* At(uint64_t offset) const { return bytes_.data() + offset; }
    uint64_t Size() const { return bytes_.size(); }

private:
    std::span<const std::byte> bytes_;
};

// One colour channel held by a bit mask of a 16- or 32-bit pixel, widened to 8 bits.
class Channel {
public:
    explicit Channel(uint32_t mask)
        : mask_(mask),
          shift_(mask == 0 ? 0 : std::countr_zero(mask)),
          bits_(mask == 0 ? 0 : std::bit_width(mask >> shift_)) {}
    bool Present() const { return mask_ != 0; }
    uint32_t Of(uint32_t pixel) const {
        if (bits_ == 0) return 0;
        const uint32_t value = (pixel & mask_) >> shift_;
        if (bits_ >= 8) return value >> (bits_ - 8);
        const uint32_t top = (1u << bits_) - 1;
        return (value * 255 + top / 2) / top;
    }

private:
    uint32_t mask_;
    int shift_;
    int bits_;
};

struct Layout {
    int64_t width = 0;
    int64_t height = 0;  // always positive here
    bool topDown = false;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = kBiRgb;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool masksGiven = false;
    uint64_t paletteOffset = 0;
    uint32_t paletteEntrySize = 4;
    uint64_t paletteCount = 0;
    uint64_t pixelOffset = 0;
};

bool ReadLayout(const Bytes& file, Layout& layout) {
    if (!file.Has(0, kFileHeaderSize + 4)) return false;
    layout.pixelOffset = file.U32(10);
    const uint32_t headerSize = file.U32(kFileHeaderSize);
    const uint64_t header = kFileHeaderSize;
    uint64_t afterHeader = header + headerSize;
    uint64_t colorsUsed = 0;
    if (headerSize == kCoreHeaderSize) {
        if (!file.Has(header, kCoreHeaderSize)) return false;
        layout.width = file.U16(header + 4);
        layout.height = file.U16(header + 6);
        layout.bitsPerPixel = file.U16(header + 10);
        layout.paletteEntrySize = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
               headerSize == 124) {
        if (!file.Has(header, headerSize)) return false;
        layout.width = static_cast<int32_t>(file.U32(header + 4));
        const int64_t height = static_cast<int32_t>(file.U32(header + 8));
        layout.topDown = height < 0;
        layout.height = height < 0 ? -height : height;
        layout.bitsPerPixel = file.U16(header + 14);
        layout.compression = file.U32(header + 16);
        colorsUsed = file.U32(header + 32);
        if (layout.compression == kBiBitfields) {
            // The 40-byte header is followed by the three masks; the later headers hold them
            // (and an alpha mask from 56 bytes on).
            uint64_t masksAt = header + 40;
            if (headerSize == kInfoHeaderSize) {
                if (!file.Has(masksAt, 12)) return false;
                afterHeader += 12;
            }
            for (int i = 0; i < 3; ++i) layout.masks[i] = file.U32(masksAt + 4 * i);
            layout.masksGiven = true;
        }
        if (headerSize >= 56) layout.masks[3] = file.U32(header + 52);
    } else {
        return false;
    }

    if (!ImageSizeAllowed(layout.width, layout.height)) return false;
    switch (layout.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 24:
            if (layout.compression != kBiRgb) return false;
            break;
        case 16:
        case 32:
            if (layout.compression != kBiRgb && layout.compression != kBiBitfields) return false;
            break;
        default: return false;
    }
    if (layout.bitsPerPixel <= 8) {
        const uint64_t most = uint64_t{1} << layout.bitsPerPixel;
        layout.paletteOffset = afterHeader;
        layout.paletteCount = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
        // Entries that would overlap the pixels or lie beyond the file are not there.
        const uint64_t end = std::min(layout.pixelOffset, file.Size());
        const uint64_t room =
            end > layout.paletteOffset ? (end - layout.paletteOffset) / layout.paletteEntrySize : 0;
        layout.paletteCount = std::min(layout.paletteCount, room);
    }
    if (!layout.masksGiven) {
        if (layout.bitsPerPixel == 16) {
            layout.masks[0] = 0x7C00;  // 5-5-5
            layout.masks[1] = 0x03E0;
            layout.masks[2] = 0x001F;
        } else if (layout.bitsPerPixel == 32) {
            layout.masks[0] = 0x00FF0000;
            layout.masks[1] = 0x0000FF00;
            layout.masks[2] = 0x000000FF;
            // The fourth byte of a plain 32-bit bitmap is reserved, but many writers keep
            // alpha in it; whether it is alpha is decided from its values below.
            if (layout.masks[3] == 0) layout.masks[3] = 0xFF000000;
        }
    }
    return true;
}

}  // namespace

std::optional<Image> DecodeBmp(std::span<const std::byte> bytes) {
    const Bytes file(bytes);
    Layout layout;
    if (!ReadLayout(file, layout)) return std::nullopt;

    const uint64_t rowBits = static_cast<uint64_t>(layout.width) * layout.bitsPerPixel;
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    // The last row needs its pixels only, not the padding after them.
    const uint64_t needed = stride * static_cast<uint64_t>(layout.height - 1) + (rowBits + 7) / 8;
    if (!file.Has(layout.pixelOffset, needed)) return std::nullopt;

    std::optional<Image> image = AllocateImage(layout.width, layout.height);
    if (!image) return std::nullopt;

    uint32_t palette[256] = {};
    for (uint64_t i = 0; i < 256; ++i) {
        if (i >= layout.paletteCount) {
            palette[i] = PackArgb(255, 0, 0, 0);  // an index beyond the palette shows black
            continue;
        }
        const uint64_t at = layout.paletteOffset + i * layout.paletteEntrySize;
        palette[i] = PackArgb(255, file.U8(at + 2), file.U8(at + 1), file.U8(at));
    }
    const Channel red(layout.masks[0]);
    const Channel green(layout.masks[1]);
    const Channel blue(layout.masks[2]);
    const Channel alpha(layout.masks[3]);
    bool anyAlpha = false;

    const int64_t width = layout.width;
    for (int64_t row = 0; row < layout.height; ++row) {
        const int64_t y = layout.topDown ? row : layout.height - 1 - row;
        const uint64_t rowStart = layout.pixelOffset + static_cast<uint64_t>(row) * stride;
        uint32_t* dest = image->pixels.data() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            switch (layout.bitsPerPixel) {
                case 1: {
                    const uint32_t byte = file.U8(rowStart + static_cast<uint64_t>(x) / 8);
                    dest[x] = palette[(byte >> (7 - x % 8)) & 1];
                    break;
                }
                case 4: {
                    const uint32_t byte = file.U8(rowStart + static_cast<uint64_t>(x) / 2);
                    dest[x] = palette[x % 2 == 0 ? byte >> 4 : byte & 0x0F];
                    break;
                }
                case 8: dest[x] = palette[file.U8(rowStart + static_cast<uint64_t>(x))]; break;
                case 24: {
                    const uint64_t at = rowStart + static_cast<uint64_t>(x) * 3;
                    dest[x] = PackArgb(255, file.U8(at + 2), file.U8(at + 1), file.U8(at));
                    break;
                }
                default: {  // 16 and 32
                    const uint32_t pixel = layout.bitsPerPixel == 16
                                               ? file.U16(rowStart + static_cast<uint64_t>(x) * 2)
                                               : file.U32(rowStart + static_cast<uint64_t>(x) * 4);
                    const uint32_t a = alpha.Of(pixel);
                    anyAlpha = anyAlpha || a != 0;
                    dest[x] = PackArgb(a, red.Of(pixel), green.Of(pixel), blue.Of(pixel));
                    break;
                }
            }
        }
    }
    // A bitmap whose alpha values are all zero was written by a program that does not use
    // them (the common case for plain 32-bit bitmaps): it is opaque, not invisible.
    if (alpha.Present() && layout.bitsPerPixel >= 16) {
        if (anyAlpha) {
            image->hasAlpha = true;
        } else {
            for (uint32_t& pixel : image->pixels) pixel |= 0xFF000000u;
        }
    } else if (layout.bitsPerPixel >= 16) {
        for (uint32_t& pixel : image->pixels) pixel |= 0xFF000000u;
    }
    return image;
}

}  // namespace kit
