#include "common/report_error.h"

// The event location comes with the event interpreter; until then no event runs.
std::string EventLocationText() { return std::string(); }
