// TIFF through libtiff, read from memory through its client interface. libtiff's RGBA reader
// turns every photometric kind it knows (RGB, palette, grey, YCbCr, CMYK, any bit depth and
// layout) into 8-bit RGBA, so one path serves them all.
//
// libtiff writes its errors and warnings to standard error unless told otherwise; a damaged
// game file is not worth a line on the console, so every message is dropped. The failure
// itself reaches the caller as nullopt.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/image/image_codec.h"
#include "platform/image/image_decoders.h"

namespace kit {
namespace {

struct MemoryFile {
    const unsigned char* data;
    toff_t size;
    toff_t pos;
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t length) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (length <= 0 || file->pos >= file->size) return 0;
    const toff_t count = std::min<toff_t>(static_cast<toff_t>(length), file->size - file->pos);
    std::memcpy(out, file->data + file->pos, count);
    file->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }  // read-only

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = file->pos; break;
        case SEEK_END: base = file->size; break;
        default: return static_cast<toff_t>(-1);
    }
    // A backward move arrives as a wrapped unsigned offset; unsigned addition wraps it back.
    // Anything before the start wraps to a huge value and is refused with the rest.
    const toff_t target = base + offset;
    if (target > file->size) return static_cast<toff_t>(-1);
    file->pos = target;
    return target;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }

int MapProc(thandle_t, void**, toff_t*) { return 0; }  // no mapping: every read goes through ReadProc

void UnmapProc(thandle_t, void*, toff_t) {}

int DropMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: libtiff prints nothing
}

void SilenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

uint32_t Unpremultiply(uint32_t channel, uint32_t alpha) {
    if (alpha == 0) return 0;
    const uint32_t value = (channel * 255 + alpha / 2) / alpha;
    return value > 255 ? 255 : value;
}

// The raster came as libtiff's packed ABGR (red in the low byte) with associated alpha; make
// it 0xAARRGGBB with straight alpha.
void ConvertRaster(Image& image) {
    for (uint32_t& pixel : image.pixels) {
        const uint32_t r = TIFFGetR(pixel);
        const uint32_t g = TIFFGetG(pixel);
        const uint32_t b = TIFFGetB(pixel);
        const uint32_t a = TIFFGetA(pixel);
        if (!image.hasAlpha) {
            pixel = PackArgb(255, r, g, b);
        } else if (a == 255) {
            pixel = PackArgb(255, r, g, b);
        } else {
            pixel = PackArgb(a, Unpremultiply(r, a), Unpremultiply(g, a), Unpremultiply(b, a));
        }
    }
}

// Whether every strip (or tile) of the image lies inside the file. libtiff would take the
// picture's memory first and find out while reading; a header of a hundred bytes could so ask
// for the largest picture allowed.
bool StripsInsideFile(TIFF* tiff, toff_t fileSize) {
    const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (count == 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
        if (error != 0) return false;
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &error);
        if (error != 0 || bytes == 0 || offset > fileSize || bytes > fileSize - offset) return false;
    }
    return true;
}

std::optional<Image> ReadFirstImage(TIFF* tiff, toff_t fileSize) {
    char message[1024] = {};
    if (TIFFRGBAImageOK(tiff, message) == 0) return std::nullopt;
    if (!StripsInsideFile(tiff, fileSize)) return std::nullopt;
    TIFFRGBAImage reader{};
    if (TIFFRGBAImageBegin(&reader, tiff, /*stop on error*/ 1, message) == 0) return std::nullopt;
    std::optional<Image> image = AllocateImage(reader.width, reader.height);
    bool read = false;
    if (image) {
        reader.req_orientation = ORIENTATION_TOPLEFT;
        image->hasAlpha = reader.alpha != 0;  // an extra sample of alpha, associated or not
        read = TIFFRGBAImageGet(&reader, image->pixels.data(), reader.width, reader.height) != 0;
    }
    TIFFRGBAImageEnd(&reader);
    if (!read) return std::nullopt;
    ConvertRaster(*image);
    return image;
}

}  // namespace

std::optional<Image> DecodeTiff(std::span<const std::byte> bytes) {
    SilenceGlobalHandlers();
    MemoryFile file{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options, DropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, DropMessage, nullptr);
    // libtiff's own buffers (strip tables, a strip's worth of decoded bytes) stay within what
    // one picture may take.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSurfacePixels * 4);
    // "m": no memory mapping (MapProc refuses anyway).
    TIFF* tiff = TIFFClientOpenExt("image", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                   SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) return std::nullopt;
    uint32_t width = 0;
    uint32_t height = 0;
    std::optional<Image> image;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1 && ImageSizeAllowed(width, height)) {
        image = ReadFirstImage(tiff, file.size);
    }
    TIFFClose(tiff);
    return image;
}

}  // namespace kit
