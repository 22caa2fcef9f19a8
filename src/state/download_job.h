#pragma once
// Placeholder: `DownloadJob` is filled in by its own module later. The values the job publishes
// once per frame are read by the game as system values 43 to 48, so the record is declared
// beside the game state; the worker lives in the shell. The calls that the frame, the run start
// and shutdown make log their name (common/frame_call_log.h).
#include <cstdint>

#include "common/frame_call_log.h"

struct DownloadJob {
    // Published to the game once per frame: bytes received, bytes announced (-1 unknown), bytes
    // a second, seconds since the start, seconds left, status (0 running, 1 done, -1 failed).
    int32_t ShownReceived = 0;
    int32_t ShownTotal = 0;
    int32_t ShownSpeed = 0;
    int32_t ShownElapsed = 0;
    int32_t ShownRemaining = 0;
    int32_t ShownStatus = 0;
};

extern DownloadJob CurrentDownload;

// Once per frame: takes over the worker's result.
inline void PollDownload() { LogFrameCall("PollDownload"); }
// Stops a running download and waits for its worker.
inline void AbortDownload() { LogFrameCall("AbortDownload"); }
