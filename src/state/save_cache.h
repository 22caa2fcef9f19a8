#pragma once
// Placeholder: `SaveCache` is filled in by its own module later. The call that the frame and
// shutdown make logs its name (common/frame_call_log.h).
#include "common/frame_call_log.h"

struct SaveCache {};

extern SaveCache SaveSlots;  // per run

// Writes the save slots marked dirty during the frame.
inline void FlushSaveSlotWrites() { LogFrameCall("FlushSaveSlotWrites"); }
