#pragma once
// Chip numbers and the chip-flag bits that passability and the tile queries read. The queries
// themselves are members of `Game_Map` (game_map.h) and live in passability.cpp.
//
// A layer cell holds a base tile n (below 100000) or autotile k as (k + 1) x 100000 plus a
// pattern code; its chip index is n + 32 or k. Main thread only.
#include <cstdint>

// Chip-flag bits.
inline constexpr int32_t kChipBlockedDown = 0x1;   // quarter mode: lower-right quarter
inline constexpr int32_t kChipBlockedLeft = 0x2;   // quarter mode: lower-left quarter
inline constexpr int32_t kChipBlockedRight = 0x4;  // quarter mode: upper-right quarter
inline constexpr int32_t kChipBlockedUp = 0x8;     // quarter mode: upper-left quarter
inline constexpr int32_t kChipBlockedAll = 0xF;
inline constexpr int32_t kChipAbove = 0x10;
inline constexpr int32_t kChipQuarters = 0x20;
inline constexpr int32_t kChipBush = 0x40;
inline constexpr int32_t kChipCounter = 0x80;
inline constexpr int32_t kChipRowOrder = 0x100;
inline constexpr int32_t kChipBelowDecides = 0x200;

// The chip index of a layer cell value.
inline int32_t ChipIndexOfCell(int32_t cell) { return cell < 100000 ? cell + 32 : cell / 100000 - 1; }

// The chip index of a chip number as event commands give it: 8 and above base tile n - 8
// (index n + 24), 0 .. 7 autotiles 0 .. 7, -11 .. -34 autotiles 8 .. 31 (index -n - 3). Any other
// number is reported (with the running event's location) and gives 0.
int32_t ChipNumberToFlagIndex(int32_t chipNumber);
