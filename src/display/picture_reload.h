#pragma once
// Bringing every image back: after the window mode or size changed (ReloadGraphics, new
// handles) or after the graphics were restored in place (ReloadGraphicsInPlace, the kit's
// restore callback; the software renderer never loses its pixels, so the kit never calls it).
// The window images, the image cache, the icons, the picture images with their cells,
// captures, filters and movie state, the masks, the screen buffers and the transition image
// are loaded again; the tile sets follow at the start of the next frame.
//
// Main thread only.
#include <string_view>

// The reload in place (mode 0): each image file is read again into its existing handle.
void ReloadGraphicsInPlace();
// The reload with new handles (mode 1): every picture looks as before afterwards.
void ReloadGraphics();
// The picture half of a reload, mode 0 or 1.
void ReloadPictureImages(int mode);
// Throws away every picture image row whose name equals `name` (ASCII case ignored) and loads
// the image again into every picture that shows it, filters applied again; true.
bool ReleaseImageByName(std::string_view name);
