/*
 * Defines the installed interpreter operations, empty until InstallInterpreterOperations fills
 * them.
 */
#include "map/map_interpreters.h"

InterpreterOperations InterpreterOps;
