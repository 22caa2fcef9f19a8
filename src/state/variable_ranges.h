#pragma once
// The ranges of the variable numbers (see variable_store.h) and the decoding of database cell
// numbers. Bases are inclusive; ends exclusive.
#include <cstdint>

namespace variable_ranges {

inline constexpr int32_t kSelfBase = 1000000;
inline constexpr int32_t kRetiredCommonBase = 1500000;
inline constexpr int32_t kOwnCommonSelfBase = 1600000;  // rewritten by the interpreter
inline constexpr int32_t kNoneAfterRetiredBase = 1600000;
inline constexpr int32_t kSetBase = 2000000;
inline constexpr int32_t kSetSize = 100000;
inline constexpr int32_t kStringBase = 3000000;
inline constexpr int32_t kStringEnd = 4000000;
inline constexpr int32_t kRandomBase = 8000000;
inline constexpr int32_t kSystemValueBase = 9000000;
inline constexpr int32_t kEventInfoBase = 9100000;
inline constexpr int32_t kPartyInfoBase = 9180000;
inline constexpr int32_t kPartyInfoEnd = 9190000;
inline constexpr int32_t kSystemStringBase = 9900000;
inline constexpr int32_t kSystemStringEnd = 10000000;
inline constexpr int32_t kCommonSelfBase = 15000000;
inline constexpr int32_t kCommonSelfEnd = 16000000;
inline constexpr int32_t kUserDbBase = 1000000000;
inline constexpr int32_t kVariableDbBase = 1100000000;
inline constexpr int32_t kSystemDbBase = 1300000000;
inline constexpr int32_t kDbRangeSize = 100000000;

// Slots 5-9 of a common event's self variables hold texts.
constexpr bool IsCommonTextSlot(int32_t slot) { return slot >= 5 && slot <= 9; }

struct Cell {
    int32_t type;
    int32_t data;
    int32_t item;
};
// type = (id mod 100000000) div 1000000, data = (id mod 1000000) div 100, item = id mod 100.
constexpr Cell DecodeCell(int32_t id) {
    return {(id % kDbRangeSize) / 1000000, (id % 1000000) / 100, id % 100};
}

}  // namespace variable_ranges
