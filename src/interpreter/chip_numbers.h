#pragma once
// Chip numbers of the map chip commands and of the variable operation+ that reads chips: the
// translation of chip indexes from older game data, and the pattern code that joins an autotile
// cell to its neighbours.
//
// A pattern code has four decimal digits, one per quarter of the cell (thousands top-left,
// hundreds top-right, tens bottom-left, ones bottom-right): 0 neither the vertical nor the
// horizontal neighbour is the same autotile, 1 only the vertical one, 2 only the horizontal one,
// 3 both but not the diagonal one, 4 all three. Main thread only.
#include <array>
#include <cstdint>

// Game data of version 230 and up with UTF-8 strings: the chip unchanged. Older data: mode 1
// turns an old chip index into a current one (16 and above + 16), mode -1 a current one into an
// old one (16..31 give -1, none; 32 and above - 16); indexes below 16 and other modes unchanged.
int32_t ConvertOldChipNumber(int32_t chip, int32_t mode);

// One quarter's digit (0..4) from its vertical, horizontal and diagonal neighbours.
int32_t AutotileQuarterCode(bool vertical, bool horizontal, bool diagonal);

// The pattern code of a cell from its 3 x 3 neighbourhood (rows top to bottom, columns left to
// right; true: the same autotile). The centre is not read.
int32_t AutotilePatternCode(const std::array<std::array<bool, 3>, 3>& grid);
