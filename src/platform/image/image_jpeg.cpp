// JPEG through libjpeg: decoding from memory and encoding saved screen images.
//
// libjpeg's default error handler ends the process; ours jumps back to the setjmp instead.
// As in the PNG codec, the functions that hold a setjmp keep every C++ object with a
// destructor out of the jump's reach.
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/image/image_codec.h"
#include "platform/image/image_decoders.h"

namespace kit {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool dataEnded;  // the file ended inside the image
};

[[noreturn]] void ErrorJump(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings: libjpeg goes on after most damage (a bad Huffman code, stray bytes), which keeps
// real files with small faults readable. A file that ends inside the image, or whose scan a
// marker cuts short, is another matter: libjpeg would fill the rest with grey (a few hundred
// bytes could so pass for a picture of any size), but a cut file is a damaged file.
void NoteWarning(j_common_ptr info, int level) {
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
        reinterpret_cast<ErrorManager*>(info->err)->dataEnded = true;
    }
}

void SilentOutput(j_common_ptr) {}

void InstallErrorManager(ErrorManager& errors) {
    jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorJump;
    errors.base.emit_message = NoteWarning;
    errors.base.output_message = SilentOutput;
    errors.dataEnded = false;
}

uint32_t CmykToArgb(int c, int m, int y, int k, bool inverted) {
    // Adobe writers store CMYK inverted (0 = full ink); the others store it as it is.
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return PackArgb(255, static_cast<uint32_t>(c * k / 255), static_cast<uint32_t>(m * k / 255),
                    static_cast<uint32_t>(y * k / 255));
}

// Holds the setjmp of the decoder. `row` is sized by the caller for the widest image.
bool DecodeInto(std::span<const std::byte> bytes, std::optional<Image>& image,
                std::vector<JSAMPLE>& row) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = &errors.base;
    InstallErrorManager(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        ErrorJump(reinterpret_cast<j_common_ptr>(&info));
    }

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    const uint64_t width = info.image_width;
    const uint64_t height = info.image_height;
    if (!ImageSizeAllowed(width, height)) ErrorJump(reinterpret_cast<j_common_ptr>(&info));
    jpeg_start_decompress(&info);
    if (info.output_width != width || info.output_height != height ||
        info.output_components != (cmyk ? 4 : 3)) {
        ErrorJump(reinterpret_cast<j_common_ptr>(&info));
    }
    image = AllocateImage(width, height);
    if (!image) ErrorJump(reinterpret_cast<j_common_ptr>(&info));
    const bool inverted = info.saw_Adobe_marker != 0;
    while (info.output_scanline < info.output_height && !errors.dataEnded) {
        JSAMPROW rowPointer = row.data();
        const JDIMENSION y = info.output_scanline;
        if (jpeg_read_scanlines(&info, &rowPointer, 1) != 1) break;
        uint32_t* dest = image->pixels.data() + size_t{y} * width;
        const JSAMPLE* source = row.data();
        if (cmyk) {
            for (uint64_t x = 0; x < width; ++x, source += 4) {
                dest[x] = CmykToArgb(source[0], source[1], source[2], source[3], inverted);
            }
        } else {
            for (uint64_t x = 0; x < width; ++x, source += 3) {
                dest[x] = PackArgb(255, source[0], source[1], source[2]);
            }
        }
    }
    if (errors.dataEnded || info.output_scanline < info.output_height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !errors.dataEnded;
}

// Holds the setjmp of the encoder. `row` is sized by the caller; the result is left in
// `outBuffer` (malloc'd by libjpeg) for the caller to copy and free.
bool EncodeInto(const Surface& surface, int quality, std::vector<JSAMPLE>& row,
                unsigned char*& outBuffer, unsigned long& outSize) {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = &errors.base;
    InstallErrorManager(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &outBuffer, &outSize);
    info.image_width = static_cast<JDIMENSION>(surface.width);
    info.image_height = static_cast<JDIMENSION>(surface.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const uint32_t* source =
            surface.pixels + static_cast<ptrdiff_t>(info.next_scanline) * surface.pitch;
        JSAMPLE* dest = row.data();
        for (int x = 0; x < surface.width; ++x, dest += 3) {
            dest[0] = static_cast<JSAMPLE>(RedOf(source[x]));
            dest[1] = static_cast<JSAMPLE>(GreenOf(source[x]));
            dest[2] = static_cast<JSAMPLE>(BlueOf(source[x]));
        }
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<Image> DecodeJpeg(std::span<const std::byte> bytes) {
    std::optional<Image> image;
    std::vector<JSAMPLE> row;
    try {
        row.resize(size_t{kMaxImageSide} * 4);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!DecodeInto(bytes, image, row)) return std::nullopt;
    return image;
}

bool EncodeJpeg(const Surface& surface, int quality, std::vector<std::byte>& out) {
    out.clear();
    if (surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0 ||
        surface.pitch < surface.width || surface.width > 65500 || surface.height > 65500) {
        return false;  // 65500: the largest side a JPEG can hold
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(surface.width) * 3);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = EncodeInto(surface, std::clamp(quality, 1, 100), row, buffer, size);
    if (encoded) {
        const auto* first = reinterpret_cast<const std::byte*>(buffer);
        out.assign(first, first + size);
    }
    std::free(buffer);
    return encoded;
}

}  // namespace kit
