#pragma once
// The picture list's operations over a range of picture numbers, used by the picture command
// and the effect command. Shows make the missing pictures (in number order) and record where
// each show ran; the other operations act only on pictures that exist.
//
// A range of 10001 numbers or more is reported as a risk and still shown; one of more than
// 100,000 numbers is reported and makes nothing. Main thread only.
#include <cstdint>
#include <string>

struct PictureRangeShow {
    int32_t divisionsX = 1, divisionsY = 1;  // a sized show: width and height
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    int32_t pattern = 0, opacity = 0, flags = 0, frames = 0;
    int32_t zoomX = 100, zoomY = 100, angle = 0, anchor = 0, colour = 0x646464, delay = 0, relative = 0;
};

// ShowPicture on every number from first to last (kind 4 when sized, else 0).
void ShowPictureRange(int32_t first, int32_t last, const std::string& name, const PictureRangeShow& show,
                      bool sized);
// ShowPictureQuad on every number from first to last, by the four corners.
void ShowPictureRangeQuad(int32_t first, int32_t last, const std::string& name, const PictureRangeShow& show);
// ShowTextPicture on every number from first to last.
void ShowTextPictureRange(int32_t first, int32_t last, const std::string& text, const PictureRangeShow& show);

// op 15 / 16: copies picture `a` onto every number from first to last, replacing pictures
// there (16 also removes `a`); each copy with filters gets a filtered copy of its own. On
// every existing picture from first to last: op 1001 / 1002 switch the use of the mask on
// and off, any other op starts picture effect op with a, b, c and d (frames).
void ApplyPictureRangeOp(int32_t first, int32_t last, int32_t op, int32_t a, int32_t b, int32_t c, int32_t d);
