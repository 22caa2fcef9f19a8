#pragma once
// Placeholder: `DownloadJob` is filled in by its own module later. The calls that the frame,
// the run start and shutdown make log their name (common/frame_call_log.h).
#include "common/frame_call_log.h"

struct DownloadJob {};

extern DownloadJob CurrentDownload;

// Once per frame: takes over the worker's result.
inline void PollDownload() { LogFrameCall("PollDownload"); }
// Stops a running download and waits for its worker.
inline void AbortDownload() { LogFrameCall("AbortDownload"); }
