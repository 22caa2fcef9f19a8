#pragma once
// The test-play tools that the frame and the error reporter call: the function keys
// (hot_keys.h), the title line with the FPS (title_line.h), the debug window and its log
// (debug_window.h) and the two overlays (test_play_overlays.h).
#include "shell/debug_window.h"
#include "shell/hot_keys.h"
#include "shell/test_play_overlays.h"
#include "shell/title_line.h"
