/*
 * Tests kit's image decoding and encoding by feeding kit::DecodeImage small PNG, JPEG, TIFF and
 * BMP files and checking the size, alpha flag and packed ARGB pixels it returns. PNG and JPEG
 * files come from kit's own encoders; TIFF, BMP and one tiny PNG are built byte by byte with the
 * Put writers so that every header field can be set exactly. The damage tests cut, randomise or
 * patch these files and expect an empty optional rather than a crash or a huge allocation. The
 * last test measures peak memory in a child process through getrusage.
 */
#include "platform/image/image_codec.h"
#include "platform/image/image_decoders.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::byte>;

// ---- Writers of small files --------------------------------------------------------------

void Put8(Bytes& out, uint32_t v) { out.push_back(std::byte(v & 0xFF)); }
// Writes the low 16 bits of v, little-endian unless asked otherwise: 0x1234 gives 34 12, or 12 34
// big-endian. Put8 keeps only the low byte, so the shifts need no masks.
void Put16(Bytes& out, uint32_t v, bool bigEndian = false) {
    if (bigEndian) {
        Put8(out, v >> 8), Put8(out, v);
    } else {
        Put8(out, v), Put8(out, v >> 8);
    }
}
// Built from two Put16 calls in the chosen order: 0x11223344 gives 44 33 22 11 little-endian.
void Put32(Bytes& out, uint32_t v, bool bigEndian = false) {
    if (bigEndian) {
        Put16(out, v >> 16, true), Put16(out, v, true);
    } else {
        Put16(out, v), Put16(out, v >> 16);
    }
}

// A bitmap for MakeBmp to write as given, valid or not; the defaults describe a 1 x 1, 24-bit,
// uncompressed picture with no palette.
struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;  // negative: top-down
    uint16_t bitsPerPixel = 24;
    // Written verbatim to the header's compression field; the tests use 0 (plain), 1 (run-length)
    // and 3 (bitfields).
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint32_t> masks;    // written after the 40-byte header (BI_BITFIELDS)
    std::vector<uint8_t> pixels;    // rows as stored, padding included
};

// Writes the 14-byte file header and the 40-byte info header, then the masks, palette and pixel
// bytes, checking nothing, so a test can describe a broken file.
Bytes MakeBmp(const BmpSpec& spec) {
    // Pixels start right after the headers, masks and palette: with four palette colours and no
    // masks, 14 + 40 + 16 = 70.
    const uint32_t pixelOffset =
        14 + 40 + static_cast<uint32_t>(spec.masks.size() * 4 + spec.palette.size() * 4);
    Bytes out;
    Put8(out, 'B'), Put8(out, 'M');
    Put32(out, pixelOffset + static_cast<uint32_t>(spec.pixels.size()));
    Put32(out, 0);
    Put32(out, pixelOffset);
    // The header-size field, whose low byte lands at file offset 14.
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(spec.width));
    // The cast keeps the two's-complement bits, so a negative (top-down) height survives.
    Put32(out, static_cast<uint32_t>(spec.height));
    Put16(out, 1);
    Put16(out, spec.bitsPerPixel);
    Put32(out, spec.compression);
    Put32(out, static_cast<uint32_t>(spec.pixels.size()));
    Put32(out, 2835), Put32(out, 2835);
    // The colours-used field, telling the decoder how many palette entries follow.
    Put32(out, static_cast<uint32_t>(spec.palette.size()));
    Put32(out, 0);
    for (uint32_t mask : spec.masks) Put32(out, mask);
    for (uint32_t color : spec.palette) Put32(out, color);
    for (uint8_t b : spec.pixels) Put8(out, b);
    return out;
}

// A one-strip uncompressed TIFF: 8 bits per sample, photometric RGB, chunky.
Bytes MakeTiff(uint32_t width, uint32_t height, int samples, int extraSample,
               const std::vector<uint8_t>& pixels, bool bigEndian) {
    // One 12-byte IFD entry; value is either the datum itself or the offset of data stored
    // elsewhere.
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // The TIFF field types SHORT and LONG.
    constexpr uint16_t kShort = 3, kLong = 4;
    // Tags in ascending order as TIFF expects: width, length, bits per sample, compression 1
    // (none), photometric 2 (RGB), strip offset, samples per pixel, rows per strip, strip byte
    // count and planar configuration 1 (chunky).
    std::vector<Entry> entries = {
        {256, kLong, 1, width},  {257, kLong, 1, height},
        {258, kShort, static_cast<uint32_t>(samples), 0},  // offset filled below
        {259, kShort, 1, 1},     {262, kShort, 1, 2},
        {273, kLong, 1, 0},  // strip offset, filled below
        {277, kShort, 1, static_cast<uint32_t>(samples)},
        {278, kLong, 1, height}, {279, kLong, 1, static_cast<uint32_t>(pixels.size())},
        {284, kShort, 1, 1},
    };
    // A negative extraSample leaves the ExtraSamples tag out; appended last, it keeps the tags in
    // ascending order.
    if (extraSample >= 0) entries.push_back({338, kShort, 1, static_cast<uint32_t>(extraSample)});
    // A 2-byte count, 12 bytes per entry and a 4-byte next-IFD offset: with ten entries 2 + 120 +
    // 4 = 126.
    const uint32_t ifdSize = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    // The IFD starts at offset 8, so the bits-per-sample array follows it: 8 + 126 = 134 with ten
    // entries.
    const uint32_t bitsAt = 8 + ifdSize;
    // Each sample has a 2-byte bit count, so with three samples the pixels start at 134 + 6 = 140.
    const uint32_t pixelsAt = bitsAt + 2 * static_cast<uint32_t>(samples);
    // Indices 2 and 5 are the bits-per-sample and strip-offset entries of the list above;
    // reordering that list breaks these two lines.
    entries[2].value = bitsAt;
    entries[5].value = pixelsAt;

    Bytes out;
    if (bigEndian) {
        Put8(out, 'M'), Put8(out, 'M');
    } else {
        Put8(out, 'I'), Put8(out, 'I');
    }
    Put16(out, 42, bigEndian);
    // The first IFD sits right after the 8-byte header.
    Put32(out, 8, bigEndian);
    Put16(out, static_cast<uint32_t>(entries.size()), bigEndian);
    for (const Entry& e : entries) {
        Put16(out, e.tag, bigEndian);
        Put16(out, e.type, bigEndian);
        Put32(out, e.count, bigEndian);
        if (e.type == kShort && e.count == 1) {  // a short value sits in the first two bytes
            Put16(out, e.value, bigEndian);
            Put16(out, 0, bigEndian);
        } else {
            // A LONG, or a SHORT with several values, fills all four bytes; for the
            // bits-per-sample entry this is the offset of its array.
            Put32(out, e.value, bigEndian);
        }
    }
    // A next-IFD offset of 0 ends the chain after one directory.
    Put32(out, 0, bigEndian);
    for (int i = 0; i < samples; ++i) Put16(out, 8, bigEndian);
    for (uint8_t b : pixels) Put8(out, b);
    return out;
}

// Pixels of a small picture with every channel varying.
kit::Image TestPicture(int width, int height, bool withAlpha) {
    // Row-major pixels whose channels change with x and y at different strides, so a swapped
    // channel, transposed row or shifted pixel changes the value compared; with alpha, x = 1 and y
    // = 2 give alpha (37 + 182) % 256 = 219.
    kit::Image image;
    image.width = width;
    image.height = height;
    image.hasAlpha = withAlpha;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t a = withAlpha ? static_cast<uint32_t>((x * 37 + y * 91) % 256) : 255;
            image.pixels.push_back(kit::PackArgb(a, (x * 16) % 256, (y * 32) % 256, (x + y) * 8 % 256));
        }
    }
    return image;
}

// EXPECT_TRUE records a failed encode but still returns whatever bytes were written, so the
// caller's own checks report the consequence.
Bytes EncodedPng(kit::Image picture, bool keepAlpha) {
    Bytes png;
    EXPECT_TRUE(kit::EncodePng(picture.View(), png, keepAlpha));
    return png;
}

Bytes EncodedJpeg(kit::Image picture, int quality) {
    Bytes jpeg;
    EXPECT_TRUE(kit::EncodeJpeg(picture.View(), quality, jpeg));
    return jpeg;
}

// The reflected CRC-32 that PNG uses, one bit at a time; 0 - (crc & 1) is all ones when the low
// bit is set, so the polynomial is XORed in only then.
uint32_t Crc32(const std::byte* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= std::to_integer<uint32_t>(data[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A PNG chunk with its length and CRC.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    // The length counts only the data, and the CRC covers the type and the data but not the
    // length, so the range starts after the length field.
    Put32(out, static_cast<uint32_t>(data.size()), true);
    const size_t start = out.size();
    for (int i = 0; i < 4; ++i) Put8(out, static_cast<uint8_t>(type[i]));
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start), true);
}

// A 1-bit grey PNG of the given size, every pixel black. Its zlib stream is written with
// deflate's fixed codes: one literal 0, then copies of 258 bytes at distance 1, 13 bits each,
// so the file is about as small as deflate can make it.
Bytes BlackOneBitPng(uint32_t width, uint32_t height) {
    // Each row holds a filter byte plus (width + 7) / 8 bytes of pixels, all zero: filter none and
    // black. 1024 x 1024 gives 1024 * 129 = 132096 bytes.
    const uint64_t rawBytes = uint64_t{height} * ((width + 7) / 8 + 1);
    Bytes z;
    // A zlib header for deflate whose 16-bit value, 0x7801 = 31 * 991, is divisible by 31 as zlib
    // requires.
    Put8(z, 0x78), Put8(z, 0x01);
    uint32_t bits = 0;
    int bitCount = 0;
    // Header bits and extra bits go into each byte starting at its least significant bit.
    const auto putBits = [&](uint32_t value, int count) {  // LSB first
        bits |= value << bitCount;
        bitCount += count;
        while (bitCount >= 8) {
            Put8(z, bits & 0xFF);
            bits >>= 8;
            bitCount -= 8;
        }
    };
    const auto putCode = [&](uint32_t code, int count) {  // Huffman codes go MSB first
        for (int i = count - 1; i >= 0; --i) putBits((code >> i) & 1, 1);
    };
    putBits(1, 1);  // the last block
    // BTYPE 01: the fixed Huffman codes, so no code tables need to be written.
    putBits(1, 2);  // fixed codes
    putCode(0x30, 8);  // literal 0
    // After the first literal zero, each match copies the preceding zero from distance 1; symbol
    // 285 and distance code 0 take no extra bits.
    uint64_t left = rawBytes - 1;
    for (; left >= 258; left -= 258) {
        putCode(0xC5, 8);  // length 258 (symbol 285)
        putCode(0, 5);     // distance 1
    }
    // Fewer than 258 bytes remain, written as literal zeros.
    for (; left > 0; --left) putCode(0x30, 8);
    // Symbol 256, which is all zero bits in the fixed code.
    putCode(0, 7);  // end of block
    // Pads the last partial byte so the Adler-32 starts on a byte boundary.
    if (bitCount > 0) putBits(0, 8 - bitCount);
    // For zeros the Adler-32 sum a stays 1 and b grows by 1 per byte, so b = n mod 65521: 132096
    // gives 1054.
    Put32(z, static_cast<uint32_t>((rawBytes % 65521) << 16 | 1), true);  // Adler-32 of zeros

    Bytes png;
    // The eight-byte PNG signature.
    for (const uint32_t b : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}) Put8(png, b);
    Bytes header;
    Put32(header, width, true), Put32(header, height, true);
    for (const uint32_t b : {1, 0, 0, 0, 0}) Put8(header, b);  // 1 bit, grey, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

// The byte offset of a JPEG's frame header (its SOF0 marker).
size_t JpegFrameAt(const Bytes& jpeg) {
    // Finds the first FF C0 pair; 0 means none was found, since a JPEG begins with its
    // start-of-image marker and SOF0 can never sit at offset 0.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == std::byte{0xFF} && jpeg[i + 1] == std::byte{0xC0}) return i;
    }
    return 0;
}

// The peak resident memory of this process so far, in KiB.
long PeakResidentKib() {
    // ru_maxrss never decreases, so a difference of two readings measures only growth of the peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ---- PNG and JPEG -------------------------------------------------------------------------

TEST(ImageCodecPng, RoundTripKeepsEveryPixelWithAndWithoutAlpha) {
    // PNG is lossless, so every pixel must come back exactly, and the alpha flag must follow
    // keepAlpha.
    for (const bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha);
        const kit::Image picture = TestPicture(7, 5, withAlpha);
        const std::optional<kit::Image> back = kit::DecodeImage(EncodedPng(picture, withAlpha));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, 7);
        EXPECT_EQ(back->height, 5);
        EXPECT_EQ(back->hasAlpha, withAlpha);
        EXPECT_EQ(back->pixels, picture.pixels);
    }
}

TEST(ImageCodecPng, ScreenshotDropsAlphaAndFollowsThePitch) {
    // A 3 x 2 view into a 5-pixel-wide buffer whose alpha is 0 (a cleared screen).
    std::vector<uint32_t> buffer(5 * 2, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) buffer[y * 5 + x] = kit::PackArgb(0, 10 * x, 20 * y, 30);
        buffer[y * 5 + 3] = buffer[y * 5 + 4] = 0xDEADBEEF;  // outside the view
    }
    const kit::Surface view{buffer.data(), 3, 2, 5};
    Bytes png;
    // With no keepAlpha argument the zero alpha must not reach the file: the decoded pixels below
    // are opaque.
    ASSERT_TRUE(kit::EncodePng(view, png));
    const std::optional<kit::Image> back = kit::DecodeImage(png);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->hasAlpha);
    ASSERT_EQ(back->pixels.size(), 6u);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(back->pixels[y * 3 + x], kit::PackArgb(255, 10 * x, 20 * y, 30));
        }
    }
}

// A smooth gradient so that lossy compression stays close; 0 and 1000 lie outside the usual
// quality range and must still encode.
TEST(ImageCodecJpeg, RoundTripIsCloseAndQualityIsClamped) {
    kit::Image picture;
    picture.width = 32;
    picture.height = 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) picture.pixels.push_back(kit::PackArgb(255, x * 8, y * 16, 128));
    }
    for (const int quality : {95, 0, 1000}) {
        SCOPED_TRACE(quality);
        const std::optional<kit::Image> back = kit::DecodeImage(EncodedJpeg(picture, quality));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, 32);
        EXPECT_EQ(back->height, 16);
        EXPECT_FALSE(back->hasAlpha);
        // Only 95 and the clamped 1000 are compared pixel by pixel, each RGB channel within 12 of
        // the original.
        if (quality < 90) continue;  // quality 1 is recognisable, not close
        int worst = 0;
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            const uint32_t a = picture.pixels[i];
            const uint32_t b = back->pixels[i];
            EXPECT_EQ(kit::AlphaOf(b), 255u);
            for (const int shift : {16, 8, 0}) {
                worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                 static_cast<int>((b >> shift) & 0xFF)));
            }
        }
        EXPECT_LE(worst, 12);
    }
}

TEST(ImageCodecEncode, EmptySurfacesFail) {
    uint32_t pixel = 0;
    // No surface, zero width, zero height and a pitch of 1 under a width of 2 must all fail.
    for (const kit::Surface& surface :
         {kit::Surface{}, kit::Surface{&pixel, 0, 1, 1}, kit::Surface{&pixel, 1, 0, 1},
          kit::Surface{&pixel, 2, 1, 1}}) {
        // The output starts non-empty to show that a failed encode clears it.
        Bytes out = {std::byte{1}};
        EXPECT_FALSE(kit::EncodePng(surface, out));
        EXPECT_TRUE(out.empty());
        out = {std::byte{1}};
        EXPECT_FALSE(kit::EncodeJpeg(surface, 90, out));
        EXPECT_TRUE(out.empty());
    }
}

// ---- TIFF ----------------------------------------------------------------------------------

TEST(ImageCodecTiff, ReadsRgbInBothByteOrders) {
    // Both byte orders must give identical opaque pixels, the last being (10, 20, 30) as
    // 0xFF0A141E.
    const std::vector<uint8_t> pixels = {255, 0, 0, 0, 255, 0,  // red, green
                                         0, 0, 255, 10, 20, 30};  // blue, dark
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const std::optional<kit::Image> image =
            kit::DecodeImage(MakeTiff(2, 2, 3, -1, pixels, bigEndian));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 2);
        EXPECT_FALSE(image->hasAlpha);
        EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                                        0xFF0A141E}));
    }
}

TEST(ImageCodecTiff, AlphaComesBackStraight) {
    // Extra sample 2: unassociated alpha, as most programs write it.
    const std::vector<uint8_t> pixels = {200, 100, 50, 128, 10, 20, 30, 255, 0, 0, 0, 0};
    const std::optional<kit::Image> image = kit::DecodeImage(MakeTiff(3, 1, 4, 2, pixels, false));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->hasAlpha);
    ASSERT_EQ(image->pixels.size(), 3u);
    EXPECT_EQ(kit::AlphaOf(image->pixels[0]), 128u);
    // The colour stays near 200, 100, 50 rather than being scaled by the alpha of 128.
    EXPECT_NEAR(kit::RedOf(image->pixels[0]), 200, 2);
    EXPECT_NEAR(kit::GreenOf(image->pixels[0]), 100, 2);
    EXPECT_NEAR(kit::BlueOf(image->pixels[0]), 50, 2);
    EXPECT_EQ(image->pixels[1], 0xFF0A141Eu);
    EXPECT_EQ(kit::AlphaOf(image->pixels[2]), 0u);
}

// ---- BMP ----------------------------------------------------------------------------------

TEST(ImageCodecBmp, PaletteBitmapsOfEveryDepth) {
    // The 1-bit case uses only the first two entries, black and red.
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    struct Case {
        const char* name;
        uint16_t bits;
        int width;
        std::vector<uint8_t> row;  // one row, padded to 4 bytes
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        // Nine pixels cross a byte: the first pixel is the top bit.
        {"1-bit", 1, 9, {0b10110000, 0b10000000, 0, 0},
         {0xFFFF0000, 0xFF000000, 0xFFFF0000, 0xFFFF0000, 0xFF000000, 0xFF000000, 0xFF000000,
          0xFF000000, 0xFFFF0000}},
        {"4-bit", 4, 3, {0x12, 0x30, 0, 0}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
        // Index 9 lies beyond the four colours: black.
        {"8-bit", 8, 3, {3, 9, 1, 0}, {0xFF0000FF, 0xFF000000, 0xFFFF0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.width = c.width;
        spec.bitsPerPixel = c.bits;
        spec.palette = palette;
        spec.pixels = c.row;
        const std::optional<kit::Image> image = kit::DecodeImage(MakeBmp(spec));
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->hasAlpha);
        EXPECT_EQ(image->pixels, c.expected);
    }
}

// Each 3-byte row is padded to 4 with 0xEE, which must be skipped; the stored bottom row is 1,1,1,
// so the decoded first row is 0, 1, 0.
TEST(ImageCodecBmp, BottomUpRowsWithPadding) {
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bitsPerPixel = 8;
    spec.palette = {0x112233, 0x445566};
    spec.pixels = {1, 1, 1, 0xEE, /*top row:*/ 0, 1, 0, 0xEE};  // the bottom row comes first
    const std::optional<kit::Image> image = kit::DecodeImage(MakeBmp(spec));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF112233,
                                                    0xFF445566, 0xFF445566, 0xFF445566}));
}

TEST(ImageCodecBmp, TrueColourLayouts) {
    struct Case {
        const char* name;
        BmpSpec spec;
        std::vector<uint32_t> expected;
        bool hasAlpha;
    };
    const Case cases[] = {
        {"24-bit bottom-up",
         {2, 2, 24, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, /*top:*/ 7, 8, 9, 10, 11, 12, 0, 0}},
         {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504},
         false},
        {"32-bit top-down with alpha",
         {2, -2, 32, 0, {}, {}, {1, 2, 3, 0x80, 4, 5, 6, 0xFF, 7, 8, 9, 0, 10, 11, 12, 0x40}},
         {0x80030201, 0xFF060504, 0x00090807, 0x400C0B0A},
         true},
        // All fourth bytes 0: a writer that does not use them; opaque, not invisible.
        {"32-bit without alpha", {1, -2, 32, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0}},
         {0xFF030201, 0xFF060504},
         false},
        // 5-6-5 masks: white and pure green.
        {"16-bit bitfields", {2, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0xFF, 0xFF, 0xE0, 0x07}},
         {0xFFFFFFFF, 0xFF00FF00},
         false},
        // No masks: 5-5-5, the top bit unused. Pure red.
        {"16-bit plain", {1, 1, 16, 0, {}, {}, {0x00, 0x7C, 0, 0}}, {0xFFFF0000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<kit::Image> image = kit::DecodeImage(MakeBmp(c.spec));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->hasAlpha, c.hasAlpha);
        EXPECT_EQ(image->pixels, c.expected);
    }
}

TEST(ImageCodecBmp, RefusesBadHeaders) {
    // Two rows of 6 bytes, each padded to 8: 16 bytes, which must decode before each case below
    // breaks one field of it.
    const BmpSpec good{2, 2, 24, 0, {}, {}, std::vector<uint8_t>(16, 0x55)};
    ASSERT_TRUE(kit::DecodeImage(MakeBmp(good)));
    struct Case {
        const char* name;
        void (*change)(BmpSpec&);
    };
    const Case cases[] = {
        {"zero width", [](BmpSpec& s) { s.width = 0; }},
        {"negative width", [](BmpSpec& s) { s.width = -2; }},
        {"zero height", [](BmpSpec& s) { s.height = 0; }},
        {"too wide", [](BmpSpec& s) { s.width = kit::kMaxImageSide + 1; }},
        {"most negative height", [](BmpSpec& s) { s.height = INT32_MIN; }},
        {"huge", [](BmpSpec& s) { s.width = s.height = 0x7FFFFFFF; }},
        {"unknown depth", [](BmpSpec& s) { s.bitsPerPixel = 7; }},
        {"run-length", [](BmpSpec& s) { s.compression = 1; }},
        {"masks on 24 bits", [](BmpSpec& s) { s.compression = 3; s.masks = {0xFF0000, 0xFF00, 0xFF}; }},
        {"pixels missing", [](BmpSpec& s) { s.height = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec = good;
        c.change(spec);
        EXPECT_FALSE(kit::DecodeImage(MakeBmp(spec)));
    }
    Bytes offsetBeyond = MakeBmp(good);
    // Byte 10 is the low byte of the pixel-offset field: 54 becomes 240, past the 70-byte file.
    offsetBeyond[10] = std::byte{0xF0};  // the pixels would start past the end
    EXPECT_FALSE(kit::DecodeImage(offsetBeyond));
    Bytes oddHeader = MakeBmp(good);
    // Byte 14 is the low byte of the header-size field written as 40.
    oddHeader[14] = std::byte{41};  // no header has 41 bytes
    EXPECT_FALSE(kit::DecodeImage(oddHeader));
}

// ---- Damaged and hostile files of every format -------------------------------------------

TEST(ImageCodecDamage, EveryCutFileFailsCleanly) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"png", EncodedPng(TestPicture(9, 7, true), true)},
        {"jpeg", EncodedJpeg(TestPicture(17, 9, false), 80)},
        {"tiff", MakeTiff(2, 2, 3, -1, std::vector<uint8_t>(12, 0x77), false)},
        {"bmp", MakeBmp({2, -2, 32, 0, {}, {}, std::vector<uint8_t>(16, 0x80)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole file decodes first, so every failure below comes from the cut alone.
        ASSERT_TRUE(kit::DecodeImage(c.file));
        for (size_t size = 0; size < c.file.size(); ++size) {
            SCOPED_TRACE(size);
            // Every prefix from empty up to one byte short must be refused.
            EXPECT_FALSE(kit::DecodeImage(std::span(c.file).first(size)));
        }
    }
}

TEST(ImageCodecDamage, GarbageAfterEverySignatureFails) {
    // Signatures of PNG, JPEG, little- and big-endian TIFF, a TIFF-like header with 43, BMP, a GIF
    // prefix, and none at all.
    const std::vector<std::vector<uint8_t>> signatures = {
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {0xFF, 0xD8, 0xFF}, {'I', 'I', 42, 0},
        {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'B', 'M'}, {'G', 'I', 'F', '8'}, {}};
    uint32_t seed = 12345;
    for (const auto& signature : signatures) {
        for (int round = 0; round < 20; ++round) {
            Bytes file;
            for (uint8_t b : signature) Put8(file, b);
            // Twenty rounds of 64, 77, 90 and more bytes from a fixed-seed linear congruential
            // generator, so any failure repeats on every run; Put8 keeps bits 16 to 23 of the
            // seed.
            for (int i = 0; i < 64 + round * 13; ++i) {
                seed = seed * 1103515245 + 12345;
                Put8(file, seed >> 16);
            }
            EXPECT_FALSE(kit::DecodeImage(file));
        }
    }
}

TEST(ImageCodecDamage, HugeDimensionsAreRefusedBeforeAllocating) {
    // PNG: the header claims 16384 x 16384 (within the limit) or 100000 wide (beyond it);
    // the CRC is made right so that only the size can refuse it.
    for (const uint32_t side : {16384u, 100000u}) {
        SCOPED_TRACE(side);
        Bytes png = EncodedPng(TestPicture(4, 4, false), false);
        // After the 8-byte signature and the IHDR chunk's length and type, the width sits at 16
        // and the height at 20, both big-endian.
        for (int i = 0; i < 2; ++i) {  // width at 16, height at 20
            for (int k = 0; k < 4; ++k) png[16 + 4 * i + k] = std::byte((side >> (24 - 8 * k)) & 0xFF);
        }
        // The CRC covers the 4-byte type and 13 data bytes from offset 12, and is stored at 29.
        const uint32_t crc = Crc32(png.data() + 12, 17);
        for (int k = 0; k < 4; ++k) png[29 + k] = std::byte((crc >> (24 - 8 * k)) & 0xFF);
        EXPECT_FALSE(kit::DecodeImage(png));
    }
    // JPEG: the frame header's height and width, 65000 each.
    Bytes jpeg = EncodedJpeg(TestPicture(8, 8, false), 80);
    size_t frame = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == std::byte{0xFF} && jpeg[i + 1] == std::byte{0xC0}) {
            frame = i;
            break;
        }
    }
    ASSERT_NE(frame, 0u);
    // In SOF0 the marker and the 2-byte length come first, then the precision, so the height is at
    // +5 and the width at +7; 0xFDE8 is 65000.
    for (const size_t at : {frame + 5, frame + 7}) {
        jpeg[at] = std::byte{0xFD};
        jpeg[at + 1] = std::byte{0xE8};
    }
    EXPECT_FALSE(kit::DecodeImage(jpeg));
    // TIFF: a width beyond the limit, with too few pixels too.
    EXPECT_FALSE(kit::DecodeImage(MakeTiff(kit::kMaxImageSide + 1, 1, 3, -1, {1, 2, 3}, false)));
}


TEST(ImageCodecDamage, PicturesAreHeldToOneTotalPixelBudget) {
    struct Case {
        int64_t width, height;
        bool allowed;
    };
    // 8192 x 8192 and 16384 x 4096 share one product, 67108864, which is allowed; one column more
    // is not. A 16385-wide single row and a zero width are refused too.
    constexpr Case kCases[] = {
        {8192, 8192, true},   {16384, 4096, true},  {8193, 8192, false},
        {16384, 16384, false}, {16385, 1, false},   {0, 5, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(kit::ImageSizeAllowed(c.width, c.height), c.allowed);
    }
}

TEST(ImageCodecDamage, TinyPngsOfHugeOneBitPicturesAreRefused) {
    // 1024 x 1024 decodes to 4 MiB: small enough to need no proof of size.
    const std::optional<kit::Image> small = kit::DecodeImage(BlackOneBitPng(1024, 1024));
    ASSERT_TRUE(small);
    // Decoding must actually fill the pixels: an arbitrary one is opaque black.
    EXPECT_EQ(small->pixels[12345], kit::PackArgb(255, 0, 0, 0));
    // 4096 x 4096 decodes to 64 MiB from 13 KB: the inflated rows (2 MB) fit deflate's ratio,
    // the decoded picture does not.
    const Bytes large = BlackOneBitPng(4096, 4096);
    // 4096 rows of 513 bytes, 2101248 in all, fit in fewer than 16000 file bytes.
    EXPECT_LT(large.size(), 16'000u);
    EXPECT_FALSE(kit::DecodeImage(large));
}

TEST(ImageCodecDamage, JpegScanCutShortByAMarkerIsDamaged) {
    // An 8 x 8 picture whose frame header claims 1024 x 1024: its scan ends at the end-of-image
    // marker after one block, and libjpeg would paint the rest grey.
    Bytes jpeg = EncodedJpeg(TestPicture(8, 8, false), 80);
    const size_t frame = JpegFrameAt(jpeg);
    ASSERT_NE(frame, 0u);
    // Height and width both become 0x0400, 1024.
    for (const size_t at : {frame + 5, frame + 7}) {
        jpeg[at] = std::byte{0x04};
        jpeg[at + 1] = std::byte{0x00};
    }
    EXPECT_FALSE(kit::DecodeImage(jpeg));
}

TEST(ImageCodecDamage, TiffStripOutsideTheFileIsRefusedBeforeAllocating) {
    // 8192 x 8192 (within the budget) announced in 150 bytes, its strip past the end; another
    // whose strip starts inside the file but runs past its end.
    std::vector<Bytes> files = {MakeTiff(8192, 8192, 3, -1, {1, 2, 3}, false),
                                MakeTiff(8192, 8192, 3, -1, {1, 2, 3}, false)};
    // Rewrites the 4-byte value of every entry with the given tag. It reads the entry count from
    // one byte and the tags and values as little-endian, so it fits only little-endian files like
    // these two.
    const auto patch = [](Bytes& tiff, uint16_t tag, uint32_t value) {
        const size_t entries = std::to_integer<size_t>(tiff[8]);
        for (size_t i = 0; i < entries; ++i) {
            const size_t at = 10 + 12 * i;
            if (std::to_integer<uint16_t>(tiff[at]) + (std::to_integer<uint16_t>(tiff[at + 1]) << 8) != tag) continue;
            for (int k = 0; k < 4; ++k) tiff[at + 8 + k] = std::byte((value >> (8 * k)) & 0xFF);
        }
    };
    // A strip offset of 1 GiB, far past the file's end.
    patch(files[0], 273, 1u << 30);
    // A strip byte count of 201326592 bytes, three per pixel, starting inside the file.
    patch(files[1], 279, 8192u * 8192 * 3);
    // In a fresh process, so that its peak memory tells what one decode took.
    const std::string savedStyle = ::testing::GTEST_FLAG(death_test_style);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The child exits 0 only if neither file decodes and the peak grew by less than 32 MiB (32 *
    // 1024 KiB), far below the 256 MiB a 4-byte ARGB picture of 8192 x 8192 needs.
    EXPECT_EXIT(
        {
            const long before = PeakResidentKib();
            bool decoded = false;
            for (const Bytes& file : files) decoded = decoded || kit::DecodeImage(file).has_value();
            std::exit(!decoded && PeakResidentKib() - before < 32 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::testing::GTEST_FLAG(death_test_style) = savedStyle;
}

}  // namespace
