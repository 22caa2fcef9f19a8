#pragma once
// Drawing into the current draw screen (graph.h's SetDrawScreen): graphs placed, cut,
// stretched, turned, mapped onto four corners or tiled, and plain shapes, all through the
// kit's draw state (blend mode and parameter, brightness, sampling mode, draw area, mask).
//
// Coordinates are screen pixels; x grows to the right and y downwards. A graph of w x h
// pixels covers the area 0 <= u < w, 0 <= v < h, and a screen pixel is drawn when its centre
// falls inside the placed area; the right and bottom edges are exclusive, so graphs placed
// edge to edge never overlap or leave gaps. Angles are radians, positive turning clockwise on
// the screen. Whatever lies outside the draw area is left out before any pixel is sampled;
// coordinates far outside the screen, infinite or NaN values and zero scales draw nothing and
// never fail.
//
// transFlag: non-zero uses the graph's alpha (and its transparent colour, graph.h); zero
// draws the graph opaque. Results: 0, or -1 for an unknown graph handle (the call then draws
// nothing). The blend modes' arithmetic is written down in render_blend.h.
//
// Main thread only.
#include <cstdint>

namespace kit {

// ---- Draw state ---------------------------------------------------------------------------

// Blend modes of SetDrawBlendMode.
inline constexpr int kBlendModeNoBlend = 0;  // source over the screen by its own alpha only
inline constexpr int kBlendModeAlpha = 1;    // ... also faded by the blend parameter
inline constexpr int kBlendModeAdd = 2;      // source added
inline constexpr int kBlendModeSub = 3;      // source subtracted
inline constexpr int kBlendModeMul = 4;      // screen multiplied by the source
inline constexpr int kBlendModeInvSrc = 10;  // inverted source colour, faded like alpha
inline constexpr int kBlendModeMulA = 11;    // multiplication faded by alpha and parameter

// Sets the blend mode (one of the above) and its parameter, clamped to 0..255. An unknown
// mode returns -1 and changes nothing. 0.
int SetDrawBlendMode(int mode, int param);

// Makes the pixels of every draw asked for so far and returns when they are there. Draws are
// recorded and made when their pixels are needed (at the latest by the flip), so that the time
// spent drawing a frame is known only after this call. Nothing to do when no draw waits. 0.
int FinishDraws();

// Multiplies every drawn colour (graphs and shapes) per channel by value / 255; each value is
// clamped to 0..255 (255, 255, 255 draws colours unchanged). 0.
int SetDrawBright(int red, int green, int blue);

// Sampling of scaled, turned and four-corner graphs.
inline constexpr int kDrawModeNearest = 0;
inline constexpr int kDrawModeBilinear = 1;
inline constexpr int kDrawModeAnisotropic = 2;  // drawn as bilinear
// Sets the sampling mode (one of the above); -1 and no change for any other value. Graphs
// placed pixel for pixel are copied as they are in every mode. 0.
int SetDrawMode(int mode);

// A colour for the shape calls: 0xRRGGBB, each channel clamped to 0..255.
uint32_t GetColor(int red, int green, int blue);

// ---- Graphs -------------------------------------------------------------------------------

// The graph with its top-left corner at (x, y), pixel for pixel.
int DrawGraph(int x, int y, int handle, int transFlag);
// The rectangle (srcX, srcY, width, height) of the graph (clipped to it) with its top-left
// corner at (destX, destY); reverseX / reverseY mirror it within that rectangle.
int DrawRectGraph(int destX, int destY, int srcX, int srcY, int width, int height, int handle,
                  int transFlag, int reverseX = 0, int reverseY = 0);
// The graph stretched onto the rectangle from (x1, y1) to (x2, y2); x2 < x1 or y2 < y1
// mirrors it; an empty rectangle draws nothing.
int DrawExtendGraph(int x1, int y1, int x2, int y2, int handle, int transFlag);
int DrawExtendGraphF(float x1, float y1, float x2, float y2, int handle, int transFlag);
// The graph's centre placed at (x, y), scaled by extRate and turned by angle about it;
// reverseX / reverseY mirror the graph within its own area first.
int DrawRotaGraph(int x, int y, double extRate, double angle, int handle, int transFlag,
                  int reverseX = 0, int reverseY = 0);
int DrawRotaGraphF(float x, float y, double extRate, double angle, int handle, int transFlag,
                   int reverseX = 0, int reverseY = 0);
// The graph's point (cx, cy) placed at (x, y), scaled by extRateX / extRateY and turned by
// angle about it; reverseX / reverseY mirror the graph within its own area first.
int DrawRotaGraph3(int x, int y, int cx, int cy, double extRateX, double extRateY, double angle,
                   int handle, int transFlag, int reverseX = 0, int reverseY = 0);
int DrawRotaGraph3F(float x, float y, float cx, float cy, double extRateX, double extRateY,
                    double angle, int handle, int transFlag, int reverseX = 0, int reverseY = 0);
// The graph mapped onto the four corners top-left (x1, y1), top-right (x2, y2), bottom-right
// (x3, y3), bottom-left (x4, y4): as two triangles, top-left / top-right / bottom-left and
// top-right / bottom-right / bottom-left, each mapped linearly.
int DrawModiGraphF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                   int handle, int transFlag);
// Fills the rectangle from (x1, y1) to (x2, y2) with copies of the graph, each scaled by
// extRate and turned by angle; the graph's point (tx, ty) (taken modulo its size) lies at
// (x1, y1), and the pattern turns about that corner.
int DrawTile(int x1, int y1, int x2, int y2, int tx, int ty, double extRate, double angle,
             int handle, int transFlag);

// ---- Shapes -------------------------------------------------------------------------------
// Colours come from GetColor; shapes are opaque and pass through the blend mode, parameter,
// brightness, draw area and mask like graphs. They return 0.

// The rectangle x1 <= x < x2, y1 <= y < y2 (corners in either order): filled, or its
// one-pixel border.
int DrawBox(int x1, int y1, int x2, int y2, uint32_t color, int fillFlag);
// A line from (x1, y1) up to, but not including, (x2, y2). Thickness 1 (or less) steps from
// pixel to pixel; a thicker line is the rectangle of that width centred on the line between
// the two pixels' centres.
int DrawLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness = 1);
// The ellipse of the pixels (x, y) with ((x - cx) / rx)^2 + ((y - cy) / ry)^2 <= 1, filled or
// as its outline, lineThickness pixels wide inwards. A radius of 0 gives a line through the
// centre; a negative radius draws nothing.
int DrawOval(int cx, int cy, int rx, int ry, uint32_t color, int fillFlag, int lineThickness = 1);
int DrawCircle(int cx, int cy, int r, uint32_t color, int fillFlag = 1, int lineThickness = 1);
// A triangle with its corners on pixel corners: filled (the pixels whose centres lie inside),
// or its outline as three lines.
int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fillFlag);

}  // namespace kit
