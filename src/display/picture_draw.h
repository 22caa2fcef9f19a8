#pragma once
// The drawing of pictures (DrawPicture and DrawPictureLayer are declared with the list in
// picture_list.h): what the drawing step tells the kit, readable by tests.
//
// When `PictureKitCallLog` points at a vector, every kit call of the picture drawing appends
// one line: the call's short name and its arguments, as "Blend 1 255", "Bright 255 0 0",
// "DrawMode 0", "Mask 1", "Extend x1 y1 x2 y2 graph", "Rota x y scale angle", "Rota3 x y cx cy sx sy
// angle", "Modi x1 y1 x2 y2 x3 y3 x4 y4", "Box x1 y1 x2 y2 colour fill", "Line x1 y1 x2 y2
// colour width", "Oval cx cy rx ry colour fill", "Triangle x1 y1 x2 y2 x3 y3 colour fill",
// "Tile x1 y1 x2 y2 tx ty scale angle", "Derive x y w h", "Text x y angle fx fy" (numbers
// printed with %g, colours as 6 hex digits). Null in the player, where it costs one test of
// a pointer per call.
//
// Main thread only.
#include <string>
#include <vector>

inline std::vector<std::string>* PictureKitCallLog = nullptr;
