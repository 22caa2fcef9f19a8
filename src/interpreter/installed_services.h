#pragma once
// What the interpreter provides to the map below it, which owns interpreters but cannot call
// this layer: the operations of map/map_interpreters.h. The shell installs them at start-up with
// the other layers' (shell/installed_services.cpp). Main thread only.

// Installs the interpreter operations of the map (InstallInterpreterOperations).
void InstallInterpreterServices();
