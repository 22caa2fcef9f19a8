#pragma once
// Placeholder: `CommonEvent` is filled in by its own module later.
#include <vector>

struct CommonEvent {
    int id = 0;
};

// Before CommonEvent.dat is read: one default common event with id 0.
extern std::vector<CommonEvent> CommonEvents;
