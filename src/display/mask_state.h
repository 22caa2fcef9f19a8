#pragma once
// `MaskState`: the mask screen of the game (one screen-sized plane that keeps drawing away from
// its set pixels), filled and drawn into by the mask command, and the record of those
// operations since the last fill so that the mask can be rebuilt.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct MaskOp {
    int32_t x = -1, y = -1;
    int32_t mode = -1;   // -1: a fill
    int32_t value = 0;   // fill value, or 1 for a centred image
    std::string name;    // mask image name (empty for a fill)
};

struct MaskState {
    uint8_t MaskScreenInUse = 0;  // 1 once the mask screen exists
    std::vector<MaskOp> Record;   // the fill and the masks drawn since it
    std::vector<std::string> ImageNames;  // cached mask images by name
    std::vector<int32_t> ImageHandles;

    // Sets every pixel of the mask: 0 lets drawing through, anything else holds it back.
    void Fill(int32_t value);
    // Draws mask image `name` into the mask at (x, y) (its centre there when `centred` is 1);
    // mode 0 writes its black pixels as held back, 1 its white ones, 2 every pixel as it is.
    void ShowMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& name);
    // Appends one operation to the record; a fill starts the record anew.
    void RecordOp(int32_t x, int32_t y, int32_t mode, int32_t value, const std::string& name);
    // Deletes every cached mask image and clears the mask.
    void DeleteAllMasks();
    // Rebuilds the mask from the record (after the graphics device was reset).
    void RestoreMasks();
};

extern MaskState Masks;

// Switches the mask on (1) or off (0 or -1) for the following drawing; other values change
// nothing; nothing happens before the mask screen exists.
void SetMaskUse(int32_t use);
