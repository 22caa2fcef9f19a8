#pragma once
// Conversions into the 32-bit range that saturate instead of wrapping or being undefined:
// scripts and saved data give positions, zooms and counts anywhere up to 2^31 and beyond.
#include <algorithm>
#include <cstdint>

// v clamped to the 32-bit range.
inline int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// v truncated toward zero into the 32-bit range; NaN gives 0.
inline int32_t TruncToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
