#pragma once
// The kit's graphs and screens: images held as integer handles, off-screen screens to draw
// into, the back screen that ScreenFlip shows, soft images (pixels kept in memory only), and
// the screen written to PNG and JPEG files. Drawing itself is draw.h's; masks are mask.h's;
// filters and blend graphs are graph_filter.h's.
//
// Pixels are 32-bit 0xAARRGGBB with straight alpha (surface.h).
//
// Handles are int, 1 or more; -1 means failure. A handle value is never reused (graphs,
// screens, soft images and mask images share one numbering, so no handle of one kind ever
// names a resource of another), and every call given 0, -1, a deleted handle or a handle of
// another kind does nothing and returns -1.
//
// Transparent colour. An image decoded from a file or memory that carries no alpha of its
// own (no alpha channel and no transparent colour) gets alpha 0 on its pure black pixels
// (0x000000) as it is loaded; every other pixel is opaque. Drawn with the transparency flag
// set, those pixels are left out; drawn with the flag clear, every alpha is ignored and the
// graph is drawn opaque, black included. Screens, captures, soft images and movie frames are
// never keyed (a movie's pixels are opaque).
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit {

// The back screen: the picture that ScreenFlip shows (SetDrawScreen, GetDrawScreen).
inline constexpr int kScreenBack = -2;

// ---- Graphs from files and memory -------------------------------------------------------

// Loads an image file (PNG, JPEG, TIFF or BMP) through the kit's file functions (FileRead_open
// and its companions, so archives serve it): a new graph handle, or -1 when the file cannot
// be read or decoded. A movie file gives a movie graph (movie.h).
int LoadGraph(std::string_view path);
// A new graph from an image file held in memory (not kept); -1 when it cannot be decoded.
int CreateGraphFromMem(const void* fileImage, int64_t size);
// Decodes an image file in memory into an existing graph (not a derived one): its pixels
// and size are replaced, and the graphs derived from it show the new pixels (a derived
// rectangle that now reaches past the image shows only the part inside it). 0, or -1 (the
// graph unchanged) when the handle is not such a graph or the bytes cannot be decoded.
int ReCreateGraphFromMem(const void* fileImage, int64_t size, int handle);
// ReCreateGraphFromMem with the bytes of an image file read through the kit's file functions.
int ReloadGraph(std::string_view path, int handle);

// A graph of width x height opaque black pixels (an image, not a screen to draw into); -1
// when a side is below 1 or above the largest image side of the codecs.
int MakeGraph(int width, int height);

// A graph for a rectangle of another graph: the pixels are shared, not copied, so whatever
// changes the parent's pixels (a filter, drawing into a parent screen, a re-creation) shows
// in the derived graph. Offsets are relative to `source` (itself possibly derived). -1 when
// width or height is below 1 or the rectangle does not lie inside the source. The derived
// graph stays usable after its parent is deleted.
int DerivationGraph(int x, int y, int width, int height, int source);

// Releases a graph or screen. Mask image handles are accepted too and release the mask image,
// as mask.h's DeleteMask does. 0, or -1 for an unknown handle (soft images included). Deleting
// the current draw screen sends drawing back to the back screen.
int DeleteGraph(int handle);
// Releases a graph, screen, mask image or soft image, whichever the handle names. 0, or -1 for
// an unknown handle. (Handles of fonts and sounds are not this header's.)
int DeleteDxHandle(int handle);
// Releases every graph and screen (not soft images, not mask images). Drawing goes back to the
// back screen. 0.
int InitGraph();
// The number of live graphs: loaded, made, derived and screens.
int GetGraphNum();
// The size of a graph in pixels into *width and *height (either may be null). 0, or -1
// (outputs untouched) for an unknown handle.
int GetGraphSize(int handle, int* width, int* height);

// ---- Screens ------------------------------------------------------------------------------

// An off-screen screen of width x height to draw into (SetDrawScreen) and draw from (it is a
// graph). Without alpha it starts opaque black and stays opaque; with alpha (useAlpha
// non-zero) it starts transparent black (0x00000000) and drawing composes alpha onto it (see
// draw.h). -1 for a side below 1 or above the codecs' largest image side.
int MakeScreen(int width, int height, int useAlpha = 0);

// Makes `screen` (kScreenBack or a handle from MakeScreen) the target of every drawing call
// and resets the draw area to its whole size. 0, or -1 (nothing changes) for anything else.
int SetDrawScreen(int screen);
// The current draw screen: kScreenBack or a screen handle.
int GetDrawScreen();
// Limits drawing on the current draw screen to the rectangle x1 <= x < x2, y1 <= y < y2,
// clipped to the screen (an empty rectangle stops all drawing until the next SetDrawArea or
// SetDrawScreen). 0.
int SetDrawArea(int x1, int y1, int x2, int y2);

// Clears the whole current draw screen (the draw area and the mask play no part): opaque
// black, or transparent black for a screen with alpha. 0.
int ClearDrawScreen();
// The same as ClearDrawScreen (both names are in use).
int ClsDrawScreen();

// Hands the back screen to the window (window.h's PresentFrame). The back screen is sized to
// the game screen (window.h's GetGraphModeSize) and keeps its pixels after the flip; when the
// game screen's size changes it is made again at the new size, opaque black. 0.
int ScreenFlip();

// Copies the rectangle x1 <= x < x2, y1 <= y < y2 of the current draw screen into `graph` at
// its top-left corner, pixel for pixel (alpha included), clipped to both. 0, or -1 for an
// unknown graph.
int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph);

// Writes the rectangle x1 <= x < x2, y1 <= y < y2 of the current draw screen (clipped to it)
// to an image file: PNG (RGB; compressionLevel is accepted and kept only) or JPEG (quality
// 1..100; sample2x1 is accepted and kept only). A relative path is taken below the game
// folder; the file is written whole or not at all (fs.h's WriteWholeFile). 0, or -1 when the
// rectangle is empty or the file cannot be encoded or written.
int SaveDrawScreenToPNG(int x1, int y1, int x2, int y2, std::string_view path,
                        int compressionLevel = -1);
int SaveDrawScreenToJPEG(int x1, int y1, int x2, int y2, std::string_view path, int quality = 80,
                         int sample2x1 = 1);

// The function the Windows design's kit calls after it rebuilt a lost graphics device. The
// software renderer never loses its pixels, so the function is kept but never called. 0.
int SetRestoreGraphCallback(void (*callback)());

// ---- Soft images ----------------------------------------------------------------------

// A soft image: width x height pixels in memory, opaque black at first; never drawn directly.
// -1 for a side below 1 or above the codecs' largest image side.
int MakeSoftImage(int width, int height);
// Copies the rectangle x1 <= x < x2, y1 <= y < y2 of the current draw screen into the soft
// image at its top-left corner (clipped to both). 0, or -1 for an unknown soft image.
int GetDrawScreenSoftImage(int x1, int y1, int x2, int y2, int softImage);
// A new graph holding a copy of the soft image's pixels (no transparent colour applied);
// -1 for an unknown soft image.
int CreateGraphFromSoftImage(int softImage);
// The size of a soft image; 0, or -1 (outputs untouched) for an unknown handle.
int GetSoftImageSize(int softImage, int* width, int* height);
// Releases one soft image; 0, or -1 for an unknown handle.
int DeleteSoftImage(int softImage);
// Releases every soft image. 0.
int InitSoftImage();

}  // namespace kit
