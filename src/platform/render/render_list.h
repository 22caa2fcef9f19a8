#pragma once
// The draws of the current draw screen, recorded as they are asked for and run when their
// pixels are needed: at the flip, when the draw screen changes, when pixels are read back or
// changed other than by drawing, when a graph or mask the draws read is changed or deleted, and
// when a graph being drawn into is drawn from. A large list is run by the row-band threads
// (render_threads.h), each thread running every draw clipped to its own band of rows, in the
// list's order; the pixels are exactly those of running the list on one thread. With one
// render thread (also while the threads are set aside on a busy machine) only the list of a
// screen that began with a clear is recorded, and run on the calling thread, so that a frame is
// found drawn there too (below); any other draw is made at once.
//
// Whatever a recorded draw reads (its source pixels, the mask, a coverage bitmap) must stay as
// it is until the list runs: code that changes or frees such memory calls FlushDraws() first.
//
// A list that begins by clearing its screen is remembered once it ran (for a few screens at
// once). When the same list is run again on that screen, and the screen has not changed since
// (its version is the one the remembered list left), the pixels are already those the list
// makes: it is not run, and the screen takes back that version. Lists are the same when every
// draw is, with sources of the same pixels (told by their stores' versions); a draw from a
// source of unknown version or through the mask keeps its list from being remembered.
// Internal to the kit's renderer; main thread only.
#include <cstdint>
#include <memory>

#include "platform/render/render_core.h"

namespace kit::render {

struct PixelStore;

// The draws below are recorded for `store`, the pixel store that `target` shows; a list kept
// for another store is run first. `sourceVersion` is the version of the store that holds the
// source's pixels (0: unknown, as for a copy).
void RecordBlit(const void* store, const Target& target, const Paint& paint, const Source& source,
                int64_t x, int64_t y, uint64_t sourceVersion = 0);
void RecordMapped(const void* store, const Target& target, const Paint& paint,
                  const Source& source, const Region& region, const Affine& toSource,
                  Sampling sampling, bool tile, uint64_t sourceVersion = 0);
// Sets every pixel of `store` to `value` (the draw area and the mask play no part). Runs what
// is recorded first, so that the clear begins a list; the caller touches the store after.
void RecordClear(PixelStore& store, uint32_t value);
// The coverage is copied unless `keep` holds it (it is then read when the list runs).
void RecordCoverage(const void* store, const Target& target, const Paint& paint, uint32_t rgb,
                    int64_t x, int64_t y, const uint8_t* coverage, int width, int height,
                    int pitch, std::shared_ptr<const void> keep);
enum class ShapeKind { kBox, kLine, kOval, kTriangle };
// A shape of render_core.h: the coordinates in the order its function takes them; `flag` is
// `fill`, `thickness` the line thickness where the shape has one.
void RecordShape(const void* store, const Target& target, const Paint& paint, uint32_t rgb,
                 ShapeKind kind, const int64_t (&coords)[6], bool flag, int thickness);

// Runs every recorded draw; returns when their pixels are there.
void FlushDraws();
// The store the recorded draws are for (null when none are waiting).
const void* PendingStore();

// Whether the calling thread is running a band of a list (a draw then keeps to its band).
bool InListBand();

// How many lists were not run because their pixels were there already. For the tests.
uint64_t ListsFoundDrawn();

}  // namespace kit::render
