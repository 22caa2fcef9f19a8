#pragma once
// Filters that change a graph's pixels in place, and blend graphs that wipe one picture over
// another by a grey-level image.
//
// A filter works on the graph's own rectangle: a derived graph filters only its part of the
// shared pixels, and every graph sharing them shows the change. Alpha is left as it is.
//
// Main thread only.
#include <string_view>

namespace kit {

// Filter types of GraphFilter and the parameters each takes after the type:
inline constexpr int kGraphFilterGauss = 1;   // pixelWidth (8, 16 or 32), strength (100 = 1 px)
inline constexpr int kGraphFilterHsb = 5;     // hueType (0 relative, 1 absolute), hue (degrees),
                                              // saturation (-255..), brightness (-255..255)
inline constexpr int kGraphFilterInvert = 6;  // none
inline constexpr int kGraphFilterLevel = 7;   // inMin, inMax, gamma x 100, outMin, outMax
//
// Gauss: a Gaussian blur of standard deviation strength / 100 pixels, over at most pixelWidth
// / 2 pixels to each side (other widths are taken as the next of 8, 16, 32 up, at most 32);
// colours are averaged by their alpha, so transparent pixels lend no colour. Strength 0 or
// less changes nothing. Edges repeat their outermost pixels.
// Hsb: hue and saturation as in the HSL model; hue is added (type 0) or replaces the hue
// (type 1); saturation s becomes s x (255 + saturation) / 255, at most 1 (-255 leaves the grey
// of the colour's lightness); then the colour moves toward black by -brightness / 255
// (brightness below 0) or toward white by brightness / 255.
// Invert: each colour channel c becomes 255 - c.
// Level: c is mapped from inMin..inMax onto 0..1 (clamped; inMax <= inMin gives a step at
// inMin), raised to the power 100 / gamma (a gamma below 1 is taken as 1), and mapped onto
// outMin..outMax. Each value is clamped to 0..255 first.
//
// 0, or -1 for an unknown graph or filter type (nothing changes).
int GraphFilter(int handle, int filterType, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0,
                int p5 = 0);

// Loads an image file as a blend graph: a graph whose grey level (the mean of red, green and
// blue, 0..255) DrawBlendGraph reads. -1 when it cannot be read or decoded. It is an ordinary
// graph otherwise (no transparent colour is applied).
int LoadBlendGraph(std::string_view path);

// Draws the graph with its top-left corner at (x, y) like DrawGraph, through the blend graph
// stretched over it: where the blend graph's level v stands above the border the pixel is
// drawn, below it left out, with a soft edge borderRange wide (1..255, clamped):
//   t = borderParam x (255 + borderRange) / 255,
//   factor = clamp((v + borderRange - t) x 255 / borderRange, 0, 255),
// which multiplies the pixel's alpha. borderParam 0 (clamped to 0..255) draws the whole
// graph and 255 nothing; the pixels of high level stay longest. 0, or -1 for an unknown graph
// or blend graph.
int DrawBlendGraph(int x, int y, int handle, int transFlag, int blendGraph, int borderParam,
                   int borderRange);

}  // namespace kit
