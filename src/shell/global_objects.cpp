// The shell's own global objects. Each takes its place in the player's construction order
// (common/construction_order.h).
#include "common/construction_order.h"
#include "shell/save_cache.h"

[[gnu::init_priority(kConstructSaveSlots)]] SaveCache SaveSlots;
