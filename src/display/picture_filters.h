#pragma once
// Colour filters of pictures. The first filter of a picture draws its whole image into a
// screen of its own (the filtered copy) and re-cuts the picture's cells from it; every filter
// is then applied to that copy once, when it is added, so the images that other pictures
// share are never touched. The filter list stays with the picture (saves, copies, reloads),
// and PictureSlot::ReapplyFilters rebuilds the copy from it. The operations themselves are
// members of PictureSlot (ApplyFilters, ReleaseImages, ReapplyFilters).
//
// A filter entry: kind (effect type - 21), a1, a2, a3, a4; missing values read as 0.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <vector>

struct PictureSlot;

// The kit filter call of one entry: GraphFilter(graph, type, params...). `applies` is false for
// a kind that filters nothing (4, above 5, negative, or an empty entry).
struct PictureFilterCall {
    bool applies = false;
    int type = 0;
    std::array<int, 5> params{};
};
PictureFilterCall PictureFilterCallFor(const std::vector<int32_t>& entry);

// Makes the picture's filtered copy unless it has one; false when the kit cannot make the
// screen (the picture keeps its shared image).
bool ApplyPictureFilter(PictureSlot& slot);
