#pragma once
// The arithmetic of event commands, shared by the variable operation, its prepared form and the
// fast codes. Wrapping forms compute in unsigned 32 bits; a division of INT_MIN by -1 gives
// INT_MIN and its remainder 0; divisors of 0 are the callers' to replace. Doubles convert with
// saturation (NaN gives 0).
#include <cmath>
#include <cstdint>
#include <limits>

namespace event_math {

inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// a / b truncated toward zero; b must not be 0.
inline int32_t Div(int32_t a, int32_t b) {
    if (b == -1) return WrapSub(0, a);
    return a / b;
}
// a % b with the sign of a; b must not be 0.
inline int32_t Mod(int32_t a, int32_t b) {
    if (b == -1) return 0;
    return a % b;
}
inline int32_t Abs(int32_t a) { return a < 0 ? WrapSub(0, a) : a; }

// A double truncated toward zero into 64 bits, saturated; NaN gives 0.
inline int64_t SaturateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// The product of two 64-bit values, saturated to the 64-bit range.
inline int64_t SaturatingMul(int64_t a, int64_t b) {
    int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) {
        return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return result;
}

// The angle of (a, b) in tenths of a degree, 0 .. 3599, from the positive x axis toward the
// positive y axis.
inline int32_t Angle(int32_t a, int32_t b) {
    const int64_t t = static_cast<int64_t>(std::atan2(static_cast<double>(b), static_cast<double>(a)) / -3.1415926535 * 1800);
    return static_cast<int32_t>((3600 - t) % 3600);
}
// sin or cos of x tenths of a degree, x 1000, truncated toward zero.
inline int32_t Sin1000(double x) {
    return static_cast<int32_t>(SaturateToInt64(std::sin(x * 3.1415926535 / 1800) * 1000));
}
inline int32_t Cos1000(double x) {
    return static_cast<int32_t>(SaturateToInt64(std::cos(x * 3.1415926535 / 1800) * 1000));
}

// A random number from min(a, b) to max(a, b) inclusive from the generator's next value r.
inline int32_t RandomBetween(int32_t a, int32_t b, uint32_t r) {
    const int64_t low = a < b ? a : b;
    const int64_t span = (a < b ? int64_t{b} - a : int64_t{a} - b) + 1;
    return static_cast<int32_t>(low + static_cast<int64_t>(r % static_cast<uint64_t>(span)));
}

}  // namespace event_math
