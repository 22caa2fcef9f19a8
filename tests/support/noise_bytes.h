#pragma once
// Bytes without pattern for the tests of sums and checksums over ranges of any length: the
// same bytes for the same seed on every run.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ruvo_test {

inline std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t x = seed;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

}  // namespace ruvo_test
