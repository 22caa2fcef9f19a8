// PNG through libpng: decoding from memory and encoding screenshots.
//
// libpng reports errors by longjmp to the setjmp below. The functions that hold a setjmp keep
// every C++ object with a destructor outside the jump's reach (created before the setjmp and
// only used after it), so nothing is skipped when a jump comes back.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "platform/image/image_codec.h"
#include "platform/image/image_decoders.h"

namespace kit {
namespace {

// deflate writes at most 258 bytes for two bits of input (one length code and one distance
// code of one bit each): 1032 to 1. Image data that would need more than that from the file's
// bytes cannot be in the file, and is refused before the pixels are allocated.
constexpr uint64_t kDeflateMaxRatio = 1032;
// What is allocated is the decoded picture, four bytes a pixel, which a 1-bit image makes 32
// times larger than its inflated rows: a large picture must also come from at least 1/1032 of
// its decoded size. Pictures up to 16 MiB decoded are exempt, since a blank palette or 1-bit
// picture is far smaller than that and costs little.
constexpr uint64_t kRatioFreeDecodedBytes = uint64_t{16} << 20;

struct MemoryReader {
    const png_byte* data;
    size_t size;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->pos) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->pos, length);
    reader->pos += length;
}

void Silent(png_structp, png_const_charp) {}

void ErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Rows were read as R, G, B, A bytes into the 32-bit pixels; turn each into 0xAARRGGBB.
void PackRgbaRows(Image& image) {
    auto* bytes = reinterpret_cast<const unsigned char*>(image.pixels.data());
    for (uint32_t& pixel : image.pixels) {
        pixel = PackArgb(bytes[3], bytes[0], bytes[1], bytes[2]);
        bytes += 4;
    }
}

// Decodes into `image`; false on any libpng error. Holds the setjmp: see the file comment.
bool DecodeInto(MemoryReader& reader, std::optional<Image>& image, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorJump, Silent);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    if (!ImageSizeAllowed(width, height)) png_longjmp(png, 1);
    const uint64_t rowBytes = (uint64_t{width} * channels * bitDepth + 7) / 8;
    if (uint64_t{height} * (rowBytes + 1) > kDeflateMaxRatio * reader.size) png_longjmp(png, 1);
    const uint64_t decodedBytes = uint64_t{width} * height * 4;
    if (decodedBytes > kRatioFreeDecodedBytes && decodedBytes > kDeflateMaxRatio * reader.size) png_longjmp(png, 1);

    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
                          png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to an alpha channel
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4) png_longjmp(png, 1);

    image = AllocateImage(width, height);
    if (!image) png_longjmp(png, 1);
    image->hasAlpha = hasAlpha;
    rows.resize(height);  // reserved by the caller: cannot throw here
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = reinterpret_cast<png_bytep>(image->pixels.data() + size_t{y} * width);
    }
    png_read_image(png, rows.data());
    // The chunks after the image must be there too: a cut file is a damaged file.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void AppendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
    const auto* first = reinterpret_cast<const std::byte*>(data);
    bool grown = true;
    try {
        out->insert(out->end(), first, first + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) png_error(png, "out of memory");  // outside the handler: the jump leaves no exception behind
}

void FlushNothing(png_structp) {}

// Holds the setjmp of the encoder: see the file comment.
bool EncodeInto(const Surface& surface, bool keepAlpha, std::vector<std::byte>& out,
                std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorJump, Silent);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width),
                 static_cast<png_uint_32>(surface.height), 8,
                 keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = keepAlpha ? 4 : 3;
    for (int y = 0; y < surface.height; ++y) {
        const uint32_t* source = surface.pixels + static_cast<ptrdiff_t>(y) * surface.pitch;
        png_byte* dest = row.data();
        for (int x = 0; x < surface.width; ++x) {
            const uint32_t pixel = source[x];
            dest[0] = static_cast<png_byte>(RedOf(pixel));
            dest[1] = static_cast<png_byte>(GreenOf(pixel));
            dest[2] = static_cast<png_byte>(BlueOf(pixel));
            if (keepAlpha) dest[3] = static_cast<png_byte>(AlphaOf(pixel));
            dest += channels;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<Image> DecodePng(std::span<const std::byte> bytes) {
    MemoryReader reader{reinterpret_cast<const png_byte*>(bytes.data()), bytes.size(), 0};
    std::optional<Image> image;
    std::vector<png_bytep> rows;
    try {
        rows.reserve(kMaxImageSide);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!DecodeInto(reader, image, rows)) return std::nullopt;
    PackRgbaRows(*image);
    return image;
}

bool EncodePng(const Surface& surface, std::vector<std::byte>& out, bool keepAlpha) {
    out.clear();
    if (surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0 ||
        surface.pitch < surface.width) {
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(surface.width) * 4);
    if (!EncodeInto(surface, keepAlpha, out, row)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace kit
