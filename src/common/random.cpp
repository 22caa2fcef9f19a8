#include "common/random.h"

#include "platform/system/clock.h"

namespace {

constexpr uint64_t kMultiplier = 16807;
constexpr uint64_t kModulus = 2147483647;  // 2^31 - 1
constexpr uint32_t kLargestStep = 2000000000;

bool seeded = false;
uint32_t seed = 0;

// The Windows tick count as the seed source. A tick count of 0 (one millisecond in every 49.7
// days of uptime, or a test clock at its origin) would leave the generator stuck at 0, which no
// step can leave; 1 stands in for it.
uint32_t TickSeed() {
    const auto ticks = static_cast<uint32_t>(kit::GetNowCount());
    return ticks != 0 ? ticks : 1;
}

}  // namespace

uint32_t Random(int mode, uint32_t value) {
    if (!seeded) {
        seed = TickSeed();
        seeded = true;
    }
    if (mode == kRandomStep) {
        do {
            seed = static_cast<uint32_t>(seed * kMultiplier % kModulus);
        } while (seed > kLargestStep);
    } else if (mode == kRandomSetSeed) {
        seed = value;
    }
    if (seed == 0) seed = TickSeed();
    return seed;
}
