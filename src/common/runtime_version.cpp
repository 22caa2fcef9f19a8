#include "common/runtime_version.h"

// The newest editor version whose behaviour this player follows.
int RuntimeVersion = 334;
