// The shell's own global objects, and for now those of lower layers whose code still lives in the
// shell. Each takes its place in the player's construction order (common/construction_order.h).
#include "common/construction_order.h"
#include "shell/replay_record.h"
#include "shell/save_cache.h"
#include "state/input_state.h"

[[gnu::init_priority(kConstructReplay)]] ReplayRecord CurrentReplay;
[[gnu::init_priority(kConstructInput)]] InputState CurrentInput;
[[gnu::init_priority(kConstructSaveSlots)]] SaveCache SaveSlots;
