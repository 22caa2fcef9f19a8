#pragma once
// Placeholder: `PictureList` is filled in by its own module later. The calls that the run loop
// and the frame make log their name (common/frame_call_log.h).
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "gamedata/save_buffer.h"
#include "state/save_section_seam.h"

// One shown picture; only its number so far.
struct PictureSlot {
    int32_t Number = 0;

    // One picture's record in the save body. Stand-in until the picture module lands: the
    // record goes through SaveSeam (empty without one).
    void WriteSave() const { SaveSeam.Write(*this); }
    bool ReadSave() { return SaveSeam.Read(*this); }
    static inline SaveSectionSeam<PictureSlot> SaveSeam;
};

struct PictureList {
    std::vector<PictureSlot> Slots;     // in number order
    std::vector<int32_t> DrawOrder;     // indexes into Slots, used while PictureDrawOrderActive

    // Destroys every picture; live 1 for the live list, 0 for a snapshot's.
    void Clear(int live) {
        (void)live;
        Slots.clear();
        DrawOrder.clear();
        LogFrameCall("PictureList::Clear");
    }

    // Reads the body's picture field: the i16 count, then that many records. A negative count
    // or a cut-off record sets SaveReadError. live 1 for the live list, 0 for a snapshot's.
    bool RestoreFromSave(int live) {
        (void)live;
        int16_t count = 0;
        if (!SaveBuffer::ReadI16(count)) return false;
        if (count < 0) {
            SaveReadError = 1;
            return false;
        }
        Slots.assign(static_cast<size_t>(count), PictureSlot{});
        DrawOrder.clear();
        for (PictureSlot& slot : Slots) {
            if (!slot.ReadSave()) return false;
        }
        return true;
    }
};

extern PictureList Pictures;

// The pictures' sorted draw-order list is in use.
inline uint8_t PictureDrawOrderActive = 0;

// Per-frame update of every picture.
inline void UpdatePictures() { LogFrameCall("UpdatePictures"); }
// Draws the pictures of one number class: 0 -> 0 to 99999, 1 -> above 99999.
inline void DrawPictureLayer(int layer) { LogFrameCall(layer == 0 ? "DrawPictureLayer(0)" : "DrawPictureLayer(1)"); }
// Draws one picture; onMap for the pictures drawn with the map (numbers below 0).
inline void DrawPicture(PictureSlot& picture, bool onMap) {
    (void)onMap;
    if (FrameCallLog == nullptr) return;
    const std::string entry = "DrawPicture " + std::to_string(picture.Number);
    LogFrameCall(entry.c_str());
}
