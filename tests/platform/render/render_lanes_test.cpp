// The renderer's eight-pixel arithmetic where it is not the one-pixel arithmetic run eight
// times: the division of premultiplied samples back to straight alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/render/render_lanes.h"

namespace {

using namespace kit::render::lanes;

// Every alpha with every channel value up to one step above it (interpolation can leave a
// channel there): each channel comes back as c x 255 / a rounded, at most 255, in every lane and
// every channel, and alpha is kept; a pixel of alpha 0 stays 0. (The division is taken in single
// precision, which can land just below an exact half: those ties may round down.)
TEST(RenderLanesTest, UnpremultiplyRoundsEveryChannelOfEveryAlpha) {
    int mismatches = 0;
    for (uint32_t a = 0; a < 256; ++a) {
        const uint32_t values = a == 0 ? 1 : std::min<uint32_t>(a + 1, 255) + 1;  // 0..top
        for (uint32_t first = 0; first < values; first += kWidth) {
            alignas(32) uint32_t in[kWidth], out[kWidth];
            for (uint32_t lane = 0; lane < kWidth; ++lane) {
                const uint32_t i = (first + lane) % values;
                const uint32_t r = i, g = (i * 7 + 3) % values, b = (i * 13 + 5) % values;
                in[lane] = (a << 24) | (r << 16) | (g << 8) | b;
            }
            Store(out, Unpremultiply(Load(in)));
            for (int lane = 0; lane < kWidth; ++lane) {
                const uint32_t p = in[lane], q = out[lane];
                if ((q >> 24) != a || (a == 0 && q != 0)) {
                    ++mismatches;
                    ADD_FAILURE() << std::hex << p << " came back as " << q;
                    continue;
                }
                if (a == 0) continue;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const uint32_t c = (p >> shift) & 0xFF;
                    const uint32_t got = (q >> shift) & 0xFF;
                    const uint32_t exact = std::min<uint32_t>((c * 510 + a) / (2 * a), 255);
                    const bool tie = (c * 510) % (2 * a) == a;
                    if (got != exact && !(tie && got + 1 == exact)) {
                        ++mismatches;
                        ADD_FAILURE() << "alpha " << a << " channel " << c << ": " << got
                                      << ", not " << exact;
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
