#pragma once
// Drawing a coverage bitmap (a glyph, an outline) in one colour: the way text reaches the
// kit's software renderer.
//
// Main thread only, like every drawing call of the kit.
#include <cstdint>
#include <memory>

namespace kit {

// Draws `coverage` (width x height bytes, rows `pitch` bytes apart; 0 = nothing, 255 = the
// full colour) with its top-left pixel at (x, y) of the current draw screen, in the colour
// `rgb` (0xRRGGBB, the form GetColor returns; the top byte is ignored). Each pixel is the
// colour at an opacity of its coverage, passed through the current blend mode and blend
// parameter, draw brightness, draw area and, while it is on, the mask screen, exactly as a
// graph with that alpha would be. Any part outside the draw area is skipped; coordinates far
// outside the screen are safe. A null bitmap, a width or height below 1 or a pitch below the
// width draws nothing.
// The renderer may draw it later (before any pixel is read back): it copies the bitmap, unless
// `keep` is given, which holds the bitmap unchanged until then.
void DrawCoverage(int x, int y, const uint8_t* coverage, int width, int height, int pitch,
                  uint32_t rgb, std::shared_ptr<const void> keep = nullptr);

}  // namespace kit
