#pragma once
// `PictureList`: every picture the game's scripts show, in one vector sorted by picture
// number (at most one record per number), with a coarse index of 31 sampled numbers so that a
// number is found without scanning the whole list. `Pictures` is the live list; every save
// snapshot holds another, on which nothing loads or releases images.
//
// The draw order: `PictureDrawOrder` holds indices into `Pictures.Items`, ascending layer then
// number. It is used only while `PictureLayersInUse` is set, and it is rebuilt by
// UpdatePictures, before anything is drawn, whenever `PictureOrderDirty` is set while layers
// are in use; every insert or removal sets `PictureOrderDirty`.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "display/picture_slot.h"

struct PictureList {
    std::vector<PictureSlot> Items;      // ascending Number, unique
    int32_t Count = 0;                   // records at the last sample rebuild
    std::array<int32_t, 31> Samples{};   // sample i: number of record Count x (i + 1) / 32

    // Count := the number of records; when above 0 the samples are refilled.
    void RebuildPictureSampleIndex();
    // Drops every record; count and samples 0; the draw order stale. releaseImages: the image
    // table is emptied too (its graphs deleted).
    void Clear(int releaseImages);
    // The picture section of the save body at the save buffer's position: an i16 count and
    // the records. A count above the bytes left fails with SaveReadError; a negative count
    // fails quietly; both leave the list unchanged. live: records bring their images back.
    bool RestoreFromSave(int live);
    // The picture section: the count and the records. At most 32767 records fit the count;
    // the rest are reported and left out.
    void WriteSave() const;
};

extern PictureList Pictures;

// Indices into Pictures.Items in drawing order (valid while PictureLayersInUse is set).
inline std::vector<int32_t> PictureDrawOrder;
// Some picture had a non-zero layer at the last build of the draw order.
inline uint8_t PictureLayersInUse = 0;
// Records or a layer changed since the draw order was built.
inline uint8_t PictureOrderDirty = 0;

// The lower-bound index of `number` in Pictures (the first record whose number is not
// smaller; the count when every number is smaller); also stored into `index`.
int32_t FindPictureIndex(int32_t number, int32_t& index);
// The same over another list (snapshots, tests).
int32_t FindPictureIndexIn(const PictureList& list, int32_t number);
// Strict draw-order test: smaller layer first, then smaller number.
bool ComparePictureDrawOrder(const PictureSlot& a, const PictureSlot& b);

// Per frame, before drawing: updates every picture in number order, removes the erased ones
// without queued commands, rebuilds the sample index, releases images nobody uses and, when
// layers are in use and the order changed, rebuilds the draw order.
void UpdatePictures();

// Draws the pictures of one number class in draw order (0: 0 to 99999, 1: 100000 and above,
// -1: -99999 to -1, -2: -100000 and below; any other class draws nothing), then switches the
// mask off when the mask screen exists.
void DrawPictureLayer(int layer);
// Draws one picture (draw true) or only works out where it would be drawn (draw false): the
// drawn rectangle, corners, wrap offsets and a text picture's origin are written either way.
void DrawPicture(PictureSlot& picture, bool draw);
