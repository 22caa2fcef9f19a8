#pragma once
// `MaskState`: the mask screen of the game (one screen-sized plane of the kit that keeps
// drawing away from its set pixels), the mask images loaded for it, and the record of the
// operations done on it since it was last filled, so that it can be rebuilt.
//
// Mask names are taken below the data folder, or below the game's "My Games" folder for a name
// that begins with "<<"; a name that leaves that folder is a missing file.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct MaskState {
    static constexpr int32_t kFillMarker = -9999;

    uint8_t MaskScreenInUse = 0;  // 1 once the kit's mask screen exists
    std::map<std::string, int32_t> MaskImages;  // full path -> kit mask handle, -1 failed
    // Since the last fill, in order: a fill is (kFillMarker, -1, value); a drawn mask is
    // (x, y, mode) in drawing pixels, with its name in RecordedNames.
    std::vector<std::array<int32_t, 3>> RecordedOps;
    std::vector<std::string> RecordedNames;
    int32_t Recording = 1;

    // op 1 appends (a, b, c) with `name`; op -1 starts the record anew with the fill (c).
    void RecordOp(int32_t op, int32_t a, int32_t b, int32_t c, const std::string& name);
    // Fills the whole mask: 0 lets drawing through, anything else holds it back.
    void Fill(int32_t value);
    // Draws mask image `name` into the mask at (x, y) in game pixels (its centre there when
    // `centred` is 1); mode 0 keeps the screen where the image is white, 1 where it is black;
    // other modes draw nothing.
    void ShowMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& name);
    // Deletes every loaded mask image and clears the mask.
    void DeleteAllMasks();
    // Rebuilds the mask screen from the record.
    void RestoreMasks();

private:
    void CreateScreen();
    int32_t MaskHandle(const std::string& name);
    void DrawAt(int32_t x, int32_t y, int32_t mode, int32_t handle, const std::string& name);
};

extern MaskState Masks;

// Switches the mask on (1) or off (0 or -1) for the following drawing; other values change
// nothing; nothing happens before the mask screen exists.
void SetMaskUse(int32_t use);
