#pragma once
// What the map provides to the layers below it, which cannot call it: the event-information
// variables for the variable store, and the current map's view for the pictures. The shell
// installs them at start-up (shell/installed_services.cpp). Main thread only.
#include "state/event_info_variables.h"

// The access to the event-information variables over the characters of the current map
// (map/event_info_variables.cpp).
EventInfoAccess MapEventInfoAccess();

// Installs everything above.
void InstallMapServices();
