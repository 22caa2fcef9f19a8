#pragma once
// The picture watch of test play: the debug window's trace of the picture and effect commands
// that reach a picture number on the watch list (`PictureWatchList`).
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

// The watched numbers from first to last, ascending and each once; empty unless the debug
// window is open.
std::vector<int32_t> WatchedPicturesIn(int64_t first, int64_t last);

// Appends one trace entry for picture `number` and the operation text (already translated) to
// the debug log: the watch line, then where the running command is.
void TracePictureWatch(int32_t number, const std::string& operation);
