#include "archive/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

uint32_t Crc32(std::span<const uint8_t> data) {
    // zlib's crc32 takes its length as uInt: feed longer spans in pieces.
    uLong crc = crc32(0L, Z_NULL, 0);
    const uint8_t* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const size_t n = std::min<size_t>(left, UINT_MAX);
        crc = crc32(crc, p, static_cast<uInt>(n));
        p += n;
        left -= n;
    }
    return static_cast<uint32_t>(crc);
}
