#pragma once
// The image cache: map graphics (tile sets, character chips, backgrounds, fogs) and the inline
// images of texts are image files cut into equal cells. LoadImageCached loads a file once,
// cuts it, and keeps the whole image and its cells under the file's name until the cache is
// cleared (map change, reset, load, run start). Cells are kit graphs derived from the whole
// image, so a sheet is decoded once whatever the number of its cells.
//
// Names are taken below the data folder and must stay inside the game folder (the script-path
// rules); any other name is a missing file.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/frame_call_log.h"
#include "display/picture_reload.h"

struct ImageCache {
    std::map<std::string, int32_t> Images;             // file name as given -> image index
    std::vector<std::vector<int32_t>> ImageHandles;    // [0] the whole image, then the cells row by row
    std::vector<int32_t> ImageCellsX;
    std::vector<int32_t> ImageCellsY;
    // Inline-image names of texts whose load failed: left out, and reported once, until the
    // cache is cleared.
    std::set<std::string> FailedInlineNames;
};

extern ImageCache Images;

// Loads `name` into the cache unless it is there: true when it is cached afterwards. mode 1:
// a x b is the cell size in pixels; any other mode: a x b cells. A failed load is reported and
// leaves no entry.
bool LoadImageCached(int32_t a, int32_t b, int32_t mode, const std::string& name);
// The handle list of a cached image (whole image, then cells), or null when the name has none.
const std::vector<int32_t>* CachedImage(const std::string& name);
// The cache index of a cached name, or -1.
int32_t CachedImageIndex(const std::string& name);
// The names of the cached images in the order they were loaded.
std::vector<std::string> CachedImageNames();
// mode 0: re-decodes every cached image into its existing handles; mode 1: deletes and loads
// every cached image anew (a file that no longer loads loses its cells).
void ReloadImageCache(int32_t mode);
// Deletes every cached image handle and empties the cache; true.
bool ClearImageCache();
// Loads one image without caching: its whole-image handle (the caller owns it), or -1. With a
// cell list and more than one cell across or down, the list is filled with the whole image and
// its cells row by row. `quiet` keeps a missing file unreported.
int32_t LoadDividedImage(int32_t cellsX, int32_t cellsY, std::vector<int32_t>* cells, bool quiet,
                         const std::string& name);

